// Record marking on a non-blocking socket: one send per record, buffered receives, poll() waits.
#include "platform/visa/rpc_record.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace halvx::visa::rpc {
namespace {

// One receive usually takes a whole reply; larger bodies are read straight into place.
constexpr std::size_t kInputBuffer = 8192;

// The errno is turned into text next to the failing call's name; the result is always kFailed.
StreamResult SocketError(std::string_view what, int err, std::string* detail) {
  if (detail) *detail = std::string(what) + ": " + std::strerror(err);
  return StreamResult::kFailed;
}

}  // namespace

void RecordStream::Attach(int fd) {
  // Closing first drops the previous socket and any bytes buffered from it.
  Close();
  fd_ = fd;
  // The buffer grows once to 8 KiB. Its size is also the threshold for direct reads in ReadExact.
  if (in_.size() < kInputBuffer) in_.resize(kInputBuffer);
}

void RecordStream::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  head_ = tail_ = 0;
}

StreamResult RecordStream::WaitFor(short events, const Deadline& deadline, std::string* detail) {
  for (;;) {
    pollfd p{fd_, events, 0};
    const int r = ::poll(&p, 1, deadline.PollMs());
    // POLLERR and POLLHUP also make r positive. The following send or recv then reports the actual
    // error.
    if (r > 0) return StreamResult::kOk;  // readiness or an error: the next call says which
    if (r == 0) return StreamResult::kTimedOut;
    if (errno != EINTR) return SocketError("poll", errno, detail);
  }
}

StreamResult RecordStream::Send(std::span<std::uint8_t> record, const Deadline& deadline, bool* partial,
                                std::string* detail) {
  *partial = false;
  if (fd_ < 0) {
    if (detail) *detail = "not connected";
    return StreamResult::kFailed;
  }
  // Each record goes out as one last fragment. The length excludes the mark, so a record of
  // kMarkSize + 60 bytes announces 60.
  const std::uint32_t mark = kLastFragment | static_cast<std::uint32_t>(record.size() - kMarkSize);
  record[0] = static_cast<std::uint8_t>(mark >> 24);
  record[1] = static_cast<std::uint8_t>(mark >> 16);
  record[2] = static_cast<std::uint8_t>(mark >> 8);
  record[3] = static_cast<std::uint8_t>(mark);
  std::size_t sent = 0;
  while (sent < record.size()) {
    // MSG_NOSIGNAL makes a closed peer give EPIPE instead of raising SIGPIPE.
    const ssize_t n = ::send(fd_, record.data() + sent, record.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // When the socket buffer is full, the code waits for room and keeps the count already sent.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const StreamResult w = WaitFor(POLLOUT, deadline, detail);
      if (w == StreamResult::kOk) continue;
      *partial = sent > 0;
      if (w == StreamResult::kTimedOut && detail)
        *detail = "the server took " + std::to_string(sent) + " of " + std::to_string(record.size()) +
                  " bytes of the call within the timeout";
      return w;
    }
    *partial = sent > 0;
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
      if (detail) *detail = "the server closed the connection";
      return StreamResult::kClosed;
    }
    // A send that returns 0 carries no errno, so it is reported as EIO.
    return SocketError("send", n < 0 ? errno : EIO, detail);
  }
  return StreamResult::kOk;
}

StreamResult RecordStream::ReadExact(std::uint8_t* out, std::size_t n, const Deadline& deadline, std::size_t* done,
                                     std::string* detail) {
  *done = 0;
  while (*done < n) {
    // Bytes buffered by an earlier receive are handed out before the socket is read again.
    if (head_ < tail_) {
      const std::size_t k = std::min(n - *done, tail_ - head_);
      std::memcpy(out + *done, in_.data() + head_, k);
      head_ += k;
      *done += k;
      continue;
    }
    // The buffer is empty, so both indices restart at 0 and the next fill starts at the front.
    head_ = tail_ = 0;
    // A reply is rarely there the moment it is wanted: wait first rather than fail a read.
    const StreamResult w = WaitFor(POLLIN, deadline, detail);
    if (w != StreamResult::kOk) return w;
    // Large bodies go straight to their place; small reads fill the buffer for what follows.
    const std::size_t want = n - *done;
    // For example, with want 10000 against an 8192-byte buffer the read goes straight to out. With
    // want 4 the buffer is filled and the rest is kept for the next call.
    const bool direct = want >= in_.size();
    const ssize_t got = ::recv(fd_, direct ? out + *done : in_.data(), direct ? want : in_.size(), MSG_DONTWAIT);
    if (got > 0) {
      if (direct)
        *done += static_cast<std::size_t>(got);
      else
        tail_ = static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0) {
      if (detail) *detail = "the server closed the connection";
      return StreamResult::kClosed;
    }
    // EINTR and a spurious EAGAIN after readiness both loop back to wait again.
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      if (errno == ECONNRESET) {
        if (detail) *detail = "the server reset the connection";
        return StreamResult::kClosed;
      }
      return SocketError("recv", errno, detail);
    }
  }
  return StreamResult::kOk;
}

StreamResult RecordStream::Receive(std::vector<std::uint8_t>* body, std::size_t maxRecord, const Deadline& deadline,
                                   bool* partial, std::string* detail) {
  *partial = false;
  body->clear();
  if (fd_ < 0) {
    if (detail) *detail = "not connected";
    return StreamResult::kFailed;
  }
  // Fragments are appended to body until one carries the last-fragment bit.
  for (bool last = false; !last;) {
    std::uint8_t mark[kMarkSize];
    std::size_t done = 0;
    StreamResult r = ReadExact(mark, kMarkSize, deadline, &done, detail);
    if (r != StreamResult::kOk) {
      // Only a wait that ends before any byte of the record leaves the stream in step.
      *partial = *partial || done > 0;
      if (r == StreamResult::kTimedOut && detail)
        *detail = *partial ? "the reply record stopped part-way (" + std::to_string(body->size()) + " bytes)"
                           : std::string("no reply within the timeout");
      return r;
    }
    *partial = true;
    const std::uint32_t word = (std::uint32_t{mark[0]} << 24) | (std::uint32_t{mark[1]} << 16) |
                               (std::uint32_t{mark[2]} << 8) | std::uint32_t{mark[3]};
    last = (word & kLastFragment) != 0;
    const std::size_t length = word & kFragmentLengthMask;
    const std::size_t at = body->size();
    // Written this way, the check cannot overflow, because at never exceeds maxRecord. For
    // example, at 16 MiB - 10 a fragment of 20 bytes gives kTooLong.
    if (length > maxRecord - at) {
      if (detail)
        *detail = "a reply record of more than " + std::to_string(at + length) + " bytes (at most " +
                  std::to_string(maxRecord) + " accepted)";
      return StreamResult::kTooLong;
    }
    body->resize(at + length);
    r = ReadExact(body->data() + at, length, deadline, &done, detail);
    if (r != StreamResult::kOk) {
      if (r == StreamResult::kTimedOut && detail)
        *detail = "the reply record stopped after " + std::to_string(done) + " of the " + std::to_string(length) +
                  " bytes its header announced";
      return r;
    }
    // A peer that sends endless empty or tiny fragments cannot hold the call past its deadline.
    if (!last && deadline.Expired()) {
      if (detail)
        *detail = "the reply record did not end within the timeout (" + std::to_string(body->size()) + " bytes so far)";
      return StreamResult::kTimedOut;
    }
  }
  // body now holds the fragments joined, without their marks.
  return StreamResult::kOk;
}

}  // namespace halvx::visa::rpc
