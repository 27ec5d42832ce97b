// The real halvx-sim process over VXI-11 on loopback, spoken to by a libtirpc client at the
// port its READY line names (no portmapper involved).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <regex>
#include <string>

#include "sim_process.h"
#include "vxi11_client.h"

namespace halvx::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds since start, truncated.
long MsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Each test gets its own simulator process and a client holding one open link to "inst0". SetUp
// checks, in order, that the process is ready, that it listens on loopback, that the client
// connected and that the link was made.
class SimVxi11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Ready()) << sim_.Output();
    ASSERT_TRUE(std::regex_match(sim_.Where("vxi11"), std::regex("127\\.0\\.0\\.1:[0-9]+")));
    ASSERT_TRUE(client_.Connected());
    Vxi11Client::LinkResp link = client_.CreateLink("inst0");
    ASSERT_EQ(link.error, 0);
    lid_ = link.lid;
    abortPort_ = link.abortPort;
    maxRecv_ = link.maxRecvSize;
  }

  // Members are initialized in declaration order, so sim_ starts before client_ reads its port.
  // Moving client_ above sim_ would break that.
  SimProcess sim_{{"--no-socket", "--vxi11", "--portmapper", "none"}, {"vxi11"}};
  // The client is built with the fixture, before SetUp runs, so a failed connection only shows up
  // as the Connected assertion in SetUp.
  Vxi11Client client_{sim_.Port("vxi11")};
  int lid_ = 0;
  std::uint32_t abortPort_ = 0;
  std::uint32_t maxRecv_ = 0;
};

TEST_F(SimVxi11, WriteAndReadWithEnd) {
  EXPECT_GT(lid_, 0);
  EXPECT_EQ(maxRecv_, 65536u);
  EXPECT_EQ(abortPort_, sim_.Port("vxi11"));
  Vxi11Client::WriteResp w = client_.Write(lid_, "*IDN?\n");
  EXPECT_EQ(w.error, 0);
  // 6 is the byte count of "*IDN?\n".
  EXPECT_EQ(w.size, 6u);
  Vxi11Client::ReadResp r = client_.Read(lid_);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.reason, kVxiReasonEnd);
  EXPECT_EQ(r.data.substr(0, 16), "Tarnell,HLX-120,");
  EXPECT_EQ(r.data.back(), '\n');
  // END alone terminates a message too (no newline sent).
  client_.Write(lid_, "VOLT 2.5");
  EXPECT_EQ(client_.Query(lid_, "VOLT?"), "2.5");
}

// Every chunk size from 1 up to the whole reply is tried. END must appear only on the read that
// completes the reply, and the request-count reason exactly when a piece fills the request. For a
// 20-byte reply read in chunks of 7, the pieces are 7, 7 and 6: request-count on the first two,
// END on the third.
TEST_F(SimVxi11, EverySplitOfAReplyReassembles) {
  // Query strips the newline, so it is put back to compare with the raw pieces.
  const std::string whole = client_.Query(lid_, "*IDN?") + "\n";
  for (std::uint32_t chunk = 1; chunk <= whole.size(); ++chunk) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    ASSERT_EQ(client_.Write(lid_, "*IDN?").error, 0);
    std::string got;
    // whole.size() + 1 reads are enough even at one byte per read, so a reply that never ends
    // fails the test instead of looping.
    for (std::size_t i = 0; i <= whole.size(); ++i) {
      Vxi11Client::ReadResp r = client_.Read(lid_, chunk);
      ASSERT_EQ(r.error, 0);
      got += r.data;
      bool last = got.size() == whole.size();
      EXPECT_EQ((r.reason & kVxiReasonEnd) != 0, last);
      EXPECT_EQ((r.reason & kVxiReasonRequestCount) != 0, r.data.size() == chunk);
      if (last) break;
    }
    EXPECT_EQ(got, whole);
  }
}

TEST_F(SimVxi11, TermCharEndsARead) {
  client_.Write(lid_, "MEM:REC:PREV? 1");
  Vxi11Client::ReadResp r = client_.Read(lid_, 1024, 1000, kVxiFlagTermChar, ',');
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.reason, kVxiReasonTermChar);
  EXPECT_EQ(r.data, "5,");
  r = client_.Read(lid_, 1024);
  EXPECT_EQ(r.reason, kVxiReasonEnd);
  EXPECT_EQ(r.data, "0,5.5,39.6\n");
}

TEST_F(SimVxi11, MessagesInChunksRunAtEnd) {
  // Flags 0 means no END, so these writes only buffer "VOLT 7;:VOLT?". The empty write with END
  // then completes and runs it.
  EXPECT_EQ(client_.Write(lid_, "VOLT ", 0).error, 0);
  EXPECT_EQ(client_.Write(lid_, "7;:VOLT?", 0).error, 0);
  EXPECT_EQ(client_.Read(lid_, 100, 200).error, 15);  // nothing ran yet
  EXPECT_EQ(client_.Write(lid_, "", kVxiFlagEnd).error, 0);
  EXPECT_EQ(client_.Read(lid_).data, "7\n");
  // Several newline-terminated messages in one write.
  client_.Write(lid_, "VOLT 1\nVOLT 2\nVOLT?\n");
  EXPECT_EQ(client_.Read(lid_).data,
            "2\n");  // A message longer than the input buffer is refused whole.
  // 100000 bytes exceed the input buffer. The write itself still succeeds; the refusal shows only
  // in the error queue.
  EXPECT_EQ(client_.Write(lid_, std::string(100000, 'A')).error, 0);
  EXPECT_EQ(client_.Query(lid_, "SYST:ERR?"), "-363,\"Input buffer overrun\"");
}

// The 230 ms lower bound leaves slack for timer resolution against the 250 ms I/O timeout. The
// 5000 ms upper bound catches a read that ignores its timeout.
TEST_F(SimVxi11, ReadWithoutReplyTimesOut) {
  auto start = Clock::now();
  Vxi11Client::ReadResp r = client_.Read(lid_, 100, 250);
  EXPECT_EQ(r.error, 15);
  EXPECT_GE(MsSince(start), 230);
  EXPECT_LT(MsSince(start), 5000);
}

// 0x10 appears while the *OPC? reply is unread, and the Read clears it. After the error, *ESE 32
// lets the error event set 0x20, and *SRE 32 turns that into the 0x40 service request bit.
TEST_F(SimVxi11, StatusByteShowsMessageAvailable) {
  client_.Write(lid_, "*CLS");
  EXPECT_EQ(client_.ReadStb(lid_).stb, 0);
  client_.Write(lid_, "*OPC?");
  Vxi11Client::StbResp s = client_.ReadStb(lid_);
  EXPECT_EQ(s.error, 0);
  EXPECT_EQ(s.stb, 0x10);
  client_.Read(lid_);
  client_.Write(lid_, "BOGUS;*ESE 32;*SRE 32");
  EXPECT_EQ(client_.ReadStb(lid_).stb, 0x04);  // BOGUS stopped the message: error available
  client_.Write(lid_, "*ESE 32;*SRE 32");
  EXPECT_EQ(client_.ReadStb(lid_).stb, 0x04 | 0x20 | 0x40);
}

TEST_F(SimVxi11, DeviceClearDropsThePendingReply) {
  client_.Write(lid_, "*IDN?");
  // Procedure 15 clears the device; the unread *IDN? reply must be gone and no error queued.
  EXPECT_EQ(client_.Generic(15, lid_), 0);
  EXPECT_EQ(client_.Read(lid_, 100, 200).error, 15);
  EXPECT_EQ(client_.Query(lid_, "SYST:ERR?"), "0,\"No error\"");
}

TEST_F(SimVxi11, UnreadReplyThenNewCommandIsQueryInterrupted) {
  client_.Write(lid_, "*IDN?");
  client_.Write(lid_, "VOLT?");
  // The unread *IDN? reply is discarded when VOLT? arrives, so the read returns the VOLT? reply
  // and -410 is queued.
  EXPECT_EQ(client_.Read(lid_).data, "0\n");
  EXPECT_EQ(client_.Query(lid_, "SYST:ERR?"), "-410,\"Query INTERRUPTED\"");
}

TEST_F(SimVxi11, RemoteLocalTriggerAndAbort) {
  EXPECT_EQ(client_.Generic(16, lid_), 0);
  EXPECT_EQ(client_.Generic(17, lid_), 0);
  // With the transient trigger source on BUS, the device_trigger below is what applies VOLT:TRIG.
  client_.Write(lid_, "VOLT:TRIG 4;:TRIG:TRAN:SOUR BUS;:INIT:TRAN");
  EXPECT_EQ(client_.Generic(14, lid_), 0);  // device_trigger
  EXPECT_EQ(client_.Query(lid_, "VOLT?"), "4");
  // The abort channel is a separate connection on the port that create_link reported, made for the
  // abort program.
  Vxi11Client abortClient(static_cast<std::uint16_t>(abortPort_), 0x0607B0, 1);
  ASSERT_TRUE(abortClient.Connected());
  EXPECT_EQ(abortClient.Abort(lid_), 0);
  // 9999 names no link, so the abort is refused with error 4.
  EXPECT_EQ(abortClient.Abort(9999), 4);
}

TEST_F(SimVxi11, InvalidLinksAndDevices) {
  EXPECT_EQ(client_.Write(9999, "*IDN?").error, 4);
  EXPECT_EQ(client_.Read(9999).error, 4);
  EXPECT_EQ(client_.ReadStb(9999).error, 4);
  EXPECT_EQ(client_.DestroyLink(9999), 4);
  EXPECT_EQ(client_.CreateLink("bogus7").error, 3);
  EXPECT_EQ(client_.CreateLink("gpib0,5").error, 0);
  EXPECT_EQ(client_.DestroyLink(lid_), 0);
  EXPECT_EQ(client_.Write(lid_, "*IDN?").error, 4);
}

// Two connections each hold a link to "inst0"; a lock taken on one link blocks the other link
// until it is released or its link goes away.
TEST_F(SimVxi11, LocksBetweenLinks) {
  Vxi11Client other(sim_.Port("vxi11"));
  int lid2 = other.CreateLink("inst0").lid;
  ASSERT_GT(lid2, 0);
  EXPECT_EQ(client_.Unlock(lid_), 12);  // no lock held
  EXPECT_EQ(client_.Lock(lid_), 0);
  EXPECT_EQ(other.Write(lid2, "VOLT 1").error, 11);
  auto start = Clock::now();
  // With the wait-lock flag the write waits about its 200 ms lock timeout before failing with 11;
  // the 180 ms bound checks that it really waited.
  EXPECT_EQ(other.Write(lid2, "VOLT 1", kVxiFlagEnd | kVxiFlagWaitLock, 2000, 200).error, 11);
  EXPECT_GE(MsSince(start), 180);
  EXPECT_EQ(other.Lock(lid2), 11);
  // Asking create_link to lock the device also fails with 11, after its 100 ms lock timeout.
  EXPECT_EQ(other.CreateLink("inst0", true, 100).error, 11);
  EXPECT_EQ(client_.Query(lid_, "*OPC?"), "1");  // the holder works as usual
  EXPECT_EQ(client_.Unlock(lid_), 0);
  EXPECT_EQ(other.Write(lid2, "VOLT 1").error, 0);
  EXPECT_EQ(other.Lock(lid2), 0);
  // A connection that closes takes its links and their lock with it.
  { Vxi11Client gone(sim_.Port("vxi11")); }
  EXPECT_EQ(other.DestroyLink(lid2), 0);
  // Destroying lid2 released the lock it held, so this wait-lock attempt succeeds.
  EXPECT_EQ(client_.Lock(lid_, kVxiFlagWaitLock, 2000), 0);
}

TEST_F(SimVxi11, ClosedConnectionReleasesItsLock) {
  {
    Vxi11Client holder(sim_.Port("vxi11"));
    // The link is created with the device locked; leaving the block destroys holder and closes its
    // connection.
    int lid2 = holder.CreateLink("inst0", true, 0).lid;
    ASSERT_GT(lid2, 0);
    EXPECT_EQ(client_.Write(lid_, "VOLT 1").error, 11);
  }
  EXPECT_EQ(client_.Write(lid_, "VOLT 1", kVxiFlagEnd | kVxiFlagWaitLock, 2000, 2000).error, 0);
}

TEST_F(SimVxi11, Faults) {
  // Delay: a read shorter than the delay times out, the reply comes later.
  client_.Write(lid_, "SIM:FAULT:DEL 1500,1");
  client_.Write(lid_, "*OPC?");
  // A 100 ms read is shorter than the 1500 ms delay and times out; the next read with 5000 ms then
  // gets the delayed reply.
  EXPECT_EQ(client_.Read(lid_, 100, 100).error, 15);
  Vxi11Client::ReadResp r = client_.Read(lid_, 100, 5000);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.data, "1\n");
  // No reply.
  client_.Write(lid_, "SIM:FAULT:NOR ON,1");
  client_.Write(lid_, "*OPC?");
  EXPECT_EQ(client_.Read(lid_, 100, 200).error, 15);
  EXPECT_EQ(client_.Query(lid_, "*OPC?"), "1");
  // Garbage.
  client_.Write(lid_, "SIM:FAULT:GARB ON,1");
  EXPECT_NE(client_.Query(lid_, "*OPC?"), "1");
  // Truncated: part of the reply, no END, a time-out.
  client_.Write(lid_, "SIM:FAULT:TRUN 5,1");
  client_.Write(lid_, "*IDN?");
  r = client_.Read(lid_, 1000, 200);
  EXPECT_EQ(r.error, 15);
  EXPECT_EQ(r.data, "Tarne");
  EXPECT_EQ(client_.Query(lid_, "*OPC?"), "1");
  // Oversized: read in maxRecvSize-sized pieces.
  client_.Write(lid_, "SIM:FAULT:OVER 200000,1");
  // A 200000-byte reply needs at least four reads of 65536 bytes, so Query's loop reassembles it.
  EXPECT_EQ(client_.Query(lid_, "*OPC?").size(), 200000u);
  // Disconnect: the RPC call gets no answer and the connection is gone.
  client_.Write(lid_, "SIM:FAULT:DISC 1,1");
  client_.Write(lid_, "*OPC?");
  // The *OPC? write hits the disconnect fault, so that RPC call does not succeed; a fresh
  // connection below still works.
  EXPECT_NE(client_.LastStatus(), RPC_SUCCESS);
  Vxi11Client again(sim_.Port("vxi11"));
  int lid2 = again.CreateLink("inst0").lid;
  EXPECT_EQ(again.Query(lid2, "*OPC?"), "1");
}

// The RPC layer itself must reject version 2 of the core program, the interrupt program on the
// core port and procedure 1 on the core program. A clean SIGINT stop then returns 0.
TEST(SimVxi11Rpc, WrongVersionAndProcedure) {
  SimProcess sim({"--no-socket", "--vxi11", "--portmapper=none"}, {"vxi11"});
  ASSERT_TRUE(sim.Ready());
  Vxi11Client v2(sim.Port("vxi11"), 0x0607AF, 2);
  ASSERT_TRUE(v2.Connected());
  v2.CreateLink("inst0");
  EXPECT_EQ(v2.LastStatus(), RPC_PROGVERSMISMATCH);
  Vxi11Client wrong(sim.Port("vxi11"), 0x0607B1, 1);
  wrong.CreateLink("inst0");
  EXPECT_EQ(wrong.LastStatus(), RPC_PROGUNAVAIL);
  Vxi11Client core(sim.Port("vxi11"));
  EXPECT_EQ(core.Abort(1), -1);  // procedure 1 is not a core procedure
  EXPECT_EQ(core.LastStatus(), RPC_PROCUNAVAIL);
  EXPECT_EQ(sim.Stop(SIGINT), 0);
}

TEST(SimVxi11Rpc, StopsWhileAReadWaits) {
  SimProcess sim({"--no-socket", "--vxi11", "--portmapper=none"}, {"vxi11"});
  ASSERT_TRUE(sim.Ready());
  Vxi11Client c(sim.Port("vxi11"));
  int lid = c.CreateLink("inst0").lid;
  c.Write(lid, "SIM:FAULT:DEL 60000");
  c.Write(lid, "*IDN?");
  auto start = Clock::now();
  // The *IDN? reply is held back by a 60 s delay. Stopping must not wait for it and has to finish
  // within 3000 ms.
  EXPECT_EQ(sim.Stop(SIGTERM, 5000), 0);
  EXPECT_LT(MsSince(start), 3000);
}

}  // namespace
}  // namespace halvx::sim::test
