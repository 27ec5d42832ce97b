// One HiSLIP connection (the synchronous or the asynchronous channel): whole messages sent and
// received within a deadline, over plain TCP or over TLS once StartTls succeeded.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/visa/hislip_message.h"
#include "platform/visa/transport.h"

typedef struct ssl_st SSL;

namespace halvx::visa::hislip {

struct TlsSettings;

enum class Received {
  kMessage,    // *header and *payload hold a message
  kTooLarge,   // *header holds a message whose payload was over the limit: read and dropped
  kTimedOut,   // nothing complete arrived within the deadline (a partial message stays buffered)
  kWoken,      // the wake descriptor became readable first
  kClosed,     // the peer closed the connection
  kBadHeader,  // the bytes do not start with "HS": the stream is out of step
  kFailed,     // a system or TLS error (*detail says which)
};

class Channel {
 public:
  Channel() = default;
  ~Channel() { Close(); }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Takes a connected non-blocking socket.
  void Adopt(int fd);
  // Closes at once (a TLS session is not shut down politely: the peer learns from the close).
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool Encrypted() const { return ssl_ != nullptr; }
  int Fd() const { return fd_; }
  // The TLS handshake as the client, then every byte goes through TLS. Any bytes that came
  // before it in plain text are a protocol fault (the peer spoke before the handshake).
  [[nodiscard]] HRESULT StartTls(const TlsSettings& settings, const std::string& host, const Deadline& deadline,
                                 std::string* detail);
  // Sends close_notify and waits for the peer's, then goes on in plain text.
  [[nodiscard]] HRESULT EndTls(const Deadline& deadline, std::string* detail);
  // "TLS 1.3, TLS_AES_256_GCM_SHA384" when encrypted.
  std::string TlsDescription() const;

  // One message: header and payload go out together.
  [[nodiscard]] HRESULT Send(const Header& header, std::span<const std::uint8_t> payload, const Deadline& deadline,
                             std::string* detail);
  // Bytes that already hold whole encoded messages.
  [[nodiscard]] HRESULT SendRaw(std::span<const std::uint8_t> bytes, const Deadline& deadline, std::string* detail);
  // One message; a payload longer than limit is read and dropped (kTooLarge), never allocated.
  // wakeFd (optional) ends the wait early when it becomes readable.
  [[nodiscard]] Received Receive(Header* header, std::vector<std::uint8_t>* payload, std::uint64_t limit,
                                 const Deadline& deadline, std::string* detail, int wakeFd = -1);
  // A message over the limit is still being dropped (a time-out came first): its length, else 0.
  std::uint64_t Skipping() const { return skipping_ ? skipLength_ : 0; }

 private:
  enum class Io { kDone, kWantRead, kWantWrite, kClosed, kFailed };
  Io ReadSome(std::uint8_t* data, std::size_t size, std::size_t* got, std::string* detail);
  Io WriteSome(const std::uint8_t* data, std::size_t size, std::size_t* put, std::string* detail);
  // Waits for the descriptor (and wakeFd): kDone when ready, kWoken, kTimedOut or kFailed.
  enum class Wait { kReady, kWoken, kTimedOut, kFailed };
  Wait WaitFor(short events, const Deadline& deadline, int wakeFd, std::string* detail);
  // Reads until at least `need` bytes are buffered.
  Received Fill(std::size_t need, const Deadline& deadline, int wakeFd, std::string* detail);

  int fd_ = -1;
  SSL* ssl_ = nullptr;
  // Received bytes not yet taken: in_[head_, tail_).
  std::vector<std::uint8_t> in_;
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  // A payload being dropped (over the limit) that a time-out interrupted: its bytes still owed.
  std::uint64_t skipping_ = 0;
  std::uint64_t skipLength_ = 0;
  std::vector<std::uint8_t> out_;  // send staging
};

}  // namespace halvx::visa::hislip
