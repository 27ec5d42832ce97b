// The driver live against the emulator over the raw socket, VXI-11 and the serial line: a whole
// session through the public interfaces, as a test program would run it.
#include <gtest/gtest.h>

#include <cmath>

#include "halvx/halvx.hpp"
#include "halvx/result_codes.h"
#include "platform/visa/visa_com.h"
#include "support/error_info_reader.h"
#include "support/sim_process.h"

namespace halvx::testing {
namespace {

#ifdef HALVX_SIM_PATH

// Each test runs once per transport name, and all of them share one emulator process that lives
// for the whole suite. Each test gets its own driver session, opened in SetUp and closed in
// TearDown.
class LiveDriverTest : public ::testing::TestWithParam<const char*> {
 protected:
  // The emulator starts once for the suite, not once per test, so every transport and both tests
  // reach the same process. With --port=0 the socket port is not fixed; Resource reads it back
  // through Port.
  static void SetUpTestSuite() {
    // The emulator registers its VXI-11 server with the portmapper on 127.0.0.1:111 (its own when
    // none runs), where the driver looks it up.
    sim_ = new SimProcess(HALVX_SIM_PATH, {"--port=0", "--vxi11", "--serial", "--model=HLX-130"},
                          {"socket", "vxi11", "serial"});
  }
  // Frees the shared SimProcess after the last test. The pointer is set back to null so no freed
  // pointer is left behind.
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

  // Stops the test before a driver exists if the emulator did not offer this transport. Initialize
  // runs with ID query and reset both on, plus QueryInstrStatus=true. That status polling is what
  // lets the first test see E_IVI_INSTRUMENT_STATUS after a rejected command.
  void SetUp() override {
    ASSERT_FALSE(sim_->Ready(GetParam()).empty()) << "halvx-sim did not offer " << GetParam();
    ASSERT_EQ(HalvexCreateInstance(nullptr, IidOf<IHalvex>(), reinterpret_cast<void**>(driver_.GetAddressOf())), S_OK);
    com::Bstr resource(Resource()), options("QueryInstrStatus=true");
    ASSERT_EQ(driver_->Initialize(resource.Get(), VARIANT_TRUE, VARIANT_TRUE, options.Get()), S_OK)
        << TakeErrorInfo().description;
    ComPtr<IHalvexOutputs> outputs;
    ASSERT_EQ(driver_->get_Outputs(outputs.GetAddressOf()), S_OK);
    com::Bstr first("");
    // An empty name selects the only output channel. Both test bodies use channel_ rather than
    // looking it up again.
    ASSERT_EQ(outputs->get_Item(first.Get(), channel_.GetAddressOf()), S_OK);
  }
  // Runs even when SetUp stopped part way. The channel reference is dropped first, and Close is
  // called only when a driver object exists; its result is checked.
  void TearDown() override {
    channel_.Reset();
    if (driver_) {
      EXPECT_EQ(driver_->Close(), S_OK);
    }
  }

  // Shared by every test instance, so it is declared static and defined once below the class.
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

  // The set values are compared exactly with EXPECT_EQ on doubles, so the driver must hand 12.0
  // and 1.5 back without rounding.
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
  // MeasureAll fills current first and voltage second. The voltage must lie between 0 and the set
  // level, with 1e-6 allowed for formatting.
  ASSERT_EQ(channel_->MeasureAll(&current, &voltage), S_OK);
  EXPECT_GE(voltage, 0.0);
  EXPECT_LE(voltage, 12.0 + 1e-6);
  double measured = -1;
  ASSERT_EQ(channel_->Measure(HalvexMeasurementTypeVoltage, &measured), S_OK);
  // A single voltage measurement must agree with MeasureAll to within 0.5 V.
  EXPECT_NEAR(measured, voltage, 0.5);
  // pon starts at Force, so reading back Auto proves the write took effect.
  HalvexPonStateEnum pon = HalvexPonStateForce;
  ASSERT_EQ(channel_->put_PonState(HalvexPonStateAuto), S_OK);
  ASSERT_EQ(channel_->get_PonState(&pon), S_OK);
  EXPECT_EQ(pon, HalvexPonStateAuto);

  // A command the instrument rejects sets its error bits; the poll reports it and the queue tells why.
  ComPtr<IHalvexSystem> system;
  ASSERT_EQ(driver_->get_System(system.GetAddressOf()), S_OK);
  // WriteString sends the text as given, so the newline terminator is part of the string.
  com::Bstr bad("VOLT:BOGUS 1\n");
  EXPECT_EQ(system->WriteString(bad.Get()), S_OK);
  ComPtr<IIviDriverUtility> utility;
  ASSERT_EQ(driver_->get_Utility(utility.GetAddressOf()), S_OK);
  LONG code = 0;
  com::Bstr message;
  // The first query takes the rejected command's entry, with its message non-empty and free of
  // quotes. The second query finds the queue empty and returns code 0.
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
  // result started at -1, so reading 0 shows the self-test really reported a pass.
  EXPECT_EQ(result, 0);
}

// The expected numbers come from a 10 ohm load. At 12 V the current is 12/10 = 1.2 A, which is
// under the 3.0 A limit, so the output regulates voltage.
TEST_P(LiveDriverTest, FullWorkflow) {
  // A 10 ohm load (the emulator's default) on an HLX-130.
  ASSERT_EQ(channel_->put_VoltageLevel(12.0), S_OK);
  ASSERT_EQ(channel_->put_CurrentLimit(3.0), S_OK);
  // OVP at 20 V sits above the 12 V level, so enabling the output does not trip it.
  ASSERT_EQ(channel_->put_OVP(20.0), S_OK);
  ASSERT_EQ(channel_->put_Enabled(VARIANT_TRUE), S_OK);
  double current = 0, voltage = 0;
  ASSERT_EQ(channel_->MeasureAll(&current, &voltage), S_OK);
  EXPECT_NEAR(voltage, 12.0, 0.01);  // constant voltage: 12 V drives 1.2 A
  EXPECT_NEAR(current, 1.2, 0.01);
  ComPtr<IHalvexOutputChannelStatus> status;
  ASSERT_EQ(channel_->get_Status(status.GetAddressOf()), S_OK);
  ComPtr<IHalvexOutputChannelStatusOperation> operation;
  ASSERT_EQ(status->get_Operation(operation.GetAddressOf()), S_OK);
  SHORT condition = 0;
  ASSERT_EQ(operation->get_Condition(&condition), S_OK);
  // In the constant-voltage state the test expects bit 256 of the channel's operation condition to
  // be set.
  EXPECT_TRUE(condition & 256) << condition;

  // A 0.5 A limit is below the 1.2 A the load would draw. The current is held at 0.5 A, and the
  // voltage becomes 0.5 × 10 = 5 V.
  ASSERT_EQ(channel_->put_CurrentLimit(0.5), S_OK);
  ASSERT_EQ(channel_->MeasureAll(&current, &voltage), S_OK);
  EXPECT_NEAR(current, 0.5, 0.01);  // constant current: 0.5 A gives 5 V
  EXPECT_NEAR(voltage, 5.0, 0.01);
  ASSERT_EQ(operation->get_Condition(&condition), S_OK);
  // Once the current limit holds the output, the test expects bit 1024 instead of 256.
  EXPECT_TRUE(condition & 1024) << condition;

  // Over-voltage: the output trips off and stays off until the protection is cleared.
  ASSERT_EQ(channel_->put_CurrentLimit(3.0), S_OK);
  // With the limit back at 3 A the output returns to 12 V. Lowering OVP to 10 V puts the threshold
  // below the output, so the output trips and reads back as disabled.
  ASSERT_EQ(channel_->put_OVP(10.0), S_OK);
  VARIANT_BOOL enabled = VARIANT_TRUE;
  ASSERT_EQ(channel_->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  ComPtr<IHalvexOutputChannelStatusQuestionable> questionable;
  ASSERT_EQ(status->get_Questionable(questionable.GetAddressOf()), S_OK);
  ASSERT_EQ(questionable->get_Condition(&condition), S_OK);
  // After the trip the test expects bit 1 of the questionable condition to be set.
  EXPECT_TRUE(condition & 1) << condition;
  EXPECT_EQ(channel_->put_Enabled(VARIANT_TRUE), E_IVI_INSTRUMENT_STATUS);  // refused while tripped
  // OVP is raised above 12 V again before the protection is cleared. Only after both steps does
  // enabling succeed.
  ASSERT_EQ(channel_->put_OVP(20.0), S_OK);
  ASSERT_EQ(channel_->ResetOutputProtection(), S_OK);
  ASSERT_EQ(channel_->put_Enabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(channel_->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);

  // A bus-triggered step.
  ASSERT_EQ(channel_->put_TriggeredVoltageLevel(7.0), S_OK);
  // 7 V is held as the triggered level. With software triggering, Initiate only arms the step, so
  // the level reads 12 V until SendSoftwareTrigger applies 7 V.
  ASSERT_EQ(channel_->put_TriggerSource(HalvexTriggerSourceSwTrigFunc), S_OK);
  ComPtr<IHalvexTrigger> trigger;
  ASSERT_EQ(driver_->get_Trigger(trigger.GetAddressOf()), S_OK);
  ASSERT_EQ(trigger->Initiate(), S_OK);
  double level = 0;
  ASSERT_EQ(channel_->get_VoltageLevel(&level), S_OK);
  EXPECT_EQ(level, 12.0);
  ASSERT_EQ(trigger->SendSoftwareTrigger(), S_OK);
  ASSERT_EQ(channel_->get_VoltageLevel(&level), S_OK);
  EXPECT_EQ(level, 7.0);

  // A preset memory round trip.
  ComPtr<IHalvexSystem> system;
  ASSERT_EQ(driver_->get_System(system.GetAddressOf()), S_OK);
  // Slot 2 stores the current state: 7 V, a 3 A limit and 20 V OVP. The level is then changed to 3
  // V. PreviewMemory reads the stored values without applying them, and RecallMemory brings back 7
  // V.
  ASSERT_EQ(system->SaveMemory(2), S_OK);
  ASSERT_EQ(channel_->put_VoltageLevel(3.0), S_OK);
  double c = 0, v = 0, ocp = 0, ovp = 0;
  ASSERT_EQ(system->PreviewMemory(2, &c, &v, &ocp, &ovp), S_OK);
  EXPECT_EQ(v, 7.0);
  EXPECT_EQ(c, 3.0);
  EXPECT_EQ(ovp, 20.0);
  ASSERT_EQ(system->RecallMemory(2), S_OK);
  ASSERT_EQ(channel_->get_VoltageLevel(&level), S_OK);
  EXPECT_EQ(level, 7.0);

  // Direct I/O hands out the formatted I/O object of the session.
  ComPtr<IFormattedIO488> io;
  EXPECT_EQ(system->get_DirectIO(io.GetAddressOf()), S_OK);
  EXPECT_NE(io.Get(), nullptr);
  // written is preset to a non-zero value. Only the null buffer is under test, and the error
  // description must name the method and its parameter.
  LONGLONG written = 5;
  EXPECT_EQ(system->WriteBytes(nullptr, &written), E_IVI_NULL_POINTER);
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: Null pointer passed for method 'WriteBytes', parameter 'Buffer'.");

  ComPtr<IIviDriverUtility> utility;
  ASSERT_EQ(driver_->get_Utility(utility.GetAddressOf()), S_OK);
  // After Reset the level reads 0 V and the output is off.
  ASSERT_EQ(utility->Reset(), S_OK);
  ASSERT_EQ(channel_->get_VoltageLevel(&level), S_OK);
  EXPECT_EQ(level, 0.0);
  ASSERT_EQ(channel_->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_FALSE);
}

// gtest names each instance by index, for example Transports/LiveDriverTest.FullWorkflow/0 for the
// socket transport.
INSTANTIATE_TEST_SUITE_P(Transports, LiveDriverTest, ::testing::Values("socket", "vxi11", "serial"));

#else
// Without HALVX_SIM_PATH the suite becomes one skipped test, so the report shows why nothing ran.
TEST(LiveDriverTest, NeedsTheEmulator) { GTEST_SKIP() << "halvx-sim is not part of this build"; }
#endif

}  // namespace
}  // namespace halvx::testing
