// The synchronous channel of a HiSLIP session: program messages in Data/DataEnd, their replies
// under the message-id and RMT rules of the session's mode, the Interrupted sequence, Trigger,
// and the device clear's completion.
#include <algorithm>
#include <chrono>

#include "sim/hislip_server.h"
#include "sim/scpi_errors.h"
#include "sim/stream_session.h"

namespace halvx::sim {
namespace {

using hislip::Type;

bool IsType(const hislip::Header& h, Type t) { return h.type == static_cast<std::uint8_t>(t); }

// Data may be as long as the largest message allows; anything else is short.
std::uint64_t SyncPayloadLimit(std::uint8_t type) {
  if (type == static_cast<std::uint8_t>(Type::kData) ||
      type == static_cast<std::uint8_t>(Type::kDataEnd)) {
    return HislipServer::kMaxMessage - hislip::kHeaderSize;
  }
  return HislipServer::kMaxControlPayload;
}

// A message that, arriving before a reply went out, interrupts it (synchronized mode).
bool Interrupts(const hislip::Header& h) {
  return IsType(h, Type::kData) || IsType(h, Type::kDataEnd) || IsType(h, Type::kTrigger);
}

}  // namespace

void HislipServer::SyncLoop(const Session& s) {
  hislip::Header h;
  std::string payload;
  while (true) {
    switch (s->sync->ReadMessage(h, payload, SyncPayloadLimit)) {
      case HislipChannel::Read::kMessage: break;
      case HislipChannel::Read::kBadHeader:
        Fatal(s, hislip::Fatal::kPoorlyFormedHeader, "the message does not start with HS");
        return;
      case HislipChannel::Read::kTooLarge:
        SendError(*s->sync, hislip::NonFatal::kMessageTooLarge,
                  std::string(hislip::TypeName(h.type)) + " of " + std::to_string(h.length) +
                      " bytes is over the limit of " + std::to_string(SyncPayloadLimit(h.type)));
        if (IsType(h, Type::kData) || IsType(h, Type::kDataEnd)) {
          // The program message lost a part: what came of it goes, and the rest up to its end.
          s->input.clear();
          s->discarding = IsType(h, Type::kData);
        }
        continue;
      case HislipChannel::Read::kClosed:
      case HislipChannel::Read::kStopped: return;
    }
    if (OnSyncMessage(s, h, payload) == Next::kEnd) return;
  }
}

HislipServer::Next HislipServer::OnSyncMessage(const Session& s, const hislip::Header& h,
                                               std::string& payload) {
  if (instrument_.Faults().CountHislipMessageAndCheckFatal()) {
    Fatal(s, hislip::Fatal::kInjected, "injected fault");
    return Next::kEnd;
  }
  {
    std::lock_guard lock(mutex_);
    // Between AsyncDeviceClear and DeviceClearComplete the synchronous input is dropped.
    if (s->clearing && !IsType(h, Type::kDeviceClearComplete) && !IsType(h, Type::kFatalError)) {
      return Next::kContinue;
    }
  }
  if (h.type >= hislip::kFirstVendorType) {
    SendError(*s->sync, hislip::NonFatal::kUnrecognizedVendorType,
              "vendor-specific message " + std::to_string(h.type) + " is not known here");
    return Next::kContinue;
  }
  switch (CheckSecurity(s, h.type, *s->sync)) {
    case Gate::kPass: break;
    case Gate::kRefused:
      if (Interrupts(h)) {  // a refused message is done with all the same
        std::lock_guard lock(mutex_);
        s->lastReceivedId = s->lastProcessedId = h.parameter;
        s->input.clear();
      }
      return Next::kContinue;
    case Gate::kFatal: return Next::kEnd;
  }
  const auto type = static_cast<Type>(h.type);
  switch (type) {
    case Type::kData:
    case Type::kDataEnd:
    case Type::kTrigger: {
      bool attached = false;
      {
        std::lock_guard lock(mutex_);
        attached = s->asyncAttached;
      }
      if (!attached) {
        Fatal(s, hislip::Fatal::kChannelsNotEstablished,
              "the asynchronous channel is not established");
        return Next::kEnd;
      }
      return type == Type::kTrigger ? OnTrigger(s, h) : OnData(s, h, payload);
    }
    case Type::kDeviceClearComplete: return OnDeviceClearComplete(s, h);
    case Type::kGetDescriptors:
      if (s->version < hislip::kVersion20) break;
      s->sync->Send(Type::kGetDescriptorsResponse, 0, 0, Descriptors());
      return Next::kContinue;
    case Type::kStartTls:
    case Type::kEndTls:
    case Type::kGetSaslMechanismList:
    case Type::kAuthenticationStart:
    case Type::kAuthenticationExchange:
      if (s->version < hislip::kVersion20 || !options_.tls) break;
      if (type == Type::kStartTls) return OnStartTls(s);
      if (type == Type::kEndTls) return OnEndTls(s);
      return OnAuthentication(s, h, payload);
    case Type::kFatalError:
      log_.Traffic("hislip", "<-", "FatalError " + std::to_string(h.control) + ": " + payload);
      return Next::kEnd;
    case Type::kError:
      log_.Traffic("hislip", "<-", "Error " + std::to_string(h.control) + ": " + payload);
      return Next::kContinue;
    case Type::kInitialize:
      Fatal(s, hislip::Fatal::kInvalidInitialization, "the session is initialized already");
      return Next::kEnd;
    default: break;
  }
  SendError(*s->sync, hislip::NonFatal::kUnrecognizedType,
            std::string(hislip::TypeName(h.type)) + " (" + std::to_string(h.type) +
                ") is not a message the synchronous channel takes");
  return Next::kContinue;
}

void HislipServer::TakeRmt(HislipSession& s, const hislip::Header& h, bool& mavChanged) {
  const bool delivered = (h.control & hislip::kRmtDelivered) != 0;
  if (delivered) mavChanged |= SetSessionMav(s, false);
  s.lastReceivedId = h.parameter;
  if (remoteEnable_) remote_ = true;
}

HislipServer::Next HislipServer::OnData(const Session& s, const hislip::Header& h,
                                        std::string& payload) {
  const bool end = IsType(h, Type::kDataEnd);
  bool mavChanged = false;
  bool interrupted = false;
  std::uint64_t clears = 0;
  {
    std::lock_guard lock(mutex_);
    TakeRmt(*s, h, mavChanged);
    // Synchronized mode: a reply went out and the client sends anew without having delivered
    // it: the reply was interrupted (said only in the error queue).
    if (!s->overlapped && s->rmtExpected && (h.control & hislip::kRmtDelivered) == 0) {
      interrupted = true;
    }
    s->rmtExpected = false;
    clears = s->clears;
  }
  if (mavChanged) UpdateMessageAvailable();
  if (interrupted) instrument_.ReportError(ScpiError::kQueryInterrupted);

  if (s->discarding) {
    s->discarding = !end;
  } else if (s->input.size() + payload.size() > kMaxMessageBytes) {
    instrument_.ReportError(ScpiError::kInputBufferOverrun);
    log_.Warn("hislip: message longer than the input buffer, discarded");
    s->input.clear();
    s->discarding = !end;
  } else if (s->input.empty()) {
    s->input.swap(payload);  // the usual case: the whole message in one DataEnd, no copy
  } else {
    s->input += payload;
  }

  Next next = Next::kContinue;
  if (end && !s->input.empty()) {
    std::string message;
    message.swap(s->input);
    if (AwaitAccess(s, clears)) {
      Reply reply;
      // NL or END ends a program message: several may come in one DataEnd.
      std::string_view rest(message);
      while (!rest.empty() && next == Next::kContinue) {
        std::size_t nl = rest.find('\n');
        std::string_view one = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!one.empty()) next = RunMessage(one, reply);
      }
      // Done before its reply goes: a client that answers the reply at once on the other
      // channel (AsyncStartTLS's idle check, an unlock naming this message) must find it so.
      MarkProcessed(s, h.parameter);
      if (next == Next::kContinue) SendReply(s, reply, h.parameter, clears);
    }
    message.clear();
    if (payload.capacity() < message.capacity()) payload.swap(message);  // keep the buffer
  }
  MarkProcessed(s, h.parameter);
  return next;
}

void HislipServer::MarkProcessed(const Session& s, std::uint32_t messageId) {
  std::lock_guard lock(mutex_);
  if (s->lastProcessedId == messageId) return;
  s->lastProcessedId = messageId;
  if (s->pendingUnlock.active || s->pendingRemote.active) s->Wake();
}

HislipServer::Next HislipServer::OnTrigger(const Session& s, const hislip::Header& h) {
  bool mavChanged = false;
  std::uint64_t clears = 0;
  {
    std::lock_guard lock(mutex_);
    TakeRmt(*s, h, mavChanged);
    s->rmtExpected = false;
    clears = s->clears;
  }
  if (mavChanged) UpdateMessageAvailable();
  // The trigger ends a message that was being received, as the bus's GET does.
  std::string message;
  message.swap(s->input);
  s->discarding = false;
  Next next = Next::kContinue;
  if (AwaitAccess(s, clears)) {
    if (!message.empty()) {
      Reply reply;
      next = RunMessage(message, reply);
      if (next == Next::kContinue) SendReply(s, reply, h.parameter, clears);
    }
    if (next == Next::kContinue) {
      log_.Traffic("hislip", "<-", "Trigger");
      instrument_.BusTrigger();
    }
  }
  MarkProcessed(s, h.parameter);
  return next;
}

HislipServer::Next HislipServer::OnDeviceClearComplete(const Session& s, const hislip::Header& h) {
  std::uint8_t agreed = 0;
  bool mavChanged = false;
  {
    std::lock_guard lock(mutex_);
    s->clearing = false;
    ++s->clears;
    // The client chooses the mode; the encryption features are the server's to set.
    s->overlapped = (h.control & hislip::kFeatureOverlapped) != 0;
    agreed = s->overlapped ? hislip::kFeatureOverlapped : 0;
    if (s->version >= hislip::kVersion20 && options_.tls) {
      if (options_.encryptionMandatory) agreed |= hislip::kFeatureEncryption;
      if (options_.initialEncryption) agreed |= hislip::kFeatureInitialEncryption;
    }
    s->lastReceivedId = s->lastProcessedId = hislip::kBeforeFirstMessageId;
    s->nextServerId = hislip::kFirstMessageId;
    s->lastSentId = hislip::kBeforeFirstMessageId;
    s->rmtExpected = false;
    mavChanged = SetSessionMav(*s, false);
    changed_.notify_all();
  }
  s->input.clear();
  s->discarding = false;
  if (mavChanged) UpdateMessageAvailable();
  log_.Traffic("hislip", "--",
               std::string("device clear, ") + (agreed & 1 ? "overlapped" : "synchronized"));
  s->sync->Send(Type::kDeviceClearAcknowledge, agreed, 0);
  return Next::kContinue;
}

bool HislipServer::AwaitAccess(const Session& s, std::uint64_t clears) {
  std::unique_lock lock(mutex_);
  // Another session's lock holds the message back (the client sees back-pressure, no error).
  while (!locks_.MayAccess(s->id)) {
    if (s->closing || s->clears != clears || stop_.Triggered()) return false;
    changed_.wait_for(lock, std::chrono::milliseconds(50));  // the slice only sees the stop
  }
  return !s->closing && s->clears == clears;
}

HislipServer::Next HislipServer::RunMessage(std::string_view message, Reply& reply) {
  if (!message.empty() && message.back() == '\r') message.remove_suffix(1);
  log_.Traffic("hislip", "<-", message);
  if (Instrument::IsControlMessage(message)) {  // exempt from the faults
    Instrument::Response r = instrument_.Execute(message);
    if (r.hasReply) {
      reply.bytes += r.text;
      reply.bytes += '\n';
    }
    return Next::kContinue;
  }
  FaultInjector& faults = instrument_.Faults();
  if (faults.CountMessageAndCheckDisconnect()) {
    log_.Traffic("hislip", "--", "disconnect (fault)");
    return Next::kEnd;
  }
  Instrument::Response r = instrument_.Execute(message);
  if (!r.hasReply) return Next::kContinue;
  ReplyPlan plan = faults.PlanReply();
  reply.delayMs = std::max(reply.delayMs, plan.delayMs);
  if (plan.drop) {
    log_.Traffic("hislip", "--", "reply dropped (fault)");
    return Next::kContinue;
  }
  if (faults.PlanHislipInterrupt()) reply.interrupt = true;
  // Garbage replies are numbered, so that each is different junk.
  const std::uint32_t seed = plan.garbage ? ++replies_ : replies_.load();
  if (plan.truncateTo > 0) reply.end = false;
  if (reply.bytes.empty()) {
    reply.bytes = ShapeReply(r.text, plan, "\n", seed);
  } else {
    reply.bytes += ShapeReply(r.text, plan, "\n", seed);
  }
  return Next::kContinue;
}

void HislipServer::SendReply(const Session& s, Reply& reply, std::uint32_t messageId,
                             std::uint64_t clears) {
  if (reply.bytes.empty()) return;
  if (reply.delayMs > 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.delayMs);
    std::unique_lock lock(mutex_);
    while (!s->closing && s->clears == clears && !stop_.Triggered()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= until) break;
      // Woken by a device clear; the slice only sees the stop signal.
      changed_.wait_until(lock, std::min(until, now + std::chrono::milliseconds(50)));
    }
    // A device clear while the reply was held back: it is gone with the rest of the output.
    if (s->closing || s->clears != clears) return;
  }
  if (reply.interrupt) {  // the fault: as if the client's next message had interrupted it
    log_.Traffic("hislip", "--", "reply interrupted (fault)");
    instrument_.ReportError(ScpiError::kQueryInterrupted);
    SendInterrupted(s, messageId + 2);
    return;
  }
  bool overlapped = false;
  std::uint64_t chunk = 0;
  {
    std::lock_guard lock(mutex_);
    overlapped = s->overlapped;
    chunk = s->clientMaxMessage;
  }
  if (!overlapped) {
    hislip::Header next;
    // Synchronized mode: a new message already waiting interrupts this reply (it is dropped).
    if (s->sync->PeekHeader(next, 100) && Interrupts(next)) {
      log_.Traffic("hislip", "--", "reply interrupted by the next message");
      instrument_.ReportError(ScpiError::kQueryInterrupted);
      SendInterrupted(s, next.parameter);
      return;
    }
  }
  // Pieces the client takes: its largest message less our header (at least one byte each).
  chunk = chunk > hislip::kHeaderSize ? chunk - hislip::kHeaderSize : (chunk == 0 ? 0 : 1);
  const std::size_t pieces = chunk == 0 ? 1 : (reply.bytes.size() + chunk - 1) / chunk;
  // The state says the reply is out before its last byte goes: a client that reads it at once
  // and answers on the other channel (status query, RMT) must find it so.
  std::uint32_t id = messageId;
  bool mavChanged = false;
  {
    std::lock_guard lock(mutex_);
    if (overlapped) {
      id = s->nextServerId;  // each piece its own id
      s->nextServerId += static_cast<std::uint32_t>(2 * pieces);
    }
    s->lastSentId = overlapped ? id + static_cast<std::uint32_t>(2 * (pieces - 1)) : messageId;
    if (reply.end && !overlapped) s->rmtExpected = true;
    mavChanged = SetSessionMav(*s, true);
  }
  if (mavChanged) UpdateMessageAvailable();
  std::string_view rest(reply.bytes);
  for (std::size_t i = 0; i < pieces; ++i) {
    std::string_view piece = chunk == 0 ? rest : rest.substr(0, chunk);
    rest.remove_prefix(piece.size());
    const Type type = i + 1 == pieces && reply.end ? Type::kDataEnd : Type::kData;
    if (!s->sync->Send(type, 0, id, piece)) break;
    if (overlapped) id += 2;
  }
  log_.Traffic("hislip", "->", reply.bytes);
}

void HislipServer::SendInterrupted(const Session& s, std::uint32_t by) {
  std::shared_ptr<HislipChannel> async;
  {
    std::lock_guard lock(mutex_);
    if (s->asyncAttached) async = s->async;
  }
  // The asynchronous one first: a client that sees Interrupted first sends nothing until the
  // other came, one that sees AsyncInterrupted first drops data until Interrupted.
  if (async) async->Send(Type::kAsyncInterrupted, 0, by);
  s->sync->Send(Type::kInterrupted, 0, by);
}

}  // namespace halvx::sim
