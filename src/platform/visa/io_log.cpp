// The I/O log: line formatting, the process-wide sink and its replacement, the environment.
#include "platform/visa/io_log.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/visa/transport.h"
#include "platform/visa/visa_status.h"

namespace halvx::visa {

namespace detail {
std::atomic<bool> ioLogOn{false};
}  // namespace detail

namespace {

// Of a longer message only this much is shown; the count says how much there was.
constexpr std::size_t kShownBytes = 65536;

struct Sink {
  IoLogHandler handler = nullptr;
  void* context = nullptr;
  int fd = -1;
  bool ownsFd = false;

  bool Active() const { return handler != nullptr || fd >= 0; }
};

// Deliveries copy the sink under the mutex and run without it; a replacement waits (on idle)
// until only the calling thread's own deliveries are still running.
struct SinkState {
  std::mutex mutex;
  std::condition_variable idle;
  Sink sink;
  int inFlight = 0;
  bool setByFunction = false;    // the functions decide; the environment is no longer read
  std::string environmentValue;  // the HALVX_IO_LOG value applied last
};

SinkState& State() {
  // Never destroyed, so that a session closed during the program's exit still finds it.
  static SinkState* const state = new SinkState;
  return *state;
}

thread_local int t_delivering = 0;

// A sink from the environment gives way to one a function set meanwhile.
void Replace(Sink next, bool byFunction) noexcept {
  SinkState& s = State();
  std::unique_lock lock(s.mutex);
  if (!byFunction && s.setByFunction) {
    lock.unlock();
    if (next.ownsFd) ::close(next.fd);
    return;
  }
  if (byFunction) s.setByFunction = true;
  const Sink old = s.sink;
  s.sink = next;
  detail::ioLogOn.store(next.Active(), std::memory_order_relaxed);
  s.idle.wait(lock, [&] { return s.inFlight == t_delivering; });
  lock.unlock();
  if (old.ownsFd) ::close(old.fd);
}

// Opens the file sink of a path, or names stderr.
bool OpenSink(std::string_view pathOrStderr, Sink* sink, std::string* error) {
  if (pathOrStderr == "stderr") {
    *sink = Sink{nullptr, nullptr, STDERR_FILENO, false};
    return true;
  }
  const std::string path(pathOrStderr);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  *sink = Sink{nullptr, nullptr, fd, true};
  return true;
}

// One line and its '\n' to a file descriptor in one system call, so lines of several processes
// never mix; nothing is allocated here.
void WriteLine(int fd, std::string_view line) noexcept {
  char newline = '\n';
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {&newline, 1}};
  int count = 2;
  while (count > 0) {
    const ssize_t n = ::writev(fd, parts + (2 - count), count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a log that cannot be written costs the line, never the I/O
    // A short write (a full disk, a pipe): the rest follows.
    std::size_t done = static_cast<std::size_t>(n);
    while (count > 0 && done >= parts[2 - count].iov_len) done -= parts[2 - count--].iov_len;
    if (count > 0) {
      parts[2 - count].iov_base = static_cast<char*>(parts[2 - count].iov_base) + done;
      parts[2 - count].iov_len -= done;
    }
  }
}

void AppendStatus(std::string* out, HRESULT status) {
  if (const StatusInfo* info = FindStatus(status)) {
    out->append(info->name);
    return;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
  out->append(hex);
}

void AppendHead(std::string* out, std::string_view resource, std::string_view direction) {
  out->append(IoLogTimestamp()).push_back(' ');
  AppendIoLogEscaped(out, resource);
  out->push_back(' ');
  out->append(direction).push_back(' ');
}

void AppendBytes(std::string* out, std::span<const std::uint8_t> bytes, IoContent content) {
  if (content == IoContent::kSecret) {
    out->append("<secret, ").append(std::to_string(bytes.size())).append(" bytes not shown>");
    return;
  }
  out->push_back('"');
  const std::size_t shown = bytes.size() < kShownBytes ? bytes.size() : kShownBytes;
  AppendIoLogEscaped(out, {reinterpret_cast<const char*>(bytes.data()), shown});
  out->push_back('"');
}

// " (N bytes" and, when the message was longer than what is shown, ", M shown".
void AppendCount(std::string* out, std::size_t count, IoContent content) {
  out->append(" (").append(std::to_string(count)).append(count == 1 ? " byte" : " bytes");
  if (content == IoContent::kPlain && count > kShownBytes)
    out->append(", ").append(std::to_string(kShownBytes)).append(" shown");
}

void AppendFailure(std::string* out, HRESULT status, std::string_view detail) {
  out->push_back(' ');
  AppendStatus(out, status);
  if (!detail.empty()) {
    out->append(": ");
    AppendIoLogEscaped(out, detail);
  }
}

}  // namespace

std::string IoLogTimestamp() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm tm{};
  ::gmtime_r(&now.tv_sec, &tm);
  char text[96];  // room for any int the calendar fields could hold, to please the compiler
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long>(now.tv_nsec / 1000));
  return text;
}

void AppendIoLogEscaped(std::string* out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (b) {
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      case '\\': out->append("\\\\"); break;
      case '"': out->append("\\\""); break;
      default:
        if (b >= 0x20 && b < 0x7F) {
          out->push_back(c);
        } else {
          const char escaped[4] = {'\\', 'x', kHex[b >> 4], kHex[b & 0xF]};
          out->append(escaped, 4);
        }
    }
  }
}

void SetIoLogHandler(IoLogHandler handler, void* context) noexcept {
  Replace(Sink{handler, handler ? context : nullptr, -1, false}, true);
}

HRESULT SetIoLogFile(std::string_view pathOrStderr, std::string* error) noexcept {
  Sink sink;
  try {
    if (!pathOrStderr.empty() && !OpenSink(pathOrStderr, &sink, error)) return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  Replace(sink, true);
  return S_OK;
}

void ApplyIoLogEnvironment() noexcept {
  const char* value = std::getenv("HALVX_IO_LOG");
  const std::string_view text = value ? value : "";
  SinkState& s = State();
  try {
    std::unique_lock lock(s.mutex);
    if (s.setByFunction || text == s.environmentValue) return;
    s.environmentValue.assign(text);
    lock.unlock();
    Sink sink;
    std::string error;
    // A log nobody would see is said once per value, on stderr; the log stays off.
    if (!text.empty() && !OpenSink(text, &sink, &error))
      WriteLine(STDERR_FILENO, "halvx: HALVX_IO_LOG: " + error + "; no I/O log");
    Replace(sink, false);
  } catch (const std::bad_alloc&) {
    // Read again at the next open.
  }
}

void IoLogScope::Write(std::string_view resource, std::span<const std::uint8_t> bytes, std::size_t requested,
                       HRESULT status, std::string_view detail, IoContent content) noexcept {
  try {
    AppendHead(&lines_, resource, "->");
    AppendBytes(&lines_, bytes, content);
    if (FAILED(status)) {
      lines_.append(" (")
          .append(std::to_string(bytes.size()))
          .append(" of ")
          .append(std::to_string(requested))
          .append(" bytes)");
      AppendFailure(&lines_, status, detail);
    } else {
      AppendCount(&lines_, bytes.size(), content);
      lines_.push_back(')');
    }
    lines_.push_back('\n');
  } catch (const std::bad_alloc&) {
    lines_.clear();  // the log loses lines when memory is short, never the I/O
  }
}

void IoLogScope::Read(std::string_view resource, std::span<const std::uint8_t> bytes, unsigned readReason,
                      HRESULT status, std::string_view detail, IoContent content) noexcept {
  try {
    AppendHead(&lines_, resource, "<-");
    AppendBytes(&lines_, bytes, content);
    AppendCount(&lines_, bytes.size(), content);
    if (FAILED(status)) {
      lines_.push_back(')');
      AppendFailure(&lines_, status, detail);
    } else {
      lines_.append((readReason & kReasonEnd)        ? ", end)"
                    : (readReason & kReasonTermChar) ? ", term char)"
                                                     : ", more follows)");
    }
    lines_.push_back('\n');
  } catch (const std::bad_alloc&) {
    lines_.clear();
  }
}

void IoLogScope::Event(std::string_view resource, std::string_view what, HRESULT status,
                       std::string_view detail) noexcept {
  try {
    AppendHead(&lines_, resource, "--");
    lines_.append(what).push_back(':');
    AppendFailure(&lines_, status, detail);
    lines_.push_back('\n');
  } catch (const std::bad_alloc&) {
    lines_.clear();
  }
}

void IoLogScope::Deliver() noexcept {
  SinkState& s = State();
  for (std::size_t start = 0; start < lines_.size();) {
    const std::size_t end = lines_.find('\n', start);  // every recorded line ends in one
    if (end == std::string::npos) break;
    lines_[end] = '\0';
    const std::string_view line(lines_.data() + start, end - start);
    start = end + 1;
    // The sink is looked up for each line, so a handler that replaces it is obeyed at once.
    std::unique_lock lock(s.mutex);
    const Sink sink = s.sink;
    if (!sink.Active()) return;
    ++s.inFlight;
    ++t_delivering;
    lock.unlock();
    if (sink.handler) {
      sink.handler(sink.context, line.data());
    } else {
      WriteLine(sink.fd, line);
    }
    lock.lock();
    --s.inFlight;
    --t_delivering;
    lock.unlock();
    s.idle.notify_all();
  }
}

}  // namespace halvx::visa
