// Byte-stream transports (raw socket, serial line): END is the termination character, bytes
// after it wait in a pending buffer for the next read, and every wait is bounded: a socket's
// first wait for a reply is the read itself under the receive time-out, the others are poll().
#pragma once

#include <sys/types.h>

#include <vector>

#include "platform/visa/transport.h"
#include "platform/visa/visa_status.h"

namespace halvx::visa {

class StreamTransport : public ITransport {
 public:
  ~StreamTransport() override;

  void Close() override;
  void SetIoSettings(const IoSettings& io) override { io_ = io; }
  // A write starts a new exchange: what is left of an earlier reply that was not read to its
  // end (a read that timed out, stopped short or left bytes over: pending bytes and bytes
  // already waiting in the kernel) is dropped first, so a reply that came after its query timed
  // out is never read as the answer to the next query. After a reply read to its end nothing is
  // dropped, as a VISA write drops nothing: a reply the caller never reads is the caller's (one
  // system call less for every command that follows a command). The data goes out in one
  // write() when the kernel takes it; the terminator is the caller's (no bytes are added for END).
  // A write that fails after the instrument got part of a message (the message is "cut") must
  // not let the next command complete it: a socket reconnects before the next write (the old
  // connection is reset, so the kernel drops what it still held); a serial line refuses every
  // write until a device clear. Never is a lone terminator sent: it would make the instrument
  // execute the truncated command. The wait of a write that the peer does not take at once
  // starts the exchange's deadline, which the read of the reply then shares.
  [[nodiscard]] HRESULT Write(std::span<const std::uint8_t> data, bool end, std::size_t* written,
                              std::string* detail) override;
  // Stops after the termination character (always: it is the END of a byte stream) or when
  // dest is full. A read that times out or fails consumes nothing. A reply cut off inside (part
  // of it came, then the time-out) makes a socket reconnect before the next
  // write, so that its rest can never be taken for the next answer.
  // A reply that comes after its read timed out and after the next command went out cannot be
  // told apart from the next reply on a byte stream; so the replies still owed to timed-out reads
  // are counted, and the first read of an exchange that sees a complete message followed by
  // another (within its timeout) drops the first as late. When no second message follows, the
  // first is the answer and nothing is owed any more (a reply that never came).
  [[nodiscard]] HRESULT Read(std::span<std::uint8_t> dest, std::size_t* count, unsigned* reason,
                             std::string* detail) override;
  // Device clear of a byte stream: drop unread input (pending and in the kernel). After a cut
  // message (see Write) a socket reconnects; a serial line forgets the cut, as the caller's
  // device clear is what the failed writes asked for.
  [[nodiscard]] HRESULT Clear(std::string* detail) override;
  // A socket reconnects; a serial line is cleared.
  [[nodiscard]] HRESULT Resynchronize(std::string* detail) override;

 protected:
  // The open descriptor; -1 when closed. Non-blocking, except a socket adopted with
  // blockingSocket, which every read and write but the reply wait asks not to block.
  int fd_ = -1;
  bool isSocket_ = false;  // send()/recv(), else write()/read()
  IoSettings io_;

  // blockingSocket: fd is a blocking socket, so that a reply is awaited by recv() under
  // SO_RCVTIMEO alone (one system call less per query than poll() then read()).
  void Adopt(int fd, bool blockingSocket = false);
  // Drops unread input; false when the peer has gone.
  bool DrainInput();
  // The kind's own extra step of a device clear (serial: flush the line driver's queues).
  virtual void ClearDevice() {}
  // The sentence for a descriptor that reports end of file.
  virtual std::string_view PeerGoneText() const = 0;
  // A kind that can make its connection again (a socket) says so and does it within timeoutMs,
  // adopting the new descriptor.
  virtual bool CanReconnect() const { return false; }
  [[nodiscard]] virtual HRESULT Reconnect(LONG, std::string* detail) {
    if (detail) *detail = "this kind of link cannot be made again";
    return VI_ERROR_NSUP_OPER;
  }

 private:
  enum class FirstWait {
    kNone,       // read what is there, then poll while nothing is
    kPoll,       // nothing is buffered and a reply is awaited: poll before the first read
    kInReceive,  // as kPoll, with the whole time-out left: a blocking socket waits in recv()
  };
  [[nodiscard]] HRESULT Fill(const Deadline& deadline, std::string* detail, FirstWait wait = FirstWait::kNone);
  // One read that never blocks.
  ssize_t ReadNow(void* data, std::size_t size);
  // How a wait in recv() ended.
  enum class ReceiveOutcome {
    kReceived,   // bytes were read into the buffer
    kTimedOut,   // the receive time-out passed with nothing read
    kFailed,     // the read failed (errno says why; a peer that closed is ECONNRESET)
    kNotWaited,  // interrupted, or the time-out could not be set: the caller goes on with poll()
  };
  // Waits for input in recv() under the receive time-out.
  [[nodiscard]] ReceiveOutcome ReceiveWaiting();
  // Finds a terminator at or after offset `from` of the unread input, reading more until the
  // deadline; *at is its offset. False when none came.
  bool FindTerminator(std::size_t from, const Deadline& deadline, std::size_t* at);
  void SkipLateReplies(const Deadline& deadline);
  // Records how much of a message went out; a failed write that left one open marks it cut.
  void NoteSent(std::span<const std::uint8_t> data, std::size_t done, bool failed, bool linkLost = false);
  // Makes a cut message harmless before the next write: reconnects, or refuses (serial).
  [[nodiscard]] HRESULT RecoverCut(std::string* detail);
  // Drops the connection at once (a socket is reset), keeping the cut mark.
  void Abort();
  // Counts the terminators of bytes being dropped against the replies still owed.
  void ForgiveOwed(const std::uint8_t* data, std::size_t size);

  // Unread input lives in buffer_[head_, tail_); the storage is kept between calls.
  std::vector<std::uint8_t> buffer_;
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  std::size_t scanned_ = 0;  // bytes from head_ known to hold no terminator
  // The last read ended on its terminator with nothing left over (or input was cleared): no
  // rest of an earlier reply can be waiting, so a write need not drain.
  bool settled_ = false;
  int owedReplies_ = 0;         // replies of timed-out reads not yet seen
  bool exchangeStart_ = false;  // the next read is the first since a write
  bool blockingSocket_ = false;
  ExchangeDeadline exchange_;
  bool openMessage_ = false;   // the last byte sent was not the termination character
  bool cut_ = false;           // the link is not at a message boundary: recover first
  bool midReply_ = false;      // a read of this exchange delivered part of a reply
  LONG receiveTimeoutMs_ = 0;  // what SO_RCVTIMEO is set to (blocking socket only)
};

}  // namespace halvx::visa
