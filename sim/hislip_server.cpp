// HiSLIP server: accepting connections, the initialization of both channels, the sessions'
// registry and end, fatal errors, and the service requests and MAV shared with the instrument.
#include "sim/hislip_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "sim/hislip_sasl.h"
#include "sim/hislip_tls.h"
#include "sim/scpi_parser.h"

namespace halvx::sim {
namespace {

using hislip::Type;

// The high byte is the major version and the low byte the minor: 0x0100 gives "1.0".
std::string VersionText(std::uint16_t v) {
  return std::to_string(v >> 8) + "." + std::to_string(v & 0xFF);
}

// The sub-address is matched case-insensitively, and an empty one means the same device.
bool SubAddressAccepted(std::string_view name) {
  return name.empty() || EqualsIgnoreCase(name, "hislip0");
}

// Every initialization message is capped at kMaxControlPayload, whatever its type, since the type
// is not known before the read.
std::uint64_t InitPayloadLimit(std::uint8_t) { return HislipServer::kMaxControlPayload; }

}  // namespace

HislipServer::HislipServer(Instrument& instrument, const StopSignal& stop, const Log& log,
                           HislipOptions options)
    : instrument_(instrument), stop_(stop), log_(log), options_(std::move(options)) {}

HislipServer::~HislipServer() { Join(); }

// The service request listener is added before the accept thread starts, and its token is what
// Join removes.
bool HislipServer::Start(const std::string& address, std::uint16_t port, std::string* error) {
  listenFd_ = ListenTcp(address, port, error);
  if (listenFd_ < 0) return false;
  port_ = LocalPort(listenFd_);
  listenerToken_ = instrument_.AddServiceRequestListener(
      [this](std::uint8_t statusByte) { RaiseServiceRequest(statusByte); });
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

// Order: no new connections once the accept thread has joined, changed_ is notified so threads
// waiting on it re-check, and then the connection threads, the socket and the listener go.
void HislipServer::Join() {
  if (acceptThread_.joinable()) acceptThread_.join();
  changed_.notify_all();
  connections_.JoinAll();
  CloseFd(listenFd_);
  if (listenerToken_ != 0) instrument_.RemoveServiceRequestListener(listenerToken_);
  listenerToken_ = 0;
  // The sessions are moved out under the mutex and released when this local map ends, after the
  // lock is dropped.
  std::map<std::uint16_t, Session> sessions;
  {
    std::lock_guard lock(srqMutex_);
    srqSessions_.clear();
  }
  {
    std::lock_guard lock(mutex_);
    sessions.swap(sessions_);
  }
}

void HislipServer::AcceptLoop() {
  while (WaitReadable(listenFd_, -1, stop_) == WaitResult::kReady) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted or client-aborted accept is retried; any other error ends the loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    // Two channels a session, and room for connections that are still initializing.
    connections_.Start(
        fd, [this](int c) { Serve(c); }, 2 * kMaxSessions + 4);
  }
}

void HislipServer::Serve(int fd) {
  auto channel = std::make_shared<HislipChannel>(fd, stop_);
  hislip::Header h;
  std::string payload;
  // A first message that cannot be parsed or is too large closes the connection with FatalError,
  // while a closed or stopped connection just ends.
  switch (channel->ReadMessage(h, payload, InitPayloadLimit)) {
    case HislipChannel::Read::kMessage: break;
    case HislipChannel::Read::kBadHeader:
      FatalAlone(*channel, hislip::Fatal::kPoorlyFormedHeader,
                 "the message does not start with HS");
      return;
    case HislipChannel::Read::kTooLarge:
      FatalAlone(*channel, hislip::Fatal::kInvalidInitialization,
                 "the initialization message is longer than " + std::to_string(kMaxControlPayload) +
                     " bytes");
      return;
    case HislipChannel::Read::kClosed:
    case HislipChannel::Read::kStopped: return;
  }
  if (h.type == static_cast<std::uint8_t>(Type::kInitialize)) {
    ServeSync(channel, h, payload);
  } else if (h.type == static_cast<std::uint8_t>(Type::kAsyncInitialize)) {
    ServeAsync(channel, h);
  } else {
    FatalAlone(*channel, hislip::Fatal::kInvalidInitialization,
               "a connection starts with Initialize or AsyncInitialize, not " +
                   std::string(hislip::TypeName(h.type)));
  }
}

void HislipServer::ServeSync(const std::shared_ptr<HislipChannel>& channel, const hislip::Header& h,
                             const std::string& subAddress) {
  // The client's version is the upper 16 bits of the parameter; the lower half is not used here.
  const auto clientVersion = static_cast<std::uint16_t>(h.parameter >> 16);
  if (clientVersion < hislip::kVersion10) {
    FatalAlone(*channel, hislip::Fatal::kInvalidInitialization,
               "protocol version " + VersionText(clientVersion) + " is not supported");
    return;
  }
  if (!SubAddressAccepted(subAddress)) {
    FatalAlone(*channel, hislip::Fatal::kInvalidInitialization,
               "no device '" + subAddress + "' here: hislip0 is the only one");
    return;
  }
  // The session runs at the lower of the client's and the server's versions.
  const std::uint16_t version = std::min(clientVersion, hislip::kServerVersion);
  if (version < hislip::kVersion20 && options_.tls &&
      (options_.encryptionMandatory || options_.initialEncryption)) {
    // Nothing but a secure connection is served here, and 1.0 has none.
    FatalAlone(*channel, hislip::Fatal::kSecureConnectionFailed,
               "this instrument requires the secure connection of HiSLIP 2.0; the client "
               "speaks " +
                   VersionText(clientVersion));
    return;
  }
  Session s;
  {
    std::lock_guard lock(mutex_);
    // The id search skips 0 and every id in use, wrapping from 65535 to 0. It ends because fewer
    // than 16 sessions exist, so free ids remain.
    if (sessions_.size() < kMaxSessions) {
      while (nextSessionId_ == 0 || sessions_.count(nextSessionId_) != 0) ++nextSessionId_;
      const std::uint16_t id = nextSessionId_++;
      s = std::make_shared<HislipSession>(id, version, options_.preferOverlapped);
      s->sync = channel;
      sessions_[id] = s;
    }
  }
  if (!s) {
    FatalAlone(*channel, hislip::Fatal::kTooManyClients,
               std::to_string(kMaxSessions) + " sessions are open already");
    return;
  }
  std::uint8_t control = options_.preferOverlapped ? hislip::kPreferOverlapped : 0;
  // Bits 1 and 2 exist from 2.0 on: a 1.0 client takes any bit as "overlapped".
  if (version >= hislip::kVersion20 && options_.tls) {
    if (options_.encryptionMandatory) control |= hislip::kEncryptionMandatory;
    if (options_.initialEncryption) control |= hislip::kInitialEncryption;
  }
  log_.Traffic("hislip", "--",
               "session " + std::to_string(s->id) + " (version " + VersionText(version) + ")");
  // The parameter packs the version in the upper 16 bits and the session id in the lower, so
  // session 3 sends (version << 16) | 3. The id is what ServeAsync later reads from the low 16
  // bits.
  if (channel->Send(Type::kInitializeResponse, control,
                    (static_cast<std::uint32_t>(version) << 16) | s->id)) {
    SyncLoop(s);
  }
  // Runs whether the response failed or SyncLoop returned, so every registered session is ended.
  EndSession(s);
}

void HislipServer::ServeAsync(const std::shared_ptr<HislipChannel>& channel,
                              const hislip::Header& h) {
  const auto id = static_cast<std::uint16_t>(h.parameter & 0xFFFF);
  Session s;
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it != sessions_.end() && !it->second->asyncAttached && !it->second->closing) {
      s = it->second;
      s->async = channel;
      s->asyncAttached = true;
    }
  }
  if (!s) {
    FatalAlone(*channel, hislip::Fatal::kInvalidInitialization,
               "no session " + std::to_string(id) + " waits for its asynchronous channel");
    return;
  }
  const std::uint8_t control =
      s->version >= hislip::kVersion20 && options_.tls ? hislip::kSecureCapable : 0;
  // The session joins srqSessions_ only after the response went out, so service requests are
  // queued only for channels that finished initializing.
  if (channel->Send(Type::kAsyncInitializeResponse, control, hislip::kVendorId)) {
    {
      std::lock_guard lock(srqMutex_);
      srqSessions_[s->id] = s;
    }
    AsyncLoop(s);
  }
  EndSession(s);
}

void HislipServer::EndSession(const Session& s) {
  bool mavChanged = false;
  std::shared_ptr<HislipChannel> async;
  {
    std::lock_guard lock(mutex_);
    // closing keeps the end logged once, as EndSession runs from both channel threads and from
    // Fatal.
    if (!s->closing) {
      s->closing = true;
      log_.Traffic("hislip", "--", "session " + std::to_string(s->id) + " ends");
    }
    auto it = sessions_.find(s->id);
    // Erased only when the map still holds this very session, not another one under the same id.
    if (it != sessions_.end() && it->second == s) sessions_.erase(it);
    // Other sessions waiting for a lock are woken to retry once this session's locks are released.
    if (locks_.ReleaseAll(s->id)) {
      for (auto& [id, other] : sessions_) {
        if (other->pendingLock.active) other->Wake();
      }
    }
    mavChanged = SetSessionMav(*s, false);
    // The asynchronous channel is captured under the mutex and shut down outside it, along with
    // the synchronous one.
    if (s->asyncAttached) async = s->async;
    changed_.notify_all();
  }
  {
    std::lock_guard lock(srqMutex_);
    auto it = srqSessions_.find(s->id);
    if (it != srqSessions_.end() && it->second == s) srqSessions_.erase(it);
  }
  s->sync->Shutdown();
  if (async) async->Shutdown();
  // Reported outside mutex_, and only when this session was the last one with MAV.
  if (mavChanged) UpdateMessageAvailable();
}

void HislipServer::Fatal(const Session& s, hislip::Fatal code, std::string_view text) {
  log_.Traffic("hislip", "->",
               "FatalError " + std::to_string(static_cast<int>(code)) + ": " + std::string(text));
  std::shared_ptr<HislipChannel> async;
  {
    std::lock_guard lock(mutex_);
    if (s->asyncAttached) async = s->async;
  }
  // Send results are ignored: the session ends whether or not the FatalError reached the client.
  s->sync->Send(Type::kFatalError, static_cast<std::uint8_t>(code), 0, text);
  if (async) async->Send(Type::kFatalError, static_cast<std::uint8_t>(code), 0, text);
  EndSession(s);
}

void HislipServer::FatalAlone(HislipChannel& channel, hislip::Fatal code, std::string_view text) {
  log_.Traffic("hislip", "->",
               "FatalError " + std::to_string(static_cast<int>(code)) + ": " + std::string(text));
  channel.Send(Type::kFatalError, static_cast<std::uint8_t>(code), 0, text);
  channel.Shutdown();
}

void HislipServer::SendError(HislipChannel& channel, hislip::NonFatal code, std::string_view text) {
  log_.Traffic("hislip", "->",
               "Error " + std::to_string(static_cast<int>(code)) + ": " + std::string(text));
  channel.Send(Type::kError, static_cast<std::uint8_t>(code), 0, text);
}

void HislipServer::RaiseServiceRequest(std::uint8_t statusByte) {
  std::lock_guard lock(srqMutex_);
  for (auto& [id, s] : srqSessions_) {
    {
      std::lock_guard queueLock(s->srqMutex);
      // A full queue drops the new status byte for that session only; the other sessions still get
      // it.
      if (s->srqQueue.size() >= kMaxQueuedServiceRequests) continue;  // a client that reads nothing
      s->srqQueue.push_back(statusByte);
    }
    s->Wake();
  }
}

bool HislipServer::SetSessionMav(HislipSession& s, bool on) {
  if (s.messageAvailable == on) return false;
  s.messageAvailable = on;
  // fetch_add returns the count before the change. With sessions A and B both having MAV, clearing
  // A sees 2 before and returns false; clearing B then sees 1 and returns true.
  const int before = sessionsWithMav_.fetch_add(on ? 1 : -1);
  return on ? before == 0 : before == 1;
}

void HislipServer::UpdateMessageAvailable() {
  std::lock_guard lock(mavMutex_);
  // The counter is read inside the lock, so of two concurrent updates the last report carries the
  // latest value.
  instrument_.SetMessageAvailable(sessionsWithMav_.load() > 0, Instrument::kHislipReplies);
}

}  // namespace halvx::sim
