// The safety envelope on the C++ interfaces over the scripted I/O session: every limited setting
// refused before a byte is written, live and simulated; the limits' sources (option string,
// configuration store, program) and the tightest of them; preset recall and reset; the texts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "driver_fixture.h"
#include "halvx/result_codes.h"
#include "halvx/safety.h"
#include "platform/config/config_store.h"
#include "session/safety_envelope.h"

namespace halvx::testing {
namespace {

namespace fs = std::filesystem;
using config::DataComponent;

// Each test opens a session and keeps the first output channel through the driver-specific and the
// class-compliant interfaces. Tests that need a configuration store write one under a per-process
// temporary directory.
class SafetyEnvelopeTest : public DriverTest {
 protected:
  // dir_ stays empty unless WriteStore ran. The error_code form keeps a failed removal from
  // throwing.
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Initializes with options, then takes the output channel and forgets what the open wrote.
  void Open(const char* options, const char* resource = "TCPIP0::127.0.0.1::5025::SOCKET") {
    // On failure, the error description is streamed into the assertion message.
    ASSERT_EQ(Init(options, false, false, resource), S_OK) << TakeErrorInfo().description;
    ComPtr<IHalvexOutputs> outputs;
    ASSERT_EQ(driver_->QueryInterface(IidOf<IHalvexOutputs>(), reinterpret_cast<void**>(outputs.GetAddressOf())), S_OK);
    com::Bstr first("");
    // An empty name selects the first channel. ReleaseAndGetAddressOf drops any channel held
    // before.
    ASSERT_EQ(outputs->get_Item(first.Get(), channel_.ReleaseAndGetAddressOf()), S_OK);
    // As gives the class-compliant view of the same channel, so refusals can be driven through
    // both interfaces.
    ASSERT_EQ(channel_.As(&classChannel_), S_OK);
    ASSERT_EQ(driver_->QueryInterface(IidOf<IHalvexSafety>(), reinterpret_cast<void**>(safety_.GetAddressOf())), S_OK);
    // Clearing the traffic of the open lets ExpectRefused demand that nothing at all was written.
    script_->writes.clear();
  }

  // A store whose session "bench1" (logical name "Bench") carries envelope as its "Safety
  // Envelope" structure.
  void WriteStore(std::vector<DataComponent> envelope, bool simulate = false) {
    // The process id keeps the directory apart from other test processes. The driver finds the
    // store through IVI_CONFIG_STORE, which setenv overwrites.
    dir_ = fs::temp_directory_path() / ("halvx-safety-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const std::string path = (dir_ / "IviConfigurationStore.xml").string();
    ::setenv("IVI_CONFIG_STORE", path.c_str(), 1);
    config::ConfigStore store;
    config::SoftwareModule module;
    module.name = "halvx";
    module.prefix = "halvx";
    ASSERT_EQ(store.AddSoftwareModule(module), S_OK);
    config::HardwareAsset asset;
    asset.name = "asset1";
    asset.ioResourceDescriptor = "TCPIP0::127.0.0.1::5025::SOCKET";
    ASSERT_EQ(store.AddHardwareAsset(asset), S_OK);
    config::DriverSession session;
    session.name = "bench1";
    session.softwareModuleName = "halvx";
    session.hardwareAssetName = "asset1";
    session.cache = session.rangeCheck = true;
    session.simulate = simulate;
    // The envelope's components are wrapped in one structure named kSafetyEnvelopeComponent,
    // attached to the driver session.
    session.dataComponents.push_back(
        DataComponent::MakeStructure(std::string(session::kSafetyEnvelopeComponent), std::move(envelope)));
    ASSERT_EQ(store.AddDriverSession(session), S_OK);
    ASSERT_EQ(store.AddLogicalName({"Bench", "", "bench1"}), S_OK);
    std::string why;
    // why receives the reason if serializing fails, and it is shown with the failure.
    ASSERT_EQ(store.Serialize(path, &why), S_OK) << why;
  }

  // Expects the envelope's refusal with exactly text, and nothing written.
  void ExpectRefused(HRESULT hr, const std::string& text) {
    EXPECT_EQ(hr, E_HALVEX_SAFETY_ENVELOPE);
    EXPECT_EQ(TakeErrorInfo().description, "Halvex: " + text + ".");
    // The streamed message is evaluated only when the check fails, that is when writes is
    // non-empty, so front() always has an element.
    EXPECT_TRUE(script_->writes.empty()) << script_->writes.front();
  }

  fs::path dir_;
  ComPtr<IHalvexOutputChannel> channel_;
  ComPtr<IIviDCPwrOutput> classChannel_;
  ComPtr<IHalvexSafety> safety_;
};

// This suffix follows each refusal text when the limit came from DriverSetup in the option string.
constexpr const char* kByOption = "(set by DriverSetup of the option string)";

// Every member that writes a limited setting, each with a value just outside its limit.
struct RefusalCase {
  const char* label;
  // call receives both channel interfaces and uses the one its case is about.
  std::function<HRESULT(IHalvexOutputChannel*, IIviDCPwrOutput*)> call;
  // The text ends in a space because the source of the limit is appended after it.
  std::string text;
};

// The values go just past kEnvelopeOptions' limits of 12 V, 2 A, 13 V OVP, 2.2 A OCP and output
// not allowed. NaN is refused and printed as "nan". Both PonState values that can switch the
// output on are refused, while HalvexPonStateSafe passes below.
std::vector<RefusalCase> RefusalCases() {
  return {
      {"VoltageLevel", [](auto* ch, auto*) { return ch->put_VoltageLevel(12.5); },
       "Voltage level 12.5 V is above the safety envelope's maximum voltage 12 V "},
      {"class VoltageLevel", [](auto*, auto* dc) { return dc->put_VoltageLevel(15); },
       "Voltage level 15 V is above the safety envelope's maximum voltage 12 V "},
      {"TriggeredVoltageLevel", [](auto* ch, auto*) { return ch->put_TriggeredVoltageLevel(13); },
       "Triggered voltage level 13 V is above the safety envelope's maximum voltage 12 V "},
      {"class TriggeredVoltageLevel", [](auto*, auto* dc) { return dc->put_TriggeredVoltageLevel(13); },
       "Triggered voltage level 13 V is above the safety envelope's maximum voltage 12 V "},
      {"CurrentLimit", [](auto* ch, auto*) { return ch->put_CurrentLimit(2.01); },
       "Current limit 2.01 A is above the safety envelope's maximum current limit 2 A "},
      {"ConfigureCurrentLimit",
       [](auto*, auto* dc) { return dc->ConfigureCurrentLimit(IviDCPwrCurrentLimitRegulate, 3); },
       "Current limit 3 A is above the safety envelope's maximum current limit 2 A "},
      {"TriggeredCurrentLimit", [](auto* ch, auto*) { return ch->put_TriggeredCurrentLimit(4); },
       "Triggered current limit 4 A is above the safety envelope's maximum current limit 2 A "},
      {"OVP", [](auto* ch, auto*) { return ch->put_OVP(14); },
       "OVP level 14 V is above the safety envelope's maximum OVP level 13 V "},
      {"class OVPLimit", [](auto*, auto* dc) { return dc->put_OVPLimit(14); },
       "OVP level 14 V is above the safety envelope's maximum OVP level 13 V "},
      {"OCP", [](auto* ch, auto*) { return ch->put_OCP(2.5); },
       "OCP level 2.5 A is above the safety envelope's maximum OCP level 2.2 A "},
      {"Enabled", [](auto* ch, auto*) { return ch->put_Enabled(VARIANT_TRUE); },
       "Switching the output on is refused: the safety envelope does not allow the output on "},
      {"class Enabled", [](auto*, auto* dc) { return dc->put_Enabled(VARIANT_TRUE); },
       "Switching the output on is refused: the safety envelope does not allow the output on "},
      {"PonState force", [](auto* ch, auto*) { return ch->put_PonState(HalvexPonStateForce); },
       "A power-on state that can switch the output on is refused: the safety envelope does not allow the output on "},
      {"PonState auto", [](auto* ch, auto*) { return ch->put_PonState(HalvexPonStateAuto); },
       "A power-on state that can switch the output on is refused: the safety envelope does not allow the output on "},
      {"NaN voltage", [](auto* ch, auto*) { return ch->put_VoltageLevel(std::nan("")); },
       "Voltage level nan V is above the safety envelope's maximum voltage 12 V "},
  };
}

constexpr const char* kEnvelopeOptions =
    "DriverSetup=SafetyMaxVoltage=12, SafetyMaxCurrent=2, SafetyMaxOvp=13, SafetyMaxOcp=2.2, "
    "SafetyOutputAllowed=false";

// Each case runs on the same live channel, and ExpectRefused checks that no command was written
// for it.
TEST_F(SafetyEnvelopeTest, EveryLimitedSettingIsRefusedLiveWithNothingSent) {
  Open(kEnvelopeOptions);
  for (const RefusalCase& c : RefusalCases()) {
    SCOPED_TRACE(c.label);
    ExpectRefused(c.call(channel_.Get(), classChannel_.Get()), c.text + kByOption);
  }
}

// The 5 V set before the refusals still reads back afterwards, so no refused value reached the
// simulated cache.
TEST_F(SafetyEnvelopeTest, EveryLimitedSettingIsRefusedInSimulationAndNothingIsKept) {
  Open((std::string("Simulate=true, ") + kEnvelopeOptions).c_str());
  ASSERT_EQ(channel_->put_VoltageLevel(5), S_OK);
  for (const RefusalCase& c : RefusalCases()) {
    SCOPED_TRACE(c.label);
    ExpectRefused(c.call(channel_.Get(), classChannel_.Get()), c.text + kByOption);
  }
  double level = 0;
  ASSERT_EQ(channel_->get_VoltageLevel(&level), S_OK);
  EXPECT_EQ(level, 5);
}

// A value equal to its limit passes, as do switching off and the safe power-on state. Each command
// is sent as formatted.
TEST_F(SafetyEnvelopeTest, ValuesAtOrBelowTheLimitsAndSwitchingOffPass) {
  Open(kEnvelopeOptions);
  EXPECT_EQ(channel_->put_VoltageLevel(12), S_OK);
  EXPECT_EQ(channel_->put_CurrentLimit(2), S_OK);
  EXPECT_EQ(channel_->put_OVP(13), S_OK);
  EXPECT_EQ(channel_->put_OCP(2.2), S_OK);
  EXPECT_EQ(channel_->put_Enabled(VARIANT_FALSE), S_OK);
  EXPECT_EQ(channel_->put_PonState(HalvexPonStateSafe), S_OK);
  EXPECT_EQ(script_->writes, (std::vector<std::string>{"VOLT 12", "CURR 2", "VOLT:PROT 13", "CURR:PROT 2.2", "OUTP 0",
                                                       "OUTP:PON SAFE"}));
}

TEST_F(SafetyEnvelopeTest, WithoutAnEnvelopeEverythingPasses) {
  Open("");
  EXPECT_EQ(channel_->put_VoltageLevel(60), S_OK);
  EXPECT_EQ(channel_->put_Enabled(VARIANT_TRUE), S_OK);
  EXPECT_EQ(script_->writes, (std::vector<std::string>{"VOLT 60", "OUTP 1"}));
}

// Each value fails at Initialize: a word, an overflow to infinity, NaN, a unit suffix, a
// non-boolean, or a ramp rate that is not above zero. Every key starts with "Safe", which the
// check looks for in the text.
TEST_F(SafetyEnvelopeTest, MalformedDriverSetupValuesAreTheBadOptionValueError) {
  for (const char* options :
       {"DriverSetup=SafetyMaxVoltage=twelve", "DriverSetup=SafetyMaxCurrent=1e999", "DriverSetup=SafetyMaxOvp=nan",
        "DriverSetup=SafetyMaxOcp=2A", "DriverSetup=SafetyOutputAllowed=maybe", "DriverSetup=SafeState=yes",
        "DriverSetup=SafeStateRampRate=0", "DriverSetup=SafeStateRampRate=-1"}) {
    SCOPED_TRACE(options);
    EXPECT_EQ(Init(options), E_IVI_BAD_OPTION_VALUE);
    EXPECT_NE(TakeErrorInfo().description.find("Safe"), std::string::npos);
  }
}

// Source 2 is the option string. A program limit only counts when it is tighter: 20 leaves 12 in
// force, while 5 takes over and names the program as its source. ClearSafetyLimit brings back the
// option string's 12, so 6 V passes.
TEST_F(SafetyEnvelopeTest, TheProgramSetsReadsAndClearsItsOwnLimit) {
  Open("DriverSetup=SafetyMaxVoltage=12");
  double value = -1;
  LONG source = -1;
  ASSERT_EQ(safety_->GetSafetyLimit(1, &value, &source), S_OK);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(source, 2);
  // Looser than the option string's: the option string's still holds.
  ASSERT_EQ(safety_->SetSafetyLimit(1, 20), S_OK);
  ASSERT_EQ(safety_->GetSafetyLimit(1, &value, &source), S_OK);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(source, 2);
  ASSERT_EQ(safety_->SetSafetyLimit(1, 5), S_OK);
  ExpectRefused(channel_->put_VoltageLevel(6),
                "Voltage level 6 V is above the safety envelope's maximum voltage 5 V (set by the program, "
                "hvx_set_safety_limit)");
  ASSERT_EQ(safety_->ClearSafetyLimit(1), S_OK);
  EXPECT_EQ(channel_->put_VoltageLevel(6), S_OK);
  // Unset limits: 0, or 1 for the output switch, from nowhere.
  ASSERT_EQ(safety_->GetSafetyLimit(5, &value, &source), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(source, 0);
  ASSERT_EQ(safety_->SetSafetyLimit(5, 0), S_OK);
  EXPECT_EQ(channel_->put_Enabled(VARIANT_TRUE), E_HALVEX_SAFETY_ENVELOPE);
  (void)TakeErrorInfo();
  // Limit numbers 0 and 6 are outside the accepted range. NaN and infinite limits are rejected,
  // and the output switch accepts only 0 or 1.
  for (const auto& [which, bad] :
       std::vector<std::pair<LONG, double>>{{0, 1}, {6, 1}, {1, std::nan("")}, {2, HUGE_VAL}, {5, 0.5}, {5, 2}}) {
    SCOPED_TRACE(which);
    EXPECT_EQ(safety_->SetSafetyLimit(which, bad), E_IVI_INVALID_VALUE);
  }
  EXPECT_EQ(safety_->GetSafetyLimit(9, &value, &source), E_IVI_INVALID_VALUE);
}

// For each limit the tighter of store and option string holds, and the message names that source.
// The option's 8 V beats the store's 10 V, while the store's 1.5 A beats the option's 4 A. The
// store allows the output, so switching on passes.
TEST_F(SafetyEnvelopeTest, TheStoreLimitsTheSessionAndTheTighterOfStoreAndOptionHolds) {
  WriteStore({DataComponent::MakeReal("MaxVoltage", 10), DataComponent::MakeReal("MaxCurrent", 1.5),
              DataComponent::MakeBoolean("OutputAllowed", true), DataComponent::MakeString("Owner", "lab 3")});
  // The option string tightens the voltage and would loosen the current: the current stays the store's.
  Open("DriverSetup=SafetyMaxVoltage=8, SafetyMaxCurrent=4", "Bench");
  ExpectRefused(channel_->put_VoltageLevel(9),
                "Voltage level 9 V is above the safety envelope's maximum voltage 8 V (set by DriverSetup of the "
                "option string)");
  ExpectRefused(channel_->put_CurrentLimit(2),
                "Current limit 2 A is above the safety envelope's maximum current limit 1.5 A (set by the "
                "configuration store, driver session 'bench1')");
  EXPECT_EQ(channel_->put_Enabled(VARIANT_TRUE), S_OK);
}

// Each component has the wrong type or a bad value. Opening the logical name fails with a
// file-format error naming the envelope structure. The store is rewritten for every row, and no
// Close is needed since the open fails.
TEST_F(SafetyEnvelopeTest, AMalformedStoreEnvelopeRefusesTheOpen) {
  for (DataComponent bad :
       {DataComponent::MakeString("MaxVoltage", "12"), DataComponent::MakeReal("OutputAllowed", 1),
        DataComponent::MakeReal("MaxOcp", std::nan("")), DataComponent::MakeReal("SafeStateRampRate", 0)}) {
    SCOPED_TRACE(bad.name);
    WriteStore({bad});
    EXPECT_EQ(Init("", false, false, "Bench"), E_IVI_INVALID_FILE_FORMAT);
    EXPECT_NE(TakeErrorInfo().description.find("Safety Envelope"), std::string::npos);
  }
}

// Serializing after reading, and again after reading that text, gives the same text. The envelope
// keeps all five children in their order, the unknown "Owner" included.
TEST_F(SafetyEnvelopeTest, TheStoreKeepsTheEnvelopeAndItsUnknownChildrenThroughARoundTrip) {
  WriteStore({DataComponent::MakeReal("MaxVoltage", 10), DataComponent::MakeBoolean("OutputAllowed", false),
              DataComponent::MakeBoolean("SafeState", true), DataComponent::MakeReal("SafeStateRampRate", 2.5),
              DataComponent::MakeString("Owner", "lab 3")});
  config::ConfigStore store;
  std::string why;
  ASSERT_EQ(store.Deserialize(std::getenv("IVI_CONFIG_STORE"), &why), S_OK) << why;
  const std::string first = store.SerializeText();
  config::ConfigStore again;
  ASSERT_EQ(again.DeserializeText(first, &why), S_OK) << why;
  EXPECT_EQ(again.SerializeText(), first);
  const config::DataComponent* envelope =
      config::FindDataComponent(again.FindDriverSession("bench1")->dataComponents, session::kSafetyEnvelopeComponent);
  ASSERT_NE(envelope, nullptr);
  ASSERT_EQ(envelope->dataComponents.size(), 5u);
  EXPECT_EQ(envelope->dataComponents[4].name, "Owner");
}

// The preview reply gives the preset's current, voltage, OCP and OVP. Its 24 V exceeds the 12 V
// maximum, so only the preview query is sent. Preset 3 has 10 V and a 2 A OCP within the 3 A
// maximum, so the recall itself follows.
TEST_F(SafetyEnvelopeTest, ARecallIsPreviewedAndRefusedWhenTheMemoryIsOutside) {
  Open("DriverSetup=SafetyMaxVoltage=12, SafetyMaxOcp=3");
  ComPtr<IHalvexSystem> system;
  ASSERT_EQ(driver_->QueryInterface(IidOf<IHalvexSystem>(), reinterpret_cast<void**>(system.GetAddressOf())), S_OK);
  // Current, voltage, OCP, OVP.
  script_->Reply("MEM:REC:PREV? 2", "1.5,24,2,30\n");
  EXPECT_EQ(system->RecallMemory(2), E_HALVEX_SAFETY_ENVELOPE);
  EXPECT_EQ(TakeErrorInfo().description,
            "Halvex: The preset memory's voltage level 24 V is above the safety envelope's maximum voltage 12 V (set "
            "by DriverSetup of the option string).");
  EXPECT_EQ(script_->writes, std::vector<std::string>{"MEM:REC:PREV? 2"});
  script_->writes.clear();
  script_->Reply("MEM:REC:PREV? 3", "1.5,10,2,30\n");
  EXPECT_EQ(system->RecallMemory(3), S_OK);
  EXPECT_EQ(script_->writes, (std::vector<std::string>{"MEM:REC:PREV? 3", "MEM:REC 3"}));
}

// After "*RST;*OPC?", each limited setting is read back. A value above its maximum is written down
// to it: current 10 to 2, triggered current 10 to 2, OVP 66 to 13. The output reads off, so no
// command follows. No voltage maximum is set, so no voltage is queried.
TEST_F(SafetyEnvelopeTest, AResetBringsWhatItRaisedDownToTheMaximums) {
  Open("DriverSetup=SafetyMaxCurrent=2, SafetyMaxOvp=13, SafetyOutputAllowed=false");
  script_->Reply("*RST;*OPC?", "1\n");
  script_->Reply("OUTP?", "0\n");
  script_->Reply("CURR?", "10\n");
  script_->Reply("CURR:TRIG?", "10\n");
  script_->Reply("VOLT:PROT?", "66\n");
  EXPECT_EQ(Utility()->Reset(), S_OK) << TakeErrorInfo().description;
  EXPECT_EQ(script_->writes, (std::vector<std::string>{"*RST;*OPC?", "OUTP?", "CURR?", "CURR 2", "CURR:TRIG?",
                                                       "CURR:TRIG 2", "VOLT:PROT?", "VOLT:PROT 13"}));
}

}  // namespace
}  // namespace halvx::testing
