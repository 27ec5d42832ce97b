// Byte-stream transports (raw socket, serial line): END is the termination character, bytes
// after it wait in a pending buffer for the next read, and every wait is a bounded poll().
#pragma once

#include <vector>

#include "platform/visa/transport.h"

namespace halvx::visa {

class StreamTransport : public ITransport {
 public:
  ~StreamTransport() override;

  void Close() override;
  void SetIoSettings(const IoSettings& io) override { io_ = io; }
  // A write starts a new exchange: whatever is unread (pending bytes and bytes already waiting
  // in the kernel) is dropped first, so a reply that came after its query timed out is never
  // read as the answer to the next query. The data goes out in one write() when the kernel
  // takes it; the terminator is the caller's (no bytes are added for END).
  HRESULT Write(std::span<const std::uint8_t> data, bool end, std::size_t* written, std::string* detail) override;
  // Stops after the termination character (always: it is the END of a byte stream) or when
  // dest is full. A read that times out or fails consumes nothing.
  // A reply that comes after its read timed out and after the next command went out cannot be
  // told apart from the next reply on a byte stream; so the replies still owed to timed-out reads
  // are counted, and the first read of an exchange that sees a complete message followed by
  // another (within its timeout) drops the first as late. When no second message follows, the
  // first is the answer and nothing is owed any more (a reply that never came).
  HRESULT Read(std::span<std::uint8_t> dest, std::size_t* count, unsigned* reason, std::string* detail) override;
  // Device clear of a byte stream: drop unread input (pending and in the kernel).
  HRESULT Clear(std::string* detail) override;

 protected:
  // The open descriptor (non-blocking); -1 when closed.
  int fd_ = -1;
  bool isSocket_ = false;  // send() with MSG_NOSIGNAL, else write()
  IoSettings io_;

  void Adopt(int fd);
  // Drops unread input; false when the peer has gone.
  bool DrainInput();
  // The kind's own extra step of a device clear (serial: flush the line driver's queues).
  virtual void ClearDevice() {}
  // The sentence for a descriptor that reports end of file.
  virtual std::string_view PeerGoneText() const = 0;

 private:
  // pollFirst: wait before the first read (nothing is buffered and a reply is awaited, so a
  // read now would only find nothing).
  HRESULT Fill(const Deadline& deadline, std::string* detail, bool pollFirst = false);
  // Finds a terminator at or after offset `from` of the unread input, reading more until the
  // deadline; *at is its offset. False when none came.
  bool FindTerminator(std::size_t from, const Deadline& deadline, std::size_t* at);
  void SkipLateReplies(const Deadline& deadline);
  // Counts the terminators of bytes being dropped against the replies still owed.
  void ForgiveOwed(const std::uint8_t* data, std::size_t size);

  // Unread input lives in buffer_[head_, tail_); the storage is kept between calls.
  std::vector<std::uint8_t> buffer_;
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  std::size_t scanned_ = 0;            // bytes from head_ known to hold no terminator
  // The last read ended on its terminator with nothing left over, and nothing was written or
  // read since: no input of an earlier exchange can be waiting, so a write need not drain.
  bool settled_ = false;
  int owedReplies_ = 0;                // replies of timed-out reads not yet seen
  bool exchangeStart_ = false;         // the next read is the first since a write
};

}  // namespace halvx::visa
