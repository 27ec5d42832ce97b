// The HiSLIP transport: initialization of both channels, messages on the synchronous channel
// under the message-id and RMT rules of either mode, and the asynchronous transactions.
#include "platform/visa/hislip_transport.h"

#include <cstring>
#include <memory>

#include "platform/visa/hislip_tls.h"
#include "platform/visa/io_log.h"
#include "platform/visa/net_connect.h"
#include "platform/visa/visa_status.h"

namespace halvx::visa {
namespace hislip {
namespace {

// Replies to control messages are short; Data is bounded by our maximum message size.
constexpr std::uint64_t kControlPayloadLimit = 4096;
// Close and the wait for a device clear's end when the session's time-out is infinite.
constexpr LONG kFallbackTimeoutMs = 10000;
// A lock request waits for the instrument's answer this much longer than the lock time-out.
constexpr LONG kLockAnswerMarginMs = 2000;

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string Text(const std::vector<std::uint8_t>& payload) {
  std::string text(payload.begin(), payload.end());
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  return text;
}

// The failure an instrument's Error or FatalError stands for.
HRESULT PeerError(const Header& h, std::string_view text, std::string_view during, std::string* detail) {
  const bool fatal = Is(h, Type::kFatalError);
  if (detail)
    *detail = std::string(during) + ": the instrument reported " + (fatal ? "fatal error " : "error ") +
              std::to_string(h.control) + " (" + std::string(fatal ? FatalText(h.control) : ErrorText(h.control)) +
              ")" + (text.empty() ? std::string() : ": " + std::string(text));
  if (!fatal && h.control == static_cast<std::uint8_t>(NonFatal::kAuthenticationFailed)) return VI_ERROR_NPERMISSION;
  if (fatal && h.control == static_cast<std::uint8_t>(Fatal::kTooManyClients)) return VI_ERROR_RSRC_BUSY;
  return VI_ERROR_IO;
}

// Interrupted names the message that interrupted a reply. One we sent (our last or an earlier)
// interrupted an older reply, and the reply to our last message still comes; one we have not
// sent yet cannot have, so the instrument dropped the reply we wait for.
bool DroppedOurReply(std::uint32_t interruptedBy, std::uint32_t lastSent) {
  return static_cast<std::int32_t>(interruptedBy - lastSent) > 0;
}

LONG OrFallback(LONG timeoutMs) { return timeoutMs < 0 ? kFallbackTimeoutMs : timeoutMs; }

}  // namespace

HRESULT HislipTransport::Open(const ResourceName& name, const TransportOptions& options, LONG openTimeoutMs,
                              bool lockDevice, std::string* detail) {
  host_ = name.host;
  port_ = name.hislipPort ? name.hislipPort : kDefaultPort;
  subAddress_ = name.lanDeviceName;
  resource_ = name.canonical;
  secureSyntax_ = name.secureSyntax;
  credentialId_ = name.credentialId;
  modeWanted_ = options.hislip.mode;
  maxMessage_ = options.hislip.maxMessage ? options.hislip.maxMessage : (1u << 20);
  HX_RETURN_IF_FAILED(ResolveSecurity(options.hislip, &security_, detail));
  const Deadline deadline(openTimeoutMs);
  HX_RETURN_IF_FAILED(Connect(deadline, detail));
  open_ = true;
  if (lockDevice) {
    const HRESULT hr = RequestLock(openTimeoutMs < 0 ? kInfiniteTimeout : deadline.PollMs(), {}, detail);
    if (FAILED(hr)) {
      Close();
      return hr;
    }
  }
  return S_OK;
}

void HislipTransport::Close() {
  if (!open_) return;
  open_ = false;
  StopServiceRequests();
  Disconnect();
}

void HislipTransport::Disconnect() {
  asyncThread_.Stop();
  sync_.Close();
  async_.Close();
  holdsLock_ = false;
}

void HislipTransport::Abandon(std::uint8_t code, std::string_view why) {
  const Deadline brief(200);
  std::string ignored;
  const Header h = MakeHeader(Type::kFatalError, code, 0);
  if (sync_.IsOpen()) (void)sync_.Send(h, Bytes(why), brief, &ignored);  // best effort: we close anyway
  Disconnect();
}

void HislipTransport::ResetMessageIds() {
  nextId_ = kFirstMessageId;
  lastSentId_ = kNoMessageSent;
  lastDeliveredId_ = kNoMessageSent;
  rmtDelivered_ = false;
  awaitAsyncInterrupted_ = false;
  needClear_ = false;
  messageOpen_ = false;
  reply_.clear();
  replyHead_ = 0;
  replyEnded_ = false;
}

HRESULT HislipTransport::ReceiveReply(Channel& channel, Type expect, const Deadline& deadline, Header* reply,
                                      std::vector<std::uint8_t>* payload, std::string* detail) {
  while (true) {
    const Received r = channel.Receive(reply, payload, kControlPayloadLimit, deadline, detail);
    if (r == Received::kTimedOut) {
      if (detail) *detail = "no " + std::string(TypeName(static_cast<std::uint8_t>(expect))) + " within the time-out";
      return VI_ERROR_TMO;
    }
    if (r != Received::kMessage) return LinkFailure(r, TypeName(static_cast<std::uint8_t>(expect)), detail);
    if (Is(*reply, expect)) return S_OK;
    if (Is(*reply, Type::kError) || Is(*reply, Type::kFatalError))
      return PeerError(*reply, Text(*payload),
                       "waiting for " + std::string(TypeName(static_cast<std::uint8_t>(expect))), detail);
    // Anything else here is stale (a reply of an earlier exchange): dropped.
  }
}

HRESULT HislipTransport::Initialize(const Deadline& deadline, std::string* detail) {
  int fd = -1;
  HX_RETURN_IF_FAILED(
      ConnectTcp(host_, port_, deadline.Infinite() ? kInfiniteTimeout : deadline.PollMs(), &fd, detail));
  sync_.Adopt(fd);
  Header h;
  HX_RETURN_IF_FAILED(sync_.Send(MakeHeader(Type::kInitialize, 0, (std::uint32_t{kVersion20} << 16) | kClientVendorId),
                                 Bytes(subAddress_), deadline, detail));
  HX_RETURN_IF_FAILED(ReceiveReply(sync_, Type::kInitializeResponse, deadline, &h, &payload_, detail));
  version_ = static_cast<std::uint16_t>(h.parameter >> 16);
  sessionId_ = static_cast<std::uint16_t>(h.parameter & 0xFFFF);
  serverPrefersOverlapped_ = (h.control & kPreferOverlapped) != 0;
  // The 2.0 bits mean something only when 2.0 was agreed.
  encryptionRequired_ = version_ >= kVersion20 && (h.control & (kEncryptionMandatory | kInitialEncryption)) != 0;

  HX_RETURN_IF_FAILED(
      ConnectTcp(host_, port_, deadline.Infinite() ? kInfiniteTimeout : deadline.PollMs(), &fd, detail));
  async_.Adopt(fd);
  HX_RETURN_IF_FAILED(async_.Send(MakeHeader(Type::kAsyncInitialize, 0, sessionId_), {}, deadline, detail));
  HX_RETURN_IF_FAILED(ReceiveReply(async_, Type::kAsyncInitializeResponse, deadline, &h, &payload_, detail));
  secureCapable_ = version_ >= kVersion20 && (h.control & kSecureCapable) != 0;

  // Our limit bounds what the instrument sends us; its limit splits what we send.
  std::uint8_t size[8];
  EncodeU64(maxMessage_, size);
  HX_RETURN_IF_FAILED(async_.Send(MakeHeader(Type::kAsyncMaximumMessageSize, 0, 0), size, deadline, detail));
  HX_RETURN_IF_FAILED(ReceiveReply(async_, Type::kAsyncMaximumMessageSizeResponse, deadline, &h, &payload_, detail));
  if (payload_.size() != 8) {
    if (detail)
      *detail = "AsyncMaximumMessageSizeResponse carries " + std::to_string(payload_.size()) + " bytes, not 8";
    return VI_ERROR_IO;
  }
  peerMax_ = DecodeU64(std::span<const std::uint8_t, 8>(payload_.data(), 8));
  if (peerMax_ <= kHeaderSize) {
    if (detail) *detail = "the instrument takes messages of at most " + std::to_string(peerMax_) + " bytes";
    return VI_ERROR_IO;
  }
  return S_OK;
}

HRESULT HislipTransport::DecideSecurity(bool* secure, std::string* detail) const {
  const bool asked = security_.security == HislipSecurity::kTls || secureSyntax_;
  if (security_.security == HislipSecurity::kPlain) {
    if (secureSyntax_) {
      if (detail) *detail = "the resource asks for a secure connection, but HiSLIP security is set to plain";
      return VI_ERROR_INV_PROT;
    }
    if (encryptionRequired_) {
      if (detail) *detail = "the instrument requires encryption, but HiSLIP security is set to plain";
      return VI_ERROR_INV_PROT;
    }
    *secure = false;
    return S_OK;
  }
  if ((asked || encryptionRequired_) && !secureCapable_) {
    if (detail)
      *detail = version_ < kVersion20 ? "the instrument speaks HiSLIP " + std::to_string(version_ >> 8) + "." +
                                            std::to_string(version_ & 0xFF) + ", which has no secure connection"
                                      : "the instrument offers no secure connection";
    return VI_ERROR_INV_PROT;
  }
  // Auto: secure when required, or when the user configured whom to trust or who to be.
  *secure = asked || encryptionRequired_ ||
            (secureCapable_ && (!security_.caFile.empty() || !security_.credentialsFile.empty()));
  return S_OK;
}

HRESULT HislipTransport::Connect(const Deadline& deadline, std::string* detail) {
  ResetMessageIds();
  HRESULT hr = Initialize(deadline, detail);
  bool secure = false;
  if (SUCCEEDED(hr)) hr = DecideSecurity(&secure, detail);
  if (SUCCEEDED(hr) && secure) hr = StartSecure(deadline, detail);
  if (FAILED(hr)) {
    Disconnect();
    // A server that is not there, or does not answer as HiSLIP, is "not found" at the open.
    return hr;
  }
  overlapped_ = serverPrefersOverlapped_;
  hr = asyncThread_.Start(&async_, TlsSettings{security_.caFile}, host_, detail);
  if (SUCCEEDED(hr) && modeWanted_ != HislipMode::kServerPreference &&
      (modeWanted_ == HislipMode::kOverlapped) != overlapped_)
    hr = DeviceClear(modeWanted_ == HislipMode::kOverlapped ? kFeatureOverlapped : 0, deadline, detail);
  if (SUCCEEDED(hr) && sink_) asyncThread_.SetSink(sink_);
  if (FAILED(hr)) Disconnect();
  return hr;
}

HRESULT HislipTransport::CheckOpen(std::string* detail) const {
  if (open_) return S_OK;
  if (detail) *detail = "the session is closed";
  return VI_ERROR_INV_OBJECT;
}

HRESULT HislipTransport::Restore(const Deadline& deadline, std::string* detail) {
  HX_RETURN_IF_FAILED(CheckOpen(detail));
  std::string why;
  if (sync_.IsOpen() && !asyncThread_.Lost(&why)) return S_OK;
  // A new session: new ids, no locks (the instrument dropped them with the old one).
  Disconnect();
  std::string failure;
  const HRESULT hr = Connect(deadline, &failure);
  if (FAILED(hr)) {
    if (detail)
      *detail = "the connection to the instrument is lost" + (why.empty() ? std::string() : " (" + why + ")") +
                " and cannot be restored: " + failure;
    return VI_ERROR_CONN_LOST;
  }
  return S_OK;
}

HRESULT HislipTransport::LinkFailure(Received r, std::string_view what, std::string* detail) {
  std::string why = detail ? *detail : std::string();
  switch (r) {
    case Received::kClosed: why = "the instrument closed the connection"; break;
    case Received::kBadHeader: why = "the instrument's data is not HiSLIP (the stream is out of step)"; break;
    default: break;
  }
  // The link is unusable from here; the next call makes it anew.
  sync_.Close();
  if (detail) *detail = std::string(what) + ": " + why;
  return VI_ERROR_IO;
}

HRESULT HislipTransport::Write(std::span<const std::uint8_t> data, bool end, std::size_t* written,
                               std::string* detail) {
  *written = 0;
  exchange_.Finish();
  const Deadline& deadline = exchange_.Start(io_.timeoutMs);
  HX_RETURN_IF_FAILED(Restore(deadline, detail));
  if (needClear_) HX_RETURN_IF_FAILED(DeviceClear(overlapped_ ? kFeatureOverlapped : 0, deadline, detail));
  if (awaitAsyncInterrupted_) {
    // Interrupted came without its asynchronous twin yet: nothing may be sent before it.
    awaitAsyncInterrupted_ = false;
    if (!asyncThread_.AwaitInterrupted(deadline)) {
      if (detail) *detail = "the instrument's AsyncInterrupted did not come within the time-out";
      return VI_ERROR_TMO;
    }
  }
  if (!overlapped_) {
    // A new message makes any reply not yet read stale.
    reply_.clear();
    replyHead_ = 0;
    replyEnded_ = false;
  }
  // Each message fits the instrument's limit, its header included.
  const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(peerMax_ - kHeaderSize, 1u << 30));
  const std::size_t messages = data.empty() ? 1 : (data.size() + chunk - 1) / chunk;
  out_.resize(data.size() + messages * kHeaderSize);
  std::size_t at = 0, done = 0;
  for (std::size_t i = 0; i < messages; ++i) {
    const std::size_t n = std::min(chunk, data.size() - done);
    const bool last = i + 1 == messages;
    Header h = MakeHeader(last && end ? Type::kDataEnd : Type::kData, TakeRmt(), nextId_, n);
    EncodeHeader(h, std::span<std::uint8_t, kHeaderSize>(out_.data() + at, kHeaderSize));
    if (n) std::memcpy(out_.data() + at + kHeaderSize, data.data() + done, n);
    at += kHeaderSize + n;
    done += n;
    lastSentId_ = nextId_;
    nextId_ += 2;
  }
  messageOpen_ = !end;
  const HRESULT hr = sync_.SendRaw(out_, deadline, detail);
  if (FAILED(hr)) {
    exchange_.Finish();
    // What part went out is unknown: only a device clear puts the instrument back in step.
    needClear_ = true;
    if (hr == VI_ERROR_CONN_LOST) sync_.Close();
    return hr;
  }
  *written = data.size();
  return S_OK;
}

HRESULT HislipTransport::Read(std::span<std::uint8_t> dest, std::size_t* count, unsigned* reason, std::string* detail) {
  *count = 0;
  *reason = 0;
  const Deadline& deadline = exchange_.Start(io_.timeoutMs);
  HRESULT hr = CheckOpen(detail);
  if (SUCCEEDED(hr) && !sync_.IsOpen()) {
    // A reply cannot come over a link made anew: the read reports the loss, the next write
    // makes the link again.
    if (detail) *detail = "the connection to the instrument was lost; the reply cannot come";
    hr = VI_ERROR_CONN_LOST;
  }
  if (FAILED(hr)) {
    exchange_.Finish();
    return hr;
  }
  std::size_t got = 0;
  while (true) {
    const std::size_t take = std::min(dest.size() - got, reply_.size() - replyHead_);
    if (take) {
      std::memcpy(dest.data() + got, reply_.data() + replyHead_, take);
      got += take;
      replyHead_ += take;
      *count = got;
    }
    if (replyHead_ == reply_.size()) {
      reply_.clear();
      replyHead_ = 0;
      if (replyEnded_) {
        // The whole response is the caller's now: the next message says so once.
        replyEnded_ = false;
        rmtDelivered_ = true;
        *reason = kReasonEnd;
        exchange_.Finish();
        return S_OK;
      }
    }
    if (got == dest.size() && !dest.empty()) return S_OK;  // the count is filled; the message goes on
    Header h;
    const Received r = sync_.Receive(&h, &payload_, maxMessage_ - kHeaderSize, deadline, detail);
    if (r == Received::kTimedOut && sync_.Skipping()) {
      // A message over our limit whose rest did not pass within the time-out: no clear could
      // get past it, so the next call makes the link anew.
      exchange_.Finish();
      const std::uint64_t length = sync_.Skipping();
      sync_.Close();
      if (detail)
        *detail = "the instrument sent a message of " + std::to_string(length) + " bytes, over the " +
                  std::to_string(maxMessage_) + " it was told";
      return VI_ERROR_IO;
    }
    if (r == Received::kTimedOut) {
      exchange_.Finish();
      // Synchronized mode tells a late reply by its id; overlapped mode needs a device clear.
      if (overlapped_) needClear_ = true;
      reply_.clear();
      replyHead_ = 0;
      replyEnded_ = false;
      if (detail) *detail = "the instrument sent no complete reply within " + std::to_string(io_.timeoutMs) + " ms";
      return VI_ERROR_TMO;
    }
    if (r == Received::kTooLarge) {
      std::string ignored;
      (void)sync_.Send(MakeHeader(Type::kError, static_cast<std::uint8_t>(NonFatal::kMessageTooLarge), 0),
                       Bytes("the message is larger than announced"), deadline, &ignored);  // a courtesy
      exchange_.Finish();
      needClear_ = true;
      reply_.clear();
      replyHead_ = 0;
      replyEnded_ = false;
      if (detail)
        *detail = "the instrument sent a message of " + std::to_string(h.length) + " bytes, over the " +
                  std::to_string(maxMessage_) + " it was told";
      return VI_ERROR_IO;
    }
    if (r != Received::kMessage) {
      exchange_.Finish();
      return LinkFailure(r, "reading the reply", detail);
    }
    switch (static_cast<Type>(h.type)) {
      case Type::kData:
      case Type::kDataEnd: {
        std::uint32_t interruptedBy = 0;
        if (!overlapped_ && asyncThread_.TakeInterrupted(&interruptedBy)) {
          // AsyncInterrupted came first: data is dropped until Interrupted.
          reply_.clear();
          replyHead_ = 0;
          awaitAsyncInterrupted_ = false;
          while (true) {
            const Received s = sync_.Receive(&h, &payload_, maxMessage_ - kHeaderSize, deadline, detail);
            if (s == Received::kTimedOut) {
              exchange_.Finish();
              if (detail) *detail = "the instrument's Interrupted did not follow its AsyncInterrupted in time";
              return VI_ERROR_TMO;
            }
            if (s != Received::kMessage && s != Received::kTooLarge) {
              exchange_.Finish();
              return LinkFailure(s, "reading the reply", detail);
            }
            if (s == Received::kMessage && Is(h, Type::kInterrupted)) break;
          }
          if (DroppedOurReply(interruptedBy, lastSentId_)) {
            exchange_.Finish();
            if (detail) *detail = "the instrument interrupted the reply (it dropped the response to the query)";
            return VI_ERROR_ABORT;
          }
          continue;
        }
        // Synchronized mode: only the reply to the last message sent counts.
        if (!overlapped_ && h.parameter != lastSentId_ && !(Is(h, Type::kData) && h.parameter == kUnknownMessageId))
          continue;
        if (reply_.empty()) {
          reply_.swap(payload_);
          replyHead_ = 0;
        } else {
          reply_.insert(reply_.end(), payload_.begin(), payload_.end());
        }
        lastDeliveredId_ = h.parameter;
        if (Is(h, Type::kDataEnd)) replyEnded_ = true;
        continue;
      }
      case Type::kInterrupted: {
        reply_.clear();
        replyHead_ = 0;
        replyEnded_ = false;
        std::uint32_t asyncId = 0;
        if (!asyncThread_.TakeInterrupted(&asyncId)) awaitAsyncInterrupted_ = true;
        if (!overlapped_ && DroppedOurReply(h.parameter, lastSentId_)) {
          exchange_.Finish();
          if (detail) *detail = "the instrument interrupted the reply (it dropped the response to the query)";
          return VI_ERROR_ABORT;
        }
        continue;
      }
      case Type::kFatalError:
      case Type::kError: {
        const HRESULT hr = PeerError(h, Text(payload_), "reading the reply", detail);
        exchange_.Finish();
        if (Is(h, Type::kFatalError)) sync_.Close();  // the instrument closes both: the next call reconnects
        return hr;
      }
      default: continue;  // a stale control reply: not ours to take here
    }
  }
}

HRESULT HislipTransport::DeviceClear(std::uint8_t requested, const Deadline& deadline, std::string* detail) {
  Header ack;
  HX_RETURN_IF_FAILED(AsyncCall(MakeHeader(Type::kAsyncDeviceClear, 0, 0), {}, Type::kAsyncDeviceClearAcknowledge,
                                deadline, &ack, detail));
  // The encryption bits are the instrument's to keep; the mode is ours to ask for.
  const std::uint8_t features = static_cast<std::uint8_t>((ack.control & ~kFeatureOverlapped) | requested);
  HX_RETURN_IF_FAILED(sync_.Send(MakeHeader(Type::kDeviceClearComplete, features, 0), {}, deadline, detail));
  Header h;
  while (true) {
    const Received r = sync_.Receive(&h, &payload_, maxMessage_ - kHeaderSize, deadline, detail);
    if (r == Received::kTimedOut) {
      if (detail) *detail = "device clear: no DeviceClearAcknowledge within the time-out";
      return VI_ERROR_TMO;
    }
    if (r == Received::kTooLarge) continue;
    if (r != Received::kMessage) return LinkFailure(r, "device clear", detail);
    if (Is(h, Type::kDeviceClearAcknowledge)) break;
    if (Is(h, Type::kFatalError)) {
      sync_.Close();
      return PeerError(h, Text(payload_), "device clear", detail);
    }
    // Everything else is what the clear drops.
  }
  overlapped_ = (h.control & kFeatureOverlapped) != 0;
  ResetMessageIds();
  asyncThread_.Forget();
  return S_OK;
}

HRESULT HislipTransport::Clear(std::string* detail) {
  exchange_.Finish();
  HX_RETURN_IF_FAILED(CheckOpen(detail));
  const Deadline deadline(OrFallback(io_.timeoutMs));
  std::string why;
  const bool lost = !sync_.IsOpen() || asyncThread_.Lost(&why);
  HX_RETURN_IF_FAILED(Restore(deadline, detail));
  if (lost) return S_OK;  // a new session is as clear as it gets
  return DeviceClear(overlapped_ ? kFeatureOverlapped : 0, deadline, detail);
}

HRESULT HislipTransport::AsyncCall(const Header& request, std::span<const std::uint8_t> payload, Type expect,
                                   const Deadline& deadline, Header* reply, std::string* detail) {
  AsyncReply r;
  const std::string during(TypeName(request.type));
  HRESULT hr = asyncThread_.Exchange(request, payload, expect, deadline, &r, detail);
  if (FAILED(hr)) {
    if (detail) detail->insert(0, during + ": ");
    if (hr == VI_ERROR_CONN_LOST) sync_.Close();  // the next call makes the link anew
    return hr;
  }
  if (Is(r.header, Type::kError)) return PeerError(r.header, r.text, during, detail);
  if (FAILED(r.tls)) {
    sync_.Close();  // the asynchronous channel is gone with its TLS: the next call reconnects
    if (detail) *detail = during + ": " + r.tlsWhy;
    return r.tls;
  }
  *reply = r.header;
  return S_OK;
}

HRESULT HislipTransport::ReadStb(std::uint8_t* stb, std::string* detail) {
  const Deadline deadline(OrFallback(io_.timeoutMs));
  HX_RETURN_IF_FAILED(Restore(deadline, detail));
  // The message id tells the instrument which reply MAV is about: in synchronized mode the last
  // message sent, in overlapped mode the last reply delivered.
  const std::uint32_t id = overlapped_ ? lastDeliveredId_ : lastSentId_;
  Header h;
  HX_RETURN_IF_FAILED(AsyncCall(MakeHeader(Type::kAsyncStatusQuery, TakeRmt(), id), {}, Type::kAsyncStatusResponse,
                                deadline, &h, detail));
  *stb = h.control;
  return S_OK;
}

HRESULT HislipTransport::RequestLock(LONG timeoutMs, std::string_view key, std::string* detail) {
  // The instrument waits up to the lock time-out; we wait for its answer a little longer.
  const Deadline deadline(timeoutMs < 0 ? kInfiniteTimeout : timeoutMs + kLockAnswerMarginMs);
  const std::uint32_t wire = timeoutMs < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(timeoutMs);
  Header h;
  HX_RETURN_IF_FAILED(AsyncCall(MakeHeader(Type::kAsyncLock, kLockRequest, wire), Bytes(key), Type::kAsyncLockResponse,
                                deadline, &h, detail));
  if (h.control == kLockSuccess) {
    holdsLock_ = true;
    return S_OK;
  }
  if (detail)
    *detail = h.control == kLockFailed
                  ? "another session holds the lock; it was not released within " + std::to_string(timeoutMs) + " ms"
                  : "the instrument refused the lock request";
  return VI_ERROR_RSRC_LOCKED;
}

HRESULT HislipTransport::Lock(LONG timeoutMs, std::string* detail) {
  HX_RETURN_IF_FAILED(Restore(Deadline(OrFallback(io_.timeoutMs)), detail));
  return RequestLock(timeoutMs, {}, detail);
}

HRESULT HislipTransport::LockShared(LONG timeoutMs, std::string_view key, std::string* detail) {
  if (key.empty() || key.size() > 256) {
    if (detail) *detail = "a shared lock needs a key of 1 to 256 characters";
    return VI_ERROR_INV_PARAMETER;
  }
  HX_RETURN_IF_FAILED(Restore(Deadline(OrFallback(io_.timeoutMs)), detail));
  return RequestLock(timeoutMs, key, detail);
}

HRESULT HislipTransport::Unlock(std::string* detail) {
  const Deadline deadline(OrFallback(io_.timeoutMs));
  HX_RETURN_IF_FAILED(Restore(deadline, detail));
  Header h;
  HX_RETURN_IF_FAILED(AsyncCall(MakeHeader(Type::kAsyncLock, kLockRelease, lastSentId_), {}, Type::kAsyncLockResponse,
                                deadline, &h, detail));
  if (h.control == kLockSuccess || h.control == kLockSharedReleased) {
    holdsLock_ = false;
    return S_OK;
  }
  if (detail) *detail = "the instrument says this session holds no lock";
  return VI_ERROR_SESN_NLOCKED;
}

HRESULT HislipTransport::AssertTrigger(std::string* detail) {
  exchange_.Finish();
  const Deadline deadline(OrFallback(io_.timeoutMs));
  HX_RETURN_IF_FAILED(Restore(deadline, detail));
  if (!overlapped_) {
    reply_.clear();
    replyHead_ = 0;
    replyEnded_ = false;
  }
  const Header h = MakeHeader(Type::kTrigger, TakeRmt(), nextId_);
  lastSentId_ = nextId_;
  nextId_ += 2;
  const HRESULT hr = sync_.Send(h, {}, deadline, detail);
  if (hr == VI_ERROR_CONN_LOST) sync_.Close();
  return hr;
}

HRESULT HislipTransport::RemoteLocal(std::uint16_t mode, std::string* detail) {
  if (mode > 6) {
    if (detail) *detail = "remote/local mode " + std::to_string(mode) + " (expected 0 to 6)";
    return VI_ERROR_INV_PARAMETER;
  }
  const Deadline deadline(OrFallback(io_.timeoutMs));
  HX_RETURN_IF_FAILED(Restore(deadline, detail));
  Header h;
  return AsyncCall(MakeHeader(Type::kAsyncRemoteLocalControl, static_cast<std::uint8_t>(mode), lastSentId_), {},
                   Type::kAsyncRemoteLocalResponse, deadline, &h, detail);
}

HRESULT HislipTransport::StartServiceRequests(IServiceRequestSink* sink, std::string* detail) {
  HX_RETURN_IF_FAILED(CheckOpen(detail));
  sink_ = sink;
  asyncThread_.SetSink(sink);
  return S_OK;
}

void HislipTransport::StopServiceRequests() {
  sink_ = nullptr;
  asyncThread_.SetSink(nullptr);
}

}  // namespace hislip

std::unique_ptr<ITransport> CreateHislipTransport() { return std::make_unique<hislip::HislipTransport>(); }

}  // namespace halvx::visa
