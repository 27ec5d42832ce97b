// ONC RPC record marking over a TCP socket: each fragment starts with a 4-byte header whose top
// bit marks the last fragment of a record; every wait is a poll() against the caller's deadline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/visa/transport.h"

namespace halvx::visa::rpc {

inline constexpr std::size_t kMarkSize = 4;
inline constexpr std::uint32_t kLastFragment = 0x80000000u;
inline constexpr std::uint32_t kFragmentLengthMask = 0x7FFFFFFFu;

enum class StreamResult {
  kOk,
  kTimedOut,  // nothing (or, with *partial set, only part of a record) within the deadline
  kClosed,    // the peer closed the connection
  kFailed,    // a socket error
  kTooLong,   // the record is longer than the caller accepts
};

// One connected, non-blocking stream socket, owned. Bytes read past the end of a record stay
// buffered for the next one.
class RecordStream {
 public:
  RecordStream() = default;
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;
  ~RecordStream() { Close(); }

  void Attach(int fd);
  void Close();
  int Fd() const { return fd_; }

  // Sends one record as one fragment. record[0, kMarkSize) is room for the header, which Send
  // fills; the body follows. *partial tells whether some bytes went out before a failure (the
  // stream is then unusable).
  StreamResult Send(std::span<std::uint8_t> record, const Deadline& deadline, bool* partial, std::string* detail);

  // Receives one record, fragments joined, into *body (its capacity is kept between calls).
  // *partial tells whether part of the record was consumed before a failure: the stream is then
  // out of step and must not be read again.
  StreamResult Receive(std::vector<std::uint8_t>* body, std::size_t maxRecord, const Deadline& deadline, bool* partial,
                       std::string* detail);

 private:
  // Fills out[0, n); *done counts the bytes consumed, also when it fails.
  StreamResult ReadExact(std::uint8_t* out, std::size_t n, const Deadline& deadline, std::size_t* done,
                         std::string* detail);
  StreamResult WaitFor(short events, const Deadline& deadline, std::string* detail);

  int fd_ = -1;
  std::vector<std::uint8_t> in_;  // bytes received but not yet consumed: in_[head_, tail_)
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
};

}  // namespace halvx::visa::rpc
