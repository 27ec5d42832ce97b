// Initialize with a configuration store: logical names and driver sessions, stored options and
// DriverSetup against the option string, virtual names, initial settings, the software module.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "driver_fixture.h"
#include "halvx/result_codes.h"
#include "platform/config/config_store.h"

namespace halvx::testing {
namespace {

namespace fs = std::filesystem;
using config::DataComponent;

// Points IVI_CONFIG_STORE at a file in a fresh temporary directory. The file exists only once
// WriteStore or a test writes it.
class ConfigurationTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // The process id in the directory name keeps concurrent test processes from sharing one store
    // file.
    dir_ = fs::temp_directory_path() / ("halvx-config-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "IviConfigurationStore.xml").string();
    ::setenv("IVI_CONFIG_STORE", path_.c_str(), 1);
  }
  // Uses the error_code overload, so a failed removal does not throw out of TearDown.
  // IVI_CONFIG_STORE is left set here, and the base SetUp overwrites it for the next test.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A store with the driver's module, one hardware asset and one session "PsuSession" under the
  // logical name "MyPsu"; edit lets a test change the session before the file is written.
  void WriteStore(const std::function<void(config::DriverSession&, config::SoftwareModule&)>& edit = {}) {
    config::ConfigStore store;
    config::SoftwareModule module;
    module.name = "halvx";
    module.prefix = "halvx";
    // Both the module and the session get an empty initial-settings structure. Tests fill it in
    // through dataComponents[0].
    module.dataComponents.push_back(
        DataComponent::MakeStructure(std::string(config::kConfigurableInitialSettings), {}));
    config::DriverSession session;
    session.name = "PsuSession";
    session.softwareModuleName = "halvx";
    session.hardwareAssetName = "Bench";
    session.cache = true;
    session.rangeCheck = true;
    session.simulate = true;
    session.dataComponents.push_back(
        DataComponent::MakeStructure(std::string(config::kConfigurableInitialSettings), {}));
    // The edit callback runs before anything is added to the store, so changes to the module's
    // name or its physical names reach the serialized file.
    if (edit) edit(session, module);
    ASSERT_EQ(store.AddSoftwareModule(module), S_OK);
    config::HardwareAsset asset;
    asset.name = "Bench";
    asset.ioResourceDescriptor = "TCPIP0::10.9.8.7::5025::SOCKET";
    ASSERT_EQ(store.AddHardwareAsset(asset), S_OK);
    ASSERT_EQ(store.AddDriverSession(session), S_OK);
    ASSERT_EQ(store.AddLogicalName({"MyPsu", "", "PsuSession"}), S_OK);
    std::string why;
    // On failure, why receives the serializer's text, which is streamed into the assertion
    // message.
    ASSERT_EQ(store.Serialize(path_, &why), S_OK) << why;
  }

  fs::path dir_;
  std::string path_;
};

// The stored session has simulate set, so initializing through "MyPsu" writes nothing to the
// scripted I/O session.
TEST_F(ConfigurationTest, LogicalNameBringsTheStoredSession) {
  WriteStore([](config::DriverSession& s, config::SoftwareModule&) { s.driverSetup = "Model=HLX-140"; });
  // The arguments are an empty option string, no ID query, no reset, and the logical name as the
  // resource.
  ASSERT_EQ(Init("", false, false, "MyPsu"), S_OK);
  EXPECT_EQ(ReadString(&IIviDriverOperation::get_LogicalName), "MyPsu");
  EXPECT_EQ(ReadString(&IIviDriverOperation::get_IoResourceDescriptor), "TCPIP0::10.9.8.7::5025::SOCKET");
  EXPECT_TRUE(ReadFlag(&IIviDriverOperation::get_Simulate));
  EXPECT_TRUE(script_->writes.empty());
  // The stored DriverSetup set the model; parsing the (empty) option string cleared its text.
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentModel), "HLX-140");
  EXPECT_EQ(ReadString(&IIviDriverOperation::get_DriverSetup), "");
}

TEST_F(ConfigurationTest, OptionStringOverridesTheStore) {
  WriteStore();
  // The option string's Simulate and Cache values win over the stored true values. The session is
  // then live and opens the stored asset's address through the fake opener, so the only message
  // written is "*IDN?".
  ASSERT_EQ(Init("simulate=false, Cache=false", false, false, "MyPsu"), S_OK);
  EXPECT_FALSE(ReadFlag(&IIviDriverOperation::get_Simulate));
  EXPECT_FALSE(ReadFlag(&IIviDriverOperation::get_Cache));
  EXPECT_EQ(script_->writes, std::vector<std::string>{"*IDN?"});  // live, through the stored asset
}

TEST_F(ConfigurationTest, InitialSettingModelAndTypedSettings) {
  WriteStore([](config::DriverSession& s, config::SoftwareModule&) {
    // The key " Model " is padded with spaces and the lookups below use other letter cases
    // ("RETRIES", "gain", "fast", "model"), so setting names are matched with spaces trimmed and
    // case ignored.
    s.dataComponents[0].dataComponents = {
        DataComponent::MakeString(" Model ", "HLX-160"), DataComponent::MakeInteger("Retries", 3),
        DataComponent::MakeReal("Gain", 1.5), DataComponent::MakeBoolean("Fast", true)};
  });
  // The session name itself serves as the resource, with no logical name in between.
  ASSERT_EQ(Init("", false, false, "PsuSession"), S_OK);
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentModel), "HLX-160");
  std::int32_t retries = 0;
  double gain = 0;
  bool fast = false;
  std::string model;
  EXPECT_TRUE(driver_->GetInitialSettingInteger("RETRIES", &retries));
  EXPECT_EQ(retries, 3);
  EXPECT_TRUE(driver_->GetInitialSettingReal("gain", &gain));
  EXPECT_EQ(gain, 1.5);
  EXPECT_TRUE(driver_->GetInitialSettingBool("fast", &fast));
  EXPECT_TRUE(fast);
  EXPECT_TRUE(driver_->GetInitialSettingString("model", &model));
  // "retries" is stored as an integer, so the string getter refuses it, as it does for an absent
  // name.
  EXPECT_FALSE(driver_->GetInitialSettingString("retries", &model));  // another kind
  EXPECT_FALSE(driver_->GetInitialSettingBool("absent", &fast));
}

TEST_F(ConfigurationTest, VirtualNamesWithRangesNameTheOutput) {
  WriteStore([](config::DriverSession& s, config::SoftwareModule&) {
    // "PS" carries a range. As traced by the checks below, "ps1" resolves to OutputChannel0 and
    // "ps2" to OutputChannel1, while "Main" maps straight to OutputChannel1.
    s.virtualNames.push_back({"PS", "OutputChannel", {{"r", 1, 2, 0}}});
    s.virtualNames.push_back({"Main", "OutputChannel1", {}});
  });
  ASSERT_EQ(Init("", false, false, "MyPsu"), S_OK);
  std::string physical;
  EXPECT_TRUE(driver_->FindPhysicalName("ps1", &physical));
  EXPECT_EQ(physical, "OutputChannel0");
  EXPECT_TRUE(driver_->FindPhysicalName("ps2", &physical));
  EXPECT_EQ(physical, "OutputChannel1");

  ComPtr<IHalvexOutputs> outputs;
  ASSERT_EQ(Driver()->QueryInterface(outputs.GetAddressOf()), S_OK);
  // Virtual names resolve through get_Item whatever their letter case.
  for (const char* name : {"ps2", "PS2", "main", "MAIN"}) {
    SCOPED_TRACE(name);
    ComPtr<IHalvexOutputChannel> channel;
    com::Bstr n(name);
    EXPECT_EQ(outputs->get_Item(n.Get(), channel.GetAddressOf()), S_OK);
  }
  ComPtr<IHalvexOutputChannel> none;
  com::Bstr ps1("PS1");  // maps to OutputChannel0, which this supply does not have
  EXPECT_EQ(outputs->get_Item(ps1.Get(), none.GetAddressOf()), E_IVI_UNKNOWN_PHYSICAL_IDENTIFIER);
  com::Bstr name;
  // get_Name reports the physical name only, even though virtual names for this channel exist.
  EXPECT_EQ(outputs->get_Name(1, name.Receive()), S_OK);
  EXPECT_EQ(name.Utf8(), "OutputChannel1");  // a virtual name is never reported
}

TEST_F(ConfigurationTest, QualifiedPhysicalNameOfTheModule) {
  WriteStore([](config::DriverSession&, config::SoftwareModule& m) {
    // The module declares a qualified physical name containing "!!". get_Name then reports that
    // full qualified form instead of the plain channel name.
    m.physicalNames.push_back({"OutputChannel!!OutputChannel1", "OutputChannel", {}, {}});
  });
  ASSERT_EQ(Init("", false, false, "MyPsu"), S_OK);
  ComPtr<IIviDCPwrOutputs> outputs;
  ASSERT_EQ(Driver()->QueryInterface(outputs.GetAddressOf()), S_OK);
  com::Bstr name;
  EXPECT_EQ(outputs->get_Name(1, name.Receive()), S_OK);
  EXPECT_EQ(name.Utf8(), "OutputChannel!!OutputChannel1");
}

TEST_F(ConfigurationTest, PlainAddressUsesTheModuleSettings) {
  WriteStore([](config::DriverSession&, config::SoftwareModule& m) {
    m.dataComponents[0].dataComponents = {DataComponent::MakeString("Model", "HLX-110")};
  });
  // Given a plain address, there is no logical name and the descriptor is the address itself. The
  // initial settings then come from the module, so the model is HLX-110.
  ASSERT_EQ(Init("Simulate=true", false, false, "TCPIP0::127.0.0.1::5025::SOCKET"), S_OK);
  EXPECT_EQ(ReadString(&IIviDriverOperation::get_LogicalName), "");
  EXPECT_EQ(ReadString(&IIviDriverOperation::get_IoResourceDescriptor), "TCPIP0::127.0.0.1::5025::SOCKET");
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentModel), "HLX-110");
}

TEST_F(ConfigurationTest, StoreWithoutTheDriversModule) {
  // With the module renamed, the store has no "halvx" module. Initialize fails even with a plain
  // address and simulation on.
  WriteStore([](config::DriverSession&, config::SoftwareModule& m) { m.name = "other"; });
  EXPECT_EQ(Init("Simulate=true", false, false, "TCPIP0::127.0.0.1::5025::SOCKET"), E_IVI_CANNOT_RECOVER);
  EXPECT_EQ(TakeErrorInfo().description,
            "Halvex: Unrecoverable failure.\r\nSoftware module could not be loaded from the IVI Configuration Store.");
}

// The file is deliberately left as a truncated XML fragment.
TEST_F(ConfigurationTest, BrokenStoreTheUserNamedIsReported) {
  {
    std::FILE* f = std::fopen(path_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("<IviConfigStore><DriverSessions><DriverSession>", f);  // cut short
    std::fclose(f);
  }
  // The store was named explicitly through IVI_CONFIG_STORE, so its bad format fails Initialize.
  EXPECT_EQ(Init("Simulate=true"), E_IVI_INVALID_FILE_FORMAT);
  EXPECT_NE(TakeErrorInfo().description.find("Halvex: Invalid file format."), std::string::npos);
  // The same file where nobody named it is simply no store.
  ::unsetenv("IVI_CONFIG_STORE");
  ::setenv("IVIROOTDIR", dir_.c_str(), 1);
  // With IVI_CONFIG_STORE unset, the store is looked for at
  // IVIROOTDIR/Data/IviConfigurationStore.xml, so the broken file is copied there.
  fs::create_directories(dir_ / "Data");
  fs::copy_file(path_, dir_ / "Data" / "IviConfigurationStore.xml");
  EXPECT_EQ(Init("Simulate=true"), S_OK);
  ::unsetenv("IVIROOTDIR");
}

}  // namespace
}  // namespace halvx::testing
