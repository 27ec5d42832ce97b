// Tests of the edits behind the configuration command: add and remove logical names with their
// sessions and hardware assets, then write and read the store back.
#include <gtest/gtest.h>

#include "platform/config/config_store.h"
#include "platform/registry/temp_dir.h"

namespace halvx::config {
namespace {

using halvx::testing::TempDir;

// Builds a simulated session that names the given asset and the module "halvx"; the round-trip
// test below checks that both values survive a write and a read, even though no module is ever
// added to the store.
DriverSession Session(std::string name, std::string asset) {
  DriverSession session;
  session.name = std::move(name);
  session.hardwareAssetName = std::move(asset);
  session.softwareModuleName = "halvx";
  session.simulate = true;
  return session;
}

// Each add checks its input. An empty name gives kStoreErrorInvalidName, a name already held gives
// kStoreErrorDuplicateName, and a reference to an asset or session that is not held gives
// kStoreErrorNotFound. Later adds refer to earlier ones, so the steps must run in this order.
TEST(StoreEdits, AddChecksNamesAndReferences) {
  ConfigStore store;
  EXPECT_EQ(store.AddHardwareAsset({"", "", {}, "x"}), kStoreErrorInvalidName);
  EXPECT_EQ(store.AddHardwareAsset({"Bench", "", {}, "TCPIP0::h::inst0::INSTR"}), S_OK);
  EXPECT_EQ(store.AddHardwareAsset({"Bench", "", {}, "other"}), kStoreErrorDuplicateName);
  // "Nowhere" is not a held asset, so this add is refused without taking the name "S", and the
  // next line can still add "S".
  EXPECT_EQ(store.AddDriverSession(Session("S", "Nowhere")), kStoreErrorNotFound);
  EXPECT_EQ(store.AddDriverSession(Session("S", "Bench")), S_OK);
  EXPECT_EQ(store.AddDriverSession(Session("S", "")), kStoreErrorDuplicateName);
  EXPECT_EQ(store.AddDriverSession(Session("NoModule", "")), S_OK) << "a module may be absent";
  EXPECT_EQ(store.AddLogicalName({"L", "", "Missing"}), kStoreErrorNotFound);
  EXPECT_EQ(store.AddLogicalName({"L", "", "S"}), S_OK);
  EXPECT_EQ(store.AddLogicalName({"L", "", "S"}), kStoreErrorDuplicateName);
  // A default-built module has an empty name and fails the name check.
  EXPECT_EQ(store.AddSoftwareModule({}), kStoreErrorInvalidName);
}

// Bench is used by S1 and S2; A and B refer to S1 and C refers to S2. This shape lets each removal
// below test whether something is still referred to.
TEST(StoreEdits, RemoveKeepsWhatIsStillReferred) {
  ConfigStore store;
  ASSERT_EQ(store.AddHardwareAsset({"Bench", "", {}, "ASRL1::INSTR"}), S_OK);
  ASSERT_EQ(store.AddDriverSession(Session("S1", "Bench")), S_OK);
  ASSERT_EQ(store.AddDriverSession(Session("S2", "Bench")), S_OK);
  ASSERT_EQ(store.AddLogicalName({"A", "", "S1"}), S_OK);
  ASSERT_EQ(store.AddLogicalName({"B", "", "S1"}), S_OK);
  ASSERT_EQ(store.AddLogicalName({"C", "", "S2"}), S_OK);

  // S1 is still referred to by A and B, and Bench by both sessions, so a direct removal of either
  // is refused.
  EXPECT_EQ(store.RemoveDriverSession("S1"), kStoreErrorInUse);
  EXPECT_EQ(store.RemoveHardwareAsset("Bench"), kStoreErrorInUse);
  EXPECT_EQ(store.RemoveLogicalName("Nope", true), kStoreErrorNotFound);

  // Passing true also removes the session, but only once no other logical name refers to it; here
  // B still does.
  ASSERT_EQ(store.RemoveLogicalName("A", true), S_OK);
  EXPECT_NE(store.FindDriverSession("S1"), nullptr) << "B still refers to S1";
  // Now nothing refers to S1, so it goes, but its asset stays because S2 still uses it.
  ASSERT_EQ(store.RemoveLogicalName("B", true), S_OK);
  EXPECT_EQ(store.FindDriverSession("S1"), nullptr);
  EXPECT_NE(store.FindHardwareAsset("Bench"), nullptr) << "S2 still uses the asset";
  // Passing false keeps S2 even with no logical name left. S2 must then be removed before Bench,
  // since Bench is in use until S2 is gone.
  ASSERT_EQ(store.RemoveLogicalName("C", false), S_OK);
  EXPECT_NE(store.FindDriverSession("S2"), nullptr) << "kept when not asked to remove";
  ASSERT_EQ(store.RemoveDriverSession("S2"), S_OK);
  ASSERT_EQ(store.RemoveHardwareAsset("Bench"), S_OK);
  EXPECT_TRUE(store.HardwareAssets().empty());
}

TEST(StoreEdits, AddedLogicalNameResolvesAfterWritingAndReading) {
  TempDir dir;
  const std::string path = dir.File("IviConfigurationStore.xml");
  std::string error;
  ConfigStore store;
  EXPECT_EQ(store.Deserialize(path, &error), kStoreAbsent) << "a fresh machine has no store";
  ASSERT_EQ(store.AddHardwareAsset({"PsuAsset", "", {}, "TCPIP0::192.168.1.9::5025::SOCKET"}), S_OK);
  DriverSession session = Session("PsuSession", "PsuAsset");
  session.driverSetup = "Model=HLX-140";
  ASSERT_EQ(store.AddDriverSession(session), S_OK);
  ASSERT_EQ(store.AddLogicalName({"Psu", "bench supply", "PsuSession"}), S_OK);
  ASSERT_EQ(store.Serialize(path, &error), S_OK) << error;

  ConfigStore again;
  ASSERT_EQ(again.Deserialize(path, &error), S_OK) << error;
  const DriverSession* read = nullptr;
  // GetDriverSession is given the logical name "Psu" and returns the session that name refers to,
  // read from the file.
  ASSERT_EQ(again.GetDriverSession("Psu", &read), S_OK);
  EXPECT_EQ(read->driverSetup, "Model=HLX-140");
  EXPECT_TRUE(read->simulate);
  EXPECT_EQ(read->softwareModuleName, "halvx") << "kept by name though the store has no module";
  // The asset is found through the name the session keeps, so the session-to-asset link survives
  // the file.
  EXPECT_EQ(again.FindHardwareAsset(read->hardwareAssetName)->ioResourceDescriptor,
            "TCPIP0::192.168.1.9::5025::SOCKET");

  // This cascading removal reaches the asset too once nothing uses it, so the file written next
  // reads back with all three collections empty.
  ASSERT_EQ(again.RemoveLogicalName("Psu", true), S_OK);
  ASSERT_EQ(again.Serialize(path, &error), S_OK) << error;
  ConfigStore empty;
  ASSERT_EQ(empty.Deserialize(path, &error), S_OK) << error;
  EXPECT_TRUE(empty.LogicalNames().empty());
  EXPECT_TRUE(empty.DriverSessions().empty());
  EXPECT_TRUE(empty.HardwareAssets().empty());
}

}  // namespace
}  // namespace halvx::config
