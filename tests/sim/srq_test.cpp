// Service requests of the real halvx-sim over loopback: the VXI-11 interrupt channel set up by a
// libtirpc client and received by a DEVICE_INTR server of the test's own, and the status byte
// a poller reads over the raw socket.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "intr_receiver.h"
#include "sim_process.h"
#include "vxi11_client.h"

namespace halvx::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kIntrProgram = 0x0607B1;
constexpr std::uint32_t kDeviceIntrSrq = 30;
constexpr std::uint8_t kRqs = 0x40;
// Device_Error values of the interrupt-channel procedures.
constexpr int kParameterError = 5;
constexpr int kChannelNotEstablished = 6;
constexpr int kNotSupported = 8;
constexpr int kChannelAlreadyEstablished = 29;

// Makes the questionable summary rise again: event cleared, trip cleared, tripped anew.
constexpr const char* kTripAgain = "*CLS;:OUTP:PROT:CLE;:SIM:TRIP OVP";

long MsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class SimSrq : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.Ready()) << sim_.Output();
    ASSERT_TRUE(client_.Connected());
    ASSERT_NE(receiver_.Port(), 0);
    Vxi11Client::LinkResp link = client_.CreateLink("inst0");
    ASSERT_EQ(link.error, 0);
    lid_ = link.lid;
    ASSERT_EQ(client_.CreateIntrChan(kLoopbackAddress, receiver_.Port()), 0);
  }

  // Writes a program message that has no reply.
  void Send(const std::string& message) {
    ASSERT_EQ(client_.Write(lid_, message).error, 0) << message;
  }

  // The next call must be a well-formed device_intr_srq carrying `handle`.
  void ExpectCall(const std::string& handle, IntrReceiver& receiver) {
    std::optional<IntrReceiver::Call> c = receiver.NextCall();
    ASSERT_TRUE(c.has_value()) << "no device_intr_srq for " << handle;
    EXPECT_TRUE(c->wellFormed);
    EXPECT_EQ(c->type, 0u);
    EXPECT_EQ(c->rpcVersion, 2u);
    EXPECT_EQ(c->prog, kIntrProgram);
    EXPECT_EQ(c->vers, 1u);
    EXPECT_EQ(c->proc, kDeviceIntrSrq);
    EXPECT_EQ(c->credFlavor, 0u);
    EXPECT_EQ(c->verfFlavor, 0u);
    EXPECT_EQ(c->handle, handle);
  }
  void ExpectCall(const std::string& handle) { ExpectCall(handle, receiver_); }

  // Nothing came before now: a request raised now with a handle of its own is the next call
  // (the calls leave in the order they were raised).
  void ExpectNoOtherCall() {
    ASSERT_EQ(client_.EnableSrq(lid_, true, "fence"), 0);
    Send("*CLS;*ESE 1;*SRE 32;*OPC");
    ExpectCall("fence");
  }

  // Questionable over-voltage enabled into the status byte, and SRQ on the link.
  void EnableTripRequests(const std::string& handle) {
    ASSERT_EQ(client_.EnableSrq(lid_, true, handle), 0);
    Send("*CLS;STAT:QUES:ENAB 1;*SRE 8");
  }

  SimProcess sim_{{"--no-socket", "--vxi11", "--portmapper=none"}, {"vxi11"}};
  Vxi11Client client_{sim_.Port("vxi11")};
  IntrReceiver receiver_;
  int lid_ = 0;
};

TEST_F(SimSrq, ProtectionTripCallsOnceWithTheLinksHandle) {
  EnableTripRequests("trip-handle");
  Send("SIM:TRIP OVP");
  ExpectCall("trip-handle");
  ExpectNoOtherCall();
}

TEST_F(SimSrq, OperationCompleteAfterTheTriggeredStep) {
  ASSERT_EQ(client_.EnableSrq(lid_, true, "opc"), 0);
  Send("*CLS;*ESE 1;*SRE 32;VOLT:TRIG 5;:TRIG:SOUR BUS;:INIT;*OPC");
  EXPECT_EQ(client_.Query(lid_, "*STB?"), "0");  // the step waits: no operation complete yet
  EXPECT_EQ(client_.Generic(14, lid_), 0);       // device_trigger applies it
  ExpectCall("opc");
  EXPECT_EQ(client_.Query(lid_, "VOLT?;*ESR?"), "5;1");
  ExpectNoOtherCall();
}

TEST_F(SimSrq, NoCallWhenSreMasksTheCondition) {
  ASSERT_EQ(client_.EnableSrq(lid_, true, "masked"), 0);
  Send("*CLS;STAT:QUES:ENAB 1;*SRE 32");
  Send("SIM:TRIP OVP");
  EXPECT_EQ(client_.Query(lid_, "*STB?"), "8");  // questionable summary, no MSS
  ExpectNoOtherCall();
}

TEST_F(SimSrq, EveryRisingRequestCallsOnceInOrder) {
  constexpr int kRequests = 8;
  EnableTripRequests("first");
  // Re-armed by *CLS each time, the RQS of each read by a serial poll.
  for (int i = 0; i < kRequests; ++i) {
    SCOPED_TRACE("request " + std::to_string(i));
    std::string handle = "step-" + std::to_string(i);
    ASSERT_EQ(client_.EnableSrq(lid_, true, handle), 0);
    Send(kTripAgain);
    ExpectCall(handle);
    EXPECT_EQ(client_.ReadStb(lid_).stb & kRqs, kRqs);
  }
  // A burst raised before any call is read: every one arrives, in order.
  for (int i = 0; i < kRequests; ++i) {
    ASSERT_EQ(client_.EnableSrq(lid_, true, "burst-" + std::to_string(i)), 0);
    Send(kTripAgain);
  }
  for (int i = 0; i < kRequests; ++i) {
    SCOPED_TRACE("burst " + std::to_string(i));
    ExpectCall("burst-" + std::to_string(i));
  }
  ExpectNoOtherCall();
}

TEST_F(SimSrq, SerialPollClearsRqsAndStbKeepsMss) {
  EnableTripRequests("poll");
  Send("SIM:TRIP OVP");
  ExpectCall("poll");
  Vxi11Client::StbResp first = client_.ReadStb(lid_);
  EXPECT_EQ(first.error, 0);
  EXPECT_EQ(first.stb, 0x08 | kRqs);
  EXPECT_EQ(client_.ReadStb(lid_).stb, 0x08);     // cleared by the poll
  EXPECT_EQ(client_.Query(lid_, "*STB?"), "72");  // MSS: reading does not clear it
  EXPECT_EQ(client_.Query(lid_, "*STB?"), "72");
  EXPECT_EQ(client_.ReadStb(lid_).stb, 0x08);
  ExpectNoOtherCall();
}

TEST_F(SimSrq, MessageAvailableRaisesARequest) {
  ASSERT_EQ(client_.EnableSrq(lid_, true, "mav"), 0);
  Send("*CLS;*SRE 16");
  Send("*IDN?");
  ExpectCall("mav");
  EXPECT_EQ(client_.ReadStb(lid_).stb, 0x10 | kRqs);
  EXPECT_EQ(client_.Read(lid_).error, 0);
  Send("*OPC?");  // the next reply rises anew
  ExpectCall("mav");
  EXPECT_EQ(client_.Read(lid_).data, "1\n");
}

TEST_F(SimSrq, EveryEnabledLinkGetsItsOwnCall) {
  int second = client_.CreateLink("inst0").lid;
  ASSERT_GT(second, lid_);
  ASSERT_EQ(client_.EnableSrq(second, true, "second"), 0);
  EnableTripRequests("first");
  // Another core channel with a channel of its own.
  Vxi11Client other(sim_.Port("vxi11"));
  IntrReceiver otherReceiver;
  int third = other.CreateLink("inst0").lid;
  ASSERT_EQ(other.CreateIntrChan(kLoopbackAddress, otherReceiver.Port()), 0);
  ASSERT_EQ(other.EnableSrq(third, true, "third"), 0);
  Send("SIM:TRIP OVP");
  ExpectCall("first");
  ExpectCall("second");
  ExpectCall("third", otherReceiver);
  // Disabled with an empty handle: accepted, and that link hears no more.
  ASSERT_EQ(client_.EnableSrq(second, false, ""), 0);
  ASSERT_EQ(other.EnableSrq(third, false, "third"), 0);
  Send(kTripAgain);
  ExpectCall("first");
  ExpectNoOtherCall();
  ASSERT_EQ(other.EnableSrq(third, true, "third again"), 0);
  Send("*SRE 8");
  Send(kTripAgain);
  ExpectCall("third again", otherReceiver);
}

TEST_F(SimSrq, DestroyedChannelCallsNoMore) {
  EnableTripRequests("gone");
  EXPECT_EQ(client_.DestroyIntrChan(), 0);
  EXPECT_TRUE(receiver_.ClosedByPeer());
  Send("SIM:TRIP OVP");
  EXPECT_EQ(client_.ReadStb(lid_).stb, 0x08 | kRqs);  // the request was raised
  EXPECT_FALSE(receiver_.ConnectionPending(0));       // and nobody called back
  EXPECT_EQ(client_.DestroyIntrChan(), kChannelNotEstablished);
  // A new channel works as the first did.
  IntrReceiver next;
  ASSERT_EQ(client_.CreateIntrChan(kLoopbackAddress, next.Port()), 0);
  Send(kTripAgain);
  ExpectCall("gone", next);
}

TEST_F(SimSrq, ClosingTheCoreChannelClosesTheInterruptChannel) {
  auto other = std::make_unique<Vxi11Client>(sim_.Port("vxi11"));
  IntrReceiver otherReceiver;
  int lid = other->CreateLink("inst0").lid;
  ASSERT_EQ(other->CreateIntrChan(kLoopbackAddress, otherReceiver.Port()), 0);
  ASSERT_EQ(other->EnableSrq(lid, true, "other"), 0);
  EXPECT_EQ(other->DestroyLink(lid), 0);  // links go, the channel stays with its core channel
  EXPECT_FALSE(otherReceiver.ClosedByPeer(200));
  other.reset();  // the core channel's TCP connection closes
  EXPECT_TRUE(otherReceiver.ClosedByPeer());
  // This core channel's own interrupt channel goes on.
  EnableTripRequests("still here");
  Send("SIM:TRIP OVP");
  ExpectCall("still here");
}

TEST_F(SimSrq, AControllerThatGoesAwayDoesNotHurt) {
  struct Case {
    const char* label;
    bool accept;  // the controller took the connection before going
  };
  for (const Case& c : {Case{"closed after accepting", true}, Case{"never accepted", false}}) {
    SCOPED_TRACE(c.label);
    auto gone = std::make_unique<IntrReceiver>();
    // The channel of the set-up, then the one the case before made.
    ASSERT_EQ(client_.DestroyIntrChan(), 0);
    ASSERT_EQ(client_.CreateIntrChan(kLoopbackAddress, gone->Port()), 0);
    EnableTripRequests("nobody");
    if (c.accept) {
      Send("SIM:TRIP OVP");
      ExpectCall("nobody", *gone);
    }
    gone.reset();      // channel and listening socket closed (a pending connection is reset)
    Send(kTripAgain);  // a request into the void
    EXPECT_EQ(client_.Query(lid_, "*IDN?").substr(0, 15), "Tarnell,HLX-120");
    EXPECT_EQ(client_.ReadStb(lid_).error, 0);
    // The dead channel is replaced, not reported as established.
    IntrReceiver back;
    ASSERT_EQ(client_.CreateIntrChan(kLoopbackAddress, back.Port()), 0);
    ASSERT_EQ(client_.EnableSrq(lid_, true, "back"), 0);
    Send(kTripAgain);
    ExpectCall("back", back);
  }
}

TEST_F(SimSrq, SetUpErrors) {
  // A second channel on the same core channel: refused, the first stays in use.
  IntrReceiver second;
  EXPECT_EQ(client_.CreateIntrChan(kLoopbackAddress, second.Port()), kChannelAlreadyEstablished);
  EnableTripRequests("kept");
  Send("SIM:TRIP OVP");
  ExpectCall("kept");
  EXPECT_FALSE(second.ConnectionPending(0));
  ASSERT_EQ(client_.DestroyIntrChan(), 0);

  std::uint16_t closedPort = 0;
  {
    IntrReceiver closed;
    closedPort = closed.Port();
  }
  struct Case {
    const char* label;
    std::uint32_t port;
    std::uint32_t prog;
    std::uint32_t vers;
    std::int32_t family;
    int error;
  };
  const Case cases[] = {
      {"nobody listening", closedPort, kIntrProgram, 1, 0, kChannelNotEstablished},
      {"DEVICE_UDP", second.Port(), kIntrProgram, 1, 1, kNotSupported},
      {"IPPROTO_TCP for DEVICE_TCP", second.Port(), kIntrProgram, 1, 6, kParameterError},
      {"another program", second.Port(), 0x0607AF, 1, 0, kParameterError},
      {"another version", second.Port(), kIntrProgram, 2, 0, kParameterError},
      {"port 0", 0, kIntrProgram, 1, 0, kParameterError},
      {"port beyond 16 bits", 0x10000u + second.Port(), kIntrProgram, 1, 0, kParameterError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(client_.CreateIntrChan(kLoopbackAddress, c.port, c.prog, c.vers, c.family), c.error);
  }
  EXPECT_FALSE(second.ConnectionPending(0));
  EXPECT_EQ(client_.EnableSrq(9999, true, "x"), 4);  // no such link
  EXPECT_EQ(client_.EnableSrq(lid_, true, std::string(40, 'h')), 0);
  EXPECT_EQ(client_.EnableSrq(lid_, true, std::string(41, 'h')), -1);
  EXPECT_EQ(client_.LastStatus(), RPC_CANTDECODEARGS);  // opaque handle<40>
  EXPECT_EQ(client_.Query(lid_, "*OPC?"), "1");
  // After all that, a channel still comes up.
  ASSERT_EQ(client_.CreateIntrChan(kLoopbackAddress, second.Port()), 0);
  Send(kTripAgain);
  ExpectCall(std::string(40, 'h'), second);
}

TEST_F(SimSrq, RepliesToTheOneWayCallAreDrained) {
  EnableTripRequests("reply me");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Send(kTripAgain);
    std::optional<IntrReceiver::Call> c = receiver_.NextCall();
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->handle, "reply me");
    ASSERT_TRUE(receiver_.Reply(c->xid));  // an old-fashioned controller answers
  }
  ExpectNoOtherCall();
}

TEST_F(SimSrq, FaultRecordMarkFourBytesTooLong) {
  EnableTripRequests("long");
  Send("SIM:FAULT:INT:LMAR ON,1");
  Send("SIM:TRIP OVP");
  // The call of handle "long": 40 bytes of RPC header, then the length and 4 handle bytes.
  std::optional<std::string> mark = receiver_.ReadBytes(4);
  ASSERT_TRUE(mark.has_value());
  EXPECT_EQ(*mark, std::string("\x80\x00\x00\x34", 4));  // claims 52
  ASSERT_TRUE(receiver_.ReadBytes(48).has_value());
  // Only 48 came: the next call starts with its own, honest mark.
  Send(kTripAgain);
  ExpectCall("long");
  EXPECT_EQ(client_.Query(lid_, "SIM:FAULT?"), "\"NONE\"");
}

TEST_F(SimSrq, FaultAwaitingAReply) {
  EnableTripRequests("first");
  // Waiting long for a reply: an answer ends the wait.
  Send("SIM:FAULT:INT:REPL 60000,1");
  Send("SIM:TRIP OVP");
  std::optional<IntrReceiver::Call> c = receiver_.NextCall();
  ASSERT_TRUE(c.has_value());
  ASSERT_EQ(client_.EnableSrq(lid_, true, "second"), 0);
  Send(kTripAgain);  // queued behind the wait; the core channel is not held up
  EXPECT_EQ(client_.Query(lid_, "*OPC?"), "1");
  ASSERT_TRUE(receiver_.Reply(c->xid));
  ExpectCall("second");
  // Unanswered: the next call waits out the time-out (the margin is for a loaded machine).
  Send("SIM:FAULT:INT:REPL 1000,1");
  ASSERT_EQ(client_.EnableSrq(lid_, true, "third"), 0);
  Send(kTripAgain);
  ExpectCall("third");
  auto start = Clock::now();
  ASSERT_EQ(client_.EnableSrq(lid_, true, "fourth"), 0);
  Send(kTripAgain);
  ExpectCall("fourth");
  EXPECT_GE(MsSince(start), 600);
}

TEST(SimSrqLinkZero, LinkZeroIsALinkLikeAnyOther) {
  SimProcess sim({"--no-socket", "--vxi11", "--portmapper=none", "--first-link-id=0"}, {"vxi11"});
  ASSERT_TRUE(sim.Ready()) << sim.Output();
  Vxi11Client client(sim.Port("vxi11"));
  Vxi11Client::LinkResp first = client.CreateLink("inst0");
  ASSERT_EQ(first.error, 0);
  EXPECT_EQ(first.lid, 0);
  Vxi11Client other(sim.Port("vxi11"));
  int second = other.CreateLink("inst0").lid;
  EXPECT_EQ(second, 1);
  // Locks held by link 0 keep others out.
  EXPECT_EQ(client.Lock(0), 0);
  EXPECT_EQ(other.Write(second, "VOLT 1").error, 11);
  EXPECT_EQ(client.Unlock(0), 0);
  EXPECT_EQ(other.Write(second, "VOLT 1").error, 0);
  IntrReceiver receiver;
  ASSERT_EQ(client.CreateIntrChan(kLoopbackAddress, receiver.Port()), 0);
  ASSERT_EQ(client.EnableSrq(0, true, "link0"), 0);
  client.Write(0, "*ESE 1;*SRE 32;*OPC");
  std::optional<IntrReceiver::Call> c = receiver.NextCall();
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->handle, "link0");
}

TEST(SimSrqSocket, StatusByteShowsTheRequestToAPoller) {
  SimProcess sim({"--port=0", "--vxi11", "--portmapper=none"}, {"socket", "vxi11"});
  ASSERT_TRUE(sim.Ready()) << sim.Output();
  LineClient socket(sim.Port("socket"));
  ASSERT_TRUE(socket.Connected());
  EXPECT_EQ(socket.Query("*CLS;STAT:QUES:ENAB 1;*SRE 8;*STB?"), "0");
  // Nothing is pushed to the socket; the poller reads MSS.
  socket.Send("SIM:TRIP OVP");
  EXPECT_EQ(socket.Query("*STB?"), "72");
  EXPECT_EQ(socket.Query("*STB?"), "72");
  EXPECT_EQ(socket.ReadAvailable(0), "");
  // The same request reaches a VXI-11 controller that asked for it.
  Vxi11Client client(sim.Port("vxi11"));
  int lid = client.CreateLink("inst0").lid;
  IntrReceiver receiver;
  ASSERT_EQ(client.CreateIntrChan(kLoopbackAddress, receiver.Port()), 0);
  ASSERT_EQ(client.EnableSrq(lid, true, "from the socket"), 0);
  socket.Send(kTripAgain);
  std::optional<IntrReceiver::Call> c = receiver.NextCall();
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->handle, "from the socket");
  EXPECT_EQ(socket.Query("*STB?"), "72");
}

}  // namespace
}  // namespace halvx::sim::test
