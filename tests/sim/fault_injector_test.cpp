// Fault plans: counted and persistent faults, precedence, and the shaping of stream replies.
#include "sim/fault_injector.h"

#include <gtest/gtest.h>

namespace halvx::sim {
namespace {

TEST(FaultInjector, NothingByDefault) {
  FaultInjector f;
  ReplyPlan p = f.PlanReply();
  EXPECT_EQ(p.delayMs, 0);
  EXPECT_FALSE(p.drop);
  EXPECT_FALSE(p.garbage);
  EXPECT_FALSE(f.CountMessageAndCheckDisconnect());
  EXPECT_EQ(f.Describe(), "NONE");
}

TEST(FaultInjector, CountedFaultsExpire) {
  FaultInjector f;
  // SetNoReply takes a count as its second argument. With 2, the first two planned replies are
  // dropped and the third is not, so each PlanReply call uses up one.
  f.SetNoReply(true, 2);
  EXPECT_TRUE(f.PlanReply().drop);
  EXPECT_TRUE(f.PlanReply().drop);
  EXPECT_FALSE(f.PlanReply().drop);
  // Given no count, the delay is persistent: all five checked replies carry it, and only Clear
  // removes it.
  f.SetDelay(50);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.PlanReply().delayMs, 50);
  f.Clear();
  EXPECT_EQ(f.PlanReply().delayMs, 0);
}

TEST(FaultInjector, NoReplyWinsOverGarbageAndShaping) {
  FaultInjector f;
  f.SetGarbage(true);
  f.SetTruncate(3);
  // Garbage with a truncation set still plans garbage; truncation does not cancel it.
  ReplyPlan p = f.PlanReply();
  EXPECT_TRUE(p.garbage);
  f.SetNoReply(true, 1);
  // Once a drop is planned, the same plan reports no garbage, so a dropped reply carries no other
  // shaping.
  p = f.PlanReply();
  EXPECT_TRUE(p.drop);
  EXPECT_FALSE(p.garbage);
}

TEST(FaultInjector, DisconnectAfterNMessages) {
  FaultInjector f;
  // Disconnect after 3 messages, once: the third counted message reports a disconnect, and the
  // fourth no longer does.
  f.SetDisconnectAfter(3, 1);
  EXPECT_FALSE(f.CountMessageAndCheckDisconnect());
  EXPECT_FALSE(f.CountMessageAndCheckDisconnect());
  EXPECT_TRUE(f.CountMessageAndCheckDisconnect());
  EXPECT_FALSE(f.CountMessageAndCheckDisconnect());  // used up
  f.SetDisconnectAfter(1);                           // persistent: every message
  EXPECT_TRUE(f.CountMessageAndCheckDisconnect());
  EXPECT_TRUE(f.CountMessageAndCheckDisconnect());
}

TEST(FaultInjector, InterruptFaultsAreTheirOwnAndCounted) {
  FaultInjector f;
  InterruptPlan p = f.PlanInterrupt();
  EXPECT_FALSE(p.longMark);
  EXPECT_EQ(p.awaitReplyMs, 0);
  f.SetInterruptLongMark(true, 1);
  f.SetInterruptAwaitReply(300);
  // Describe joins the active faults with commas, in this order, and counted ones carry their
  // remaining count as "xN".
  EXPECT_EQ(f.Describe(), "INTR:LMARK x1,INTR:REPLY 300");
  // Replies to the core channel do not use them up.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(f.PlanReply().drop);
  // The first interrupt plan spends the single long mark; the await-reply time has no count and
  // stays for the second plan too.
  p = f.PlanInterrupt();
  EXPECT_TRUE(p.longMark);
  EXPECT_EQ(p.awaitReplyMs, 300);
  p = f.PlanInterrupt();
  EXPECT_FALSE(p.longMark);  // used up
  EXPECT_EQ(p.awaitReplyMs, 300);
  // Setting the await time to 0 switches that fault off without Clear.
  f.SetInterruptAwaitReply(0);
  EXPECT_EQ(f.PlanInterrupt().awaitReplyMs, 0);
  f.SetInterruptLongMark(true);
  f.Clear();
  // Clear also removes a persistent long mark.
  EXPECT_FALSE(f.PlanInterrupt().longMark);
  EXPECT_EQ(f.Describe(), "NONE");
}

// The HiSLIP faults count on their own: replies of other transports and their messages do not
// use them up, nor do they use up the others'.
TEST(FaultInjector, HislipFaultsAreTheirOwnAndCounted) {
  FaultInjector f;
  EXPECT_FALSE(f.PlanHislipInterrupt());
  EXPECT_FALSE(f.CountHislipMessageAndCheckFatal());
  f.SetHislipInterrupt(true, 2);
  f.SetHislipFatal(3, 1);
  f.SetDisconnectAfter(1);
  // The core disconnect is listed first, then the HiSLIP faults in the order shown.
  EXPECT_EQ(f.Describe(), "DISCONNECT 1,HISLIP:INTERRUPT x2,HISLIP:FATAL 3 x1");
  // These core-channel calls come before any HiSLIP call, yet the two interrupts and the
  // third-message fatal that follow still fire, so they spent nothing from the HiSLIP counts.
  EXPECT_FALSE(f.PlanReply().drop);
  EXPECT_TRUE(f.CountMessageAndCheckDisconnect());
  EXPECT_TRUE(f.PlanHislipInterrupt());
  EXPECT_TRUE(f.PlanHislipInterrupt());
  EXPECT_FALSE(f.PlanHislipInterrupt());  // used up
  EXPECT_FALSE(f.CountHislipMessageAndCheckFatal());
  EXPECT_FALSE(f.CountHislipMessageAndCheckFatal());
  EXPECT_TRUE(f.CountHislipMessageAndCheckFatal());  // the third message
  EXPECT_FALSE(f.CountHislipMessageAndCheckFatal());
  f.SetHislipFatal(2);
  f.SetHislipInterrupt(true);
  // After Clear no fatal fault remains. Two messages are checked because the persistent fatal set
  // just above would have fired on the second one.
  f.Clear();
  EXPECT_FALSE(f.PlanHislipInterrupt());
  EXPECT_FALSE(f.CountHislipMessageAndCheckFatal());
  EXPECT_FALSE(f.CountHislipMessageAndCheckFatal());
  EXPECT_EQ(f.Describe(), "NONE");
}

TEST(ShapeReply, Forms) {
  ReplyPlan plain;
  EXPECT_EQ(ShapeReply("12.5", plain, "\n", 1), "12.5\n");
  ReplyPlan drop;
  drop.drop = true;
  EXPECT_EQ(ShapeReply("12.5", drop, "\n", 1), "");
  ReplyPlan trunc;
  trunc.truncateTo = 2;
  // Truncation keeps the first truncateTo bytes of "12.5\n", which here is "12".
  EXPECT_EQ(ShapeReply("12.5", trunc, "\n", 1), "12");
  trunc.truncateTo = 100;
  EXPECT_EQ(ShapeReply("12.5", trunc, "\n", 1), "12.5");  // terminator withheld
  ReplyPlan over;
  over.oversizeTo = 64;
  std::string big = ShapeReply("12.5", over, "\n", 1);
  // oversizeTo 64 gives a 64-byte body that starts with the real value and a comma, plus the
  // 1-byte terminator, 65 bytes in all.
  EXPECT_EQ(big.size(), 65u);
  EXPECT_EQ(big.substr(0, 5), "12.5,");
  EXPECT_EQ(big.back(), '\n');
  ReplyPlan junk;
  junk.garbage = true;
  std::string g = ShapeReply("12.5", junk, "\n", 7);
  EXPECT_GE(g.size(), 25u);
  EXPECT_EQ(g.back(), '\n');
  // Garbage is at least 25 bytes, and its only terminator is the last byte, so a reader sees
  // exactly one complete line.
  EXPECT_EQ(g.find('\n'), g.size() - 1);
  EXPECT_EQ(g, ShapeReply("12.5", junk, "\n", 7));  // deterministic
}

}  // namespace
}  // namespace halvx::sim
