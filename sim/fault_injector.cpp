// Fault injection state and the shaping of replies under it.
#include "sim/fault_injector.h"

namespace halvx::sim {

// A count of 0 or less means unlimited (remaining 0). The fault is active only when value > 0, so
// Set(f, 0, 5) leaves it off, while Set(f, 50, 3) gives value 50, 3 uses, and active.
void FaultInjector::Set(Fault& f, long value, long count) {
  f.value = value;
  f.remaining = count > 0 ? count : 0;
  f.active = value > 0;
}

// Unlimited faults (remaining 0) are never consumed. A counted one turns off on its last use:
// remaining goes from 1 to 0, and active becomes false.
void FaultInjector::Use(Fault& f) {
  if (!f.active || f.remaining == 0) return;
  if (--f.remaining == 0) f.active = false;
}

void FaultInjector::SetDelay(int ms, long count) {
  std::lock_guard lock(mutex_);
  Set(delay_, ms, count);
}
void FaultInjector::SetNoReply(bool on, long count) {
  std::lock_guard lock(mutex_);
  Set(noReply_, on ? 1 : 0, count);
}
void FaultInjector::SetGarbage(bool on, long count) {
  std::lock_guard lock(mutex_);
  Set(garbage_, on ? 1 : 0, count);
}
void FaultInjector::SetTruncate(std::size_t bytes, long count) {
  std::lock_guard lock(mutex_);
  Set(truncate_, static_cast<long>(bytes), count);
}
void FaultInjector::SetOversize(std::size_t bytes, long count) {
  std::lock_guard lock(mutex_);
  Set(oversize_, static_cast<long>(bytes), count);
}
void FaultInjector::SetDisconnectAfter(long messages, long count) {
  std::lock_guard lock(mutex_);
  Set(disconnect_, messages, count);
  // The counter restarts, so the n-th message is counted from this command.
  messagesSeen_ = 0;
}

void FaultInjector::SetInterruptLongMark(bool on, long count) {
  std::lock_guard lock(mutex_);
  Set(intrLongMark_, on ? 1 : 0, count);
}
void FaultInjector::SetInterruptAwaitReply(int ms, long count) {
  std::lock_guard lock(mutex_);
  Set(intrAwaitReply_, ms, count);
}

void FaultInjector::SetHislipInterrupt(bool on, long count) {
  std::lock_guard lock(mutex_);
  Set(hislipInterrupt_, on ? 1 : 0, count);
}
void FaultInjector::SetHislipFatal(long messages, long count) {
  std::lock_guard lock(mutex_);
  Set(hislipFatal_, messages, count);
  // As in SetDisconnectAfter, the HiSLIP counter restarts here.
  hislipMessagesSeen_ = 0;
}

void FaultInjector::Clear() {
  std::lock_guard lock(mutex_);
  // The chained assignment resets each fault to value 0, remaining 0, inactive.
  delay_ = noReply_ = garbage_ = truncate_ = oversize_ = disconnect_ = Fault{};
  intrLongMark_ = intrAwaitReply_ = Fault{};
  hislipInterrupt_ = hislipFatal_ = Fault{};
  messagesSeen_ = 0;
  hislipMessagesSeen_ = 0;
}

// A delay combines with any other fault. No-reply wins over garbage, and each returns early, so
// truncate and oversize are not consumed on those replies. Truncate and oversize can both apply to
// the same reply.
ReplyPlan FaultInjector::PlanReply() {
  std::lock_guard lock(mutex_);
  ReplyPlan plan;
  if (delay_.active) {
    plan.delayMs = static_cast<int>(delay_.value);
    Use(delay_);
  }
  if (noReply_.active) {
    plan.drop = true;
    Use(noReply_);
    return plan;
  }
  if (garbage_.active) {
    plan.garbage = true;
    Use(garbage_);
    return plan;
  }
  if (truncate_.active) {
    plan.truncateTo = static_cast<std::size_t>(truncate_.value);
    Use(truncate_);
  }
  if (oversize_.active) {
    plan.oversizeTo = static_cast<std::size_t>(oversize_.value);
    Use(oversize_);
  }
  return plan;
}

InterruptPlan FaultInjector::PlanInterrupt() {
  std::lock_guard lock(mutex_);
  InterruptPlan plan;
  if (intrLongMark_.active) {
    plan.longMark = true;
    Use(intrLongMark_);
  }
  if (intrAwaitReply_.active) {
    plan.awaitReplyMs = static_cast<int>(intrAwaitReply_.value);
    Use(intrAwaitReply_);
  }
  return plan;
}

// Example with value 3: messages 1 and 2 return false, message 3 returns true and resets the
// counter, so an unlimited fault fires on every third message.
bool FaultInjector::CountMessageAndCheckDisconnect() {
  std::lock_guard lock(mutex_);
  if (!disconnect_.active) return false;
  if (++messagesSeen_ < disconnect_.value) return false;
  messagesSeen_ = 0;
  Use(disconnect_);
  return true;
}

bool FaultInjector::PlanHislipInterrupt() {
  std::lock_guard lock(mutex_);
  if (!hislipInterrupt_.active) return false;
  Use(hislipInterrupt_);
  return true;
}

bool FaultInjector::CountHislipMessageAndCheckFatal() {
  std::lock_guard lock(mutex_);
  if (!hislipFatal_.active) return false;
  if (++hislipMessagesSeen_ < hislipFatal_.value) return false;
  hislipMessagesSeen_ = 0;
  Use(hislipFatal_);
  return true;
}

// Each active fault is written as "NAME[ value][ xremaining]", separated by commas. An unlimited
// fault shows no x part, and on/off faults show no value.
std::string FaultInjector::Describe() const {
  std::lock_guard lock(mutex_);
  std::string out;
  auto add = [&out](const char* name, const Fault& f, bool withValue) {
    if (!f.active) return;
    if (!out.empty()) out += ",";
    out += name;
    if (withValue) out += " " + std::to_string(f.value);
    if (f.remaining > 0) out += " x" + std::to_string(f.remaining);
  };
  add("DELAY", delay_, true);
  add("NOREPLY", noReply_, false);
  add("GARBAGE", garbage_, false);
  add("TRUNCATE", truncate_, true);
  add("OVERSIZE", oversize_, true);
  add("DISCONNECT", disconnect_, true);
  add("INTR:LMARK", intrLongMark_, false);
  add("INTR:REPLY", intrAwaitReply_, true);
  add("HISLIP:INTERRUPT", hislipInterrupt_, false);
  add("HISLIP:FATAL", hislipFatal_, true);
  return out.empty() ? "NONE" : out;
}

std::string MakeGarbage(std::size_t size, std::uint32_t seed) {
  std::string out;
  out.reserve(size);
  // A xorshift state of zero stays zero forever, so a zero seed is replaced by a fixed nonzero
  // constant.
  std::uint32_t x = seed ? seed : 0x9E3779B9u;
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;  // xorshift32
    x ^= x >> 17;
    x ^= x << 5;
    auto c = static_cast<char>(x & 0xFF);
    // The line feed is replaced so the junk never contains a line feed; the terminator is appended
    // after it.
    if (c == '\n') c = '#';
    out.push_back(c);
  }
  return out;
}

// Example: PadReply("1.5", 10) gives "1.5," and then filler indexed by position modulo 8
// (positions 4 to 9), so the result is "1.5,SIZEOV". A reply already at `size` or longer is
// returned unchanged.
std::string PadReply(const std::string& reply, std::size_t size) {
  if (reply.size() >= size) return reply;
  std::string out = reply;
  out.push_back(',');
  static constexpr char kFiller[] = "OVERSIZE";
  while (out.size() < size) out.push_back(kFiller[out.size() % 8]);
  return out;
}

std::string ShapeReply(const std::string& reply, const ReplyPlan& plan,
                       const std::string& terminator, std::uint32_t seed) {
  if (plan.drop) return {};
  // The junk is 24 to 39 bytes long, chosen by the seed, and always terminated.
  if (plan.garbage) return MakeGarbage(24 + seed % 16, seed) + terminator;
  // Padding comes before truncation, so a truncation cuts the padded body.
  std::string body = plan.oversizeTo > 0 ? PadReply(reply, plan.oversizeTo) : reply;
  if (plan.truncateTo > 0) {
    return body.substr(0, plan.truncateTo);  // never the terminator
  }
  return body + terminator;
}

}  // namespace halvx::sim
