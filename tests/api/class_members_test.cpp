// Members of the driver and the output channel: the exact command text they send, their
// simulated behaviour, the unsupported features.
#include <gtest/gtest.h>

#include <functional>

#include "driver_fixture.h"
#include "halvx/result_codes.h"

namespace halvx::testing {
namespace {

// Opens a driver with a scripted session and keeps the class output, the instrument-specific
// channel and the system interface for the tests.
class MemberTest : public DriverTest {
 public:
  void Open(const char* options) {
    ASSERT_EQ(Init(options), S_OK);
    com::Bstr empty("");
    ComPtr<IIviDCPwrOutputs> outputs;
    ASSERT_EQ(Driver()->QueryInterface(outputs.GetAddressOf()), S_OK);
    // The outputs collection is asked for the item named by an empty string.
    ASSERT_EQ(outputs->get_Item(empty.Get(), output.ReleaseAndGetAddressOf()), S_OK);
    // The channel is the same output object reached through its instrument-specific interface.
    ASSERT_EQ(output->QueryInterface(channel.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(Driver()->QueryInterface(system.ReleaseAndGetAddressOf()), S_OK);
    // Commands sent during Init are forgotten, so each test sees only its own writes.
    script_->writes.clear();
  }
  // Returns a borrowed pointer: the reference from QueryInterface is released at once. It stays
  // valid only as long as the driver keeps the object.
  template <class I>
  I* Itf() {
    I* p = nullptr;
    EXPECT_EQ(Driver()->QueryInterface(&p), S_OK);
    p->Release();  // the fixture keeps the object alive
    return p;
  }

  ComPtr<IIviDCPwrOutput> output;
  ComPtr<IHalvexOutputChannel> channel;
  ComPtr<IHalvexSystem> system;
};

// One member call and the single command it must send.
struct SendRow {
  const char* label;
  std::function<HRESULT(MemberTest&)> call;
  const char* sent;  // null: the call fails and nothing is sent
  // Rows that expect a failure set code. All others must return S_OK.
  HRESULT code = S_OK;
};

// Each row must send exactly its one command, or nothing when its call fails.
TEST_F(MemberTest, LiveMembersSendTheirCommand) {
  Open("");
  const SendRow rows[] = {
      {"class VoltageLevel", [](MemberTest& t) { return t.output->put_VoltageLevel(0.1); }, "VOLT 0.1"},
      {"class CurrentLimit", [](MemberTest& t) { return t.output->put_CurrentLimit(1.5); }, "CURR 1.5"},
      {"class OVPLimit", [](MemberTest& t) { return t.output->put_OVPLimit(30); }, "VOLT:PROT 30"},
      {"class Enabled true", [](MemberTest& t) { return t.output->put_Enabled(VARIANT_TRUE); }, "OUTP 1"},
      {"class Enabled 1", [](MemberTest& t) { return t.output->put_Enabled(1); }, "OUTP 1"},
      {"class Enabled 5", [](MemberTest& t) { return t.output->put_Enabled(5); }, nullptr, E_IVI_INVALID_VALUE},
      {"class TriggerSource BUS",
       [](MemberTest& t) { return t.output->put_TriggerSource(IviDCPwrTriggerSourceSwTrigFunc); },
       "TRIG:TRAN:SOUR BUS"},
      // A class value the instrument has no command for is refused before anything is sent.
      {"class TriggerSource without token",
       [](MemberTest& t) { return t.output->put_TriggerSource(IviDCPwrTriggerSourceExternal); }, nullptr,
       E_IVI_VALUE_NOT_SUPPORTED},
      {"class TriggeredVoltageLevel", [](MemberTest& t) { return t.output->put_TriggeredVoltageLevel(5); },
       "VOLT:TRIG 5"},
      {"class ResetOutputProtection", [](MemberTest& t) { return t.output->ResetOutputProtection(); }, "OUTP:PROT:CLE"},
      {"class ConfigureCurrentLimit",
       [](MemberTest& t) { return t.output->ConfigureCurrentLimit(IviDCPwrCurrentLimitRegulate, 2.5); }, "CURR 2.5"},
      {"WatchDogDelay 30", [](MemberTest& t) { return t.channel->put_WatchDogDelay(30); }, "OUTP:PROT:WDOG 30"},
      {"WatchDogDelay 0.5", [](MemberTest& t) { return t.channel->put_WatchDogDelay(0.5); }, "OUTP:PROT:WDOG 0.5"},
      {"OCP", [](MemberTest& t) { return t.channel->put_OCP(10.25); }, "CURR:PROT 10.25"},
      {"OVP", [](MemberTest& t) { return t.channel->put_OVP(36); }, "VOLT:PROT 36"},
      {"PonState FORC", [](MemberTest& t) { return t.channel->put_PonState(HalvexPonStateForce); }, "OUTP:PON FORC"},
      {"TriggerSource 1",
       [](MemberTest& t) { return t.channel->put_TriggerSource(static_cast<HalvexTriggerSourceEnum>(1)); }, nullptr,
       E_IVI_INVALID_VALUE},
      {"TriggeredCurrentLimit", [](MemberTest& t) { return t.channel->put_TriggeredCurrentLimit(1e-05); },
       "CURR:TRIG 1e-05"},
      {"CCControl RESP",
       [](MemberTest& t) {
         // The interface is fetched again on each call through Itf, not kept in the fixture.
         return t.Itf<IHalvexSystemExternalControl>()->put_CCControl(HalvexExternalSourceResistanceP);
       },
       "CURR:EXT:SOUR RESP"},
      {"OutputControlLogic 5",
       [](MemberTest& t) {
         // An enum value cast from 5 is refused live, with nothing sent. The simulation test below
         // shows the same value accepted.
         return t.Itf<IHalvexSystemExternalControl>()->put_OutputControlLogic(static_cast<HalvexExternalLogicEnum>(5));
       },
       nullptr, E_IVI_INVALID_VALUE},
      {"ProtectionStatusPolarity",
       [](MemberTest& t) {
         return t.Itf<IHalvexSystemExternalControl>()->put_ProtectionStatusPolarity(HalvexStatusLevelPolarityPositive);
       },
       "SYST:EXT:STAT:PROT:POL POS"},
      {"OneControl",
       [](MemberTest& t) { return t.Itf<IHalvexSystemCONFigure>()->put_OneControl(HalvexOneControlSeries); },
       "SYST:CONF:ONEC SERI"},
      {"RemoteSensing", [](MemberTest& t) { return t.Itf<IHalvexSystemCONFigure>()->put_RemoteSensing(VARIANT_FALSE); },
       "SYST:CONF:RSEN 0"},
      {"RecallConfirmation", [](MemberTest& t) { return t.system->put_RecallConfirmation(VARIANT_TRUE); },
       "MEM:REC:CONF 1"},
      {"SaveMemory 2", [](MemberTest& t) { return t.system->SaveMemory(2); }, "MEM:SAVE 2"},
      {"RecallMemory 3", [](MemberTest& t) { return t.system->RecallMemory(3); }, "MEM:REC 3"},
      {"SaveMemory 4", [](MemberTest& t) { return t.system->SaveMemory(4); }, nullptr, E_IVI_INVALID_VALUE},
      {"StandardEvent Enable", [](MemberTest& t) { return t.Itf<IHalvexStatusStandardEvent>()->put_Enable(255); },
       "*ESE 255"},
      {"Operation Enable", [](MemberTest& t) { return t.Itf<IHalvexStatusOperation>()->put_Enable(1024); },
       "STAT:OPER:ENAB 1024"},
      {"Questionable Enable", [](MemberTest& t) { return t.Itf<IHalvexStatusQuestionable>()->put_Enable(-1); },
       "STAT:QUES:ENAB -1"},
      {"StatusByte Enable", [](MemberTest& t) { return t.Itf<IHalvexStatusStatusByte>()->put_Enable(32); }, "*SRE 32"},
      {"Status Clear", [](MemberTest& t) { return t.Itf<IHalvexStatus>()->Clear(); }, "*CLS"},
      {"Status Preset", [](MemberTest& t) { return t.Itf<IHalvexStatus>()->Preset(); }, "STAT:PRES"},
      {"Trigger Initiate", [](MemberTest& t) { return t.Itf<IHalvexTrigger>()->Initiate(); }, "INIT:TRAN"},
      {"Trigger Abort", [](MemberTest& t) { return t.Itf<IIviDCPwrTrigger>()->Abort(); }, "ABOR"},
      {"Trigger software", [](MemberTest& t) { return t.Itf<IIviDCPwrTrigger>()->SendSoftwareTrigger(); }, "TRIG:TRAN"},
  };
  for (const SendRow& row : rows) {
    // The trace names the row in any failed expectation.
    SCOPED_TRACE(row.label);
    // Cleared per row, so one row's command never counts against the next.
    script_->writes.clear();
    EXPECT_EQ(row.call(*this), row.code);
    if (row.sent) {
      // Equality with a one-element vector also fails if a row sends extra commands.
      EXPECT_EQ(script_->writes, std::vector<std::string>{row.sent});
    } else {
      EXPECT_TRUE(script_->writes.empty());
    }
  }
}

// The description gives the value, the method and the parameter. SaveMemory's method name carries
// its interface's prefix, and put_PonState's does not.
TEST_F(MemberTest, InvalidTokenNamesTheParameter) {
  Open("");
  EXPECT_EQ(channel->put_PonState(static_cast<HalvexPonStateEnum>(7)), E_IVI_INVALID_VALUE);
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: Invalid value '7' for method 'put_PonState', parameter 'nVal'.");
  // Memory 0 is refused, like memory 4 in the table above, while 2 and 3 are accepted.
  EXPECT_EQ(system->SaveMemory(0), E_IVI_INVALID_VALUE);
  EXPECT_EQ(TakeErrorInfo().description,
            "Halvex: Invalid value '0' for method 'IHalvexSystem_SaveMemory', parameter 'MemoryNo'.");
}

TEST_F(MemberTest, UnsupportedClassFeatures) {
  // The same features are checked live and simulated. Close at the end of each pass lets the next
  // Open initialize again.
  for (const char* options : {"", "Simulate=true"}) {
    SCOPED_TRACE(options);
    Open(options);
    EXPECT_EQ(output->ConfigureOVP(VARIANT_TRUE, 30.0), E_NOTIMPL);
    EXPECT_EQ(output->ConfigureRange(IviDCPwrRangeVoltage, 30.0), E_NOTIMPL);
    // Preset to 5 so the test can see QueryState clear the out parameter even though it fails.
    VARIANT_BOOL state = 5;
    EXPECT_EQ(output->QueryState(IviDCPwrOutputConstantVoltage, &state), E_NOTIMPL);
    EXPECT_EQ(state, 0);
    // E_NOTIMPL comes with no error information.
    EXPECT_FALSE(TakeErrorInfo().present);
    EXPECT_TRUE(script_->writes.empty());
    ASSERT_EQ(Driver()->Close(), S_OK);
  }
  // These three members are checked only in a live session.
  Open("");
  EXPECT_EQ(output->put_OVPEnabled(VARIANT_TRUE), E_NOTIMPL);
  VARIANT_BOOL enabled = 0;
  EXPECT_EQ(output->get_OVPEnabled(&enabled), E_NOTIMPL);
  EXPECT_EQ(output->put_CurrentLimitBehavior(IviDCPwrCurrentLimitTrip), E_NOTIMPL);
  EXPECT_FALSE(TakeErrorInfo().present);
  EXPECT_TRUE(script_->writes.empty());
}

// Shows the simulated defaults (0 V, enabled, immediate trigger) and that setters and getters go
// through a cache without writing.
TEST_F(MemberTest, SimulationThroughTheCache) {
  Open("Simulate=true");
  double v = -1;
  VARIANT_BOOL b = 0;
  EXPECT_EQ(output->get_VoltageLevel(&v), S_OK);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(output->get_Enabled(&b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  IviDCPwrTriggerSourceEnum source = IviDCPwrTriggerSourceTTL1;
  EXPECT_EQ(output->get_TriggerSource(&source), S_OK);
  EXPECT_EQ(source, IviDCPwrTriggerSourceImmediate);

  ASSERT_EQ(output->put_VoltageLevel(12.5), S_OK);
  EXPECT_EQ(output->get_VoltageLevel(&v), S_OK);
  EXPECT_EQ(v, 12.5);
  // The channel's VoltageLevel is cached apart from the class member's, so it still reads 0.
  EXPECT_EQ(channel->get_VoltageLevel(&v), S_OK);
  EXPECT_EQ(v, 0.0);  // the instrument-specific interface keeps its own value

  // A simulated Enabled of 5 is returned as set, while the live table refuses it.
  ASSERT_EQ(output->put_Enabled(5), S_OK);  // simulated values are not checked
  EXPECT_EQ(output->get_Enabled(&b), S_OK);
  EXPECT_EQ(b, 5);
  ASSERT_EQ(output->put_OVPEnabled(VARIANT_FALSE), S_OK);
  EXPECT_EQ(output->get_OVPEnabled(&b), S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);
  ASSERT_EQ(channel->put_OCP(5), S_OK);
  EXPECT_EQ(channel->get_OCP(&v), S_OK);
  EXPECT_EQ(v, 5.0);
  // Setting OVP on the channel does not change the class OVPLimit.
  ASSERT_EQ(channel->put_OVP(7), S_OK);
  EXPECT_EQ(output->get_OVPLimit(&v), S_OK);
  EXPECT_EQ(v, 0.0);

  double current = 3, voltage = 4;
  // Simulated measurements return 0 for both values.
  EXPECT_EQ(channel->MeasureAll(&current, &voltage), S_OK);
  EXPECT_EQ(current, 0.0);
  EXPECT_EQ(voltage, 0.0);
  ASSERT_EQ(Itf<IHalvexSystemCONFigure>()->put_OneControl(HalvexOneControlParallel), S_OK);
  HalvexOneControlEnum one = HalvexOneControlMaster;
  EXPECT_EQ(Itf<IHalvexSystemCONFigure>()->get_OneControl(&one), S_OK);
  EXPECT_EQ(one, HalvexOneControlParallel);
  // The out-of-range logic value refused live is accepted here.
  ASSERT_EQ(Itf<IHalvexSystemExternalControl>()->put_OutputControlLogic(static_cast<HalvexExternalLogicEnum>(5)), S_OK);

  // The instrument-level questionable mask is accepted and not kept; the operation mask is kept.
  SHORT mask = 9;
  ASSERT_EQ(Itf<IHalvexStatusQuestionable>()->put_Enable(5), S_OK);
  EXPECT_EQ(Itf<IHalvexStatusQuestionable>()->get_Enable(&mask), S_OK);
  EXPECT_EQ(mask, 0);
  ASSERT_EQ(Itf<IHalvexStatusOperation>()->put_Enable(5), S_OK);
  EXPECT_EQ(Itf<IHalvexStatusOperation>()->get_Enable(&mask), S_OK);
  EXPECT_EQ(mask, 5);
  BYTE condition = 9;
  EXPECT_EQ(Itf<IHalvexStatusStatusByte>()->get_Condition(&condition), S_OK);
  EXPECT_EQ(condition, 0);

  // 1 + 2 + 3 + 4 = 10, so the sum shows that none of the outputs was written.
  double c = 1, vv = 2, ocp = 3, ovp = 4;
  EXPECT_EQ(system->PreviewMemory(3, &c, &vv, &ocp, &ovp), S_OK);
  EXPECT_EQ(c + vv + ocp + ovp, 10.0);  // left as passed in
  // Nothing in the simulated session reaches the script.
  EXPECT_TRUE(script_->writes.empty());
}

// Members that need a real instrument fail with E_IVI_NOT_INITIALIZED or an I/O error instead of
// inventing values.
TEST_F(MemberTest, SimulationRefusesWhatOnlyTheInstrumentCanDo) {
  Open("Simulate=true");
  double v = 0;
  const char* notConnected = "Halvex: A connection to the instrument has not been established.";
  EXPECT_EQ(channel->Measure(HalvexMeasurementTypeVoltage, &v), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(TakeErrorInfo().description, notConnected);
  HalvexPonStateEnum pon;
  EXPECT_EQ(channel->get_PonState(&pon), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(output->Measure(IviDCPwrMeasurementVoltage, &v), E_IVI_NOT_INITIALIZED);
  VARIANT_BOOL b;
  EXPECT_EQ(system->get_RecallConfirmation(&b), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(Itf<IHalvexStatus>()->Clear(), E_IVI_NOT_INITIALIZED);
  com::Bstr text;
  EXPECT_EQ(system->ReadString(text.Receive()), E_HALVEX_IO_GENERAL);
  EXPECT_EQ(TakeErrorInfo().description,
            "Halvex: I/O error: .\r\nDirect I/O operations are not available in simulation mode.");
  LONG timeout = 1;
  EXPECT_EQ(system->get_IOTimeout(&timeout), E_HALVEX_IO_GENERAL);
  // The failed getter still sets its out parameter to 0.
  EXPECT_EQ(timeout, 0);
}

TEST_F(MemberTest, MeasureRejectsAnUnknownTypeBeforeSending) {
  Open("");
  double v = 5;
  // The type is checked first: the out parameter is zeroed and nothing is written.
  EXPECT_EQ(channel->Measure(static_cast<HalvexMeasurementTypeEnum>(7), &v), E_IVI_INVALID_VALUE);
  EXPECT_EQ(v, 0.0);
  EXPECT_TRUE(script_->writes.empty());
}

TEST_F(MemberTest, DirectIoLive) {
  Open("");
  com::Bstr command("*IDN?");
  ASSERT_EQ(system->WriteString(command.Get()), S_OK);
  com::Bstr reply;
  // The scripted reply comes back with its line break kept.
  ASSERT_EQ(system->ReadString(reply.Receive()), S_OK);
  EXPECT_EQ(reply.Utf8(), "Tarnell,HLX-140,SN0001,2.3.1\n");
  ASSERT_EQ(system->put_IOTimeout(5000), S_OK);
  LONG timeout = 0;
  EXPECT_EQ(system->get_IOTimeout(&timeout), S_OK);
  EXPECT_EQ(timeout, 5000);
  // A non-null starting value shows that the getter sets the pointer to null.
  IFormattedIO488* io = reinterpret_cast<IFormattedIO488*>(1);
  // S_FALSE, not a failure, reports that there is no formatted I/O object.
  EXPECT_EQ(system->get_DirectIO(&io), S_FALSE);  // the scripted session has no formatted I/O object
  EXPECT_EQ(io, nullptr);
}

}  // namespace
}  // namespace halvx::testing

namespace halvx::testing {
namespace {

TEST_F(MemberTest, LiveGettersQueryAndParse) {
  Open("");
  struct Reply {
    const char* command;
    const char* reply;
  };
  // The replies carry spaces, CR and LF. " 0 \r\n" must still read as false.
  for (const Reply& r : std::initializer_list<Reply>{{"VOLT?", "12.500\n"},
                                                     {"OUTP?", " 0 \r\n"},
                                                     {"TRIG:TRAN:SOUR?", "BUS\n"},
                                                     {"OUTP:PON?", "AUTO\n"},
                                                     {"MEAS:VOLT?", "11.98\n"},
                                                     {"CURR? MAX", "10.5\n"},
                                                     {"MEAS:CURR?;VOLT?", "1.234;12.00\n"},
                                                     {"MEM:REC:PREV? 1", "1.5,12,2,14\n"},
                                                     {"*ESE?", "255\n"},
                                                     {"VOLT:EXT:SOUR?", "NONE\n"},
                                                     {"MEM:REC:CONF?", "1\n"},
                                                     {"STAT:QUES:COND?", "-32768\n"}})
    script_->Reply(r.command, r.reply);

  double v = 0;
  ASSERT_EQ(output->get_VoltageLevel(&v), S_OK);
  EXPECT_EQ(v, 12.5);
  VARIANT_BOOL b = 5;
  ASSERT_EQ(output->get_Enabled(&b), S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);
  HalvexTriggerSourceEnum source = HalvexTriggerSourceImmediate;
  ASSERT_EQ(channel->get_TriggerSource(&source), S_OK);
  EXPECT_EQ(source, HalvexTriggerSourceSwTrigFunc);
  HalvexPonStateEnum pon = HalvexPonStateSafe;
  ASSERT_EQ(channel->get_PonState(&pon), S_OK);
  EXPECT_EQ(pon, HalvexPonStateAuto);
  ASSERT_EQ(output->Measure(IviDCPwrMeasurementVoltage, &v), S_OK);
  EXPECT_EQ(v, 11.98);
  // Only "CURR? MAX" is sent, whatever the argument is.
  ASSERT_EQ(output->QueryCurrentLimitMax(5.0, &v), S_OK);  // the argument is not sent
  EXPECT_EQ(v, 10.5);
  double current = 0, voltage = 0;
  // One combined query returns both values, separated by ';'.
  ASSERT_EQ(channel->MeasureAll(&current, &voltage), S_OK);
  EXPECT_EQ(current, 1.234);
  EXPECT_EQ(voltage, 12.0);
  double c = 0, vv = 0, ocp = 0, ovp = 0;
  ASSERT_EQ(system->PreviewMemory(1, &c, &vv, &ocp, &ovp), S_OK);
  EXPECT_EQ(std::vector<double>({c, vv, ocp, ovp}), std::vector<double>({1.5, 12, 2, 14}));
  BYTE ese = 0;
  ASSERT_EQ(Itf<IHalvexStatusStandardEvent>()->get_Enable(&ese), S_OK);
  EXPECT_EQ(ese, 255);
  HalvexExternalSourceEnum cv = HalvexExternalSourceVoltage;
  ASSERT_EQ(Itf<IHalvexSystemExternalControl>()->get_CVControl(&cv), S_OK);
  EXPECT_EQ(cv, HalvexExternalSourceNone);
  ASSERT_EQ(system->get_RecallConfirmation(&b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  SHORT condition = 0;
  ASSERT_EQ(Itf<IHalvexStatusQuestionable>()->get_Condition(&condition), S_OK);
  // -32768 is the lowest SHORT and comes through unchanged.
  EXPECT_EQ(condition, -32768);
  // Each getter sends exactly one query, in the order the getters were called.
  EXPECT_EQ(script_->writes, (std::vector<std::string>{"VOLT?", "OUTP?", "TRIG:TRAN:SOUR?", "OUTP:PON?", "MEAS:VOLT?",
                                                       "CURR? MAX", "MEAS:CURR?;VOLT?", "MEM:REC:PREV? 1", "*ESE?",
                                                       "VOLT:EXT:SOUR?", "MEM:REC:CONF?", "STAT:QUES:COND?"}));
}

TEST_F(MemberTest, RepliesThatAreNoTokenOrNumber) {
  Open("");
  script_->Reply("TRIG:TRAN:SOUR?", "imm\n");  // tokens are case-sensitive
  HalvexTriggerSourceEnum source = HalvexTriggerSourceSwTrigFunc;
  EXPECT_EQ(channel->get_TriggerSource(&source), E_IVI_UNEXPECTED_RESPONSE);
  EXPECT_EQ(
      TakeErrorInfo().description,
      "Halvex: Unexpected response from the instrument.\r\nUnexpected value 'imm' for enum 'HalvexTriggerSourceEnum'.");
  // "ON" is not accepted for Enabled, which takes a numeric reply.
  script_->Reply("OUTP?", "ON\n");
  VARIANT_BOOL b = 0;
  EXPECT_EQ(output->get_Enabled(&b), E_IVI_UNEXPECTED_RESPONSE);
  script_->Reply("VOLT?", "garbage\n");
  double v = 3;
  // Only failure is required for a bad number, but the out parameter must be 0.
  EXPECT_TRUE(FAILED(output->get_VoltageLevel(&v)));
  EXPECT_EQ(v, 0.0);
  // A memory preview that lacks values, or has one too many, returns none of them.
  for (const char* reply : {"1.5,12\n", "1.5,12,2,14,9\n"}) {
    SCOPED_TRACE(reply);
    // Setting replies directly replaces that command's queued replies for each case.
    script_->replies["MEM:REC:PREV? 1"] = {reply};
    double c = 7, vv = 7, ocp = 7, ovp = 7;
    EXPECT_EQ(system->PreviewMemory(1, &c, &vv, &ocp, &ovp), E_IVI_UNEXPECTED_RESPONSE);
    // A wrong count of values gives only the general line, with no detail.
    EXPECT_EQ(TakeErrorInfo().description, "Halvex: Unexpected response from the instrument.");
  }
}

// With QueryInstrStatus on, a write is followed by *ESR?. A nonzero reply such as 32 turns the
// write into E_IVI_INSTRUMENT_STATUS.
TEST_F(MemberTest, LiveStatusPollAfterARejectedCommand) {
  Open("QueryInstrStatus=true");
  script_->replies["*ESR?"] = {"32\n"};
  EXPECT_EQ(output->put_VoltageLevel(99), E_IVI_INSTRUMENT_STATUS);
  EXPECT_EQ(script_->writes, (std::vector<std::string>{"VOLT 99", "*ESR?"}));
}

}  // namespace
}  // namespace halvx::testing

namespace halvx::testing {
namespace {

// A driver derived from Halvex that replaces one member's implementation: it sends a command of
// its own on top of the member's.
class CustomHalvex : public api::Halvex {
 public:
  // Every member still runs the base implementation. Only for IHalvexStatus.Clear does a
  // CommandScope first replace the command it sends.
  HRESULT InvokeImplementation(const errors::MethodDescriptor& member, io::ArgList* outputs) override {
    if (member.qualifiedName == "IHalvexStatus.Clear") {
      // The scope lasts until the return, so the replacement covers this one call.
      const CommandScope replaced(*this, "*CLS;*WAI");
      return Halvex::InvokeImplementation(member, outputs);
    }
    return Halvex::InvokeImplementation(member, outputs);
  }
};

TEST(DerivedDriver, ReplacesAMembersImplementation) {
  ::setenv("IVI_CONFIG_STORE", "/nonexistent/halvx-tests/IviConfigurationStore.xml", 1);
  // Create hands back a pointer that Attach takes over.
  com::ComObject<CustomHalvex>* obj = nullptr;
  ASSERT_EQ(com::ComObject<CustomHalvex>::Create(&obj), S_OK);
  ComPtr<com::ComObject<CustomHalvex>> driver;
  driver.Attach(obj);
  auto script = std::make_shared<FakeIoSession::Script>();
  script->Reply("*IDN?", "Tarnell,HLX-120,1,1\n");
  // The opener gives the driver a fake session that shares the script, so the test can read its
  // writes.
  driver->SetIoSessionOpener([script](std::string_view, std::unique_ptr<io::IIoSession>* out) {
    *out = std::make_unique<FakeIoSession>(script);
    return S_OK;
  });
  com::Bstr resource("TCPIP0::127.0.0.1::5025::SOCKET"), options("");
  IHalvex* root = driver.Get();
  ASSERT_EQ(root->Initialize(resource.Get(), VARIANT_FALSE, VARIANT_FALSE, options.Get()), S_OK);
  ComPtr<IHalvexStatus> status;
  ASSERT_EQ(root->get_Status(status.GetAddressOf()), S_OK);
  ASSERT_EQ(status->Clear(), S_OK);
  // The derived driver's command went with its scope: the next member sends its own.
  EXPECT_TRUE(driver->CommandStacksEmpty());
  ASSERT_EQ(status->Preset(), S_OK);
  // *IDN? comes from Initialize, then Clear's replaced command, then Preset's own.
  EXPECT_EQ(script->writes, (std::vector<std::string>{"*IDN?", "*CLS;*WAI", "STAT:PRES"}));
  EXPECT_EQ(root->Close(), S_OK);
}

}  // namespace
}  // namespace halvx::testing
