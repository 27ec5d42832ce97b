// The I/O log of the VISA layer: one line per message written or read, and per open, close,
// clear and failure, handed to one process-wide sink (a handler or a file). The line format is
// documented in include/halvx/extensions.h, whose hvx_ functions set the sink.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "halvx/com/hresult.h"

namespace halvx::visa {

using IoLogHandler = void (*)(void* context, const char* line);

namespace detail {
extern std::atomic<bool> ioLogOn;
}  // namespace detail

// Whether a sink is set: the one load the I/O path pays while the log is off.
inline bool IoLogOn() noexcept { return detail::ioLogOn.load(std::memory_order_relaxed); }

// The sink, replaced whole; a null handler, or an empty path, switches the log off. Both wait
// until no other thread still delivers to the sink they replace. SetIoLogFile takes "stderr" or
// a path to append to; a file that cannot be opened leaves the sink as it was and returns
// E_FAIL with the reason in *error.
void SetIoLogHandler(IoLogHandler handler, void* context) noexcept;
[[nodiscard]] HRESULT SetIoLogFile(std::string_view pathOrStderr, std::string* error) noexcept;

// HALVX_IO_LOG, read when a session opens: applied when it changed since last read, unless the
// sink was set through the functions above, which then decide alone.
void ApplyIoLogEnvironment() noexcept;

enum class IoDirection { kSent, kReceived };

// Bytes that carry a credential are logged as their count only. Whatever sends one (a HiSLIP
// authentication exchange, when it comes) passes kSecret; no SCPI message of the driver does.
enum class IoContent { kPlain, kSecret };

// The lines of one operation: recorded while the session's lock is held (with the time of the
// I/O), delivered when the scope ends. Declared before the session's lock guards, it ends after
// they released the lock, so a handler never runs under it. Off, it costs the one load of
// IoLogOn() and records nothing; every recording member is to be called only when it is on.
class IoLogScope {
 public:
  IoLogScope() noexcept : on_(IoLogOn()) {}
  ~IoLogScope() {
    if (on_) Deliver();
  }
  IoLogScope(const IoLogScope&) = delete;
  IoLogScope& operator=(const IoLogScope&) = delete;

  explicit operator bool() const noexcept { return on_; }

  // A write (requested: the size of the message; bytes: what was sent) or a read (bytes: what
  // arrived; readReason: the transport's ReadReason bits, 0 when the count was reached).
  void Write(std::string_view resource, std::span<const std::uint8_t> bytes, std::size_t requested, HRESULT status,
             std::string_view detail, IoContent content = IoContent::kPlain) noexcept;
  void Read(std::string_view resource, std::span<const std::uint8_t> bytes, unsigned readReason, HRESULT status,
            std::string_view detail, IoContent content = IoContent::kPlain) noexcept;
  // An event: "open", "close", "clear", "status byte 16" ...
  void Event(std::string_view resource, std::string_view what, HRESULT status, std::string_view detail = {}) noexcept;

 private:
  void Deliver() noexcept;

  bool on_;
  std::string lines_;  // each line ends in '\n'
};

// The line texts, for the scope and the tests: the time stamp of now, and escaped bytes.
std::string IoLogTimestamp();
void AppendIoLogEscaped(std::string* out, std::string_view bytes);

}  // namespace halvx::visa
