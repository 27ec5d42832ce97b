// Reads, writes and input draining shared by the socket and the serial transport.
#include "platform/visa/stream_transport.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/visa/visa_status.h"

namespace halvx::visa {
namespace {

constexpr std::size_t kChunk = 16384;
// Draining is bounded so a peer that streams without end cannot hold a write forever.
constexpr int kMaxDrainReads = 4096;
// More late replies than this are not waited for one by one.
constexpr int kMaxOwedReplies = 4;

[[nodiscard]] HRESULT IoFailure(std::string* detail, std::string_view what, int err) {
  if (detail) *detail = std::string(what) + ": " + std::strerror(err);
  return VI_ERROR_IO;
}

}  // namespace

StreamTransport::~StreamTransport() { StreamTransport::Close(); }

void StreamTransport::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  head_ = tail_ = scanned_ = 0;
  owedReplies_ = 0;
  exchangeStart_ = false;
  exchange_.Finish();
  openMessage_ = cut_ = false;
}

void StreamTransport::Abort() {
  if (fd_ >= 0 && isSocket_) {
    // Reset rather than close: what the kernel still holds of a cut message is dropped instead
    // of being delivered to the instrument after all.
    const linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  const bool wasCut = cut_;
  Close();
  cut_ = wasCut;
}

HRESULT StreamTransport::RecoverCut(std::string* detail) {
  if (!CanReconnect()) {
    if (detail)
      *detail =
          "the previous message was cut part-way (a write failed after sending some of it); clear the device "
          "before writing again, so that the rest of it cannot be joined to the next command";
    return VI_ERROR_IO;
  }
  Abort();
  std::string why;
  const HRESULT hr = Reconnect(io_.timeoutMs, &why);
  if (FAILED(hr)) {
    if (detail) *detail = "reconnecting after a cut message failed: " + why;
    return VI_ERROR_IO;
  }
  cut_ = false;
  return S_OK;
}

HRESULT StreamTransport::Resynchronize(std::string* detail) {
  if (!CanReconnect()) return Clear(detail);
  cut_ = true;
  return RecoverCut(detail);
}

void StreamTransport::Adopt(int fd, bool blockingSocket) {
  fd_ = fd;
  blockingSocket_ = blockingSocket && isSocket_;
  receiveTimeoutMs_ = 0;  // a new socket blocks without limit
  settled_ = true;
  head_ = tail_ = scanned_ = 0;
  owedReplies_ = 0;
  exchangeStart_ = false;
  exchange_.Finish();
  openMessage_ = midReply_ = false;
  if (buffer_.size() < kChunk) buffer_.resize(kChunk);
}

void StreamTransport::ForgiveOwed(const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size && owedReplies_ > 0; ++i) {
    if (data[i] == io_.termChar) --owedReplies_;
  }
}

bool StreamTransport::DrainInput() {
  ForgiveOwed(buffer_.data() + head_, tail_ - head_);
  head_ = tail_ = scanned_ = 0;
  std::uint8_t scratch[4096];
  for (int i = 0; i < kMaxDrainReads; ++i) {
    const ssize_t n = ReadNow(scratch, sizeof scratch);
    if (n > 0) {
      ForgiveOwed(scratch, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return true;
}

HRESULT StreamTransport::Clear(std::string* detail) {
  // A socket that lost a message half-way can only be cleared by a new connection.
  if (cut_ && CanReconnect()) return RecoverCut(detail);
  if (fd_ < 0) {
    if (detail) *detail = "the session is closed";
    return VI_ERROR_INV_OBJECT;
  }
  ClearDevice();
  cut_ = false;  // the device clear is what the caller was asked for
  exchange_.Finish();
  owedReplies_ = 0;
  if (!DrainInput()) {
    if (detail) *detail = std::string(PeerGoneText());
    return VI_ERROR_IO;
  }
  settled_ = true;
  return S_OK;
}

void StreamTransport::NoteSent(std::span<const std::uint8_t> data, std::size_t done, bool failed, bool linkLost) {
  if (done > 0) openMessage_ = data[done - 1] != io_.termChar;
  // A message the instrument has only part of must never be completed by the next command (a
  // peer that has gone gets nothing more: the next write reports it).
  if (failed && openMessage_ && !linkLost) cut_ = true;
  if (failed) exchange_.Finish();
}

HRESULT StreamTransport::Write(std::span<const std::uint8_t> data, bool, std::size_t* written, std::string* detail) {
  *written = 0;
  if (cut_) HX_RETURN_IF_FAILED(RecoverCut(detail));
  if (fd_ < 0) {
    if (detail) *detail = "the session is closed";
    return VI_ERROR_INV_OBJECT;
  }
  if (!settled_) {
    if (!DrainInput()) {
      if (detail) *detail = std::string(PeerGoneText());
      return VI_ERROR_IO;
    }
    settled_ = true;
  }
  exchangeStart_ = true;
  // A new command begins a new exchange; the next piece of a message written in pieces (the
  // instrument buffer's chunks) continues the one its first piece began.
  if (!openMessage_) exchange_.Finish();
  midReply_ = false;
  // The exchange's clock starts when the kernel first refuses data: a write it takes at once
  // reads no clock, and the read of the reply starts it.
  std::size_t done = 0;
  while (done < data.size()) {
    // send() with MSG_NOSIGNAL on a socket so a closed peer is an error, not SIGPIPE.
    const ssize_t n = isSocket_ ? ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT)
                                : ::write(fd_, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const int err = errno;
      *written = done;
      NoteSent(data, done, true, err == EPIPE || err == ECONNRESET || err == EIO);
      if (err == EPIPE || err == ECONNRESET || err == EIO) {
        if (detail) *detail = std::string(PeerGoneText());
        return VI_ERROR_IO;
      }
      return IoFailure(detail, "write failed", err);
    }
    pollfd p{fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, exchange_.Start(io_.timeoutMs).PollMs());
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      *written = done;
      NoteSent(data, done, true);
      if (detail) {
        *detail = "the peer did not take the data within " + std::to_string(io_.timeoutMs) + " ms";
        if (cut_) *detail += " (" + std::to_string(done) + " of " + std::to_string(data.size()) + " bytes sent)";
      }
      return VI_ERROR_TMO;
    }
    if (r < 0) {
      const int err = errno;
      *written = done;
      NoteSent(data, done, true);
      return IoFailure(detail, "poll failed", err);
    }
    if (p.revents & (POLLERR | POLLHUP)) {
      *written = done;
      NoteSent(data, done, true, true);
      if (detail) *detail = std::string(PeerGoneText());
      return VI_ERROR_IO;
    }
  }
  *written = done;
  NoteSent(data, done, false);
  return S_OK;
}

ssize_t StreamTransport::ReadNow(void* data, std::size_t size) {
  return isSocket_ ? ::recv(fd_, data, size, MSG_DONTWAIT) : ::read(fd_, data, size);
}

StreamTransport::ReceiveOutcome StreamTransport::ReceiveWaiting() {
  if (receiveTimeoutMs_ != io_.timeoutMs) {
    // 0 is no limit for SO_RCVTIMEO, as a negative time-out is here.
    const LONG ms = io_.timeoutMs < 0 ? 0 : io_.timeoutMs;
    const timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    // Without its receive time-out the socket could block past the deadline: poll instead.
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return ReceiveOutcome::kNotWaited;
    receiveTimeoutMs_ = io_.timeoutMs;
  }
  const ssize_t n = ::recv(fd_, buffer_.data() + tail_, buffer_.size() - tail_, 0);
  if (n > 0) {
    tail_ += static_cast<std::size_t>(n);
    return ReceiveOutcome::kReceived;
  }
  if (n == 0) {
    errno = ECONNRESET;
    return ReceiveOutcome::kFailed;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK) return ReceiveOutcome::kTimedOut;
  if (errno == EINTR) return ReceiveOutcome::kNotWaited;
  return ReceiveOutcome::kFailed;
}

HRESULT StreamTransport::Fill(const Deadline& deadline, std::string* detail, FirstWait wait) {
  for (;;) {
    if (head_ == tail_) {
      head_ = tail_ = 0;
    } else if (tail_ == buffer_.size()) {
      if (head_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + head_, tail_ - head_);
        tail_ -= head_;
        head_ = 0;
      } else {
        buffer_.resize(buffer_.size() * 2);
      }
    }
    // A time-out of 0 cannot be said to SO_RCVTIMEO (0 is no limit): it polls.
    if (wait == FirstWait::kInReceive && blockingSocket_ && io_.timeoutMs != 0) {
      wait = FirstWait::kNone;
      switch (ReceiveWaiting()) {
        case ReceiveOutcome::kReceived: return S_OK;
        case ReceiveOutcome::kTimedOut:
          if (detail) *detail = "no complete reply within " + std::to_string(io_.timeoutMs) + " ms";
          return VI_ERROR_TMO;
        case ReceiveOutcome::kFailed:
          if (errno == EIO || errno == ECONNRESET) {
            if (detail) *detail = std::string(PeerGoneText());
            return VI_ERROR_IO;
          }
          return IoFailure(detail, "read failed", errno);
        case ReceiveOutcome::kNotWaited: break;
      }
      wait = FirstWait::kPoll;  // not waited to the end: the rest of the wait is polled against the deadline
      continue;
    }
    if (wait != FirstWait::kNone) {
      wait = FirstWait::kNone;
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, deadline.PollMs());
      if (r < 0 && errno != EINTR) return IoFailure(detail, "poll failed", errno);
      if (r == 0) {
        if (detail) *detail = "no complete reply within " + std::to_string(io_.timeoutMs) + " ms";
        return VI_ERROR_TMO;
      }
    }
    const ssize_t n = ReadNow(buffer_.data() + tail_, buffer_.size() - tail_);
    if (n > 0) {
      tail_ += static_cast<std::size_t>(n);
      return S_OK;
    }
    if (n == 0 || errno == EIO || errno == ECONNRESET) {
      if (detail) *detail = std::string(PeerGoneText());
      return VI_ERROR_IO;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return IoFailure(detail, "read failed", errno);
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, deadline.PollMs());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return IoFailure(detail, "poll failed", errno);
    if (r == 0) {
      if (detail) *detail = "no complete reply within " + std::to_string(io_.timeoutMs) + " ms";
      return VI_ERROR_TMO;
    }
    // POLLHUP with data still readable: the next read() returns it, then 0.
  }
}

bool StreamTransport::FindTerminator(std::size_t from, const Deadline& deadline, std::size_t* at) {
  for (;;) {
    const std::size_t avail = tail_ - head_;
    // A message longer than any the session accepts is not looked through: the read fails on it.
    if (avail > io_.maxReplyBytes) return false;
    if (from < avail) {
      const std::uint8_t* base = buffer_.data() + head_;
      const void* hit = std::memchr(base + from, io_.termChar, avail - from);
      if (hit) {
        *at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
        return true;
      }
      from = avail;
    }
    std::string ignored;
    if (FAILED(Fill(deadline, &ignored))) return false;
  }
}

void StreamTransport::SkipLateReplies(const Deadline& deadline) {
  while (owedReplies_ > 0) {
    std::size_t first = 0, second = 0;
    if (!FindTerminator(0, deadline, &first)) return;  // the read itself reports the timeout
    if (!FindTerminator(first + 1, deadline, &second)) {
      owedReplies_ = 0;  // one message only: it is the answer, the owed one never came
      return;
    }
    head_ += first + 1;
    scanned_ = 0;
    --owedReplies_;
  }
}

HRESULT StreamTransport::Read(std::span<std::uint8_t> dest, std::size_t* count, unsigned* reason, std::string* detail) {
  *count = 0;
  *reason = 0;
  if (fd_ < 0) {
    if (cut_) {
      if (detail) *detail = "the connection was dropped after a cut message and is made again by the next write";
      return VI_ERROR_IO;
    }
    if (detail) *detail = "the session is closed";
    return VI_ERROR_INV_OBJECT;
  }
  settled_ = false;
  // The exchange's deadline: started here unless the write (or the read of an earlier part of
  // this message) started it. Only a fresh deadline leaves the whole time-out to the first wait.
  bool fresh = false;
  const Deadline& deadline = exchange_.Start(io_.timeoutMs, &fresh);
  FirstWait firstWait = fresh ? FirstWait::kInReceive : FirstWait::kPoll;
  // The read of the rest of a reply that is still coming ends at the deadline even while bytes
  // keep arriving: a peer that streams faster than it is read never makes a read wait, so the
  // waits alone would not end it.
  if (midReply_ && deadline.Expired()) {
    if (detail) *detail = "no complete reply within " + std::to_string(io_.timeoutMs) + " ms";
    exchange_.Finish();
    midReply_ = false;
    if (CanReconnect()) cut_ = true;  // its rest could be taken for the next answer
    return VI_ERROR_TMO;
  }
  if (exchangeStart_ && owedReplies_ > 0) {
    SkipLateReplies(deadline);
    firstWait = FirstWait::kPoll;
  }
  exchangeStart_ = false;
  for (;;) {
    const std::size_t avail = tail_ - head_;
    const std::size_t limit = avail < dest.size() ? avail : dest.size();
    const std::uint8_t* base = buffer_.data() + head_;
    if (scanned_ < limit) {
      const void* hit = std::memchr(base + scanned_, io_.termChar, limit - scanned_);
      if (hit) {
        const std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base) + 1;
        std::memcpy(dest.data(), base, n);
        head_ += n;
        scanned_ = 0;
        *count = n;
        *reason = kReasonTermChar;
        settled_ = head_ == tail_;
        exchange_.Finish();
        midReply_ = false;
        return S_OK;
      }
      scanned_ = limit;
    }
    if (limit == dest.size()) {
      if (limit > 0) std::memcpy(dest.data(), base, limit);
      head_ += limit;
      scanned_ = 0;
      *count = limit;
      midReply_ = midReply_ || limit > 0;
      return S_OK;
    }
    const HRESULT hr = Fill(deadline, detail, head_ == tail_ ? firstWait : FirstWait::kNone);
    firstWait = FirstWait::kPoll;
    if (hr == VI_ERROR_TMO && owedReplies_ < kMaxOwedReplies) ++owedReplies_;
    if (FAILED(hr)) {
      exchange_.Finish();
      // A reply cut off inside by the time-out (its start came, its end did not) leaves the link
      // inside a message whose rest could be read as the next answer: a socket is made again
      // before the next write. A reply that never started is owed instead (see above); a peer
      // that closed stays closed.
      if (hr == VI_ERROR_TMO && CanReconnect() && (head_ != tail_ || midReply_)) cut_ = true;
      midReply_ = false;
      return hr;
    }
  }
}

}  // namespace halvx::visa
