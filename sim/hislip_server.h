// The HiSLIP transport (VISA "TCPIP0::host::hislip0::INSTR"): both channels of every session
// on one port, a thread per channel. The synchronous channel carries the program messages
// (message ids, RMT, synchronized or overlapped mode, device clear, trigger); the asynchronous
// one the status query, locks, remote/local, maximum message size, the service requests the
// instrument raises, and the start and end of the secure connection (TLS, then SASL PLAIN or
// ANONYMOUS) when one is configured.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "sim/connection_threads.h"
#include "sim/hislip_locks.h"
#include "sim/hislip_session.h"
#include "sim/instrument.h"
#include "sim/log.h"
#include "sim/net.h"

namespace halvx::sim {

class TlsContext;
class SaslCredentials;

struct HislipOptions {
  bool preferOverlapped = false;
  // The secure connection: offered when there is a certificate.
  std::shared_ptr<const TlsContext> tls;
  bool encryptionMandatory = false;
  bool initialEncryption = false;
  // PLAIN (over TLS) checks these; without them PLAIN is not offered.
  std::shared_ptr<const SaslCredentials> credentials;
  bool allowAnonymous = false;
};

class HislipServer {
 public:
  HislipServer(Instrument& instrument, const StopSignal& stop, const Log& log,
               HislipOptions options = {});
  ~HislipServer();

  [[nodiscard]] bool Start(const std::string& address, std::uint16_t port, std::string* error);
  std::uint16_t Port() const { return port_; }
  void Join();

  // Most sessions at once; one more Initialize gets FatalError "too many clients".
  static constexpr std::size_t kMaxSessions = 16;
  // Largest message the server takes on the synchronous channel, header included.
  static constexpr std::uint64_t kMaxMessage = 1024 * 1024;
  // Largest payload of any other message (sub-address, lock key, SASL data, error text).
  static constexpr std::uint64_t kMaxControlPayload = 4096;
  // Most service requests a session keeps while its asynchronous channel cannot take them.
  static constexpr std::size_t kMaxQueuedServiceRequests = 64;

 private:
  using Session = std::shared_ptr<HislipSession>;
  using Lock = std::unique_lock<std::mutex>;
  enum class Next { kContinue, kEnd };  // after one message: go on, or end the session

  void AcceptLoop();
  void Serve(int fd);
  // Initialization (hislip_server.cpp).
  void ServeSync(const std::shared_ptr<HislipChannel>& channel, const hislip::Header& h,
                 const std::string& subAddress);
  void ServeAsync(const std::shared_ptr<HislipChannel>& channel, const hislip::Header& h);
  // Ends the session: both channels shut down, its locks released, waiting threads woken.
  void EndSession(const Session& s);
  // FatalError on both channels (as far as they exist), then the end of the session.
  void Fatal(const Session& s, hislip::Fatal code, std::string_view text);
  // FatalError on a channel that belongs to no session yet, then its close.
  void FatalAlone(HislipChannel& channel, hislip::Fatal code, std::string_view text);
  void SendError(HislipChannel& channel, hislip::NonFatal code, std::string_view text);
  // Every message passes the secure-connection rules first: kRefused when an Error went back
  // (authentication missing), kFatal when the session ended (encryption missing).
  enum class Gate { kPass, kRefused, kFatal };
  Gate CheckSecurity(const Session& s, std::uint8_t type, HislipChannel& channel);
  // The instrument raised a service request: queued for every session's asynchronous channel.
  void RaiseServiceRequest(std::uint8_t statusByte);
  // Says the union of the sessions' unread replies to the instrument.
  void UpdateMessageAvailable();
  // Sets a session's MAV; with the mutex held. True when the instrument must hear of it.
  bool SetSessionMav(HislipSession& s, bool on);

  // The synchronous channel (hislip_sync.cpp).
  void SyncLoop(const Session& s);
  Next OnSyncMessage(const Session& s, const hislip::Header& h, std::string& payload);
  Next OnData(const Session& s, const hislip::Header& h, std::string& payload);
  Next OnTrigger(const Session& s, const hislip::Header& h);
  Next OnDeviceClearComplete(const Session& s, const hislip::Header& h);
  // The RMT-delivered flag of a Data/DataEnd/Trigger: MAV and the interrupted error.
  void TakeRmt(HislipSession& s, const hislip::Header& h, bool& mavChanged);
  // The synchronous channel's message `messageId` has run: deferred transactions may go on.
  void MarkProcessed(const Session& s, std::uint32_t messageId);
  // Waits until the session may use the device (locks); false when it must not (clear, end).
  bool AwaitAccess(const Session& s, std::uint64_t clears);
  // Runs one complete program message and answers it; kEnd for a disconnect fault.
  struct Reply {
    std::string bytes;  // every response of the message, each with its terminator
    bool end = true;    // false for a truncated reply: no DataEnd follows
    int delayMs = 0;
    bool interrupt = false;  // the fault: answer with the Interrupted sequence instead
  };
  Next RunMessage(std::string_view message, Reply& reply);
  // Sends the reply to the message `messageId` (after its delay, unless a device clear came).
  void SendReply(const Session& s, Reply& reply, std::uint32_t messageId, std::uint64_t clears);
  // The Interrupted sequence: AsyncInterrupted, then Interrupted, for the message `by`.
  void SendInterrupted(const Session& s, std::uint32_t by);

  // The asynchronous channel (hislip_async.cpp).
  void AsyncLoop(const Session& s);
  Next OnAsyncMessage(const Session& s, const hislip::Header& h, std::string& payload);
  void OnAsyncLock(const Session& s, const hislip::Header& h, std::string& key);
  void OnRemoteLocal(const Session& s, std::uint8_t request);
  void OnStatusQuery(const Session& s, const hislip::Header& h);
  void OnAsyncDeviceClear(const Session& s);
  // Grants, fails or carries out what waits; the time until the next deadline (-1: none).
  int ServicePending(const Session& s);
  void SendQueuedServiceRequests(const Session& s);
  // GetDescriptorsResponse's payload: the TLS versions offered.
  std::string Descriptors() const;

  // The secure connection (hislip_secure.cpp).
  Next OnAsyncStartTls(const Session& s, const hislip::Header& h, const std::string& payload);
  Next OnAsyncEndTls(const Session& s, const hislip::Header& h, const std::string& payload);
  Next OnStartTls(const Session& s);
  // Waits (bounded) while the asynchronous channel's TLS is being set up or taken down.
  void AwaitAsyncTls(const Session& s, std::unique_lock<std::mutex>& lock);
  Next OnEndTls(const Session& s);
  Next OnAuthentication(const Session& s, const hislip::Header& h, const std::string& payload);
  std::string MechanismList(const Session& s) const;
  bool AuthenticationRequired() const;

  Instrument& instrument_;
  const StopSignal& stop_;
  const Log& log_;
  const HislipOptions options_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptThread_;
  ConnectionThreads connections_;
  int listenerToken_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint16_t, Session> sessions_;
  std::uint16_t nextSessionId_ = 1;
  HislipLocks locks_;
  // Remote/local state of the instrument (there is no front panel, but the state is kept).
  bool remoteEnable_ = true;
  bool localLockout_ = false;
  bool remote_ = false;
  std::atomic<std::uint32_t> replies_{0};

  // Sessions with an asynchronous channel, for the service requests: guarded by a mutex of its
  // own, taken inside the instrument's lock, and never held while taking another.
  std::mutex srqMutex_;
  std::map<std::uint16_t, Session> srqSessions_;

  std::atomic<int> sessionsWithMav_{0};
  std::mutex mavMutex_;  // orders the instrument's MAV updates
};

}  // namespace halvx::sim
