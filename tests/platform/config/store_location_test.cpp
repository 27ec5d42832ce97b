// Tests of where the store is looked for and of the "no store" rules when it is opened.
#include <gtest/gtest.h>

#include "platform/config/config_store.h"
#include "platform/config/store_test_support.h"
#include "platform/registry/temp_dir.h"

namespace halvx::config {
namespace {

using halvx::config::testing::GoldenStoreText;
using halvx::testing::ScopedEnv;
using halvx::testing::TempDir;

// Clears the process default location at the end of a test.
struct ProcessDefaultGuard {
  // Sets the process default for the guard's lifetime. The destructor sets it back to empty, so no
  // later case or test inherits it.
  explicit ProcessDefaultGuard(std::string path) { SetProcessDefaultLocation(std::move(path)); }
  ~ProcessDefaultGuard() { SetProcessDefaultLocation({}); }
};

// The order is a non-empty IVI_CONFIG_STORE first, then a non-empty process default, then the
// master file Data/IviConfigurationStore.xml under IVIROOTDIR. When IVIROOTDIR is unset or empty,
// /opt/ivi is the root. Only the first two count as explicitly named.
TEST(StoreLocation, PrecedenceOfEnvironmentProcessDefaultAndMaster) {
  struct Case {
    const char* label;
    std::optional<std::string> env;
    std::string processDefault;
    std::optional<std::string> root;
    std::string path;
    StoreLocationSource source;
    bool explicitlyNamed;
  };
  // "root with slash" shows that a trailing slash is not doubled: "/r/" still gives
  // "/r/Data/IviConfigurationStore.xml".
  const std::vector<Case> cases = {
      {"environment first", "/e/s.xml", "/p/s.xml", "/r", "/e/s.xml", StoreLocationSource::kEnvironment, true},
      {"then the process default", std::nullopt, "/p/s.xml", "/r", "/p/s.xml", StoreLocationSource::kProcessDefault,
       true},
      {"empty environment ignored", "", "/p/s.xml", "/r", "/p/s.xml", StoreLocationSource::kProcessDefault, true},
      {"then the master under IVIROOTDIR", std::nullopt, "", "/r", "/r/Data/IviConfigurationStore.xml",
       StoreLocationSource::kMaster, false},
      {"root with slash", std::nullopt, "", "/r/", "/r/Data/IviConfigurationStore.xml", StoreLocationSource::kMaster,
       false},
      {"default root", std::nullopt, "", std::nullopt, "/opt/ivi/Data/IviConfigurationStore.xml",
       StoreLocationSource::kMaster, false},
      {"empty root is the default", std::nullopt, "", "", "/opt/ivi/Data/IviConfigurationStore.xml",
       StoreLocationSource::kMaster, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // All three guards are made inside the loop, so each case sets every input afresh and restores
    // it before the next case.
    ScopedEnv env("IVI_CONFIG_STORE", c.env);
    ScopedEnv root("IVIROOTDIR", c.root);
    ProcessDefaultGuard processDefault(c.processDefault);
    const StoreLocation location = LocateStore();
    EXPECT_EQ(location.path, c.path);
    EXPECT_EQ(location.source, c.source);
    EXPECT_EQ(location.explicitlyNamed, c.explicitlyNamed);
  }
}

// A missing file gives kStoreAbsent wherever it is. A broken file, malformed or with a document
// type, gives its own error only when it was named explicitly; a broken master file counts as no
// store.
TEST(StoreLocation, OpenGivesNoStoreUnlessAnExplicitFileIsBroken) {
  enum class Where { Environment, ProcessDefault, Master };
  enum class File { Missing, Golden, Malformed, Unsafe };
  struct Case {
    const char* label;
    Where where;
    File file;
    HRESULT code;
  };
  const std::vector<Case> cases = {
      {"environment, missing", Where::Environment, File::Missing, kStoreAbsent},
      {"environment, valid", Where::Environment, File::Golden, S_OK},
      {"environment, malformed", Where::Environment, File::Malformed, kStoreErrorMalformed},
      {"environment, document type", Where::Environment, File::Unsafe, kStoreErrorUnsafe},
      {"process default, malformed", Where::ProcessDefault, File::Malformed, kStoreErrorMalformed},
      {"process default, valid", Where::ProcessDefault, File::Golden, S_OK},
      {"master, missing", Where::Master, File::Missing, kStoreAbsent},
      {"master, valid", Where::Master, File::Golden, S_OK},
      {"master, malformed", Where::Master, File::Malformed, kStoreAbsent},
      {"master, document type", Where::Master, File::Unsafe, kStoreAbsent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    // Every case uses this one file, and IVIROOTDIR points at the folder, so the master path is
    // the same file. The reported path is therefore always this one.
    const std::string path = dir.File("Data/IviConfigurationStore.xml");
    switch (c.file) {
      case File::Missing: break;
      case File::Golden: dir.Write("Data/IviConfigurationStore.xml", GoldenStoreText()); break;
      case File::Malformed: dir.Write("Data/IviConfigurationStore.xml", "<IviConfigStore><Name>"); break;
      case File::Unsafe: dir.Write("Data/IviConfigurationStore.xml", "<!DOCTYPE x []><IviConfigStore/>"); break;
    }
    // Only the case's own source is set; for Master, the environment variable and the process
    // default are both left empty, so the lookup falls through to IVIROOTDIR.
    ScopedEnv env("IVI_CONFIG_STORE", c.where == Where::Environment ? std::optional<std::string>(path) : std::nullopt);
    ProcessDefaultGuard processDefault(c.where == Where::ProcessDefault ? path : "");
    ScopedEnv root("IVIROOTDIR", dir.Path());

    ConfigStore store;
    ASSERT_EQ(store.AddHardwareAsset({"Stale", "", {}, ""}), S_OK);
    StoreLocation where;
    std::string error;
    EXPECT_EQ(OpenConfigStore(&store, &where, &error), c.code) << error;
    EXPECT_EQ(where.path, path);
    const DriverSession* session = nullptr;
    // The golden store holds the logical name "MyPsu", so it resolves exactly when the open
    // succeeded.
    EXPECT_EQ(store.GetDriverSession("MyPsu", &session) == S_OK, c.code == S_OK);
    if (c.code != S_OK) {
      // Every other result, kStoreAbsent included, must come with a message.
      EXPECT_FALSE(error.empty());
    }
    if (c.code == kStoreAbsent) {
      EXPECT_TRUE(store.HardwareAssets().empty()) << "no store: nothing held";
    }
  }
}

}  // namespace
}  // namespace halvx::config
