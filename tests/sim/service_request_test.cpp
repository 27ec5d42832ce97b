// The emulated supply's service request driven directly (no sockets): which changes raise one,
// exactly once per rise of the enabled summary, and what serial poll and *STB? show of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/instrument.h"

namespace halvx::sim {
namespace {

class ServiceRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_.SetServiceRequestListener([this](std::uint8_t) { ++requests_; });
  }

  // A program message, or one of the transport's own doings in angle brackets.
  void Do(const std::string& step) {
    if (step == "<poll>") {
      (void)inst_.SerialPoll(false);
    } else if (step == "<trigger>") {
      inst_.BusTrigger();
    } else if (step == "<reply queued>") {
      inst_.SetMessageAvailable(true);
    } else if (step == "<reply read>") {
      inst_.SetMessageAvailable(false);
    } else {
      (void)inst_.Execute(step);
    }
  }
  std::string Q(std::string_view message) { return inst_.Execute(message).text; }

  Instrument inst_;
  int requests_ = 0;
};

struct Step {
  const char* what;
  int requests;  // raised so far, after this step
};

struct RequestCase {
  const char* label;
  std::vector<Step> steps;
};

TEST_F(ServiceRequestTest, OneRequestPerRiseOfTheEnabledSummary) {
  const std::vector<RequestCase> cases = {
      {"protection trip, questionable enabled",
       {{"*CLS;STAT:QUES:ENAB 3;*SRE 8", 0}, {"SIM:TRIP OVP", 1}}},
      {"trip by exceeding the OVP level",
       {{"STAT:QUES:ENAB 1;*SRE 8", 0}, {"VOLT 20;VOLT:PROT 15;:OUTP ON", 1}}},
      {"overcurrent trip by the load",
       {{"STAT:QUES:ENAB 2;*SRE 8", 0}, {"SIM:LOAD 1;:VOLT 3;CURR 4;CURR:PROT 2;:OUTP ON", 1}}},
      {"watchdog trip", {{"STAT:QUES:ENAB 512;*SRE 8", 0}, {"SIM:TRIP WDOG", 1}}},
      {"SRE masks the questionable summary",
       {{"STAT:QUES:ENAB 3;*SRE 32", 0}, {"SIM:TRIP OVP", 0}}},
      {"questionable enable masks the trip", {{"STAT:QUES:ENAB 2;*SRE 8", 0}, {"SIM:TRIP OVP", 0}}},
      {"a summary that stays set raises nothing more",
       {{"STAT:QUES:ENAB 3;*SRE 8", 0}, {"SIM:TRIP OVP", 1}, {"SIM:TRIP OCP", 1}}},
      {"a serial poll clears RQS but does not re-arm",
       {{"STAT:QUES:ENAB 3;*SRE 8", 0},
        {"SIM:TRIP OVP", 1},
        {"<poll>", 1},
        {"OUTP:PROT:CLE;:SIM:TRIP OVP", 1}}},
      {"*CLS re-arms",
       {{"STAT:QUES:ENAB 3;*SRE 8", 0},
        {"SIM:TRIP OVP", 1},
        {"*CLS", 1},
        {"OUTP:PROT:CLE;:SIM:TRIP OVP", 2},
        {"*CLS;:OUTP:PROT:CLE;:SIM:TRIP OCP", 3}}},
      {"two rises within one message", {{"*ESE 1;*SRE 32", 0}, {"*OPC;*CLS;*OPC", 2}}},
      {"enabling SRE over a standing condition",
       {{"STAT:QUES:ENAB 1;:SIM:TRIP OVP", 0}, {"*SRE 8", 1}, {"*SRE 0", 1}, {"*SRE 8", 2}}},
      {"SRE bit 6 alone enables nothing", {{"*SRE 64", 0}, {"BOGUS", 0}, {"*SRE 68", 1}}},
      {"error queue not empty", {{"*SRE 4", 0}, {"BOGUS", 1}, {"SYST:ERR?", 1}, {"BOGUS", 2}}},
      {"*OPC with nothing pending", {{"*ESE 1;*SRE 32", 0}, {"*OPC", 1}}},
      {"*OPC waits for the triggered step",
       {{"*ESE 1;*SRE 32;VOLT:TRIG 5;:TRIG:SOUR BUS;:INIT", 0}, {"*OPC", 0}, {"<trigger>", 1}}},
      {"*OPC and the step's software trigger",
       {{"*ESE 1;*SRE 32;TRIG:SOUR BUS;:INIT", 0}, {"*OPC", 0}, {"TRIG", 1}}},
      {"*CLS forgets a pending *OPC",
       {{"*ESE 1;*SRE 32;TRIG:SOUR BUS;:INIT", 0}, {"*OPC;*CLS", 0}, {"<trigger>", 0}}},
      {"*RST forgets a pending *OPC",
       {{"*ESE 1;*SRE 32;TRIG:SOUR BUS;:INIT", 0}, {"*OPC", 0}, {"*RST", 0}, {"*TRG", 0}}},
      {"ABOR ends the pending step", {{"*ESE 1;*SRE 32;TRIG:SOUR BUS;:INIT;*OPC", 0}, {"ABOR", 1}}},
      {"an immediate step is never pending",
       {{"*ESE 1;*SRE 32;TRIG:SOUR IMM;:INIT", 0}, {"*OPC", 1}}},
      {"triggered step done: waiting-for-trigger falls",
       {{"STAT:OPER:PTR 0;NTR 32;ENAB 32;*SRE 128", 0}, {"TRIG:SOUR BUS;:INIT", 0}, {"*TRG", 1}}},
      {"constant voltage to constant current",
       {{"STAT:OPER:ENAB 1024;*SRE 128;:SIM:LOAD 10;:VOLT 5;CURR 1;:OUTP ON", 0},
        {"SIM:LOAD 1", 1},
        {"SIM:LOAD 10", 1},
        {"*CLS", 1},
        {"SIM:LOAD 2", 2}}},
      {"constant voltage entered", {{"STAT:OPER:ENAB 256;*SRE 128;:VOLT 1", 0}, {"OUTP ON", 1}}},
      {"message available",
       {{"*SRE 16", 0},
        {"<reply queued>", 1},
        {"<reply queued>", 1},
        {"<reply read>", 1},
        {"<reply queued>", 2}}},
      {"event status summary through ESE",
       {{"*ESE 32;*SRE 32", 0}, {"BOGUS", 1}, {"*ESR?", 1}, {"BOGUS", 2}}},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.label);
    Do("*RST;*CLS;*SRE 0;*ESE 0;STAT:PRES;:SIM:LOAD 10");
    (void)inst_.SerialPoll(false);
    requests_ = 0;
    for (const auto& step : c.steps) {
      Do(step.what);
      EXPECT_EQ(requests_, step.requests) << "after " << step.what;
    }
    Do("<reply read>");
  }
}

TEST_F(ServiceRequestTest, SerialPollClearsRqsButStbKeepsMss) {
  Do("STAT:QUES:ENAB 1;*SRE 8;:SIM:TRIP OVP");
  ASSERT_EQ(requests_, 1);
  EXPECT_EQ(Q("*STB?"), std::to_string(0x08 | 0x40));
  EXPECT_EQ(Q("*STB?"), std::to_string(0x08 | 0x40));  // reading does not clear MSS
  EXPECT_EQ(inst_.SerialPoll(false), 0x08 | 0x40);     // RQS
  EXPECT_EQ(inst_.SerialPoll(false), 0x08);            // cleared by the poll
  EXPECT_EQ(Q("*STB?"), std::to_string(0x08 | 0x40));  // MSS still summarises
  EXPECT_EQ(inst_.SerialPoll(true), 0x08 | 0x10);      // the link's MAV
  Do("*CLS");
  EXPECT_EQ(Q("*STB?"), "0");
  EXPECT_EQ(inst_.SerialPoll(false), 0);
  EXPECT_EQ(requests_, 1);
}

TEST_F(ServiceRequestTest, OperationCompleteFollowsTheTriggeredStep) {
  Do("VOLT 1;VOLT:TRIG 6;:TRIG:SOUR BUS;:INIT;*OPC");
  EXPECT_EQ(Q("*ESR?"), "128");  // power on only: the step waits
  EXPECT_EQ(Q("VOLT?"), "1");
  Do("TRIG");
  EXPECT_EQ(Q("VOLT?;*ESR?"), "6;1");
  EXPECT_EQ(Q("*ESR?"), "0");
  Do("INIT;*OPC;*WAI");  // *WAI does not hold the emulator up
  Do("*TRG");
  EXPECT_EQ(Q("*ESR?"), "1");
  EXPECT_EQ(Q("SYST:ERR?"), "0,\"No error\"");
}

TEST_F(ServiceRequestTest, PowerCycleStartsAfresh) {
  Do("*ESE 1;*SRE 32;*OPC");
  ASSERT_EQ(requests_, 1);
  inst_.PowerCycle();  // enables are lost: nothing to summarise the power-on event
  EXPECT_EQ(Q("*SRE?;*ESE?"), "0;0");
  EXPECT_EQ(inst_.SerialPoll(false), 0);
  Do("*ESE 128;*SRE 32");  // the power-on event
  EXPECT_EQ(requests_, 2);
}

TEST_F(ServiceRequestTest, ListenerCanBeRemoved) {
  inst_.SetServiceRequestListener({});
  Do("*ESE 1;*SRE 32;*OPC");
  EXPECT_EQ(requests_, 0);
  EXPECT_EQ(inst_.SerialPoll(false), 0x20 | 0x40);  // the request is raised all the same
}

// Two transports push requests (VXI-11 and HiSLIP): each listener hears every request, with the
// status byte a serial poll would read at that moment, and removing one leaves the other.
TEST_F(ServiceRequestTest, EveryListenerHearsTheStatusByte) {
  std::vector<int> first;
  std::vector<int> second;
  const int a = inst_.AddServiceRequestListener([&](std::uint8_t stb) { first.push_back(stb); });
  const int b = inst_.AddServiceRequestListener([&](std::uint8_t stb) { second.push_back(stb); });
  Do("STAT:QUES:ENAB 1;*SRE 8;:SIM:TRIP OVP");
  EXPECT_EQ(first, std::vector<int>{0x08 | 0x40});
  EXPECT_EQ(second, first);
  inst_.RemoveServiceRequestListener(a);
  Do("*CLS;:OUTP:PROT:CLE;:SIM:TRIP OVP");
  EXPECT_EQ(first.size(), 1u);
  EXPECT_EQ(second.size(), 2u);
  EXPECT_EQ(requests_, 2);  // the listener set first is still there
  inst_.RemoveServiceRequestListener(b);
}

// MAV is the union of the transports' unread replies: one transport's reply read must not hide
// another's that still waits (which would let the next reply raise a second request).
TEST_F(ServiceRequestTest, MessageAvailableSourcesAreKeptApart) {
  Do("*SRE 16");
  inst_.SetMessageAvailable(true, Instrument::kVxi11Replies);
  EXPECT_EQ(requests_, 1);
  inst_.SetMessageAvailable(true, Instrument::kHislipReplies);
  inst_.SetMessageAvailable(false, Instrument::kVxi11Replies);  // HiSLIP's still waits
  inst_.SetMessageAvailable(true, Instrument::kVxi11Replies);
  EXPECT_EQ(requests_, 1);
  inst_.SetMessageAvailable(false, Instrument::kVxi11Replies);
  inst_.SetMessageAvailable(false, Instrument::kHislipReplies);  // now none waits
  inst_.SetMessageAvailable(true, Instrument::kHislipReplies);
  EXPECT_EQ(requests_, 2);
  inst_.SetMessageAvailable(false, Instrument::kHislipReplies);
}

}  // namespace
}  // namespace halvx::sim
