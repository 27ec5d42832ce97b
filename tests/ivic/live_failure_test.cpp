// IVI-C sessions against halvx-sim when something goes wrong: opens that are refused, malformed
// or never answered, replies that do not come or come too late, and a connection the instrument
// drops. Each failure keeps its own status and a description of what happened.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "halvx.h"
#include "support/sim_process.h"
#include "support/unreachable_peers.h"

namespace halvx::testing {
namespace {

// With VI_NULL the call reads the calling thread's error, where a failed open leaves its status
// and description because no session exists to hold them.
std::string ThreadError(ViStatus* code) {
  char text[1024] = "";
  EXPECT_EQ(halvx_GetError(VI_NULL, code, sizeof text, text), 0);
  return text;
}

std::string SessionError(ViSession vi, ViStatus* code) {
  char text[1024] = "";
  EXPECT_EQ(halvx_GetError(vi, code, sizeof text, text), 0);
  return text;
}

// An empty end always matches, which is how the cases with no expected ending pass.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// RefusingPort gives a port that refuses connections and StalledListener one that accepts but
// never answers, so both failures happen without the simulator.
TEST(LiveFailure, OpensThatFailSayWhy) {
  RefusingPort refusing;
  StalledListener stalled;
  ASSERT_TRUE(stalled.Ready());
  const std::string refused = "TCPIP0::127.0.0.1::" + std::to_string(refusing.Port()) + "::SOCKET";
  const std::string silent = "TCPIP0::127.0.0.1::" + std::to_string(stalled.Port()) + "::SOCKET";
  struct Case {
    std::string resource;
    const char* options;
    ViStatus status;
    std::string start, end;  // of the thread's error text
  };
  // The silent port with IoTimeout=200 must fail by time-out and name 200 ms, showing the option
  // governs the open; a misspelled SOCKET suffix and a USB resource are both unknown, checked only
  // by how their text starts.
  const Case cases[] = {
      {refused, "", HALVX_ERROR_IO_GENERAL,
       "Halvex: I/O error: The resource is not present or not reachable: " + refused,
       "Connection refused.\r\nFailed to open VISA resource."},
      {silent, "IoTimeout=200", HALVX_ERROR_IO_TIMEOUT,
       "Halvex: I/O timeout error: Timeout expired before the operation completed: " + silent,
       "no answer within 200 ms.\r\nFailed to open VISA resource."},
      {"TCPIP0::127.0.0.1::5025::SOKET", "", HALVX_ERROR_RESOURCE_UNKNOWN,
       "Halvex: Unknown resource.\r\nResource descriptor = TCPIP0::127.0.0.1::5025::SOKET.", ""},
      {"USB0::0x1234::0x5678::SN1::INSTR", "", HALVX_ERROR_RESOURCE_UNKNOWN, "Halvex: Unknown resource.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    // Preset to a non-zero value so the check below proves a failed open writes 0 to the
    // out-session.
    ViSession vi = 99;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(halvx_InitWithOptions(c.resource.c_str(), VI_FALSE, VI_FALSE, c.options, &vi), c.status);
    // A failed open must come back within 1500 ms, which for the silent port rules out any wait
    // much longer than its 200 ms option.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(vi, 0u);
    ViStatus code = 0;
    const std::string text = ThreadError(&code);
    EXPECT_EQ(code, c.status);
    // rfind with position 0 can only match at the start, so this is a starts-with check.
    EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
    EXPECT_TRUE(EndsWith(text, c.end)) << text;
  }
}

#ifdef HALVX_SIM_PATH
// Built only when the simulator's path is defined; --port=0 lets the system choose a free port,
// which Port("socket") reads back for the resource string.
class LiveFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_ = std::make_unique<SimProcess>(HALVX_SIM_PATH, std::vector<std::string>{"--port=0"},
                                        std::vector<std::string>{"socket"});
    ASSERT_FALSE(sim_->Ready("socket").empty()) << "halvx-sim did not start";
    const std::string resource = "TCPIP0::127.0.0.1::" + sim_->Port("socket") + "::SOCKET";
    // IoTimeout=300 sets the time-out the fault tests measure their waits against.
    ASSERT_EQ(halvx_InitWithOptions(resource.c_str(), VI_TRUE, VI_FALSE, "IoTimeout=300", &vi_), 0);
    ViInt32 timeout = 0;
    ASSERT_EQ(halvx_GetAttributeViInt32(vi_, "", HALVX_ATTR_SYSTEM_IO_TIMEOUT, &timeout), 0);
    ASSERT_EQ(timeout, 300);  // the option is the session's first I/O time-out
  }
  void TearDown() override {
    if (vi_) halvx_close(vi_);
  }
  // A control message of the emulator, sent raw (faults do not apply to these).
  void Fault(const std::string& command) {
    // The newline ends the message; halvx_viWrite sends these bytes through the session as they
    // are.
    const std::string line = command + "\n";
    ViInt64 written = 0;
    ASSERT_EQ(
        halvx_viWrite(vi_, static_cast<ViInt64>(line.size()), reinterpret_cast<ViConstBuf>(line.data()), &written), 0);
  }

  std::unique_ptr<SimProcess> sim_;
  ViSession vi_ = 0;
};

TEST_F(LiveFailureTest, ReplyThatDoesNotComeIsTheVisaTimeOut) {
  // Each fault is sent before one measure; the session then gets a 3000 ms time-out for one query
  // and its 300 ms again, so the next round starts like the first.
  for (const char* fault : {"SIM:FAULT:NOR ON,1", "SIM:FAULT:DEL 900,1"}) {
    SCOPED_TRACE(fault);
    Fault(fault);
    ViReal64 volts = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(halvx_Measure(vi_, "", IVIDCPWR_VAL_MEASURE_VOLTAGE, &volts), static_cast<ViStatus>(0xBFFF0015u));
    const auto took = std::chrono::steady_clock::now() - start;
    // At least 290 ms, 10 ms under the 300 ms time-out, shows the call waited out the session's
    // time-out instead of failing at once.
    EXPECT_GE(took, std::chrono::milliseconds(290));
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    ViStatus code = 0;
    const std::string text = SessionError(vi_, &code);
    EXPECT_EQ(code, static_cast<ViStatus>(0xBFFF0015u));
    EXPECT_EQ(text.rfind("Timeout expired before the operation completed: ", 0), 0u) << text;
    // The stored text carries the time-out that applied, while halvx_error_message gives only the
    // short text for the code.
    EXPECT_NE(text.find("300 ms"), std::string::npos) << text;
    char message[256] = "";
    EXPECT_EQ(halvx_error_message(vi_, code, message), 0);
    EXPECT_STREQ(message, "Timeout expired before the operation completed");
    // The session goes on: the next query gets its own answer (with time for a late reply to
    // arrive and be dropped first).
    ASSERT_EQ(halvx_SetAttributeViInt32(vi_, "", HALVX_ATTR_SYSTEM_IO_TIMEOUT, 3000), 0);
    ViInt32 source = -1;
    EXPECT_EQ(halvx_GetAttributeViInt32(vi_, "", IVIDCPWR_ATTR_TRIGGER_SOURCE, &source), 0);
    EXPECT_EQ(source, IVIDCPWR_VAL_TRIG_IMMEDIATE);
    ASSERT_EQ(halvx_SetAttributeViInt32(vi_, "", HALVX_ATTR_SYSTEM_IO_TIMEOUT, 300), 0);
  }
}

// After the dropped connection the stored text is exact, while the code's general message is just
// "I/O error".
TEST_F(LiveFailureTest, DroppedConnectionIsTheVisaIoError) {
  Fault("SIM:FAULT:DISC 1,1");
  ViReal64 volts = -1;
  EXPECT_EQ(halvx_Measure(vi_, "", IVIDCPWR_VAL_MEASURE_VOLTAGE, &volts), static_cast<ViStatus>(0xBFFF003Eu));
  ViStatus code = 0;
  const std::string text = SessionError(vi_, &code);
  EXPECT_EQ(code, static_cast<ViStatus>(0xBFFF003Eu));
  EXPECT_EQ(text, "I/O error: the connection was closed by the peer");
  char message[256] = "";
  EXPECT_EQ(halvx_error_message(vi_, code, message), 0);
  EXPECT_STREQ(message, "I/O error");
}
#endif

}  // namespace
}  // namespace halvx::testing
