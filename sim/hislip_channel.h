// One HiSLIP connection (the synchronous or the asynchronous channel of a session): whole
// messages read from a buffer of its own with the payload bounded, whole messages sent in one
// write under a lock (any thread may send), and a non-blocking socket so that waits see the
// stop signal, a wake-up descriptor and, later, a TLS layer in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/hislip_protocol.h"
#include "sim/net.h"

namespace halvx::sim {

class TlsLayer;

class HislipChannel {
 public:
  // Works on a descriptor of its own (a duplicate of `fd`, which stays the caller's), so that
  // other threads may still send to or shut down a channel whose thread has ended. Makes the
  // socket non-blocking.
  HislipChannel(int fd, const StopSignal& stop);
  ~HislipChannel();
  HislipChannel(const HislipChannel&) = delete;
  HislipChannel& operator=(const HislipChannel&) = delete;

  enum class Read {
    kMessage,    // header and payload are there
    kTooLarge,   // the header is there; its payload (over the limit) is being skipped
    kBadHeader,  // not "HS": the stream cannot be trusted any more
    kClosed,     // the peer closed, or a read failed
    kStopped,
  };
  // The longest payload taken for a message type.
  using PayloadLimit = std::uint64_t (*)(std::uint8_t type);
  // Reads the next message. A payload longer than its limit is not read: kTooLarge, and the
  // next call first skips it as it arrives (never held in memory).
  [[nodiscard]] Read ReadMessage(hislip::Header& header, std::string& payload, PayloadLimit limit);

  enum class Wait { kReadable, kWoken, kTimeout, kStopped, kClosed };
  // Waits (up to `timeoutMs`, < 0 without limit) until input is there or `wakeFd` (-1: none)
  // becomes readable.
  [[nodiscard]] Wait WaitInput(int timeoutMs, int wakeFd);

  // The header of the next message when at least its first byte has arrived (then waits up to
  // `waitMs` for the rest of the header); false when nothing is there.
  [[nodiscard]] bool PeekHeader(hislip::Header& header, int waitMs);

  // Sends one message; false when the connection is gone (or the stop signal came).
  bool Send(const hislip::Header& header, std::string_view payload = {});
  bool Send(hislip::Type type, std::uint8_t control, std::uint32_t parameter,
            std::string_view payload = {});

  // Wakes every wait of this channel for good: the peer sees the connection end.
  void Shutdown();
  int Fd() const { return fd_; }

  // The TLS layer, from the handshake on (the server installs it; see hislip_tls.h). With it
  // every read and write goes through TLS; removing it returns to plain messages.
  void SetTls(std::unique_ptr<TlsLayer> tls);
  std::unique_ptr<TlsLayer> TakeTls();
  bool Encrypted() const { return tls_ != nullptr; }
  // Bytes read past the last message when TLS begins: records that came with StartTLS, which
  // the handshake reads first.
  std::string TakeBuffered();
  // Held while the TLS layer is set up or taken down: no other thread sends meanwhile.
  std::mutex& SendMutex() { return sendMutex_; }

 private:
  enum class Fill { kData, kAgain, kClosed };
  // Reads what has arrived into the buffer (without waiting).
  Fill FillSome();
  // Waits until `n` bytes are buffered; false when the connection closed or stopped.
  Read Need(std::size_t n);
  bool SendBytes(std::string_view a, std::string_view b);
  std::size_t Buffered() const { return end_ - begin_; }

  int fd_;
  const StopSignal& stop_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t skip_ = 0;  // payload bytes of a message too large, still to be dropped
  std::mutex sendMutex_;
  std::unique_ptr<TlsLayer> tls_;
  std::mutex tlsMutex_;     // the TLS object is shared by the reader and the senders
  std::string tlsScratch_;  // header and payload joined for one TLS record
};

}  // namespace halvx::sim
