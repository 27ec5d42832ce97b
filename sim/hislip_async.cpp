// The asynchronous channel of a HiSLIP session: status query, locks (granted, waited for or
// deferred to a message), lock info, remote/local, maximum message size, device clear, the
// descriptors, and the service requests the instrument raised.
#include <algorithm>
#include <chrono>

#include "sim/hislip_server.h"
#include "sim/hislip_tls.h"

namespace halvx::sim {
namespace {

using hislip::Type;
using Clock = std::chrono::steady_clock;

// A deferred unlock or remote/local request waits at most this long for its message.
constexpr auto kDeferLimit = std::chrono::seconds(10);

// The message type is ignored: every asynchronous message gets the same payload cap.
std::uint64_t AsyncPayloadLimit(std::uint8_t) { return HislipServer::kMaxControlPayload; }

// Big-endian, most significant byte first; 1 becomes seven zero bytes followed by 0x01.
std::string EncodeU64(std::uint64_t v) {
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(v >> (56 - 8 * i));
  return out;
}

// Big-endian over whatever length it is given; the caller checks for exactly 8 bytes first.
std::uint64_t DecodeU64(const std::string& s) {
  std::uint64_t v = 0;
  for (char c : s) v = (v << 8) | static_cast<std::uint8_t>(c);
  return v;
}

// The +1 rounds up so that a wait does not end just before the deadline. The clamp turns a
// deadline already passed into 1 ms, and caps far deadlines at one minute.
int MillisecondsUntil(Clock::time_point t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(ms + 1, 1, 60000));
}

}  // namespace

// Each pass sends the queued service requests, then settles deferred transactions, which yields
// the wait until the soonest deadline (-1 if none is pending). Being woken and timing out both
// loop back so that those transactions are checked again.
void HislipServer::AsyncLoop(const Session& s) {
  hislip::Header h;
  std::string payload;
  while (true) {
    SendQueuedServiceRequests(s);
    const int timeout = ServicePending(s);
    switch (s->async->WaitInput(timeout, s->wakeFd)) {
      case HislipChannel::Wait::kReadable: break;
      // Consumes the wake so that the next wait blocks again; other sessions call Wake when a lock
      // is released.
      case HislipChannel::Wait::kWoken: s->TakeWake(); continue;
      case HislipChannel::Wait::kTimeout: continue;
      case HislipChannel::Wait::kStopped:
      case HislipChannel::Wait::kClosed: return;
    }
    switch (s->async->ReadMessage(h, payload, AsyncPayloadLimit)) {
      case HislipChannel::Read::kMessage: break;
      case HislipChannel::Read::kBadHeader:
        // A header without HS ends the session; a payload that is too large only gets a nonfatal
        // Error.
        Fatal(s, hislip::Fatal::kPoorlyFormedHeader, "the message does not start with HS");
        return;
      case HislipChannel::Read::kTooLarge:
        SendError(*s->async, hislip::NonFatal::kMessageTooLarge,
                  std::string(hislip::TypeName(h.type)) + " of " + std::to_string(h.length) +
                      " bytes is over the limit of " + std::to_string(kMaxControlPayload));
        continue;
      case HislipChannel::Read::kClosed:
      case HislipChannel::Read::kStopped: return;
    }
    // Requests raised before this message was taken go out before its answer.
    SendQueuedServiceRequests(s);
    if (OnAsyncMessage(s, h, payload) == Next::kEnd) return;
  }
}

HislipServer::Next HislipServer::OnAsyncMessage(const Session& s, const hislip::Header& h,
                                                std::string& payload) {
  HislipChannel& async = *s->async;
  // Every asynchronous message counts toward the injected FatalError before any other check,
  // including messages that are rejected later.
  if (instrument_.Faults().CountHislipMessageAndCheckFatal()) {
    Fatal(s, hislip::Fatal::kInjected, "injected fault");
    return Next::kEnd;
  }
  if (h.type >= hislip::kFirstVendorType) {
    SendError(async, hislip::NonFatal::kUnrecognizedVendorType,
              "vendor-specific message " + std::to_string(h.type) + " is not known here");
    return Next::kContinue;
  }
  // A refusal has already answered the client, so the loop goes on; kFatal ends the session.
  switch (CheckSecurity(s, h.type, async)) {
    case Gate::kPass: break;
    case Gate::kRefused: return Next::kContinue;
    case Gate::kFatal: return Next::kEnd;
  }
  const auto type = static_cast<Type>(h.type);
  switch (type) {
    case Type::kAsyncLock: OnAsyncLock(s, h, payload); return Next::kContinue;
    case Type::kAsyncLockInfo: {
      bool exclusive = false;
      std::uint32_t holders = 0;
      {
        std::lock_guard lock(mutex_);
        // Both values are read under one lock so the reply reports a consistent pair.
        exclusive = locks_.ExclusiveGranted();
        holders = locks_.Holders();
      }
      // The control byte is 1 when an exclusive lock is granted; the parameter is the number of
      // holders.
      async.Send(Type::kAsyncLockInfoResponse, exclusive ? 1 : 0, holders);
      return Next::kContinue;
    }
    case Type::kAsyncRemoteLocalControl: {
      // Requests 0 to kLastRemoteLocalRequest reach OnRemoteLocal; larger ones get only the error.
      if (h.control > hislip::kLastRemoteLocalRequest) {
        SendError(async, hislip::NonFatal::kUnrecognizedControlCode,
                  "remote/local request " + std::to_string(h.control) + " is not 0 to 6");
        return Next::kContinue;
      }
      {
        std::lock_guard lock(mutex_);
        // It acts after the message it names; one not processed yet defers it.
        if (hislip::IdDistance(s->lastProcessedId, h.parameter) > 0) {
          s->pendingRemote = {true, h.parameter, h.control, Clock::now() + kDeferLimit};
          return Next::kContinue;
        }
      }
      OnRemoteLocal(s, h.control);
      return Next::kContinue;
    }
    case Type::kAsyncMaximumMessageSize: {
      // Any other length gets an error and leaves clientMaxMessage unchanged.
      if (payload.size() != 8) {
        SendError(async, hislip::NonFatal::kUnidentified,
                  "AsyncMaximumMessageSize carries 8 bytes, not " + std::to_string(payload.size()));
        return Next::kContinue;
      }
      {
        std::lock_guard lock(mutex_);
        s->clientMaxMessage = DecodeU64(payload);
      }
      // The answer is always the server's own kMaxMessage, whatever the client sent.
      async.Send(Type::kAsyncMaximumMessageSizeResponse, 0, 0, EncodeU64(kMaxMessage));
      return Next::kContinue;
    }
    case Type::kAsyncDeviceClear: OnAsyncDeviceClear(s); return Next::kContinue;
    case Type::kAsyncStatusQuery: OnStatusQuery(s, h); return Next::kContinue;
    case Type::kAsyncStartTls:
    case Type::kAsyncEndTls:
      // The break sends StartTls and EndTls to the unrecognized-type error below unless the
      // session is version 2.0 or later and TLS is configured.
      if (s->version < hislip::kVersion20 || !options_.tls) break;
      return type == Type::kAsyncStartTls ? OnAsyncStartTls(s, h, payload)
                                          : OnAsyncEndTls(s, h, payload);
    case Type::kGetDescriptors:
      if (s->version < hislip::kVersion20) break;
      async.Send(Type::kGetDescriptorsResponse, 0, 0, Descriptors());
      return Next::kContinue;
    case Type::kFatalError:
      // A FatalError from the client is logged and ends the session; an Error is only logged.
      log_.Traffic("hislip", "<-", "FatalError " + std::to_string(h.control) + ": " + payload);
      return Next::kEnd;
    case Type::kError:
      log_.Traffic("hislip", "<-", "Error " + std::to_string(h.control) + ": " + payload);
      return Next::kContinue;
    case Type::kInitialize:
    case Type::kAsyncInitialize:
      // Initialization on an established session is fatal.
      Fatal(s, hislip::Fatal::kInvalidInitialization, "the session is initialized already");
      return Next::kEnd;
    default: break;
  }
  SendError(async, hislip::NonFatal::kUnrecognizedType,
            std::string(hislip::TypeName(h.type)) + " (" + std::to_string(h.type) +
                ") is not a message the asynchronous channel takes");
  return Next::kContinue;
}

// The response is decided under mutex_ and sent after the lock is released. 0xFF and 0xFE are
// internal markers that select an error message instead of an AsyncLockResponse.
void HislipServer::OnAsyncLock(const Session& s, const hislip::Header& h, std::string& key) {
  // One client sends the key with a terminating NUL: it is not part of the key.
  if (!key.empty() && key.back() == '\0') key.pop_back();
  HislipChannel& async = *s->async;
  std::uint8_t response = hislip::kLockError;
  {
    std::lock_guard lock(mutex_);
    // Any lock request puts an enabled device in remote, as status queries and device clears do.
    if (remoteEnable_) remote_ = true;
    if (h.control != hislip::kLockRequest && h.control != 0) {
      response = 0xFF;  // an error message instead
    } else if (s->pendingLock.active || s->pendingUnlock.active) {
      response = 0xFE;
    } else if (h.control == hislip::kLockRequest) {
      switch (locks_.TryLock(s->id, key)) {
        case HislipLocks::Grant::kGranted: response = hislip::kLockSuccess; break;
        case HislipLocks::Grant::kError: response = hislip::kLockError; break;
        case HislipLocks::Grant::kWait:
          // The parameter is the wait in milliseconds. With 0, the request fails unless the lock
          // is free now. Otherwise pendingLock is stored and ServicePending answers it later, so
          // nothing is sent here.
          if (h.parameter == 0) {
            response = hislip::kLockFailure;  // only if free now
          } else {
            s->pendingLock = {true, key, Clock::now() + std::chrono::milliseconds(h.parameter)};
            return;
          }
          break;
      }
    } else if (hislip::IdDistance(s->lastProcessedId, h.parameter) > 0) {
      // The lock goes when the message it names has run.
      s->pendingUnlock = {true, h.parameter, 0, Clock::now() + kDeferLimit};
      return;
    } else {
      // After the release, every session waiting for a lock is woken so that its ServicePending
      // retries TryLock; changed_ wakes threads waiting on the condition variable.
      response = locks_.Release(s->id);
      for (auto& [id, other] : sessions_) {
        if (other->pendingLock.active) other->Wake();
      }
      changed_.notify_all();
    }
  }
  if (response == 0xFF) {
    SendError(async, hislip::NonFatal::kUnrecognizedControlCode,
              "AsyncLock control code " + std::to_string(h.control) + " is neither 0 nor 1");
  } else if (response == 0xFE) {
    SendError(async, hislip::NonFatal::kUnidentified,
              "a lock transaction of this session is still pending");
  } else {
    async.Send(Type::kAsyncLockResponse, response, 0);
  }
}

// Settles the session's deferred lock, unlock and remote/local requests under mutex_, then sends
// the answers after the lock is released. It returns the milliseconds to the soonest remaining
// deadline, or -1. Example: a lock deadline 250 ms away and an unlock deadline 10 s away give
// about 251.
int HislipServer::ServicePending(const Session& s) {
  // 0xFF means there is no answer to send.
  std::uint8_t lockResponse = 0xFF;
  std::uint8_t unlockResponse = 0xFF;
  int remote = -1;
  int timeout = -1;
  const auto now = Clock::now();
  auto soonest = [&timeout](Clock::time_point t) {
    const int ms = MillisecondsUntil(t);
    timeout = timeout < 0 ? ms : std::min(timeout, ms);
  };
  {
    std::lock_guard lock(mutex_);
    if (s->pendingLock.active) {
      switch (locks_.TryLock(s->id, s->pendingLock.key)) {
        case HislipLocks::Grant::kGranted: lockResponse = hislip::kLockSuccess; break;
        case HislipLocks::Grant::kError: lockResponse = hislip::kLockError; break;
        case HislipLocks::Grant::kWait:
          if (now >= s->pendingLock.deadline) {
            lockResponse = hislip::kLockFailure;
          } else {
            soonest(s->pendingLock.deadline);
          }
          break;
      }
      // Granted, error or expired ends the transaction; kWait before the deadline keeps it
      // pending.
      if (lockResponse != 0xFF) s->pendingLock.active = false;
    }
    if (s->pendingUnlock.active) {
      // The unlock completes once the named message has been processed, or at its deadline; in
      // both cases the lock is released.
      if (hislip::IdDistance(s->lastProcessedId, s->pendingUnlock.messageId) <= 0 ||
          now >= s->pendingUnlock.deadline) {
        s->pendingUnlock.active = false;
        unlockResponse = locks_.Release(s->id);
        for (auto& [id, other] : sessions_) {
          if (other->pendingLock.active && other != s) other->Wake();
        }
        changed_.notify_all();
      } else {
        soonest(s->pendingUnlock.deadline);
      }
    }
    if (s->pendingRemote.active) {
      if (hislip::IdDistance(s->lastProcessedId, s->pendingRemote.messageId) <= 0 ||
          now >= s->pendingRemote.deadline) {
        s->pendingRemote.active = false;
        remote = s->pendingRemote.request;
      } else {
        soonest(s->pendingRemote.deadline);
      }
    }
  }
  if (lockResponse != 0xFF) s->async->Send(Type::kAsyncLockResponse, lockResponse, 0);
  if (unlockResponse != 0xFF) s->async->Send(Type::kAsyncLockResponse, unlockResponse, 0);
  // OnRemoteLocal takes mutex_ itself, so it must run after the block above releases it.
  if (remote >= 0) OnRemoteLocal(s, static_cast<std::uint8_t>(remote));
  return timeout;
}

// Unknown request values change nothing, but they are still logged and answered with a response.
void HislipServer::OnRemoteLocal(const Session& s, std::uint8_t request) {
  {
    std::lock_guard lock(mutex_);
    // Requests 0..6: disable remote, enable remote, disable and go to local, enable and go to
    // remote, enable and lock out local, enable, remote and lock out, go to local.
    switch (request) {
      case 0:
      case 2: remoteEnable_ = localLockout_ = remote_ = false; break;
      case 1: remoteEnable_ = true; break;
      case 3: remoteEnable_ = remote_ = true; break;
      case 4: remoteEnable_ = localLockout_ = true; break;
      case 5: remoteEnable_ = localLockout_ = remote_ = true; break;
      case 6: remote_ = false; break;
      default: break;
    }
    log_.Traffic("hislip", "--",
                 std::string("remote/local: REN ") + (remoteEnable_ ? "on" : "off") +
                     ", local lockout " + (localLockout_ ? "on" : "off") + ", " +
                     (remote_ ? "remote" : "local"));
  }
  s->async->Send(Type::kAsyncRemoteLocalResponse, 0, 0);
}

void HislipServer::OnStatusQuery(const Session& s, const hislip::Header& h) {
  bool mav = false;
  bool mavChanged = false;
  {
    std::lock_guard lock(mutex_);
    if (remoteEnable_) remote_ = true;
    // The RMT-delivered bit clears this session's MAV and rmtExpected; a changed flag is
    // propagated by UpdateMessageAvailable after the lock is released.
    if ((h.control & hislip::kRmtDelivered) != 0) {
      mavChanged = SetSessionMav(*s, false);
      s->rmtExpected = false;
    }
    if (s->overlapped) {
      // Some reply the client has not delivered: its last delivered id is not our last sent.
      mav = s->lastSentId != h.parameter;
    } else {
      // Only about the client's last message: a reply to an older one does not count.
      mav = s->messageAvailable && h.parameter == s->lastReceivedId;
    }
  }
  if (mavChanged) UpdateMessageAvailable();
  const std::uint8_t stb = instrument_.SerialPoll(mav);  // RQS in bit 6, which this clears
  s->async->Send(Type::kAsyncStatusResponse, stb, 0);
}

void HislipServer::OnAsyncDeviceClear(const Session& s) {
  bool failLock = false;
  // These are the feature bits returned in the acknowledge. The encryption bits are added only for
  // version 2.0 or later with TLS configured.
  std::uint8_t preferred = options_.preferOverlapped ? hislip::kFeatureOverlapped : 0;
  if (s->version >= hislip::kVersion20 && options_.tls) {
    if (options_.encryptionMandatory) preferred |= hislip::kFeatureEncryption;
    if (options_.initialEncryption) preferred |= hislip::kFeatureInitialEncryption;
  }
  {
    std::lock_guard lock(mutex_);
    if (remoteEnable_) remote_ = true;
    s->clearing = true;
    ++s->clears;
    // Open transactions end now: a lock still waited for fails, a deferred unlock releases
    // without an answer, a deferred remote/local request is dropped.
    failLock = s->pendingLock.active;
    s->pendingLock.active = false;
    if (s->pendingUnlock.active) {
      s->pendingUnlock.active = false;
      (void)locks_.Release(s->id);
      for (auto& [id, other] : sessions_) {
        if (other->pendingLock.active && other != s) other->Wake();
      }
    }
    s->pendingRemote.active = false;
    changed_.notify_all();
  }
  log_.Traffic("hislip", "<-", "AsyncDeviceClear");
  // The failed lock is answered before the acknowledge, so the client sees the lock end before the
  // clear completes.
  if (failLock) s->async->Send(Type::kAsyncLockResponse, hislip::kLockFailure, 0);
  s->async->Send(Type::kAsyncDeviceClearAcknowledge, preferred, 0);
}

void HislipServer::SendQueuedServiceRequests(const Session& s) {
  // Copies under srqMutex and sends outside it, so Send never holds the queue lock. The byte
  // elements make sizeof pending equal to kMaxQueuedServiceRequests.
  std::uint8_t pending[kMaxQueuedServiceRequests];
  std::size_t n = 0;
  {
    std::lock_guard lock(s->srqMutex);
    n = std::min(s->srqQueue.size(), sizeof pending);
    std::copy_n(s->srqQueue.begin(), n, pending);
    s->srqQueue.clear();
  }
  for (std::size_t i = 0; i < n; ++i) {
    log_.Traffic("hislip", "->", "AsyncServiceRequest, status byte " + std::to_string(pending[i]));
    s->async->Send(Type::kAsyncServiceRequest, pending[i], 0);
  }
}

std::string HislipServer::Descriptors() const {
  // Each descriptor: a 16-bit length, its type, its content.
  std::string out;
  // The 16-bit length is big-endian, taken from the content size; content over 65535 bytes would
  // not fit.
  auto add = [&out](std::uint8_t type, const std::string& content) {
    out.push_back(static_cast<char>(content.size() >> 8));
    out.push_back(static_cast<char>(content.size() & 0xFF));
    out.push_back(static_cast<char>(type));
    out += content;
  };
  // The TLS versions the secure connection offers (none without a certificate).
  add(hislip::kDescriptorTlsVersions, options_.tls ? std::string("\x03\x03\x03\x04", 4) : "");
  return out;
}

}  // namespace halvx::sim
