// Reads, writes and input draining shared by the socket and the serial transport.
#include "platform/visa/stream_transport.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/visa/visa_status.h"

namespace halvx::visa {
namespace {

constexpr std::size_t kChunk = 16384;
// Draining is bounded so a peer that streams without end cannot hold a write forever.
constexpr int kMaxDrainReads = 4096;

HRESULT IoFailure(std::string* detail, std::string_view what, int err) {
  if (detail) *detail = std::string(what) + ": " + std::strerror(err);
  return VI_ERROR_IO;
}

}  // namespace

StreamTransport::~StreamTransport() { StreamTransport::Close(); }

void StreamTransport::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  head_ = tail_ = scanned_ = 0;
}

void StreamTransport::Adopt(int fd) {
  fd_ = fd;
  settled_ = true;
  head_ = tail_ = scanned_ = 0;
  if (buffer_.size() < kChunk) buffer_.resize(kChunk);
}

bool StreamTransport::DrainInput() {
  head_ = tail_ = scanned_ = 0;
  std::uint8_t scratch[4096];
  for (int i = 0; i < kMaxDrainReads; ++i) {
    const ssize_t n = ::read(fd_, scratch, sizeof scratch);
    if (n > 0) continue;
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return true;
}

HRESULT StreamTransport::Clear(std::string* detail) {
  if (fd_ < 0) {
    if (detail) *detail = "the session is closed";
    return VI_ERROR_INV_OBJECT;
  }
  ClearDevice();
  if (!DrainInput()) {
    if (detail) *detail = std::string(PeerGoneText());
    return VI_ERROR_IO;
  }
  settled_ = true;
  return S_OK;
}

HRESULT StreamTransport::Write(std::span<const std::uint8_t> data, bool, std::size_t* written, std::string* detail) {
  *written = 0;
  if (fd_ < 0) {
    if (detail) *detail = "the session is closed";
    return VI_ERROR_INV_OBJECT;
  }
  if (!settled_ && !DrainInput()) {
    if (detail) *detail = std::string(PeerGoneText());
    return VI_ERROR_IO;
  }
  settled_ = false;
  const Deadline deadline(io_.timeoutMs);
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
      *written = done;
      if (errno == EPIPE || errno == ECONNRESET || errno == EIO) {
        if (detail) *detail = std::string(PeerGoneText());
        return VI_ERROR_IO;
      }
      return IoFailure(detail, "write failed", errno);
    }
    pollfd p{fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, deadline.PollMs());
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      *written = done;
      if (detail) *detail = "the peer did not take the data within " + std::to_string(io_.timeoutMs) + " ms";
      return VI_ERROR_TMO;
    }
    if (r < 0) return IoFailure(detail, "poll failed", errno);
    if (p.revents & (POLLERR | POLLHUP)) {
      *written = done;
      if (detail) *detail = std::string(PeerGoneText());
      return VI_ERROR_IO;
    }
  }
  *written = done;
  return S_OK;
}

HRESULT StreamTransport::Fill(const Deadline& deadline, std::string* detail, bool pollFirst) {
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
    if (pollFirst) {
      pollFirst = false;
      pollfd p{fd_, POLLIN, 0};
      const int r = ::poll(&p, 1, deadline.PollMs());
      if (r < 0 && errno != EINTR) return IoFailure(detail, "poll failed", errno);
      if (r == 0) {
        if (detail) *detail = "no complete reply within " + std::to_string(io_.timeoutMs) + " ms";
        return VI_ERROR_TMO;
      }
    }
    const ssize_t n = ::read(fd_, buffer_.data() + tail_, buffer_.size() - tail_);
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

HRESULT StreamTransport::Read(std::span<std::uint8_t> dest, std::size_t* count, unsigned* reason, std::string* detail) {
  *count = 0;
  *reason = 0;
  if (fd_ < 0) {
    if (detail) *detail = "the session is closed";
    return VI_ERROR_INV_OBJECT;
  }
  settled_ = false;
  const Deadline deadline(io_.timeoutMs);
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
        return S_OK;
      }
      scanned_ = limit;
    }
    if (limit == dest.size()) {
      if (limit > 0) std::memcpy(dest.data(), base, limit);
      head_ += limit;
      scanned_ = 0;
      *count = limit;
      return S_OK;
    }
    HX_RETURN_IF_FAILED(Fill(deadline, detail, head_ == tail_));
  }
}

}  // namespace halvx::visa
