// Message framing and fault application for the stream transports.
#include "sim/stream_session.h"

#include "sim/scpi_errors.h"

namespace halvx::sim {

bool StreamSession::Feed(std::string_view bytes) {
  // Each NL ends one message. A partial message stays in buffer_ for the next Feed, and `start`
  // lets the handled prefix be erased in one step.
  buffer_.append(bytes);
  std::size_t start = 0;
  while (true) {
    std::size_t nl = buffer_.find('\n', start);
    if (nl == std::string::npos) break;
    std::string message = buffer_.substr(start, nl - start);
    start = nl + 1;
    if (discarding_) {  // the tail of an overlong message
      // After an overrun, the first NL found ends the discarded message, so the text in front of
      // it is skipped and the next message is handled normally.
      discarding_ = false;
      continue;
    }
    if (!HandleMessage(std::move(message))) return false;
  }
  buffer_.erase(0, start);
  // The check runs after the erase, so only an unterminated tail counts. A tail over 16 KiB
  // reports -363 once, is cleared, and the rest of that message up to its NL is dropped.
  if (buffer_.size() > kMaxMessageBytes) {
    if (!discarding_) {
      instrument_.ReportError(ScpiError::kInputBufferOverrun);
      log_.Warn(channel_ + ": message longer than the input buffer, discarded");
    }
    discarding_ = true;
    buffer_.clear();
  }
  return !stop_.Triggered();
}

bool StreamSession::HandleMessage(std::string message) {
  // Dropping one trailing CR lets CRLF-terminated clients work too.
  if (!message.empty() && message.back() == '\r') message.pop_back();
  log_.Traffic(channel_, "<-", message);
  // Control messages bypass the fault injector: they are not counted toward a disconnect and their
  // replies are never delayed, shaped or dropped.
  if (Instrument::IsControlMessage(message)) {
    Instrument::Response r = instrument_.Execute(message);
    if (!r.hasReply) return true;
    log_.Traffic(channel_, "->", r.text);
    return send_(r.text + "\n");
  }
  FaultInjector& faults = instrument_.Faults();
  if (faults.CountMessageAndCheckDisconnect()) {
    log_.Traffic(channel_, "--", "disconnect (fault)");
    return false;
  }
  Instrument::Response r = instrument_.Execute(message);
  if (!r.hasReply) return true;
  ReplyPlan plan = faults.PlanReply();
  // A stop during the planned delay ends the session without sending.
  if (plan.delayMs > 0 && !SleepUnlessStopped(plan.delayMs, stop_)) return false;
  // ShapeReply gets the reply's sequence number, counted only over replies that pass through the
  // fault plan; an empty result means the plan drops this reply.
  std::string bytes = ShapeReply(r.text, plan, "\n", ++replies_);
  if (bytes.empty()) {
    log_.Traffic(channel_, "--", "reply dropped (fault)");
    return true;
  }
  log_.Traffic(channel_, "->", bytes);
  return send_(bytes);
}

}  // namespace halvx::sim
