// The small transport interface behind a message session, its settings, and the table of kinds.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "halvx/com/hresult.h"
#include "platform/visa/resource_name.h"

namespace halvx::visa {

// A timeout of -1 waits without limit (VISA's infinite timeout, only when a caller asks for it);
// 0 checks once and returns.
inline constexpr LONG kInfiniteTimeout = -1;

// Session attributes a transport needs on every call.
struct IoSettings {
  LONG timeoutMs = 2000;
  std::uint8_t termChar = '\n';
  bool termCharEnabled = false;  // VXI-11: ask the device to stop at termChar
  bool sendEnd = true;
};

enum class Parity : std::uint16_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : std::uint16_t { One = 10, OneAndHalf = 15, Two = 20 };
// A bit mask as VISA defines it.
enum FlowControl : std::uint16_t { kFlowNone = 0, kFlowXonXoff = 1, kFlowRtsCts = 2, kFlowDtrDsr = 4 };

struct SerialSettings {
  std::uint32_t baud = 9600;
  std::uint16_t dataBits = 8;
  Parity parity = Parity::None;
  StopBits stopBits = StopBits::One;
  std::uint16_t flowControl = kFlowNone;
};

// What the option string of Open can set.
struct TransportOptions {
  SerialSettings serial;
  std::uint16_t portmapperPort = 111;  // where a TCPIP INSTR host's portmapper listens
};

// Parses "Name=Value" pairs separated by ';' or ',' (names and keywords case-insensitive):
// BaudRate, DataBits (5-8), Parity (None/Odd/Even/Mark/Space), StopBits (1, 1.5, 2),
// FlowControl (None/XonXoff/RtsCts/DtrDsr), PortmapperPort. Anything else is
// VI_ERROR_INV_SETUP with a sentence in *error.
[[nodiscard]] HRESULT ParseTransportOptions(std::string_view text, TransportOptions* out, std::string* error);

// Why a read stopped (bits; none set means the caller's count was filled).
enum ReadReason : unsigned { kReasonEnd = 1, kReasonTermChar = 2 };

// One deadline for a whole operation, so a loop of waits never exceeds the timeout.
class Deadline {
 public:
  explicit Deadline(LONG timeoutMs)
      : infinite_(timeoutMs < 0),
        end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs)) {}
  // Milliseconds left for poll(): -1 without limit, 0 when expired, rounded up otherwise.
  int PollMs() const;
  bool Expired() const { return !infinite_ && std::chrono::steady_clock::now() >= end_; }
  bool Infinite() const { return infinite_; }

 private:
  bool infinite_;
  std::chrono::steady_clock::time_point end_;
};

// One connection to one resource. Every failure returns a VISA status and a sentence in *detail.
// The session serialises calls; a transport needs no lock of its own.
class ITransport {
 public:
  virtual ~ITransport() = default;

  virtual HRESULT Open(const ResourceName& name, const TransportOptions& options, LONG openTimeoutMs,
                       bool lockDevice, std::string* detail) = 0;
  virtual void Close() = 0;
  virtual void SetIoSettings(const IoSettings& io) = 0;
  // Sends data as one message; end marks its last byte as the end of the message.
  virtual HRESULT Write(std::span<const std::uint8_t> data, bool end, std::size_t* written, std::string* detail) = 0;
  // Reads up to dest.size() bytes of one message; *reason tells why it stopped.
  virtual HRESULT Read(std::span<std::uint8_t> dest, std::size_t* count, unsigned* reason, std::string* detail) = 0;
  virtual HRESULT Clear(std::string* detail) = 0;

  // Optional operations: the session calls them only where the kind's row says they exist.
  virtual HRESULT ReadStb(std::uint8_t* stb, std::string* detail);
  virtual HRESULT Lock(LONG timeoutMs, std::string* detail);
  virtual HRESULT Unlock(std::string* detail);
  virtual HRESULT ConfigureSerial(const SerialSettings& settings, std::string* detail);
};

// How a kind delivers the status byte: from the device, or by writing "*STB?" and reading the
// reply (a raw socket or serial line has no out-of-band status byte).
enum class StbSource { Device, Query };

struct TransportKind {
  ResourceKind kind;
  std::string_view name;
  std::unique_ptr<ITransport> (*create)();
  StbSource stbSource;
  bool canLock;         // Lock/Unlock and an exclusive open
  bool serialSettings;  // baud, parity ... apply
};

const TransportKind& FindTransportKind(ResourceKind kind);

std::unique_ptr<ITransport> CreateSocketTransport();
std::unique_ptr<ITransport> CreateVxi11Transport();
std::unique_ptr<ITransport> CreateSerialTransport();

}  // namespace halvx::visa
