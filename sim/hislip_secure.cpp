// The HiSLIP 2.0 secure connection in the server: the gate every message passes (encryption
// mandatory or initial, authentication when credentials are configured), starting and ending
// TLS on both channels, and SASL authentication on the synchronous one.
#include <chrono>

#include "sim/hislip_sasl.h"
#include "sim/hislip_server.h"
#include "sim/hislip_tls.h"

namespace halvx::sim {
namespace {

using hislip::Type;

// Bounds each TLS handshake, each close_notify exchange and the wait in AwaitAsyncTls: 10 s.
constexpr int kHandshakeMs = 10000;

// Big-endian: the bytes 00 00 01 02 give 258. Callers check for exactly 4 bytes first; longer
// input would keep only the last four.
std::uint32_t DecodeU32(const std::string& s) {
  std::uint32_t v = 0;
  for (char c : s) v = (v << 8) | static_cast<std::uint8_t>(c);
  return v;
}

// What may pass before both channels are encrypted when encryption comes first.
bool OpensTheSecureConnection(std::uint8_t type) {
  switch (static_cast<Type>(type)) {
    case Type::kAsyncMaximumMessageSize:
    case Type::kAsyncStartTls:
    case Type::kStartTls:
    case Type::kGetDescriptors:
    case Type::kError:
    case Type::kFatalError: return true;
    default: return false;
  }
}

// What an unauthenticated client may not do when authentication is required.
bool UsesTheDevice(std::uint8_t type) {
  switch (static_cast<Type>(type)) {
    case Type::kData:
    case Type::kDataEnd:
    case Type::kTrigger:
    case Type::kAsyncLock: return true;
    default: return false;
  }
}

}  // namespace

// Returns when the flag clears, the session closes, the server stops or 10 s pass. A timeout is
// not reported, so callers re-check the encryption flags themselves, as OnStartTls and OnEndTls
// do.
void HislipServer::AwaitAsyncTls(const Session& s, std::unique_lock<std::mutex>& lock) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandshakeMs);
  while (s->asyncTlsChanging && !s->closing && !stop_.Triggered() &&
         std::chrono::steady_clock::now() < until) {
    changed_.wait_for(lock, std::chrono::milliseconds(50));  // the slice only sees the stop
  }
}

bool HislipServer::AuthenticationRequired() const { return options_.credentials != nullptr; }

HislipServer::Gate HislipServer::CheckSecurity(const Session& s, std::uint8_t type,
                                               HislipChannel& channel) {
  // With neither TLS nor credentials configured, every message passes without taking the mutex.
  if (!options_.tls && !AuthenticationRequired()) return Gate::kPass;
  bool encrypted = false;
  bool mustEncrypt = false;
  bool authenticated = false;
  {
    std::lock_guard lock(mutex_);
    encrypted = s->asyncEncrypted && s->syncEncrypted;
    // Initial encryption applies only until the first successful StartTLS sets secured, while
    // mandatory encryption applies always. Sessions below 2.0 are never forced.
    mustEncrypt = s->version >= hislip::kVersion20 && options_.tls &&
                  (options_.encryptionMandatory || (options_.initialEncryption && !s->secured));
    authenticated = s->authenticated;
  }
  // Encryption is checked before authentication, so missing TLS ends the session while missing
  // authentication only refuses this one message.
  if (mustEncrypt && !encrypted && !OpensTheSecureConnection(type)) {
    Fatal(s, hislip::Fatal::kSecureConnectionFailed,
          std::string("encryption is required: AsyncStartTLS and StartTLS come before ") +
              std::string(hislip::TypeName(type)));
    return Gate::kFatal;
  }
  // Only the device-using types are refused; every other type, the SASL messages included, passes
  // unauthenticated.
  if (AuthenticationRequired() && !authenticated && UsesTheDevice(type)) {
    SendError(channel, hislip::NonFatal::kAuthenticationFailed,
              "authenticate first (TLS, then SASL " + MechanismList(s) + ")");
    return Gate::kRefused;
  }
  return Gate::kPass;
}

HislipServer::Next HislipServer::OnAsyncStartTls(const Session& s, const hislip::Header& h,
                                                 const std::string& payload) {
  HislipChannel& async = *s->async;
  std::uint8_t response = hislip::kTlsSuccess;
  bool mavChanged = false;
  {
    std::lock_guard lock(mutex_);
    // The RMT-delivered bit is honoured even when the start is then refused, clearing this
    // session's MAV.
    if ((h.control & hislip::kRmtDelivered) != 0) {
      mavChanged = SetSessionMav(*s, false);
      s->rmtExpected = false;
    }
    // Error for a channel that is already encrypted or for a payload that is not 4 bytes.
    if (s->asyncEncrypted || payload.size() != 4) {
      response = hislip::kTlsError;
    } else if (h.parameter != s->lastProcessedId || DecodeU32(payload) != s->lastSentId) {
      // Both directions must be idle: the client's last message ran, our last reply arrived.
      response = hislip::kTlsBusy;
    }
  }
  if (mavChanged) UpdateMessageAvailable();
  log_.Traffic("hislip", "<-", "AsyncStartTLS");
  if (response != hislip::kTlsSuccess) {
    async.Send(Type::kAsyncStartTlsResponse, response, 0);
    return Next::kContinue;
  }
  {
    std::lock_guard lock(mutex_);
    // Set before the handshake, so a StartTLS arriving on the synchronous channel meanwhile waits
    // in AwaitAsyncTls instead of seeing the channel still plain.
    s->asyncTlsChanging = true;
  }
  std::string error;
  std::unique_ptr<TlsLayer> tls;
  {
    // No other thread sends on this channel until TLS is in place.
    std::lock_guard sending(async.SendMutex());
    // The success response is encoded and written straight to the socket in plain text. The send
    // mutex is held through the handshake, so nothing else reaches the wire between this response
    // and the client's first TLS bytes.
    char head[hislip::kHeaderSize];
    hislip::EncodeHeader(
        {static_cast<std::uint8_t>(Type::kAsyncStartTlsResponse), hislip::kTlsSuccess, 0, 0}, head);
    if (!SendAll(async.Fd(), std::string_view(head, sizeof head), stop_)) return Next::kEnd;
    // TakeBuffered hands over bytes already read past the AsyncStartTLS message, which may already
    // be the start of the client's handshake.
    tls = TlsLayer::Accept(*options_.tls, async.Fd(), async.TakeBuffered(), stop_, kHandshakeMs,
                           &error);
    if (tls) {
      log_.Traffic("hislip", "--", "asynchronous channel encrypted: " + tls->Description());
      async.SetTls(std::move(tls));
    }
  }
  // The flag is cleared and waiters are notified on success and failure alike, so a waiter never
  // sits out its full timeout after a failed handshake.
  bool encrypted = async.Encrypted();
  {
    std::lock_guard lock(mutex_);
    s->asyncTlsChanging = false;
    s->asyncEncrypted = encrypted;
    changed_.notify_all();
  }
  if (!encrypted) {
    Fatal(s, hislip::Fatal::kSecureConnectionFailed, "asynchronous channel: " + error);
    return Next::kEnd;
  }
  return Next::kContinue;
}

HislipServer::Next HislipServer::OnStartTls(const Session& s) {
  HislipChannel& sync = *s->sync;
  bool inOrder = false;
  {
    std::unique_lock lock(mutex_);
    AwaitAsyncTls(s, lock);
    // StartTLS must follow a successful AsyncStartTLS and may come only once; anything else is
    // fatal, not a mere error.
    inOrder = s->asyncEncrypted && !s->syncEncrypted;
  }
  if (!inOrder) {
    Fatal(s, hislip::Fatal::kSecureConnectionFailed,
          "StartTLS comes once, after a successful AsyncStartTLS");
    return Next::kEnd;
  }
  log_.Traffic("hislip", "<-", "StartTLS");
  std::string error;
  {
    std::lock_guard sending(sync.SendMutex());
    auto tls = TlsLayer::Accept(*options_.tls, sync.Fd(), sync.TakeBuffered(), stop_, kHandshakeMs,
                                &error);
    if (tls) {
      log_.Traffic("hislip", "--", "synchronous channel encrypted: " + tls->Description());
      sync.SetTls(std::move(tls));
    }
  }
  if (!sync.Encrypted()) {
    Fatal(s, hislip::Fatal::kSecureConnectionFailed, "synchronous channel: " + error);
    return Next::kEnd;
  }
  // A new encryption drops any earlier authentication and the failure count, so SASL must be done
  // again over this TLS.
  std::lock_guard lock(mutex_);
  s->syncEncrypted = true;
  s->secured = true;
  s->authenticated = false;
  s->failedAuthentications = 0;
  return Next::kContinue;
}

HislipServer::Next HislipServer::OnAsyncEndTls(const Session& s, const hislip::Header& h,
                                               const std::string& payload) {
  HislipChannel& async = *s->async;
  std::uint8_t response = hislip::kTlsSuccess;
  {
    std::lock_guard lock(mutex_);
    // Mandatory encryption forbids ending TLS. Both channels must be encrypted and the payload
    // must be 4 bytes, and busy follows the same idle rule as AsyncStartTLS.
    if (!s->asyncEncrypted || !s->syncEncrypted || options_.encryptionMandatory ||
        payload.size() != 4) {
      response = hislip::kTlsError;  // not encrypted, or it must stay so
    } else if (h.parameter != s->lastProcessedId || DecodeU32(payload) != s->lastSentId) {
      response = hislip::kTlsBusy;
    }
  }
  log_.Traffic("hislip", "<-", "AsyncEndTLS");
  // Marked before the response goes out, so an EndTLS that the client sends after the response
  // waits until the asynchronous TLS is gone.
  if (response == hislip::kTlsSuccess) {
    std::lock_guard lock(mutex_);
    s->asyncTlsChanging = true;
  }
  // The response goes out before the TLS layer is taken off the channel.
  if (!async.Send(Type::kAsyncEndTlsResponse, response, 0)) return Next::kEnd;
  if (response != hislip::kTlsSuccess) return Next::kContinue;
  bool closed = false;
  {
    std::lock_guard sending(async.SendMutex());
    std::unique_ptr<TlsLayer> tls = async.TakeTls();
    closed = tls->Close(stop_, kHandshakeMs);
  }
  {
    std::lock_guard lock(mutex_);
    s->asyncTlsChanging = false;
    s->asyncEncrypted = false;
    s->authenticated = false;  // authentication lasts only while encrypted
    changed_.notify_all();
  }
  if (!closed) {
    Fatal(s, hislip::Fatal::kSecureConnectionFailed, "asynchronous channel: no close_notify");
    return Next::kEnd;
  }
  log_.Traffic("hislip", "--", "asynchronous channel plain again");
  return Next::kContinue;
}

HislipServer::Next HislipServer::OnEndTls(const Session& s) {
  HislipChannel& sync = *s->sync;
  bool inOrder = false;
  {
    std::unique_lock lock(mutex_);
    AwaitAsyncTls(s, lock);
    // The asynchronous channel must already be plain, which happens only after a successful
    // AsyncEndTLS.
    inOrder = s->syncEncrypted && !s->asyncEncrypted;
  }
  if (!inOrder) {
    Fatal(s, hislip::Fatal::kSecureConnectionFailed,
          "EndTLS comes after a successful AsyncEndTLS, on an encrypted channel");
    return Next::kEnd;
  }
  log_.Traffic("hislip", "<-", "EndTLS");
  bool closed = false;
  {
    std::lock_guard sending(sync.SendMutex());
    std::unique_ptr<TlsLayer> tls = sync.TakeTls();
    closed = tls->Close(stop_, kHandshakeMs);
  }
  if (!closed) {
    Fatal(s, hislip::Fatal::kSecureConnectionFailed, "synchronous channel: no close_notify");
    return Next::kEnd;
  }
  log_.Traffic("hislip", "--", "synchronous channel plain again");
  std::lock_guard lock(mutex_);
  s->syncEncrypted = false;
  s->authenticated = false;
  return Next::kContinue;
}

// Space-separated, with PLAIN first: both configured give "PLAIN ANONYMOUS", and neither gives an
// empty list.
std::string HislipServer::MechanismList(const Session&) const {
  std::string list;
  if (options_.credentials) list = "PLAIN";
  if (options_.allowAnonymous) list += list.empty() ? "ANONYMOUS" : " ANONYMOUS";
  return list;
}

HislipServer::Next HislipServer::OnAuthentication(const Session& s, const hislip::Header& h,
                                                  const std::string& payload) {
  HislipChannel& sync = *s->sync;
  const auto type = static_cast<Type>(h.type);
  // The list is answered even on a plain channel; only Start and Exchange need TLS.
  if (type == Type::kGetSaslMechanismList) {
    sync.Send(Type::kGetSaslMechanismListResponse, 0, 0, MechanismList(s));
    return Next::kContinue;
  }
  std::string mechanism;
  {
    std::lock_guard lock(mutex_);
    if (!s->syncEncrypted) {
      // "\n" can never be a stored mechanism, since only "PLAIN" or "ANONYMOUS" is stored, so it
      // marks the plain-channel case.
      mechanism = "\n";  // no authentication without TLS: PLAIN would show the password
    } else if (type == Type::kAuthenticationStart) {
      // A new start drops any mechanism accepted earlier, so after a refused start an exchange
      // finds none and is refused.
      s->mechanism.clear();
    } else {
      mechanism = s->mechanism;
      s->mechanism.clear();  // one result per start
    }
  }
  if (mechanism == "\n") {
    SendError(sync, hislip::NonFatal::kAuthenticationFailed,
              "authentication needs the encrypted connection");
    return Next::kContinue;
  }
  if (type == Type::kAuthenticationStart) {
    const bool offered = (payload == "PLAIN" && options_.credentials) ||
                         (payload == "ANONYMOUS" && options_.allowAnonymous);
    if (!offered) {
      SendError(sync, hislip::NonFatal::kAuthenticationFailed,
                "mechanism '" + payload + "' is not offered; offered: " + MechanismList(s));
      return Next::kContinue;
    }
    std::lock_guard lock(mutex_);
    s->mechanism = payload;  // accepted: no answer until the exchange
    return Next::kContinue;
  }
  // AuthenticationExchange: the client's initial response (neither mechanism has a challenge).
  if (mechanism.empty()) {
    // Reached for an exchange with no start before it, or for a second exchange after one start,
    // since each exchange clears the mechanism.
    SendError(sync, hislip::NonFatal::kAuthenticationFailed,
              "AuthenticationStart names the mechanism first");
    return Next::kContinue;
  }
  SaslOutcome outcome = mechanism == "PLAIN" ? SaslPlain(payload, options_.credentials.get())
                                             : SaslAnonymous(payload);
  // Malformed data ends the session with a fatal error; a wrong password is counted and answered
  // instead.
  if (outcome.result == SaslOutcome::kMalformed) {
    Fatal(s, hislip::Fatal::kSecureConnectionFailed, mechanism + ": " + outcome.text);
    return Next::kEnd;
  }
  int failures = 0;
  {
    std::lock_guard lock(mutex_);
    if (outcome.result == SaslOutcome::kSuccess) {
      s->authenticated = true;
      s->failedAuthentications = 0;
    } else {
      failures = ++s->failedAuthentications;
    }
  }
  if (outcome.result == SaslOutcome::kSuccess) {
    log_.Traffic("hislip", "--", "authenticated: " + outcome.identity + " (" + mechanism + ")");
    sync.Send(Type::kAuthenticationResult, 1, 0);
    return Next::kContinue;
  }
  log_.Traffic("hislip", "--", "authentication refused for " + outcome.identity);
  // Guessing gets slower: from the third failure on, each answer waits longer (up to 2 s).
  if (failures >= 3 && !SleepUnlessStopped(std::min(2000, 250 * (failures - 2)), stop_)) {
    return Next::kEnd;
  }
  sync.Send(Type::kAuthenticationResult, 0, 1, "authentication failed: " + outcome.text);
  return Next::kContinue;
}

}  // namespace halvx::sim
