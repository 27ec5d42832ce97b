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
#include "platform/visa/service_request_sink.h"

namespace halvx::visa {

// A timeout of -1 waits without limit (VISA's infinite timeout, only when a caller asks for it);
// 0 checks once and returns.
inline constexpr LONG kInfiniteTimeout = -1;

// The longest reply a session accepts unless told otherwise: far above anything a power supply
// says, far below what would hurt the process when a device streams without end.
inline constexpr std::uint32_t kDefaultMaxReplyBytes = 1u << 20;

// A reply size limit must fit a LONG, since counts cross the interfaces as LONG.
inline constexpr std::uint32_t kMaxReplyBytesLimit = 0x7FFFFFFF;
// "MaxReplySize" text: a decimal byte count from 1 to kMaxReplyBytesLimit. False otherwise.
[[nodiscard]] bool ParseMaxReplySize(std::string_view text, std::uint32_t* bytes);

// Session attributes a transport needs on every call.
struct IoSettings {
  LONG timeoutMs = 2000;
  std::uint8_t termChar = '\n';
  bool termCharEnabled = false;  // VXI-11: ask the device to stop at termChar
  bool sendEnd = true;
  // The session refuses a message longer than this; a transport bounds its own look-ahead by it.
  std::uint32_t maxReplyBytes = kDefaultMaxReplyBytes;
};

enum class Parity : std::uint16_t { kNone = 0, kOdd = 1, kEven = 2, kMark = 3, kSpace = 4 };
enum class StopBits : std::uint16_t { kOne = 10, kOneAndHalf = 15, kTwo = 20 };
// A bit mask as VISA defines it.
enum FlowControl : std::uint16_t { kFlowNone = 0, kFlowXonXoff = 1, kFlowRtsCts = 2, kFlowDtrDsr = 4 };

struct SerialSettings {
  std::uint32_t baud = 9600;
  std::uint16_t dataBits = 8;
  Parity parity = Parity::kNone;
  StopBits stopBits = StopBits::kOne;
  std::uint16_t flowControl = kFlowNone;
};

// HiSLIP security: auto goes secure when the instrument requires it or when the user said whom
// to trust or how to authenticate; plain never encrypts (and fails on an instrument that
// requires it); tls always encrypts (and fails on an instrument that cannot).
enum class HislipSecurity : std::uint8_t { kUnset, kAuto, kPlain, kTls };
// The mode the session asks for at the device clear that settles it.
enum class HislipMode : std::uint8_t { kServerPreference, kSynchronized, kOverlapped };

// HiSLIP settings of the option string; the empty or unset ones come from the environment
// (HALVX_HISLIP_SECURITY, HALVX_HISLIP_CA_FILE, HALVX_HISLIP_CREDENTIALS) when the session opens.
struct HislipOptions {
  HislipSecurity security = HislipSecurity::kUnset;
  std::string caFile;           // PEM file of trusted authorities; empty: the system's store
  std::string credentialsFile;  // lines "host user password", readable by its owner only
  HislipMode mode = HislipMode::kServerPreference;
  std::uint64_t maxMessage = 0;  // the largest message we take (header included); 0: 1 MiB
};

// What the option string of Open can set.
struct TransportOptions {
  SerialSettings serial;
  HislipOptions hislip;
  std::uint16_t portmapperPort = 111;  // where a TCPIP INSTR host's portmapper listens
  std::uint32_t maxReplyBytes = kDefaultMaxReplyBytes;
};

// Parses "Name=Value" pairs separated by ';' or ',' (names and keywords case-insensitive):
// BaudRate, DataBits (5-8), Parity (None/Odd/Even/Mark/Space), StopBits (1, 1.5, 2),
// FlowControl (None/XonXoff/RtsCts/DtrDsr), PortmapperPort, MaxReplySize (bytes, 1 to
// 2147483647), HislipSecurity (Auto/Plain/Tls), HislipCaFile (path), HislipCredentials (path),
// HislipMode (Server/Synchronized/Overlapped), HislipMaxMessage (bytes, 64 to 2^32). No
// option carries a password. Anything else is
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
  // The deadline that comes first.
  static const Deadline& Earlier(const Deadline& a, const Deadline& b) {
    if (a.infinite_) return b;
    if (b.infinite_) return a;
    return b.end_ < a.end_ ? b : a;
  }

 private:
  bool infinite_;
  std::chrono::steady_clock::time_point end_;
};

// One deadline for a whole exchange: a command written and the read of its reply to its end (or
// a read and its continuations when no write came first). Every wait inside the exchange, of
// every fetch, is bounded by it, so a reply that dribbles in without a terminator ends the call
// at the time-out instead of renewing it with every byte. The contract for a transport:
// - Write: Finish() first (a new exchange), then Start() for the deadline of any wait;
// - Read: Start() for the deadline of every wait of the read; Finish() when the read ends the
//   message (END or the termination character) or fails; a read that only filled its count
//   leaves the exchange open, so the read of the rest keeps the same deadline.
// The clock starts at the exchange's first wait (a write the peer takes at once waits for
// nothing), so a query answered at once reads the clock once. The time a caller spends between
// its write and its read is its own and is not charged to the instrument.
class ExchangeDeadline {
 public:
  // The deadline for an operation with the given time-out: the exchange's, started now when
  // nothing has started it, else the earlier of the exchange's end and the operation's own
  // time-out. *fresh (optional) tells whether the whole time-out is still left (it started now).
  const Deadline& Start(LONG timeoutMs, bool* fresh = nullptr) {
    if (fresh) *fresh = !started_;
    if (!started_) {
      deadline_ = Deadline(timeoutMs);
      timeoutMs_ = timeoutMs;
      started_ = true;
      return deadline_;
    }
    // A shorter time-out set during the exchange bounds what is left of it.
    if (timeoutMs >= 0 && (timeoutMs_ < 0 || timeoutMs < timeoutMs_)) {
      own_ = Deadline(timeoutMs);
      return Deadline::Earlier(deadline_, own_);
    }
    return deadline_;
  }
  bool Started() const { return started_; }
  void Finish() { started_ = false; }

 private:
  Deadline deadline_{0};
  Deadline own_{0};
  LONG timeoutMs_ = 0;
  bool started_ = false;
};

// One connection to one resource. Every failure returns a VISA status and a sentence in *detail.
// The session serialises calls; a transport needs no lock of its own.
class ITransport {
 public:
  virtual ~ITransport() = default;

  [[nodiscard]] virtual HRESULT Open(const ResourceName& name, const TransportOptions& options, LONG openTimeoutMs,
                                     bool lockDevice, std::string* detail) = 0;
  virtual void Close() = 0;
  virtual void SetIoSettings(const IoSettings& io) = 0;
  // Sends data as one message; end marks its last byte as the end of the message.
  [[nodiscard]] virtual HRESULT Write(std::span<const std::uint8_t> data, bool end, std::size_t* written,
                                      std::string* detail) = 0;
  // Reads up to dest.size() bytes of one message; *reason tells why it stopped.
  [[nodiscard]] virtual HRESULT Read(std::span<std::uint8_t> dest, std::size_t* count, unsigned* reason,
                                     std::string* detail) = 0;
  [[nodiscard]] virtual HRESULT Clear(std::string* detail) = 0;

  // Optional operations: the session calls them only where the kind's row says they exist.
  [[nodiscard]] virtual HRESULT ReadStb(std::uint8_t* stb, std::string* detail);
  [[nodiscard]] virtual HRESULT Lock(LONG timeoutMs, std::string* detail);
  [[nodiscard]] virtual HRESULT Unlock(std::string* detail);
  [[nodiscard]] virtual HRESULT ConfigureSerial(const SerialSettings& settings, std::string* detail);
  // A shared lock under key, where the device keeps shared locks itself (HiSLIP).
  [[nodiscard]] virtual HRESULT LockShared(LONG timeoutMs, std::string_view key, std::string* detail);
  // The device trigger (IEEE 488.1 GET semantics).
  [[nodiscard]] virtual HRESULT AssertTrigger(std::string* detail);
  // Remote/local control, VISA's VI_GPIB_REN_* modes 0..6.
  [[nodiscard]] virtual HRESULT RemoteLocal(std::uint16_t mode, std::string* detail);
  // Brings the link back to a message boundary after a message was abandoned half-way (a reply
  // cut at the maximum reply size whose rest did not end in time): by default a device clear;
  // a raw socket reconnects, since it has no other way to drop what is still on its way.
  [[nodiscard]] virtual HRESULT Resynchronize(std::string* detail) { return Clear(detail); }
  // Where the kind's row says the instrument calls in (SrqDelivery::kPushed): arms the channel so
  // that every request reaches sink (from a thread of the transport's own) until
  // StopServiceRequests, which disarms it and returns only when sink is no longer called. A lost
  // link that the transport makes again is armed again.
  [[nodiscard]] virtual HRESULT StartServiceRequests(IServiceRequestSink* sink, std::string* detail);
  virtual void StopServiceRequests() {}
};

// How a kind delivers the status byte: from the device, or by writing "*STB?" and reading the
// reply (a raw socket or serial line has no out-of-band status byte).
enum class StbSource { kDevice, kQuery };

// How a kind learns of service requests: the session polls the status byte while idle, or the
// transport is told by the instrument (StartServiceRequests).
enum class SrqDelivery { kPolled, kPushed };

struct TransportKind {
  ResourceKind kind;
  std::string_view name;
  std::unique_ptr<ITransport> (*create)();
  StbSource stbSource;
  SrqDelivery srqDelivery;
  bool canLock;                // Lock/Unlock and an exclusive open
  bool serialSettings;         // baud, parity ... apply
  bool sharedLock = false;     // LockShared
  bool deviceControl = false;  // AssertTrigger and RemoteLocal
};

const TransportKind& FindTransportKind(ResourceKind kind);

std::unique_ptr<ITransport> CreateSocketTransport();
std::unique_ptr<ITransport> CreateVxi11Transport();
std::unique_ptr<ITransport> CreateSerialTransport();
std::unique_ptr<ITransport> CreateHislipTransport();

}  // namespace halvx::visa
