// A HiSLIP channel: framing over a non-blocking socket, plain or through TLS, within deadlines.
#include "platform/visa/hislip_channel.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/visa/hislip_tls.h"
#include "platform/visa/visa_status.h"

namespace halvx::visa::hislip {
namespace {

// How much one read asks for: a whole reply of common size in one system call.
constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

void Channel::Adopt(int fd) {
  // Close empties the buffer and any skip first, so no bytes from an earlier connection carry
  // over.
  Close();
  fd_ = fd;
}

// The SSL object is freed without SSL_shutdown. head_, tail_ and skipping_ are reset so a later
// Adopt does not resume stale reads or an old skip.
void Channel::Close() {
  if (ssl_) {
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  head_ = tail_ = 0;
  skipping_ = 0;
}

HRESULT Channel::StartTls(const TlsSettings& settings, const std::string& host, const Deadline& deadline,
                          std::string* detail) {
  // Buffered plain bytes would be misread once TLS wraps the socket, so they end the call before
  // any handshake.
  if (head_ != tail_) {
    if (detail) *detail = "the instrument sent data before the TLS handshake";
    return VI_ERROR_IO;
  }
  return TlsConnect(fd_, settings, host, deadline, &ssl_, detail);
}

HRESULT Channel::EndTls(const Deadline& deadline, std::string* detail) {
  if (!ssl_) return S_OK;
  HRESULT hr = S_OK;
  // Ours, then the peer's close_notify; what came before theirs is dropped with the session.
  for (int round = 0; round < 64; ++round) {
    ERR_clear_error();
    const int rc = SSL_shutdown(ssl_);
    if (rc == 1) break;
    const int why = SSL_get_error(ssl_, rc);
    if (rc == 0 || why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) {
      pollfd p{fd_, static_cast<short>(why == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
      if (::poll(&p, 1, deadline.PollMs()) <= 0) {
        if (detail) *detail = "the instrument did not end TLS within the time-out";
        hr = VI_ERROR_TMO;
        break;
      }
      continue;
    }
    if (detail) *detail = "ending TLS failed: " + TlsErrorText();
    hr = VI_ERROR_IO;
    break;
  }
  // The SSL object is freed whatever the outcome, so the channel always goes on in plain text. The
  // buffer is emptied because its bytes came through the ended session.
  SSL_free(ssl_);
  ssl_ = nullptr;
  head_ = tail_ = 0;
  return hr;
}

std::string Channel::TlsDescription() const {
  if (!ssl_) return "plain";
  return std::string(SSL_get_version(ssl_)) + ", " + SSL_get_cipher_name(ssl_);
}

Channel::Io Channel::ReadSome(std::uint8_t* data, std::size_t size, std::size_t* got, std::string* detail) {
  *got = 0;
  if (ssl_) {
    ERR_clear_error();
    // SSL_read takes an int, so the request is clamped to 0x7FFFFFFF bytes.
    const int rc = SSL_read(ssl_, data, static_cast<int>(std::min<std::size_t>(size, 0x7FFFFFFF)));
    if (rc > 0) {
      *got = static_cast<std::size_t>(rc);
      return Io::kDone;
    }
    switch (SSL_get_error(ssl_, rc)) {
      case SSL_ERROR_WANT_READ: return Io::kWantRead;
      case SSL_ERROR_WANT_WRITE: return Io::kWantWrite;
      case SSL_ERROR_ZERO_RETURN: return Io::kClosed;
      case SSL_ERROR_SYSCALL:
        // SSL_ERROR_SYSCALL with errno 0 means end of file without close_notify, which is treated
        // as a close, like a reset.
        if (errno == 0 || errno == ECONNRESET) return Io::kClosed;
        if (detail) *detail = std::string("TLS read failed: ") + std::strerror(errno);
        return Io::kFailed;
      default:
        if (detail) *detail = "TLS read failed: " + TlsErrorText();
        return Io::kFailed;
    }
  }
  while (true) {
    // MSG_DONTWAIT keeps the call from blocking whatever the socket's mode. An EINTR is retried.
    const ssize_t n = ::recv(fd_, data, size, MSG_DONTWAIT);
    if (n > 0) {
      *got = static_cast<std::size_t>(n);
      return Io::kDone;
    }
    if (n == 0) return Io::kClosed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Io::kWantRead;
    if (errno == ECONNRESET) return Io::kClosed;
    if (detail) *detail = std::string("receive failed: ") + std::strerror(errno);
    return Io::kFailed;
  }
}

Channel::Io Channel::WriteSome(const std::uint8_t* data, std::size_t size, std::size_t* put, std::string* detail) {
  *put = 0;
  if (ssl_) {
    ERR_clear_error();
    const int rc = SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, 0x7FFFFFFF)));
    if (rc > 0) {
      *put = static_cast<std::size_t>(rc);
      return Io::kDone;
    }
    switch (SSL_get_error(ssl_, rc)) {
      case SSL_ERROR_WANT_READ: return Io::kWantRead;
      case SSL_ERROR_WANT_WRITE: return Io::kWantWrite;
      case SSL_ERROR_ZERO_RETURN: return Io::kClosed;
      default:
        if (errno == EPIPE || errno == ECONNRESET) return Io::kClosed;
        if (detail) *detail = "TLS write failed: " + TlsErrorText();
        return Io::kFailed;
    }
  }
  while (true) {
    const ssize_t n = ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    // A send of zero bytes still counts as kDone with *put 0; SendRaw simply loops again.
    if (n >= 0) {
      *put = static_cast<std::size_t>(n);
      return Io::kDone;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Io::kWantWrite;
    if (errno == EPIPE || errno == ECONNRESET) return Io::kClosed;
    if (detail) *detail = std::string("send failed: ") + std::strerror(errno);
    return Io::kFailed;
  }
}

// Socket readiness is checked before the wake, so data already waiting is read first. POLLERR and
// POLLHUP also count as ready, which leaves the next read to report them. With wakeFd at -1, only
// the socket is polled.
Channel::Wait Channel::WaitFor(short events, const Deadline& deadline, int wakeFd, std::string* detail) {
  while (true) {
    pollfd p[2] = {{fd_, events, 0}, {wakeFd, POLLIN, 0}};
    const int n = ::poll(p, wakeFd >= 0 ? 2 : 1, deadline.PollMs());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (detail) *detail = std::string("poll failed: ") + std::strerror(errno);
      return Wait::kFailed;
    }
    if (n == 0) return Wait::kTimedOut;
    if (p[0].revents != 0) return Wait::kReady;  // readable, writable, or an error read() tells
    return Wait::kWoken;
  }
}

// WriteSome runs until every byte is out. A TLS kWantRead waits for POLLIN. One deadline covers
// all the waits for the whole buffer.
HRESULT Channel::SendRaw(std::span<const std::uint8_t> bytes, const Deadline& deadline, std::string* detail) {
  if (fd_ < 0) {
    if (detail) *detail = "the channel is closed";
    return VI_ERROR_CONN_LOST;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t put = 0;
    const Io io = WriteSome(bytes.data() + done, bytes.size() - done, &put, detail);
    done += put;
    if (io == Io::kDone) continue;
    if (io == Io::kClosed) {
      if (detail) *detail = "the instrument closed the connection";
      return VI_ERROR_CONN_LOST;
    }
    if (io == Io::kFailed) return VI_ERROR_IO;
    const Wait w = WaitFor(io == Io::kWantRead ? POLLIN : POLLOUT, deadline, -1, detail);
    if (w == Wait::kTimedOut) {
      if (detail)
        *detail = "the instrument took " + std::to_string(done) + " of " + std::to_string(bytes.size()) +
                  " bytes within the time-out";
      return VI_ERROR_TMO;
    }
    if (w == Wait::kFailed) return VI_ERROR_IO;
  }
  return S_OK;
}

HRESULT Channel::Send(const Header& header, std::span<const std::uint8_t> payload, const Deadline& deadline,
                      std::string* detail) {
  Header h = header;
  h.length = payload.size();
  // out_ is reused between sends, so it grows only when a message is larger than any before.
  out_.resize(kHeaderSize + payload.size());
  EncodeHeader(h, std::span<std::uint8_t, kHeaderSize>(out_.data(), kHeaderSize));
  if (!payload.empty()) std::memcpy(out_.data() + kHeaderSize, payload.data(), payload.size());
  return SendRaw(out_, deadline, detail);
}

Received Channel::Fill(std::size_t need, const Deadline& deadline, int wakeFd, std::string* detail) {
  // If enough bytes are already buffered, no I/O happens. This is how several messages from one
  // read are returned one by one.
  if (tail_ - head_ >= need) return Received::kMessage;
  // Room for what is needed: compact first, grow only when the message is larger than the room.
  if (head_ > 0) {
    // For example, with head_ 100 and tail_ 130, the 30 unread bytes move to index 0 and tail_
    // becomes 30.
    if (head_ != tail_) std::memmove(in_.data(), in_.data() + head_, tail_ - head_);
    tail_ -= head_;
    head_ = 0;
  }
  // A 16-byte header need still sizes the buffer to kReadChunk. A 100000-byte message grows it to
  // 100000.
  if (in_.size() < std::max(need, kReadChunk)) in_.resize(std::max(need, kReadChunk));
  // Plain TCP with nothing buffered waits before it reads: a reply is rarely there already, and a
  // read that finds nothing is a system call for nothing. TLS may hold decrypted bytes: it reads.
  if (!ssl_ && tail_ == 0) {
    const Wait w = WaitFor(POLLIN, deadline, wakeFd, detail);
    if (w == Wait::kTimedOut) return Received::kTimedOut;
    if (w == Wait::kWoken) return Received::kWoken;
    if (w == Wait::kFailed) return Received::kFailed;
  }
  while (tail_ < need) {
    std::size_t got = 0;
    // Each read asks for all the free room, so bytes beyond need may be buffered. They stay there
    // for the next message.
    const Io io = ReadSome(in_.data() + tail_, in_.size() - tail_, &got, detail);
    tail_ += got;
    if (io == Io::kDone) continue;
    if (io == Io::kClosed) return Received::kClosed;
    if (io == Io::kFailed) return Received::kFailed;
    const Wait w = WaitFor(io == Io::kWantRead ? POLLIN : POLLOUT, deadline, wakeFd, detail);
    if (w == Wait::kTimedOut) return Received::kTimedOut;
    if (w == Wait::kWoken) return Received::kWoken;
    if (w == Wait::kFailed) return Received::kFailed;
  }
  return Received::kMessage;
}

Received Channel::Receive(Header* header, std::vector<std::uint8_t>* payload, std::uint64_t limit,
                          const Deadline& deadline, std::string* detail, int wakeFd) {
  if (fd_ < 0) {
    if (detail) *detail = "the channel is closed";
    return Received::kClosed;
  }
  // The rest of an oversized payload that a time-out interrupted goes first.
  while (skipping_ > 0) {
    if (head_ == tail_) {
      const Received r = Fill(1, deadline, wakeFd, detail);
      if (r != Received::kMessage) return r;
    }
    // Bytes still owed from an earlier skip are dropped before a header is looked for. Otherwise
    // the rest of that payload would be decoded as a header.
    const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(skipping_, tail_ - head_));
    head_ += drop;
    skipping_ -= drop;
  }
  Received r = Fill(kHeaderSize, deadline, wakeFd, detail);
  if (r != Received::kMessage) return r;
  if (!DecodeHeader(std::span<const std::uint8_t, kHeaderSize>(in_.data() + head_, kHeaderSize), header)) {
    if (detail) *detail = "a message does not start with the HiSLIP prologue";
    return Received::kBadHeader;
  }
  // For example, with limit 4096 and length 10000, the header is consumed and skipping_ starts at
  // 10000. If Fill times out part way, skipping_ keeps the remainder and Skipping() reports 10000.
  // The next Receive goes on dropping it.
  if (header->length > limit) {
    // Dropped as it comes: a length the peer chose is never allocated.
    head_ += kHeaderSize;
    skipping_ = skipLength_ = header->length;
    const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(skipping_, tail_ - head_));
    head_ += drop;
    skipping_ -= drop;
    while (skipping_ > 0) {
      const Received f = Fill(1, deadline, wakeFd, detail);
      if (f != Received::kMessage) return f == Received::kTimedOut ? Received::kTimedOut : f;
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(skipping_, tail_ - head_));
      head_ += n;
      skipping_ -= n;
    }
    return Received::kTooLarge;
  }
  const std::size_t total = kHeaderSize + static_cast<std::size_t>(header->length);
  r = Fill(total, deadline, wakeFd, detail);
  if (r != Received::kMessage) return r;
  payload->assign(in_.begin() + static_cast<std::ptrdiff_t>(head_ + kHeaderSize),
                  in_.begin() + static_cast<std::ptrdiff_t>(head_ + total));
  // head_ moves past this message only. Any following bytes stay buffered for the next Receive.
  head_ += total;
  return Received::kMessage;
}

}  // namespace halvx::visa::hislip
