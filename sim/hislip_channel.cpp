// Buffered HiSLIP message reads and whole-message sends over a non-blocking socket, plain or
// through the TLS layer.
#include "sim/hislip_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "sim/hislip_tls.h"

namespace halvx::sim {
namespace {

// 16 KiB read ahead. FillSome compacts the buffer when the free tail runs out, so longer payloads
// still arrive, piece by piece, appended to the caller's string.
constexpr std::size_t kBufferSize = 16 * 1024;

// Waits for `events` on `fd`, the stop signal or `wakeFd`; the poll's own result.
int PollFor(int fd, short events, int wakeFd, int timeoutMs, const StopSignal& stop, bool& woken,
            bool& stopped) {
  // Slot 0 is the channel socket, slot 1 the stop signal's descriptor and slot 2 the optional wake
  // descriptor. With wakeFd -1, n = 2 leaves slot 2 out of the poll.
  pollfd fds[3] = {{fd, events, 0}, {stop.Fd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const nfds_t n = wakeFd >= 0 ? 3 : 2;
  int r = poll(fds, n, timeoutMs);
  // An interrupted poll reports 0 like a timeout, with woken and stopped left as they were, so
  // callers loop and check again. Other failures give -1.
  if (r < 0) return errno == EINTR ? 0 : -1;
  // Stopped also counts when the signal's own flag is set, even if its descriptor showed nothing.
  stopped = fds[1].revents != 0 || stop.Triggered();
  woken = n == 3 && fds[2].revents != 0;
  // POLLNVAL means fd_ is not an open descriptor. Any other flag on the socket, including POLLHUP
  // or POLLERR, returns 1, so the following read or send finds the condition.
  if (fds[0].revents & POLLNVAL) return -1;
  return fds[0].revents != 0 ? 1 : 0;
}

}  // namespace

// F_DUPFD_CLOEXEC takes the lowest free descriptor and marks it close-on-exec. If it fails, fd_ is
// -1, the fcntl calls below fail and the destructor skips close.
HislipChannel::HislipChannel(int fd, const StopSignal& stop)
    : fd_(fcntl(fd, F_DUPFD_CLOEXEC, 0)), stop_(stop), buffer_(kBufferSize) {
  int flags = fcntl(fd_, F_GETFL, 0);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

HislipChannel::~HislipChannel() {
  tls_.reset();  // before its socket goes
  if (fd_ >= 0) close(fd_);
}

HislipChannel::Fill HislipChannel::FillSome() {
  // An empty buffer rewinds for free. Unread bytes move to the front only once the tail is full.
  // Example: begin_ 10000 and end_ 16384 move 6384 bytes, leaving end_ 6384 and 10000 bytes of
  // room.
  if (begin_ == end_) {
    begin_ = end_ = 0;
  } else if (end_ == buffer_.size()) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, Buffered());
    end_ -= begin_;
    begin_ = 0;
  }
  char* out = buffer_.data() + end_;
  const std::size_t room = buffer_.size() - end_;
  // The lock keeps this read from overlapping a sender's Write on the same TLS object.
  if (tls_) {
    std::lock_guard lock(tlsMutex_);
    std::size_t done = 0;
    switch (tls_->Read(out, room, done)) {
      case TlsLayer::Io::kDone: end_ += done; return Fill::kData;
      case TlsLayer::Io::kWantRead:
      case TlsLayer::Io::kWantWrite: return Fill::kAgain;
      case TlsLayer::Io::kClosed:
      case TlsLayer::Io::kError: return Fill::kClosed;
    }
    // Reached only for an Io value outside the listed cases.
    return Fill::kClosed;
  }
  while (true) {
    ssize_t n = recv(fd_, out, room, 0);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return Fill::kData;
    }
    // recv returns 0 after an orderly shutdown by the peer.
    if (n == 0) return Fill::kClosed;
    if (errno == EINTR) continue;
    // EAGAIN or EWOULDBLOCK means nothing has arrived yet on the non-blocking socket. Any other
    // error ends the channel.
    return errno == EAGAIN || errno == EWOULDBLOCK ? Fill::kAgain : Fill::kClosed;
  }
}

// Alternates between draining what is ready and a poll without timeout, which only input or the
// stop signal ends. Bytes buffered beyond n stay for later calls.
HislipChannel::Read HislipChannel::Need(std::size_t n) {
  while (Buffered() < n) {
    switch (FillSome()) {
      case Fill::kData: continue;
      case Fill::kClosed: return Read::kClosed;
      case Fill::kAgain: break;
    }
    bool woken = false;
    bool stopped = false;
    if (PollFor(fd_, POLLIN, -1, -1, stop_, woken, stopped) < 0) return Read::kClosed;
    if (stopped) return Read::kStopped;
  }
  return Read::kMessage;
}

HislipChannel::Read HislipChannel::ReadMessage(hislip::Header& header, std::string& payload,
                                               PayloadLimit limit) {
  // The payload of a message too large: dropped as it arrives, a buffer at a time.
  while (skip_ > 0) {
    if (Buffered() == 0) {
      // kStopped or kClosed goes straight back to the caller with skip_ reduced only by what was
      // dropped, so a later call resumes the skip.
      Read r = Need(1);
      if (r != Read::kMessage) return r;
    }
    // The min is taken in 64 bits because skip_ can exceed the size_t range, and the result never
    // exceeds Buffered().
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, Buffered()));
    begin_ += n;
    skip_ -= n;
  }
  // The header bytes stay in the buffer. DecodeHeader reads them in place before begin_ moves past
  // them.
  Read r = Need(hislip::kHeaderSize);
  if (r != Read::kMessage) return r;
  // On kBadHeader, begin_ stays at the bad bytes.
  if (!hislip::DecodeHeader(buffer_.data() + begin_, header)) return Read::kBadHeader;
  begin_ += hislip::kHeaderSize;
  payload.clear();
  // Example: a message of length 2000 against a limit of 1024 sets skip_ to 2000 and returns with
  // the header filled and the payload empty.
  if (header.length > limit(header.type)) {
    skip_ = header.length;
    return Read::kTooLarge;
  }
  // The payload grows as its bytes come (bounded by `maxPayload`), never by the length alone.
  auto left = static_cast<std::size_t>(header.length);
  // Bytes are copied out as they reach the buffer. A 40000-byte payload takes at least three fills
  // of the 16 KiB buffer.
  while (left > 0) {
    if (Buffered() == 0) {
      r = Need(1);
      if (r != Read::kMessage) return r;
    }
    const std::size_t n = std::min(left, Buffered());
    payload.append(buffer_.data() + begin_, n);
    begin_ += n;
    left -= n;
  }
  return Read::kMessage;
}

HislipChannel::Wait HislipChannel::WaitInput(int timeoutMs, int wakeFd) {
  using Clock = std::chrono::steady_clock;
  // A negative timeout is clamped only for the deadline. The wait below stays -1, so the deadline
  // is then never consulted.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  while (true) {
    if (stop_.Triggered()) return Wait::kStopped;
    if (skip_ > 0) {  // what arrived of a skipped payload goes at once
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, Buffered()));
      begin_ += n;
      skip_ -= n;
    }
    // A partly arrived message counts as readable. The caller's ReadMessage then blocks in Need
    // for the rest.
    if (Buffered() > 0) return Wait::kReadable;
    // TLS may hold a decrypted record already, which the socket would not show.
    switch (FillSome()) {
      // Loops so that the next pass first drops any skipped payload among the new bytes, then
      // returns kReadable.
      case Fill::kData: continue;
      case Fill::kClosed: return Wait::kClosed;
      case Fill::kAgain: break;
    }
    int wait = -1;
    if (timeoutMs >= 0) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Checked before each poll, so a timeout of 0 still drains once and then returns kTimeout
      // without waiting.
      if (left <= 0) return Wait::kTimeout;
      wait = static_cast<int>(left);
    }
    bool woken = false;
    bool stopped = false;
    int r = PollFor(fd_, POLLIN, wakeFd, wait, stop_, woken, stopped);
    if (r < 0) return Wait::kClosed;
    if (stopped) return Wait::kStopped;
    // With no flag set, the poll timed out, saw the socket ready or was interrupted. The loop
    // reads again and rechecks the deadline.
    if (woken) return Wait::kWoken;
  }
}

bool HislipChannel::PeekHeader(hislip::Header& header, int waitMs) {
  // While a payload is being skipped, the buffered bytes are not a header.
  if (skip_ > 0) return false;
  // Only a byte already buffered or readable right now starts the wait. Otherwise it returns false
  // at once, without polling.
  if (Buffered() == 0 && FillSome() != Fill::kData) return false;
  using Clock = std::chrono::steady_clock;
  // Example: with 5 header bytes buffered and waitMs 50, it polls for whatever remains of the 50
  // ms until the other 11 bytes arrive.
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  while (Buffered() < hislip::kHeaderSize) {
    if (FillSome() == Fill::kData) continue;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    bool woken = false;
    bool stopped = false;
    if (PollFor(fd_, POLLIN, -1, static_cast<int>(left), stop_, woken, stopped) < 0 || stopped) {
      return false;
    }
  }
  // begin_ is unchanged, so the next ReadMessage decodes this header again and consumes it.
  return hislip::DecodeHeader(buffer_.data() + begin_, header);
}

bool HislipChannel::SendBytes(std::string_view a, std::string_view b) {
  if (tls_) {
    // One record for the message: header and payload joined (the scratch keeps its capacity).
    tlsScratch_.assign(a);
    tlsScratch_.append(b);
    std::size_t sent = 0;
    // Write may report partial progress in done, and sent advances by it whatever the result.
    while (sent < tlsScratch_.size()) {
      TlsLayer::Io io;
      std::size_t done = 0;
      {
        // The lock covers only the Write call, so the reader's FillSome can use the TLS object
        // while this sender polls.
        std::lock_guard lock(tlsMutex_);
        io = tls_->Write(tlsScratch_.data() + sent, tlsScratch_.size() - sent, done);
      }
      sent += done;
      if (io == TlsLayer::Io::kDone) continue;
      if (io == TlsLayer::Io::kClosed || io == TlsLayer::Io::kError) return false;
      bool woken = false;
      bool stopped = false;
      // The layer may need incoming data before it can write, so the poll direction follows its
      // request. Each wait lasts at most 100 ms, then the stop signal is rechecked and the write
      // retried.
      short events = io == TlsLayer::Io::kWantRead ? POLLIN : POLLOUT;
      if (PollFor(fd_, events, -1, 100, stop_, woken, stopped) < 0 || stopped) return false;
    }
    return true;
  }
  // sendmsg with two iovecs sends header and payload in one call without joining them. The
  // const_cast only fits the iovec type, since sendmsg reads the data.
  iovec parts[2] = {{const_cast<char*>(a.data()), a.size()},
                    {const_cast<char*>(b.data()), b.size()}};
  iovec* first = parts;
  std::size_t count = b.empty() ? 1 : 2;
  while (count > 0) {
    msghdr msg{};
    msg.msg_iov = first;
    msg.msg_iovlen = count;
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
    ssize_t n = sendmsg(fd_, &msg, MSG_NOSIGNAL);
    if (n > 0) {
      // A short send: advance the iovecs past what went.
      auto done = static_cast<std::size_t>(n);
      // Example: header 16 and payload 100 with n = 50. The header iovec is dropped, and the
      // payload's starts 34 bytes in with 66 left.
      while (count > 0 && done >= first->iov_len) {
        done -= first->iov_len;
        ++first;
        --count;
      }
      if (count > 0) {
        first->iov_base = static_cast<char*>(first->iov_base) + done;
        first->iov_len -= done;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      bool woken = false;
      bool stopped = false;
      // Polls for at most 100 ms, after which sendmsg is simply retried.
      if (PollFor(fd_, POLLOUT, -1, 100, stop_, woken, stopped) < 0 || stopped) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool HislipChannel::Send(const hislip::Header& header, std::string_view payload) {
  char head[hislip::kHeaderSize];
  hislip::Header h = header;
  // The length always comes from the payload, whatever the caller's header carries.
  h.length = payload.size();
  hislip::EncodeHeader(h, head);
  // Keeps messages from different threads from interleaving on the wire, also across SendBytes'
  // partial sends and polls.
  std::lock_guard lock(sendMutex_);
  return SendBytes(std::string_view(head, sizeof head), payload);
}

bool HislipChannel::Send(hislip::Type type, std::uint8_t control, std::uint32_t parameter,
                         std::string_view payload) {
  // The 0 length is replaced by the payload size in the other overload.
  return Send(hislip::Header{static_cast<std::uint8_t>(type), control, parameter, 0}, payload);
}

// shutdown leaves fd_ open, so other threads never hold a closed or reused descriptor. Their reads
// see end of stream and their sends fail.
void HislipChannel::Shutdown() { shutdown(fd_, SHUT_RDWR); }

void HislipChannel::SetTls(std::unique_ptr<TlsLayer> tls) {
  std::lock_guard lock(tlsMutex_);
  tls_ = std::move(tls);
}

std::unique_ptr<TlsLayer> HislipChannel::TakeTls() {
  // Under tlsMutex_, a reader or sender already inside a TLS call finishes before the layer
  // leaves.
  std::lock_guard lock(tlsMutex_);
  return std::move(tls_);
}

std::string HislipChannel::TakeBuffered() {
  // The buffer is left empty. A pending skip_ is not touched.
  std::string out(buffer_.data() + begin_, Buffered());
  begin_ = end_ = 0;
  return out;
}

}  // namespace halvx::sim
