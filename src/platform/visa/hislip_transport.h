// TCPIP INSTR over HiSLIP: the transport with its two channels, synchronized and overlapped
// modes, device clear, status byte, locks, remote/local, trigger, service requests and the
// secure connection (TLS, then SASL).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/visa/hislip_async.h"
#include "platform/visa/hislip_channel.h"
#include "platform/visa/hislip_security.h"
#include "platform/visa/transport.h"

namespace halvx::visa::hislip {

class HislipTransport final : public ITransport {
 public:
  ~HislipTransport() override { HislipTransport::Close(); }

  [[nodiscard]] HRESULT Open(const ResourceName& name, const TransportOptions& options, LONG openTimeoutMs,
                             bool lockDevice, std::string* detail) override;
  void Close() override;
  void SetIoSettings(const IoSettings& io) override { io_ = io; }
  [[nodiscard]] HRESULT Write(std::span<const std::uint8_t> data, bool end, std::size_t* written,
                              std::string* detail) override;
  [[nodiscard]] HRESULT Read(std::span<std::uint8_t> dest, std::size_t* count, unsigned* reason,
                             std::string* detail) override;
  [[nodiscard]] HRESULT Clear(std::string* detail) override;
  [[nodiscard]] HRESULT ReadStb(std::uint8_t* stb, std::string* detail) override;
  [[nodiscard]] HRESULT Lock(LONG timeoutMs, std::string* detail) override;
  [[nodiscard]] HRESULT LockShared(LONG timeoutMs, std::string_view key, std::string* detail) override;
  [[nodiscard]] HRESULT Unlock(std::string* detail) override;
  [[nodiscard]] HRESULT AssertTrigger(std::string* detail) override;
  [[nodiscard]] HRESULT RemoteLocal(std::uint16_t mode, std::string* detail) override;
  [[nodiscard]] HRESULT StartServiceRequests(IServiceRequestSink* sink, std::string* detail) override;
  void StopServiceRequests() override;

  // Establishes or ends the secure connection of an open session (both channels, then SASL when
  // established). Ending fails where encryption is mandatory (VI_ERROR_NSUP_ATTR_STATE), as does
  // establishing with an instrument that has no secure connection; unread data makes the
  // instrument answer busy (VI_ERROR_RSRC_BUSY). Already in that state: S_OK.
  [[nodiscard]] HRESULT SetEncryption(bool on, std::string* detail);

  // What the open settled (for tests and attributes).
  bool Overlapped() const { return overlapped_; }
  bool Encrypted() const { return sync_.Encrypted(); }
  std::uint16_t Version() const { return version_; }
  std::uint64_t PeerMaxMessage() const { return peerMax_; }

 private:
  // Both channels, initialization, maximum message size, the secure connection when chosen, and
  // the mode asked for. On failure nothing stays open.
  [[nodiscard]] HRESULT Connect(const Deadline& deadline, std::string* detail);
  [[nodiscard]] HRESULT Initialize(const Deadline& deadline, std::string* detail);
  // Chooses plain or secure from the settings and the instrument's answer.
  [[nodiscard]] HRESULT DecideSecurity(bool* secure, std::string* detail) const;
  // AsyncStartTLS, TLS on async, StartTLS, TLS on sync, then SASL (hislip_secure.cpp).
  [[nodiscard]] HRESULT StartSecure(const Deadline& deadline, std::string* detail);
  [[nodiscard]] HRESULT Authenticate(const Deadline& deadline, std::string* detail);
  [[nodiscard]] HRESULT SaslExchange(std::string_view mechanism, std::span<const std::uint8_t> response,
                                     const Deadline& deadline, std::string* detail);
  // A synchronous-channel request and its one reply, before the thread of the async side runs
  // or for the steps of the secure connection.
  [[nodiscard]] HRESULT ReceiveReply(Channel& channel, Type expect, const Deadline& deadline, Header* reply,
                                     std::vector<std::uint8_t>* payload, std::string* detail);
  // Tells the instrument why we give up (fatal 5 on both channels), then closes.
  void Abandon(std::uint8_t code, std::string_view why);
  void Disconnect();
  // A link lost (closed, failed, FatalError) is made anew before the call goes on.
  [[nodiscard]] HRESULT Restore(const Deadline& deadline, std::string* detail);
  [[nodiscard]] HRESULT CheckOpen(std::string* detail) const;
  // The failure of a sync-channel receive.
  [[nodiscard]] HRESULT LinkFailure(Received r, std::string_view what, std::string* detail);
  [[nodiscard]] HRESULT DeviceClear(std::uint8_t requested, const Deadline& deadline, std::string* detail);
  [[nodiscard]] HRESULT RequestLock(LONG timeoutMs, std::string_view key, std::string* detail);
  // Async request and reply within the session's time-out, with Error turned into a failure.
  [[nodiscard]] HRESULT AsyncCall(const Header& request, std::span<const std::uint8_t> payload, Type expect,
                                  const Deadline& deadline, Header* reply, std::string* detail);
  void ResetMessageIds();
  std::uint8_t TakeRmt() {
    const std::uint8_t flag = rmtDelivered_ ? kRmtDelivered : 0;
    rmtDelivered_ = false;
    return flag;
  }

  // What the resource and options say.
  std::string host_;
  std::uint16_t port_ = kDefaultPort;
  std::string subAddress_;
  std::string resource_;
  bool secureSyntax_ = false;
  std::string credentialId_;
  SecuritySettings security_;
  HislipMode modeWanted_ = HislipMode::kServerPreference;
  std::uint64_t maxMessage_ = 1u << 20;
  IoSettings io_;

  // The link.
  Channel sync_;
  Channel async_;
  AsyncChannel asyncThread_;
  bool open_ = false;
  bool holdsLock_ = false;
  std::uint16_t version_ = 0;
  std::uint16_t sessionId_ = 0;
  bool serverPrefersOverlapped_ = false;
  bool encryptionRequired_ = false;
  bool secureCapable_ = false;
  std::uint64_t peerMax_ = 0;
  bool overlapped_ = false;
  IServiceRequestSink* sink_ = nullptr;

  // Message ids and the RMT rule.
  std::uint32_t nextId_ = kFirstMessageId;
  std::uint32_t lastSentId_ = kNoMessageSent;
  std::uint32_t lastDeliveredId_ = kNoMessageSent;  // of the last Data/DataEnd handed over
  bool rmtDelivered_ = false;
  // After Interrupted came first, nothing is sent until AsyncInterrupted came too.
  bool awaitAsyncInterrupted_ = false;
  // A read timed out in overlapped mode: the reply may still come, and only a device clear
  // tells it from the next one.
  bool needClear_ = false;
  // A write without END left a message open; the next write continues it.
  bool messageOpen_ = false;

  // The reply being read: payload bytes not yet delivered, and whether its DataEnd came.
  std::vector<std::uint8_t> reply_;
  std::size_t replyHead_ = 0;
  bool replyEnded_ = false;
  std::vector<std::uint8_t> payload_;  // receive staging
  std::vector<std::uint8_t> out_;      // send staging
  ExchangeDeadline exchange_;
};

}  // namespace halvx::visa::hislip
