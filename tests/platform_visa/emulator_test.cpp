// The three transports against the real emulator process (halvx-sim) over loopback and its
// pseudo-terminal; skipped when the emulator is not part of the build.
#include <gtest/gtest.h>

#include <string>

#include "halvx/com/bstr.h"
#include "support/error_info_reader.h"
#include "support/sim_process.h"
#include "test_peers.h"

namespace halvx::visa {
namespace {

using testing::OpenMessage;
using testing::ReadText;
using testing::WriteText;

#ifdef HALVX_SIM_PATH
// One emulator process for the suite: socket, VXI-11 with its own portmapper, serial pty.
class Emulator : public ::testing::Test {
 protected:
  // Starts one emulator for the whole suite. Each "=0" port option lets it pick a free port, and
  // Port() later reads that port back by transport name from the third list.
  static void SetUpTestSuite() {
    sim_ = new halvx::testing::SimProcess(
        HALVX_SIM_PATH, {"--port=0", "--vxi11", "--portmapper=own", "--portmapper-port=0", "--serial"},
        {"socket", "portmapper", "vxi11", "serial"});
  }
  // Runs once after the suite's last test; deleting the SimProcess ends the shared emulator.
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }
  void SetUp() override {
    // Every test stops here unless the serial transport reported a non-empty value.
    // SerialResource() puts that same value into the serial resource name.
    ASSERT_FALSE(sim_->Ready("serial").empty()) << "halvx-sim did not report all its transports";
  }

  static std::string Port(const std::string& transport) { return sim_->Port(transport); }
  static std::string SocketResource() { return "TCPIP0::127.0.0.1::" + Port("socket") + "::SOCKET"; }
  static std::string Vxi11Resource() { return "TCPIP0::127.0.0.1::inst0::INSTR"; }
  // The VXI-11 resource name carries no port, so the emulator's own portmapper is reached through
  // this option string.
  static std::string Vxi11Options() { return "PortmapperPort=" + Port("portmapper"); }
  static std::string SerialResource() { return "ASRL" + sim_->Ready("serial") + "::INSTR"; }

  // Writes the command, then reads up to 4096 bytes. Either plain success or the
  // termination-character status is accepted as a complete reply. An ASSERT failure here returns
  // only from this helper.
  static void Query(IMessage* m, const std::string& command, std::string* reply) {
    ASSERT_EQ(WriteText(m, command), S_OK);
    const HRESULT hr = ReadText(m, 4096, reply);
    EXPECT_TRUE(hr == S_OK || hr == VISACOM_S_TERM_CHAR) << std::hex << hr;
  }

  static inline halvx::testing::SimProcess* sim_ = nullptr;
};

TEST_F(Emulator, IdentityOverEachTransport) {
  struct Row {
    std::string name, resource, options;
  };
  const Row rows[] = {
      {"socket", SocketResource(), ""},
      {"vxi11", Vxi11Resource(), Vxi11Options()},
      {"serial", SerialResource(), ""},
  };
  // The trace names the transport and resource in any failure inside the loop.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " " + row.resource);
    ComPtr<IMessage> m;
    ASSERT_EQ(OpenMessage(row.resource, &m, row.options), S_OK) << halvx::testing::TakeErrorInfo().description;
    std::string reply;
    Query(m.Get(), "*IDN?\n", &reply);
    EXPECT_NE(reply.find(",HLX-120,"), std::string::npos) << reply;
    EXPECT_EQ(reply.back(), '\n');
    EXPECT_EQ(m->Clear(), S_OK);
    // Starts at -1 so that a ReadSTB that never stores a value fails the range checks.
    SHORT stb = -1;
    EXPECT_EQ(m->ReadSTB(&stb), S_OK) << halvx::testing::TakeErrorInfo().description;
    EXPECT_GE(stb, 0);
    EXPECT_LE(stb, 255);
    Query(m.Get(), "VOLT 12.5;VOLT?\n", &reply);
    // The combined command sets the value and queries it, so the reply must parse back to exactly
    // 12.5.
    EXPECT_DOUBLE_EQ(std::stod(reply), 12.5) << reply;
  }
}

TEST_F(Emulator, Vxi11TimeOutLeavesTheLinkUsable) {
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(Vxi11Resource(), &m, Vxi11Options()), S_OK);
  ASSERT_EQ(m->put_Timeout(200), S_OK);
  std::string reply;
  // Nothing was asked: the read can only time out.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadText(m.Get(), 256, &reply), VI_ERROR_TMO);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  // A longer limit for the follow-up query, which shows the link still answers after the time-out.
  ASSERT_EQ(m->put_Timeout(2000), S_OK);
  Query(m.Get(), "*IDN?\n", &reply);
  EXPECT_NE(reply.find(",HLX-120,"), std::string::npos) << reply;
}
#else
// Without the emulator the suite reports a skipped test rather than no test at all.
TEST(Emulator, Skipped) { GTEST_SKIP() << "halvx-sim is not part of this build"; }
#endif

}  // namespace
}  // namespace halvx::visa
