// The driver live against the emulator over the raw socket, VXI-11 and the serial line: a whole
// session through the public interfaces, as a test program would run it.
#include <gtest/gtest.h>

#include <cmath>

#include "halvx/halvx.hpp"
#include "halvx/result_codes.h"
#include "support/error_info_reader.h"
#include "support/sim_process.h"

namespace halvx::testing {
namespace {

#ifdef HALVX_SIM_PATH

class LiveDriverTest : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() {
    // The emulator registers its VXI-11 server with the portmapper on 127.0.0.1:111 (its own when
    // none runs), where the driver looks it up.
    sim_ = new SimProcess(HALVX_SIM_PATH, {"--port=0", "--vxi11", "--serial", "--model=HLX-130"},
                          {"socket", "vxi11", "serial"});
  }
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }

  std::string Resource() const {
    const std::string transport = GetParam();
    if (transport == "socket") return "TCPIP0::127.0.0.1::" + sim_->Port("socket") + "::SOCKET";
    if (transport == "vxi11") return "TCPIP0::127.0.0.1::inst0::INSTR";
    return "ASRL" + sim_->Ready("serial") + "::INSTR";
  }

  void SetUp() override {
    ASSERT_FALSE(sim_->Ready(GetParam()).empty()) << "halvx-sim did not offer " << GetParam();
    ASSERT_EQ(HalvexCreateInstance(nullptr, IidOf<IHalvex>(), reinterpret_cast<void**>(driver_.GetAddressOf())), S_OK);
    com::Bstr resource(Resource()), options("QueryInstrStatus=true");
    ASSERT_EQ(driver_->Initialize(resource.Get(), VARIANT_TRUE, VARIANT_TRUE, options.Get()), S_OK)
        << TakeErrorInfo().description;
    ComPtr<IHalvexOutputs> outputs;
    ASSERT_EQ(driver_->get_Outputs(outputs.GetAddressOf()), S_OK);
    com::Bstr first("");
    ASSERT_EQ(outputs->get_Item(first.Get(), channel_.GetAddressOf()), S_OK);
  }
  void TearDown() override {
    channel_.Reset();
    if (driver_) {
      EXPECT_EQ(driver_->Close(), S_OK);
    }
  }

  static SimProcess* sim_;
  ComPtr<IHalvex> driver_;
  ComPtr<IHalvexOutputChannel> channel_;
};
SimProcess* LiveDriverTest::sim_ = nullptr;

TEST_P(LiveDriverTest, IdentifySetMeasureAndReadErrors) {
  ComPtr<IIviDriverIdentity> identity;
  ASSERT_EQ(driver_->get_Identity(identity.GetAddressOf()), S_OK);
  com::Bstr model, manufacturer;
  EXPECT_EQ(identity->get_InstrumentModel(model.Receive()), S_OK);
  EXPECT_EQ(model.Utf8(), "HLX-130");
  EXPECT_EQ(identity->get_InstrumentManufacturer(manufacturer.Receive()), S_OK);
  EXPECT_EQ(manufacturer.Utf8(), "Tarnell");

  ASSERT_EQ(channel_->put_VoltageLevel(12.0), S_OK);
  ASSERT_EQ(channel_->put_CurrentLimit(1.5), S_OK);
  double volts = 0, amps = 0;
  ASSERT_EQ(channel_->get_VoltageLevel(&volts), S_OK);
  ASSERT_EQ(channel_->get_CurrentLimit(&amps), S_OK);
  EXPECT_EQ(volts, 12.0);
  EXPECT_EQ(amps, 1.5);
  ASSERT_EQ(channel_->put_Enabled(VARIANT_TRUE), S_OK);
  VARIANT_BOOL enabled = 0;
  ASSERT_EQ(channel_->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  double current = -1, voltage = -1;
  ASSERT_EQ(channel_->MeasureAll(&current, &voltage), S_OK);
  EXPECT_GE(voltage, 0.0);
  EXPECT_LE(voltage, 12.0 + 1e-6);
  double measured = -1;
  ASSERT_EQ(channel_->Measure(HalvexMeasurementTypeVoltage, &measured), S_OK);
  EXPECT_NEAR(measured, voltage, 0.5);
  HalvexPonStateEnum pon = HalvexPonStateForce;
  ASSERT_EQ(channel_->put_PonState(HalvexPonStateAuto), S_OK);
  ASSERT_EQ(channel_->get_PonState(&pon), S_OK);
  EXPECT_EQ(pon, HalvexPonStateAuto);

  // A command the instrument rejects sets its error bits; the poll reports it and the queue tells why.
  ComPtr<IHalvexSystem> system;
  ASSERT_EQ(driver_->get_System(system.GetAddressOf()), S_OK);
  com::Bstr bad("VOLT:BOGUS 1\n");
  EXPECT_EQ(system->WriteString(bad.Get()), S_OK);
  ComPtr<IIviDriverUtility> utility;
  ASSERT_EQ(driver_->get_Utility(utility.GetAddressOf()), S_OK);
  LONG code = 0;
  com::Bstr message;
  ASSERT_EQ(utility->ErrorQuery(&code, message.Receive()), S_OK);
  EXPECT_EQ(code, -113);
  EXPECT_FALSE(message.Utf8().empty());
  EXPECT_EQ(message.Utf8().find('"'), std::string::npos);
  ASSERT_EQ(utility->ErrorQuery(&code, message.Receive()), S_OK);
  EXPECT_EQ(code, 0);

  // The error query leaves the event register alone: the next polled call reports the command
  // error once (reading the register clears it), the one after it succeeds.
  LONG result = -1;
  EXPECT_EQ(utility->SelfTest(&result, message.Receive()), E_IVI_INSTRUMENT_STATUS);
  EXPECT_EQ(utility->SelfTest(&result, message.Receive()), S_OK);
  EXPECT_EQ(result, 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, LiveDriverTest, ::testing::Values("socket", "vxi11", "serial"));

#else
TEST(LiveDriverTest, NeedsTheEmulator) { GTEST_SKIP() << "halvx-sim is not part of this build"; }
#endif

}  // namespace
}  // namespace halvx::testing
