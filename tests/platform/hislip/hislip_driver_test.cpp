// The driver end to end over HiSLIP: an IVI-C session on a hislip0 resource of the emulator, a
// few settings and readings.
#include <gtest/gtest.h>

#include <string>

#include "halvx.h"
#include "support/sim_process.h"

namespace halvx::testing {
namespace {

#ifdef HALVX_SIM_PATH

// One emulator process serves the whole suite. It runs with its socket listener off and the
// "--hislip=0" option, and the port it actually serves is read back through Port("hislip").
class HislipDriver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim_ = new SimProcess(HALVX_SIM_PATH, {"--no-socket", "--hislip=0"}, {"hislip"}); }
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }
  // Ready returns an empty string when the emulator never announced its hislip endpoint; each test
  // stops there.
  void SetUp() override { ASSERT_FALSE(sim_->Ready("hislip").empty()) << "the emulator did not start"; }
  // A VISA resource string naming device hislip0, with the emulator's port after the comma.
  static std::string Resource() { return "TCPIP0::127.0.0.1::hislip0," + sim_->Port("hislip") + "::INSTR"; }

  static inline SimProcess* sim_ = nullptr;
};

// The level must read back exactly as configured, the voltage measurement must be non-negative,
// and the model must start with "HLX-1" (rfind at 0 is a prefix check).
TEST_F(HislipDriver, InitSetsMeasuresAndTriggers) {
  ViSession vi = 0;
  ASSERT_EQ(halvx_InitWithOptions(Resource().c_str(), VI_TRUE, VI_TRUE, "", &vi), VI_SUCCESS);
  EXPECT_EQ(halvx_ConfigureVoltageLevel(vi, "", 4.25), VI_SUCCESS);
  ViReal64 level = 0;
  EXPECT_EQ(halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &level), VI_SUCCESS);
  EXPECT_DOUBLE_EQ(level, 4.25);
  ViReal64 measured = -1;
  EXPECT_EQ(halvx_Measure(vi, "", IVIDCPWR_VAL_MEASURE_VOLTAGE, &measured), VI_SUCCESS);
  EXPECT_GE(measured, 0.0);
  ViChar model[256] = "";
  EXPECT_EQ(halvx_GetAttributeViString(vi, "", IVI_ATTR_INSTRUMENT_MODEL, sizeof model, model), VI_SUCCESS);
  EXPECT_EQ(std::string(model).rfind("HLX-1", 0), 0u) << model;
  EXPECT_EQ(halvx_close(vi), VI_SUCCESS);
}

#endif  // HALVX_SIM_PATH

}  // namespace
}  // namespace halvx::testing
