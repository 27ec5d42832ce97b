// The driver through IVI-C against the hostile raw-socket instrument: Initialize's identity query
// ends at its deadline when the identity dribbles in without end, a number the instrument answers
// with more than a number is the unexpected-response failure, and the overload value is infinity,
// not a voltage of 9.9E37.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "halvx.h"
#include "reliability/hostile_instrument.h"
#include "reliability/reliability_support.h"

namespace halvx::reliability {
namespace {

// A minimal supply: identity, an empty error queue and status registers; every other query is
// answered by numberReply.
HostileInstrument::Script Supply(std::string numberReply) {
  return [numberReply](HostileLink& link, const std::string& command) {
    if (command.empty() || command.back() != '?') return;
    if (command == "*IDN?")
      link.Send("Tarnell,HLX-130,123456,1.04\n");
    else if (command.rfind("SYST:ERR", 0) == 0)
      link.Send("+0,\"No error\"\n");
    else if (command == "*ESR?" || command == "*STB?")
      link.Send("0\n");
    else if (command == "*OPC?")
      link.Send("1\n");
    else
      link.Send(numberReply);
  };
}

TEST(HostileDriver, InitializeEndsAtItsDeadlineWhenTheIdentityDribbles) {
  HostileInstrument instrument([](HostileLink& link, const std::string& command) {
    if (command == "*IDN?")
      link.Dribble(std::string(512, 'x'), 20, 10000);
    else if (!command.empty() && command.back() == '?')
      link.Send("0\n");
  });
  ViSession vi = 0;
  const auto start = Clock::now();
  const ViStatus status = halvx_InitWithOptions(instrument.Resource().c_str(), VI_TRUE, VI_FALSE, "", &vi);
  const long took = ElapsedMs(start);
  EXPECT_LT(status, 0);
  // The session's default time-out is 2000 ms; the instrument would dribble for 10 s.
  EXPECT_LT(took, 2000 + 1500) << "Initialize took " << took << " ms";
  if (vi) halvx_close(vi);
}

TEST(HostileDriver, NumberRepliesThatAreNotWhollyANumberAreUnexpectedResponses) {
  struct Row {
    const char* label;
    std::string reply;
    ViStatus status;
    double value;
  };
  const Row rows[] = {
      {"a number", "12.5\n", VI_SUCCESS, 12.5},
      {"overload", "9.9E37\n", VI_SUCCESS, std::numeric_limits<double>::infinity()},
      {"trailing letters", "12abc\n", HALVX_ERROR_UNEXPECTED_RESPONSE, 0},
      {"hexadecimal", "0x10\n", HALVX_ERROR_UNEXPECTED_RESPONSE, 0},
      {"NUL inside", std::string("1\0 2.5\n", 7), HALVX_ERROR_UNEXPECTED_RESPONSE, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    HostileInstrument instrument(Supply(row.reply));
    ViSession vi = 0;
    ASSERT_EQ(halvx_InitWithOptions(instrument.Resource().c_str(), VI_FALSE, VI_FALSE, "Cache=false", &vi), VI_SUCCESS)
        << LastError(vi).text;
    ViReal64 volts = -1;
    EXPECT_EQ(halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &volts), row.status)
        << LastError(vi).text;
    if (row.status == VI_SUCCESS) {
      EXPECT_EQ(volts, row.value);
    }
    EXPECT_EQ(halvx_close(vi), VI_SUCCESS);
  }
}

// DriverSetup "MaxReplySize" reaches the session: a voltage reply longer than it fails with the
// limit named, and a value that is not a byte count fails Initialize.
TEST(HostileDriver, DriverSetupMaxReplySizeBoundsTheReplies) {
  const std::string longNumber = "12.5" + std::string(36, '0') + "\n";  // 41 bytes; the identity has 28
  HostileInstrument instrument(Supply(longNumber));
  ViSession vi = 0;
  ASSERT_EQ(halvx_InitWithOptions(instrument.Resource().c_str(), VI_FALSE, VI_FALSE,
                                  "Cache=false, DriverSetup=MaxReplySize=32", &vi),
            VI_SUCCESS)
      << LastError(vi).text;
  ViReal64 volts = -1;
  EXPECT_LT(halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &volts), 0);
  const CallError error = LastError(vi);
  EXPECT_NE(error.text.find("maximum reply size of 32 bytes"), std::string::npos) << error.text;
  EXPECT_EQ(halvx_close(vi), VI_SUCCESS);

  for (const char* bad : {"DriverSetup=MaxReplySize=0", "DriverSetup=MaxReplySize=1k"}) {
    SCOPED_TRACE(bad);
    ViSession other = 0;
    EXPECT_LT(halvx_InitWithOptions(instrument.Resource().c_str(), VI_FALSE, VI_FALSE, bad, &other), 0);
    if (other) halvx_close(other);
  }
}

}  // namespace
}  // namespace halvx::reliability
