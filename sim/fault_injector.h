// Fault injection shared by every transport: reply delay, no reply, garbage, truncated and
// oversized replies, and closing the connection after a number of messages; on the VXI-11
// interrupt channel, a record mark that claims too much and calls that wait for a reply; on
// HiSLIP, replies answered by the Interrupted sequence and a FatalError on a chosen message.
// Each fault holds until cleared, or for a given number of replies (disconnects, interrupt
// calls, HiSLIP messages).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace halvx::sim {

// What a transport does with one reply.
struct ReplyPlan {
  int delayMs = 0;             // wait this long before the reply is available
  bool drop = false;           // send nothing (the client times out)
  bool garbage = false;        // send junk bytes instead of the reply (terminated)
  std::size_t truncateTo = 0;  // >0: send only this many bytes and no terminator / END
  std::size_t oversizeTo = 0;  // >0: pad the reply to this many bytes before the terminator
};

// What the interrupt channel does with one device_intr_srq call.
struct InterruptPlan {
  bool longMark = false;  // the record mark claims 4 bytes more than the call has
  int awaitReplyMs = 0;   // >0: wait this long for a reply before the next call
};

class FaultInjector {
 public:
  // `count` is how many replies (or disconnects) the fault applies to; 0 means until cleared.
  void SetDelay(int ms, long count = 0);
  void SetNoReply(bool on, long count = 0);
  void SetGarbage(bool on, long count = 0);
  void SetTruncate(std::size_t bytes, long count = 0);  // 0 switches it off
  void SetOversize(std::size_t bytes, long count = 0);  // 0 switches it off
  // Close the connection that delivers the n-th message counted from now (0 switches it off).
  void SetDisconnectAfter(long messages, long count = 0);
  void SetInterruptLongMark(bool on, long count = 0);
  void SetInterruptAwaitReply(int ms, long count = 0);  // 0 switches it off
  // HiSLIP: a reply is not sent; AsyncInterrupted and Interrupted come instead.
  void SetHislipInterrupt(bool on, long count = 0);
  // HiSLIP: FatalError on both channels, and their close, when the n-th message counted from
  // now arrives on either channel (0 switches it off).
  void SetHislipFatal(long messages, long count = 0);
  void Clear();

  // The plan for the next reply; consumes one use of each counted fault that applies.
  [[nodiscard]] ReplyPlan PlanReply();
  // The plan for the next interrupt call; consumes one use of each counted fault that applies.
  [[nodiscard]] InterruptPlan PlanInterrupt();
  // Counts one (non-control) message; true when the connection must be closed now.
  [[nodiscard]] bool CountMessageAndCheckDisconnect();
  // Whether the next HiSLIP reply gives way to the Interrupted sequence (consumes one use).
  [[nodiscard]] bool PlanHislipInterrupt();
  // Counts one HiSLIP message; true when it gets the FatalError.
  [[nodiscard]] bool CountHislipMessageAndCheckFatal();
  // The active faults as SIM:FAULT? reports them ("DELAY 50,GARBAGE x2"); "NONE" without any.
  std::string Describe() const;

 private:
  struct Fault {
    long value = 0;      // ms, bytes, messages; 1 for on/off faults
    long remaining = 0;  // uses left, 0 = unlimited
    bool active = false;
  };
  static void Set(Fault& f, long value, long count);
  static void Use(Fault& f);

  mutable std::mutex mutex_;
  Fault delay_, noReply_, garbage_, truncate_, oversize_, disconnect_;
  Fault intrLongMark_, intrAwaitReply_;
  Fault hislipInterrupt_, hislipFatal_;
  long messagesSeen_ = 0;
  long hislipMessagesSeen_ = 0;
};

// Deterministic junk of `size` bytes (binary and printable, never a line feed).
std::string MakeGarbage(std::size_t size, std::uint32_t seed);

// The bytes a transport sends for a reply under a plan; empty when dropped. `terminator` is
// appended unless the reply is truncated (then no terminator, and on VXI-11 no END, follows).
std::string ShapeReply(const std::string& reply, const ReplyPlan& plan,
                       const std::string& terminator, std::uint32_t seed);

// The reply text padded to `size` bytes: the reply, a comma, then filler characters.
std::string PadReply(const std::string& reply, std::size_t size);

}  // namespace halvx::sim
