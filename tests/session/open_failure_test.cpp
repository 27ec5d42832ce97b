// Initialize on resources that cannot be opened, through the real VISA-COM opener: what is unknown
// (malformed names, kinds no transport offers) against what is well formed but not reachable
// (the I/O error naming the resource and the reason, or the I/O time-out), and the IoTimeout
// option that bounds the open and sets the session's I/O time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "driver_fixture.h"
#include "halvx/result_codes.h"
#include "io/session/visa_com_opener.h"
#include "support/unreachable_peers.h"

namespace halvx::testing {
namespace {

class OpenFailureTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    driver_->SetIoSessionOpener(io::VisaComIoSessionOpener());
  }
  static std::string SocketName(std::uint16_t port) {
    return "TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET";
  }
};

TEST_F(OpenFailureTest, UnknownAndUnreachableResourcesAreToldApart) {
  RefusingPort refusing;
  const std::string refused = SocketName(refusing.Port());
  struct Case {
    std::string resource;
    HRESULT code;
    std::string description;
  };
  const Case cases[] = {
      {"NOT A RESOURCE", E_IVI_RESOURCE_UNKNOWN, "Halvex: Unknown resource.\r\nResource descriptor = NOT A RESOURCE."},
      {"GPIB0::5::INSTR", E_IVI_RESOURCE_UNKNOWN,
       "Halvex: Unknown resource.\r\nResource descriptor = GPIB0::5::INSTR."},
      {"TCPIP0::127.0.0.1::hislip0:INSTR", E_IVI_RESOURCE_UNKNOWN,
       "Halvex: Unknown resource.\r\nResource descriptor = TCPIP0::127.0.0.1::hislip0:INSTR."},
      {refused, E_HALVEX_IO_GENERAL,
       "Halvex: I/O error: The resource is not present or not reachable: " + refused +
           ": cannot connect to 127.0.0.1:" + std::to_string(refusing.Port()) +
           ": Connection refused.\r\nFailed to open VISA resource."},
      {"ASRL/dev/halvx-no-such-tty::INSTR", E_HALVEX_IO_GENERAL,
       "Halvex: I/O error: The resource is not present or not reachable: ASRL/dev/halvx-no-such-tty::INSTR: cannot "
       "open /dev/halvx-no-such-tty: No such file or directory.\r\nFailed to open VISA resource."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    EXPECT_EQ(Init("", false, false, c.resource.c_str()), c.code);
    EXPECT_EQ(TakeErrorInfo().description, c.description);
    // Nothing is left open: the same object initializes in simulation afterwards.
    ASSERT_EQ(Init("Simulate=true"), S_OK);
    ASSERT_EQ(Driver()->Close(), S_OK);
  }
}

TEST_F(OpenFailureTest, NoPortmapperIsAFailedOpenOfAVxi11Resource) {
  RefusingPort noPortmapper;
  driver_->SetIoSessionOpener(io::MakeVisaComIoSessionOpener("PortmapperPort=" + std::to_string(noPortmapper.Port())));
  EXPECT_EQ(Init("", false, false, "TCPIP0::127.0.0.1::inst0::INSTR"), E_HALVEX_IO_GENERAL);
  const std::string text = TakeErrorInfo().description;
  EXPECT_EQ(
      text.rfind("Halvex: I/O error: The resource is not present or not reachable: TCPIP0::127.0.0.1::inst0::INSTR: "
                 "no portmapper at 127.0.0.1:" +
                     std::to_string(noPortmapper.Port()) + " (",
                 0),
      0u)
      << text;
  EXPECT_NE(text.find("\r\nFailed to open VISA resource."), std::string::npos) << text;
}

// A host that never answers: the open ends within IoTimeout (either spelling of the option) as
// the I/O time-out; without the option within the default open time-out.
TEST_F(OpenFailureTest, IoTimeoutBoundsAnOpenThatIsNeverAnswered) {
  StalledListener stalled;
  ASSERT_TRUE(stalled.Ready());
  const std::string resource = SocketName(stalled.Port());
  for (const char* options : {"IoTimeout=300", "iotimeout = 300", "DriverSetup=IoTimeout=300"}) {
    SCOPED_TRACE(options);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Init(options, false, false, resource.c_str()), E_HALVEX_IO_TIMEOUT);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(290));
    EXPECT_LT(took, std::chrono::milliseconds(io::kDefaultOpenTimeoutMs));
    EXPECT_EQ(TakeErrorInfo().description,
              "Halvex: I/O timeout error: Timeout expired before the operation completed: " + resource +
                  ": cannot connect to 127.0.0.1:" + std::to_string(stalled.Port()) +
                  ": no answer within 300 ms.\r\nFailed to open VISA resource.");
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Init("", false, false, resource.c_str()), E_HALVEX_IO_TIMEOUT);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(io::kDefaultOpenTimeoutMs - 10));
  EXPECT_LT(took, std::chrono::milliseconds(io::kDefaultOpenTimeoutMs + 1500));
  EXPECT_NE(TakeErrorInfo().description.find("no answer within 2000 ms"), std::string::npos);
}

// IoTimeout reaches the opener and becomes the session's first I/O time-out; bad values are
// refused before anything is opened.
TEST_F(OpenFailureTest, IoTimeoutReachesTheOpenAndTheSession) {
  LONG openTimeout = 0;
  int opened = 0;
  auto script = script_;
  driver_->SetIoSessionOpener(
      [&, script](std::string_view, const io::OpenOptions& o, std::unique_ptr<io::IIoSession>* out) {
        ++opened;
        openTimeout = o.timeoutMs;
        *out = std::make_unique<FakeIoSession>(script);
        return S_OK;
      });
  struct Row {
    const char* options;
    LONG open, session;
  };
  const Row rows[] = {
      {"", io::kDefaultOpenTimeoutMs, 2000},
      {"IoTimeout=750", 750, 750},
      {"DriverSetup=Model=HLX-130, IoTimeout=20000", 20000, 20000},
      {"IoTimeout=100, DriverSetup=IoTimeout=900", 100, 100},  // the option string's own name wins
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options);
    script_->timeout = 2000;
    ASSERT_EQ(Init(row.options), S_OK);
    EXPECT_EQ(openTimeout, row.open);
    EXPECT_EQ(script_->timeout, row.session);
    ASSERT_EQ(Driver()->Close(), S_OK);
  }
  opened = 0;
  for (const char* bad : {"IoTimeout=0", "IoTimeout=-5", "IoTimeout=fast", "IoTimeout=2147483648", "IoTimeout=12ms",
                          "DriverSetup=IoTimeout=x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Init(bad), E_IVI_BAD_OPTION_VALUE);
    const std::string text = TakeErrorInfo().description;
    EXPECT_NE(text.find("IoTimeout takes whole milliseconds from 1 to 2147483647."), std::string::npos) << text;
  }
  EXPECT_EQ(opened, 0);
  // In simulation the option is checked and nothing is opened.
  ASSERT_EQ(Init("Simulate=true, IoTimeout=50"), S_OK);
  EXPECT_EQ(opened, 0);
  ASSERT_EQ(Driver()->Close(), S_OK);
}

}  // namespace
}  // namespace halvx::testing
