// Tests of the configuration store against the golden store file: sessions, logical names,
// hardware assets, software modules, typed data components, tolerant reading and round trips.
#include "platform/config/config_store.h"

#include <gtest/gtest.h>

#include "platform/config/store_test_support.h"
#include "platform/registry/temp_dir.h"

namespace halvx::config {
namespace {

using halvx::config::testing::GoldenStorePath;
using halvx::config::testing::GoldenStoreText;
using halvx::testing::TempDir;

// Each test gets a store freshly read from the golden file. A failed read stops the test and
// prints the error text.
class GoldenStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(store_.Deserialize(GoldenStorePath(), &error), S_OK) << error;
  }
  ConfigStore store_;
};

// GetDriverSession tries logical names first and session names second, matching case exactly.
// "Shared" is both, and the logical name's target wins; the other names give
// kStoreErrorSessionNotFound.
TEST_F(GoldenStore, GetDriverSessionResolvesLogicalNamesFirst) {
  struct Case {
    const char* name;
    HRESULT code;
    const char* session;
  };
  const Case cases[] = {
      {"MyPsu", S_OK, "HalvexSession1"},
      {"HalvexSession1", S_OK, "HalvexSession1"},
      {"Shared", S_OK, "HalvexSession1"},  // the logical name wins over the session "Shared"
      {"Dangling", kStoreErrorSessionNotFound, nullptr},
      {"mypsu", kStoreErrorSessionNotFound, nullptr},
      {"TCPIP0::10.0.0.1::inst0::INSTR", kStoreErrorSessionNotFound, nullptr},
      {"", kStoreErrorSessionNotFound, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // session starts non-null, so the check that a failed lookup writes null into it means
    // something.
    const DriverSession* session = store_.FindDriverSession("Shared");  // overwritten
    EXPECT_EQ(store_.GetDriverSession(c.name, &session), c.code);
    if (c.session == nullptr) {
      EXPECT_EQ(session, nullptr);
    } else {
      ASSERT_NE(session, nullptr);
      EXPECT_EQ(session->name, c.session);
    }
  }
}

// The session refers to its module and asset by name, so the asset is looked up separately to
// reach its resource descriptor. The second virtual name, "PS", has one range from 1 to 2 starting
// at physical index 0.
TEST_F(GoldenStore, SessionCarriesWhatInitializeApplies) {
  const DriverSession* session = nullptr;
  ASSERT_EQ(store_.GetDriverSession("MyPsu", &session), S_OK);
  EXPECT_EQ(session->softwareModuleName, "halvx");
  ASSERT_EQ(session->hardwareAssetName, "BenchPsu1");
  const HardwareAsset* asset = store_.FindHardwareAsset(session->hardwareAssetName);
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->ioResourceDescriptor, "TCPIP0::127.0.0.1::inst0::INSTR");
  EXPECT_TRUE(session->cache);
  EXPECT_FALSE(session->interchangeCheck);
  EXPECT_TRUE(session->queryInstrStatus);
  EXPECT_TRUE(session->rangeCheck);
  EXPECT_FALSE(session->recordCoercions);
  EXPECT_TRUE(session->simulate);
  EXPECT_EQ(session->driverSetup, "Model=HLX-140");
  ASSERT_EQ(session->virtualNames.size(), 2u);
  EXPECT_EQ(session->virtualNames[1].name, "PS");
  ASSERT_EQ(session->virtualNames[1].ranges.size(), 1u);
  EXPECT_EQ(session->virtualNames[1].ranges[0].min, 1);
  EXPECT_EQ(session->virtualNames[1].ranges[0].max, 2);
  EXPECT_EQ(session->virtualNames[1].ranges[0].startingPhysicalIndex, 0);

  // A session remembers the name of a module the store no longer holds.
  const DriverSession* shared = store_.FindDriverSession("Shared");
  // The module name is kept even though FindSoftwareModule returns null for it, and an absent
  // asset reads as an empty string. ActualLocation reports the path the store was read from.
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->softwareModuleName, "removed-module");
  EXPECT_EQ(store_.FindSoftwareModule("removed-module"), nullptr);
  EXPECT_TRUE(shared->hardwareAssetName.empty());
  EXPECT_EQ(store_.ActualLocation(), GoldenStorePath());
}

// Besides its physical names and published APIs, a module holds its own initial settings. Its
// Model is HLX-110 and read-only, separate from the HLX-160 in the session's settings.
TEST_F(GoldenStore, SoftwareModuleWithPhysicalNamesAndPublishedApis) {
  const SoftwareModule* module = store_.FindSoftwareModule("halvx");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->prefix, "halvx");
  EXPECT_EQ(module->modulePath64, "libhalvx.so");
  EXPECT_EQ(module->progId, "Halvex.Halvex");
  EXPECT_EQ(module->supportedInstrumentModels, "HLX-110,HLX-120,HLX-130,HLX-140,HLX-150,HLX-160");
  ASSERT_EQ(module->physicalNames.size(), 2u);
  EXPECT_EQ(module->physicalNames[0].name, "OutputChannel0");
  EXPECT_EQ(module->physicalNames[1].name, "OutputChannel1");
  EXPECT_EQ(module->physicalNames[1].rcName, "OutputChannel");
  ASSERT_EQ(module->publishedApis.size(), 1u);
  EXPECT_EQ(module->publishedApis[0].name, "IviDCPwr");
  EXPECT_EQ(module->publishedApis[0].type, "IVI-C");
  EXPECT_EQ(module->publishedApis[0].majorVersion, 3);
  const DataComponent* settings = FindDataComponent(module->dataComponents, kConfigurableInitialSettings);
  ASSERT_NE(settings, nullptr);
  std::string model;
  ASSERT_EQ(FindDataComponent(settings->dataComponents, "Model")->GetString(&model), S_OK);
  EXPECT_EQ(model, "HLX-110");
  EXPECT_TRUE(FindDataComponent(settings->dataComponents, "Model")->readOnly);
}

// Each typed getter succeeds only on its own type. The API reference reads as a string naming the
// target and also carries the published API's name.
TEST_F(GoldenStore, DataComponentsHaveTypedValues) {
  const DataComponent* settings =
      FindDataComponent(store_.FindDriverSession("HalvexSession1")->dataComponents, kConfigurableInitialSettings);
  ASSERT_NE(settings, nullptr);
  ASSERT_EQ(settings->type, DataComponentType::kStructure);
  ASSERT_EQ(settings->dataComponents.size(), 6u);
  const auto& items = settings->dataComponents;
  std::string text;
  double real = 0;
  bool flag = false;
  std::int32_t integer = 0;
  EXPECT_EQ(items[0].GetString(&text), S_OK);
  EXPECT_EQ(text, "HLX-160");
  EXPECT_EQ(items[1].GetReal(&real), S_OK);
  EXPECT_DOUBLE_EQ(real, 5.25);
  EXPECT_EQ(items[1].units, "V");
  EXPECT_EQ(items[2].GetBoolean(&flag), S_OK);
  EXPECT_TRUE(flag);
  EXPECT_EQ(items[3].GetInteger(&integer), S_OK);
  EXPECT_EQ(integer, -250);
  EXPECT_EQ(items[4].type, DataComponentType::kStructure);
  ASSERT_EQ(items[4].dataComponents.size(), 1u);
  EXPECT_EQ(items[4].dataComponents[0].name, "Inner");
  EXPECT_EQ(items[5].type, DataComponentType::kApiReference);
  EXPECT_EQ(items[5].GetString(&text), S_OK);
  EXPECT_EQ(text, "MyPsu");
  EXPECT_EQ(items[5].publishedApiName, "IviDCPwr");

  // A typed read of another type fails and leaves the output alone.
  integer = 7;
  // A mismatched read returns kStoreErrorTypeMismatch and leaves the output alone, as integer
  // stays 7. A structure has no string value.
  EXPECT_EQ(items[0].GetInteger(&integer), kStoreErrorTypeMismatch);
  EXPECT_EQ(integer, 7);
  EXPECT_EQ(items[1].GetBoolean(&flag), kStoreErrorTypeMismatch);
  EXPECT_EQ(items[2].GetString(&text), kStoreErrorTypeMismatch);
  EXPECT_EQ(items[3].GetReal(&real), kStoreErrorTypeMismatch);
  EXPECT_EQ(items[4].GetString(&text), kStoreErrorTypeMismatch);
}

// Writing under a subdirectory of the temp directory and reading the file back must give identical
// serialized text. References by name must survive the trip too, including the logical name and
// the removed module's name.
TEST_F(GoldenStore, SerializeAndDeserializeRoundTrip) {
  TempDir dir;
  const std::string path = dir.File("sub/store.xml");
  std::string error;
  ASSERT_EQ(store_.Serialize(path, &error), S_OK) << error;
  ConfigStore again;
  ASSERT_EQ(again.Deserialize(path, &error), S_OK) << error;
  EXPECT_EQ(again.SerializeText(), store_.SerializeText());
  const DriverSession* session = nullptr;
  ASSERT_EQ(again.GetDriverSession("Shared", &session), S_OK);
  EXPECT_EQ(session->name, "HalvexSession1");
  EXPECT_EQ(again.FindDriverSession("Shared")->softwareModuleName, "removed-module");
  EXPECT_EQ(again.FindDriverSession("HalvexSession1")->hardwareAssetName, "BenchPsu1");
  EXPECT_EQ(again.FindSoftwareModule("halvx")->publishedApis.size(), 1u);
}

// A store built in memory is round-tripped through text. XML-special characters, leading and
// trailing spaces, a lone space, multi-byte UTF-8, 1e-300, 0.1, INT32_MIN and the largest physical
// index must all come back exactly; the doubles are compared with EXPECT_EQ, not approximately.
TEST(ConfigStoreRoundTrip, AwkwardTextAndNumbersSurvive) {
  ConfigStore store;
  HardwareAsset asset;
  asset.name = "A&B <\"quoted\"> 'x'";
  asset.ioResourceDescriptor = "  spaced  ";
  ASSERT_EQ(store.AddHardwareAsset(asset), S_OK);
  DriverSession session;
  session.name = "S\xC3\xA9ssion \xE2\x9A\xA1";
  session.hardwareAssetName = asset.name;
  session.driverSetup = " ";
  session.simulate = true;
  session.virtualNames.push_back({"V", "OutputChannel", {{"r", -3, -1, 2147483647}}});
  session.dataComponents.push_back(DataComponent::MakeStructure(
      std::string(kConfigurableInitialSettings),
      {DataComponent::MakeReal("tiny", 1e-300), DataComponent::MakeReal("tenth", 0.1),
       DataComponent::MakeInteger("min", INT32_MIN), DataComponent::MakeBoolean("off", false),
       DataComponent::MakeString("multi", "line1\nline2\ttab")}));
  ASSERT_EQ(store.AddDriverSession(session), S_OK);
  // The logical name L points to the session by its name, and the lookup below goes through it.
  ASSERT_EQ(store.AddLogicalName({"L", "", session.name}), S_OK);

  ConfigStore again;
  std::string error;
  ASSERT_EQ(again.DeserializeText(store.SerializeText(), &error), S_OK) << error;
  EXPECT_EQ(again.SerializeText(), store.SerializeText());
  const DriverSession* read = nullptr;
  ASSERT_EQ(again.GetDriverSession("L", &read), S_OK);
  EXPECT_EQ(read->name, session.name);
  EXPECT_EQ(read->driverSetup, " ");
  EXPECT_EQ(again.FindHardwareAsset(asset.name)->ioResourceDescriptor, "  spaced  ");
  const auto& items = FindDataComponent(read->dataComponents, kConfigurableInitialSettings)->dataComponents;
  double real = 0;
  ASSERT_EQ(items[0].GetReal(&real), S_OK);
  EXPECT_EQ(real, 1e-300);
  ASSERT_EQ(items[1].GetReal(&real), S_OK);
  EXPECT_EQ(real, 0.1);
  std::int32_t integer = 0;
  ASSERT_EQ(items[2].GetInteger(&integer), S_OK);
  EXPECT_EQ(integer, INT32_MIN);
  std::string text;
  ASSERT_EQ(items[4].GetString(&text), S_OK);
  EXPECT_EQ(text, "line1\nline2\ttab");
  EXPECT_EQ(read->virtualNames[0].ranges[0].startingPhysicalIndex, 2147483647);
}

TEST(ConfigStoreTolerance, OtherWritersShapesAreRead) {
  // Namespace prefixes, other name case, 1/0 and TRUE, a session in Sessions referred to from
  // DriverSessions, references by Name and by an idref on the holder, a type from the element
  // name, unknown elements and comments inside text.
  const std::string xml = R"(<?xml version="1.0"?>
<cs:IviConfigStore xmlns:cs="urn:example" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <cs:Unknown><cs:Anything>ignored</cs:Anything></cs:Unknown>
  <cs:SoftwareModules><cs:IviSoftwareModule xsi:id="m"><cs:Name>halvx</cs:Name></cs:IviSoftwareModule></cs:SoftwareModules>
  <cs:HardwareAssets><cs:IviHardwareAsset><cs:Name>Bench</cs:Name><cs:IOResourceDescriptor>ASRL1::INSTR</cs:IOResourceDescriptor></cs:IviHardwareAsset></cs:HardwareAssets>
  <cs:Sessions>
    <cs:IviSession><cs:Name>PlainSession</cs:Name></cs:IviSession>
    <cs:IviDriverSession cs:id="s1"><cs:name>S1</cs:name>
      <cs:SoftwareModule cs:idref="m"/>
      <cs:HardwareAsset><cs:IviHardwareAsset><cs:Name>Bench</cs:Name></cs:IviHardwareAsset></cs:HardwareAsset>
      <cs:Cache>1</cs:Cache><cs:Simulate> TRUE </cs:Simulate><cs:RangeCheck>0</cs:RangeCheck><cs:RecordCoercions/>
      <cs:DriverSetup>Model=<!-- split -->HLX-120</cs:DriverSetup>
      <cs:DataComponents><cs:IviInteger><cs:Name>Count</cs:Name><cs:Value> +42 </cs:Value></cs:IviInteger></cs:DataComponents>
    </cs:IviDriverSession>
  </cs:Sessions>
  <cs:DriverSessions><cs:IviDriverSession cs:idref="s1"/></cs:DriverSessions>
  <cs:LogicalNames><cs:IviLogicalName><cs:Name>Psu</cs:Name><cs:Session><cs:IviDriverSession><cs:Name>S1</cs:Name></cs:IviDriverSession></cs:Session></cs:IviLogicalName></cs:LogicalNames>
</cs:IviConfigStore>)";
  ConfigStore store;
  std::string error;
  ASSERT_EQ(store.DeserializeText(xml, &error), S_OK) << error;
  // S1 appears both in Sessions and in DriverSessions, and the plain IviSession is not a driver
  // session.
  ASSERT_EQ(store.DriverSessions().size(), 1u) << "listed twice, read once; the plain session skipped";
  const DriverSession* session = nullptr;
  // Psu reaches S1 through a nested session naming it. The module comes from an idref matching the
  // module's id, and the asset from a nested Name.
  ASSERT_EQ(store.GetDriverSession("Psu", &session), S_OK);
  EXPECT_EQ(session->softwareModuleName, "halvx");
  EXPECT_EQ(session->hardwareAssetName, "Bench");
  // "1" and the padded "TRUE" read as true, while "0" and the empty RecordCoercions read as false.
  EXPECT_TRUE(session->cache);
  EXPECT_TRUE(session->simulate);
  EXPECT_FALSE(session->rangeCheck);
  EXPECT_FALSE(session->recordCoercions);
  // The comment inside DriverSetup is dropped and the text on either side joined, and the padded
  // "+42" parses as 42.
  EXPECT_EQ(session->driverSetup, "Model=HLX-120");
  std::int32_t count = 0;
  ASSERT_EQ(session->dataComponents.size(), 1u);
  ASSERT_EQ(session->dataComponents[0].GetInteger(&count), S_OK);
  EXPECT_EQ(count, 42);
}

// The golden text is widened to UTF-16 little-endian behind an FF FE mark by adding a zero after
// each byte, which works only because every byte is ASCII. Reading must detect the mark and find
// the same session.
TEST(ConfigStoreTolerance, Utf16FileWithByteOrderMark) {
  const std::string utf8 = GoldenStoreText();
  std::string utf16 = "\xFF\xFE";
  for (char c : utf8) {  // the golden file is ASCII
    utf16 += c;
    utf16 += '\0';
  }
  ConfigStore store;
  std::string error;
  ASSERT_EQ(store.DeserializeText(utf16, &error), S_OK) << error;
  const DriverSession* session = nullptr;
  EXPECT_EQ(store.GetDriverSession("MyPsu", &session), S_OK);
}

}  // namespace
}  // namespace halvx::config
