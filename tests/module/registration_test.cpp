// Tests of registration in the file-backed registry: the exact keys and values, ProgID
// resolution through CurVer, per-user against machine-wide registration, unregistration that
// leaves the shared keys, the type library's keys, and failures that change nothing.
#include <locale.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "halvx/com/guid.h"
#include "halvx/interfaces.h"
#include "halvx/module.h"
#include "module/prog_id_lookup.h"
#include "module/type_library_registration.h"
#include "module_test_support.h"
#include "platform/registry/registry_status.h"
#include "support/error_info_reader.h"

namespace halvx::module {
namespace {

using registry::Hive;
using registry::RegistryHive;
using test::RegistryScope;

// Text forms of the GUIDs, used to build the key paths the registration must produce.
const std::string kAppId = com::GuidToString(APPID_HalvexLib);
const std::string kDriver = com::GuidToString(CLSID_Halvex);
const std::string kChannel = com::GuidToString(CLSID_HalvexOutputChannel);
const std::string kLibId = com::GuidToString(LIBID_HalvexLib);

struct Expected {
  std::string key;  // below SOFTWARE\Classes
  std::string value;
  std::string data;
};

// Builds the full list of values written under SOFTWARE\Classes: two AppID rows plus twelve per
// class, 26 in all. The module path comes from the running module.
std::vector<Expected> ExpectedRegistration() {
  const std::string module = CHalvexModule::ModulePath();
  std::vector<Expected> rows = {
      {"AppID\\" + kAppId, "", "HalvexLib"},
      {"AppID\\halvx.dll", "AppID", kAppId},
  };
  struct Class {
    std::string clsid, progId, description;
  };
  for (const Class& c : {Class{kDriver, "Halvex.Halvex", "Halvex Class"},
                         Class{kChannel, "Halvex.OutputChannel", "HalvexOutputChannel Class"}}) {
    const std::string key = "CLSID\\" + c.clsid;
    const std::vector<Expected> more = {
        {c.progId + ".1", "", c.description},
        {c.progId + ".1\\CLSID", "", c.clsid},
        {c.progId, "", c.description},
        {c.progId + "\\CLSID", "", c.clsid},
        {c.progId + "\\CurVer", "", c.progId + ".1"},
        {key, "", c.description},
        {key + "\\ProgID", "", c.progId + ".1"},
        {key + "\\VersionIndependentProgID", "", c.progId},
        {key + "\\InprocServer32", "", module},
        {key + "\\InprocServer32", "ThreadingModel", "Both"},
        {key, "AppID", kAppId},
        {key + "\\TypeLib", "", kLibId},
    };
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}

// Stops at the first missing value, since the rows after it would only add noise.
void ExpectRegistered(const RegistryHive& hive) {
  for (const Expected& row : ExpectedRegistration()) {
    SCOPED_TRACE(row.key + " [" + row.value + "]");
    std::string data;
    ASSERT_EQ(hive.GetString("SOFTWARE\\Classes\\" + row.key, row.value, &data), S_OK);
    EXPECT_EQ(data, row.data);
  }
}

// Every key the registration writes, for checking that nothing of it is left.
const std::vector<std::string> kRemovedKeys = {
    "AppID\\" + kAppId,     "AppID\\halvx.dll",  "Halvex.Halvex.1",    "Halvex.Halvex",      "Halvex.OutputChannel.1",
    "Halvex.OutputChannel", "CLSID\\" + kDriver, "CLSID\\" + kChannel, "TypeLib\\" + kLibId,
};

// RegistryScope resets per-user registration to off, so this call targets the machine hive.
TEST(Registration, WritesEveryKeyOfBothClassesMachineWide) {
  RegistryScope scope;
  ASSERT_EQ(DllRegisterServer(), S_OK);
  ExpectRegistered(scope.Load(Hive::kLocalMachine));
  EXPECT_FALSE(scope.Load(Hive::kCurrentUser).KeyExists("SOFTWARE\\Classes")) << "the user hive is left alone";

  // Registering again changes nothing, and the class key is rebuilt rather than merged.
  ASSERT_EQ(
      registry::UpdateHive(
          Hive::kLocalMachine,
          [](RegistryHive& h) { return h.SetString("SOFTWARE\\Classes\\CLSID\\" + kDriver + "\\Stale", "", "old"); },
          nullptr),
      S_OK);
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const RegistryHive hive = scope.Load(Hive::kLocalMachine);
  ExpectRegistered(hive);
  // The stale subkey is gone because the CLSID key is cleared before it is written again.
  EXPECT_FALSE(hive.KeyExists("SOFTWARE\\Classes\\CLSID\\" + kDriver + "\\Stale"));
}

TEST(Registration, ProgIdResolvesThroughCurVerToTheClassId) {
  RegistryScope scope;
  CLSID clsid = GUID_NULL;
  // Resolution reads only the registry, so it fails until the classes are registered.
  EXPECT_EQ(ClassIdFromRegisteredProgId("Halvex.Halvex", &clsid, nullptr), CO_E_CLASSSTRING) << "not registered yet";
  ASSERT_EQ(DllRegisterServer(), S_OK);
  struct Case {
    std::string progId;
    HRESULT expected;
    CLSID clsid;
    std::string resolved;
  };
  // Names match without regard to case. Resolved receives the versioned ProgID, and a CLSID key
  // path is not accepted as a ProgID.
  const Case cases[] = {
      {"Halvex.Halvex", S_OK, CLSID_Halvex, "Halvex.Halvex.1"},
      {"halvex.HALVEX", S_OK, CLSID_Halvex, "Halvex.Halvex.1"},
      {"Halvex.Halvex.1", S_OK, CLSID_Halvex, "Halvex.Halvex.1"},
      {"Halvex.OutputChannel", S_OK, CLSID_HalvexOutputChannel, "Halvex.OutputChannel.1"},
      {"Halvex.Halvex.2", CO_E_CLASSSTRING, GUID_NULL, ""},
      {"", CO_E_CLASSSTRING, GUID_NULL, ""},
      {"CLSID\\" + kDriver, CO_E_CLASSSTRING, GUID_NULL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progId);
    // Starts as "x" so the test can see a failure clear it to an empty string.
    std::string resolved = "x";
    EXPECT_EQ(ClassIdFromRegisteredProgId(c.progId, &clsid, &resolved), c.expected);
    EXPECT_EQ(clsid, c.clsid);
    EXPECT_EQ(resolved, c.resolved);
  }

  // CurVer is followed, not the version-independent key's own CLSID; a loop is refused.
  ASSERT_EQ(registry::UpdateHive(
                Hive::kLocalMachine,
                [](RegistryHive& h) {
                  // Makes the version-independent key's own CLSID unreadable. Resolution still
                  // succeeds because it goes through CurVer to the versioned key.
                  HX_RETURN_IF_FAILED(h.SetString("SOFTWARE\\Classes\\Halvex.Halvex\\CLSID", "", "not a guid"));
                  // Two ProgIDs whose CurVer values point at each other.
                  HX_RETURN_IF_FAILED(h.SetString("SOFTWARE\\Classes\\Loop.A\\CurVer", "", "Loop.B"));
                  return h.SetString("SOFTWARE\\Classes\\Loop.B\\CurVer", "", "Loop.A");
                },
                nullptr),
            S_OK);
  EXPECT_EQ(ClassIdFromRegisteredProgId("Halvex.Halvex", &clsid, nullptr), S_OK);
  EXPECT_EQ(clsid, CLSID_Halvex);
  EXPECT_EQ(ClassIdFromRegisteredProgId("Loop.A", &clsid, nullptr), CO_E_CLASSSTRING);
}

TEST(Registration, InstallCommandLineChoosesTheHive) {
  struct Case {
    const char* label;
    const char16_t* commandLine;
    Hive hive;
  };
  // Only the exact word "user", in any letter case, selects the user hive. A longer word, a
  // prefix, a leading blank, an empty string or null all fall back to machine-wide.
  const Case cases[] = {
      {"USER", u"USER", Hive::kCurrentUser}, {"user", u"user", Hive::kCurrentUser},
      {"UsEr", u"UsEr", Hive::kCurrentUser}, {"users", u"users", Hive::kLocalMachine},
      {"use", u"use", Hive::kLocalMachine},  {"leading blank", u" user", Hive::kLocalMachine},
      {"empty", u"", Hive::kLocalMachine},   {"null", nullptr, Hive::kLocalMachine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh scope per case gives a new folder and resets the hive choice left by the previous
    // case.
    RegistryScope scope;
    ASSERT_EQ(DllInstall(1, c.commandLine), S_OK);
    // The hive that must stay untouched in this case.
    const Hive other = c.hive == Hive::kCurrentUser ? Hive::kLocalMachine : Hive::kCurrentUser;
    ExpectRegistered(scope.Load(c.hive));
    EXPECT_FALSE(scope.Load(other).KeyExists("SOFTWARE\\Classes"));
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(ClassIdFromRegisteredProgId("Halvex.Halvex", &clsid, nullptr), S_OK);
    EXPECT_EQ(clsid, CLSID_Halvex);

    // The choice holds for the rest of the process: plain unregistration uses the same hive.
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    // Every key the registration wrote is gone from the hive that was chosen.
    for (const std::string& key : kRemovedKeys)
      EXPECT_FALSE(scope.Load(c.hive).KeyExists("SOFTWARE\\Classes\\" + key)) << key;
  }
}

TEST(Registration, UninstallPerUserLeavesTheMachineRegistration) {
  RegistryScope scope;
  ASSERT_EQ(DllRegisterServer(), S_OK);
  ASSERT_EQ(DllInstall(1, u"user"), S_OK);
  // DllInstall with 0 unregisters from the hive its command line names.
  ASSERT_EQ(DllInstall(0, u"user"), S_OK);
  EXPECT_FALSE(scope.Load(Hive::kCurrentUser).KeyExists("SOFTWARE\\Classes\\Halvex.Halvex"));
  ExpectRegistered(scope.Load(Hive::kLocalMachine));
}

TEST(Registration, UnregistrationLeavesSharedKeysAndOtherComponents) {
  RegistryScope scope;
  ASSERT_EQ(DllRegisterServer(), S_OK);
  // Another component's class, AppID and type library, and a subkey of another product under
  // one of our ProgIDs.
  ASSERT_EQ(registry::UpdateHive(
                Hive::kLocalMachine,
                [](RegistryHive& h) {
                  HX_RETURN_IF_FAILED(
                      h.SetString("SOFTWARE\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}", "", "Other"));
                  HX_RETURN_IF_FAILED(h.SetString("SOFTWARE\\Classes\\AppID\\other.dll", "AppID", "x"));
                  HX_RETURN_IF_FAILED(h.SetString(
                      "SOFTWARE\\Classes\\TypeLib\\{66666666-2222-3333-4444-555555555555}\\1.0", "", "Other"));
                  return h.SetString("SOFTWARE\\Classes\\Halvex.Halvex\\Extension", "", "someone else's");
                },
                nullptr),
            S_OK);
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  const RegistryHive hive = scope.Load(Hive::kLocalMachine);
  // The shared AppID, CLSID and TypeLib parent keys stay even once emptied of our entries.
  for (const char* key : {"AppID", "CLSID", "TypeLib"})
    EXPECT_TRUE(hive.KeyExists(std::string("SOFTWARE\\Classes\\") + key)) << key << " is never removed";
  EXPECT_TRUE(hive.KeyExists("SOFTWARE\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}"));
  EXPECT_TRUE(hive.KeyExists("SOFTWARE\\Classes\\AppID\\other.dll"));
  EXPECT_TRUE(hive.KeyExists("SOFTWARE\\Classes\\TypeLib\\{66666666-2222-3333-4444-555555555555}\\1.0"));
  for (const std::string& key : kRemovedKeys) {
    // Halvex.Halvex is checked separately below, because a foreign subkey keeps it.
    if (key == "Halvex.Halvex") continue;
    EXPECT_FALSE(hive.KeyExists("SOFTWARE\\Classes\\" + key)) << key;
  }
  // The foreign subkey keeps its parent, but nothing of ours stays in it.
  EXPECT_TRUE(hive.KeyExists("SOFTWARE\\Classes\\Halvex.Halvex\\Extension"));
  EXPECT_FALSE(hive.KeyExists("SOFTWARE\\Classes\\Halvex.Halvex\\CurVer"));
  std::string text;
  EXPECT_EQ(hive.GetString("SOFTWARE\\Classes\\Halvex.Halvex", "", &text), registry::kErrorValueNotFound);

  EXPECT_EQ(DllUnregisterServer(), S_OK) << "unregistering twice is fine";
}

TEST(Registration, TypeLibraryIsRegisteredWithHelpStringAndHelpFile) {
  RegistryScope scope;
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const std::string module = CHalvexModule::ModulePath();
  const std::string version = "SOFTWARE\\Classes\\TypeLib\\" + kLibId + "\\1.0";
  // TypeLibraryVersionKey is relative to SOFTWARE\Classes and must agree with the path built here.
  EXPECT_EQ(version, "SOFTWARE\\Classes\\" + TypeLibraryVersionKey());
  const RegistryHive hive = scope.Load(Hive::kLocalMachine);
  // HELPDIR is the module path up to its last '/': for example, /opt/lib/x.so gives /opt/lib.
  const Expected rows[] = {
      {version, "", "IVI Halvex 1.0 Type Library"},
      {version, "HelpFile", "Halvex.chm"},
      {version + "\\FLAGS", "", "0"},
      {version + "\\HELPDIR", "", module.substr(0, module.rfind('/'))},
      {version + "\\409\\linux64", "", module},
  };
  for (const Expected& row : rows) {
    SCOPED_TRACE(row.key + " [" + row.value + "]");
    std::string data;
    ASSERT_EQ(hive.GetString(row.key, row.value, &data), S_OK);
    EXPECT_EQ(data, row.data);
  }
  ASSERT_EQ(DllUnregisterServer(), S_OK);
  // The whole type library key goes, not only its version subkey.
  EXPECT_FALSE(scope.Load(Hive::kLocalMachine).KeyExists("SOFTWARE\\Classes\\TypeLib\\" + kLibId));
}

TEST(Registration, BrokenHiveFailsWithReasonAndIsNotOverwritten) {
  RegistryScope scope;
  // A hive file whose section header is never closed, followed by a line the reader cannot parse.
  const std::string broken = "; halvx registry hive 1\n[SOFTWARE\\Classes\nthis is not a hive\n";
  std::ofstream(scope.Path() + "/machine.reg", std::ios::binary) << broken;
  for (int install : {0, 1}) {
    SCOPED_TRACE(install ? "DllInstall" : "DllRegisterServer");
    // Both entry points must report the broken file the same way.
    const HRESULT hr = install ? DllInstall(1, nullptr) : DllRegisterServer();
    EXPECT_EQ(hr, registry::kErrorBrokenFile);
    const auto info = halvx::testing::TakeErrorInfo();
    // The error info carries the class's ProgID as its source, and a description naming the file.
    EXPECT_TRUE(info.present);
    EXPECT_EQ(info.source, "Halvex.Halvex");
    EXPECT_NE(info.description.find("machine.reg"), std::string::npos) << info.description;
    std::ifstream in(scope.Path() + "/machine.reg", std::ios::binary);
    // The broken file is left byte for byte as it was.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), broken);
  }
}

TEST(Registration, PerUserWithoutAUserHiveFails) {
  RegistryScope scope;
  // With the override and both home locations unset, there is nowhere to put a user hive.
  halvx::testing::ScopedEnv noOverride("HALVX_REGISTRY", std::nullopt);
  halvx::testing::ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
  halvx::testing::ScopedEnv noHome("HOME", std::nullopt);
  EXPECT_EQ(DllInstall(1, u"user"), registry::kErrorNoLocation);
  EXPECT_TRUE(halvx::testing::TakeErrorInfo().present);
}

TEST(Registration, CallersThreadLocaleIsRestored) {
  RegistryScope scope;
  // uselocale with a null locale only queries the thread's current locale, so the value can be
  // compared after registration.
  const locale_t before = uselocale(static_cast<locale_t>(nullptr));
  ASSERT_EQ(DllRegisterServer(), S_OK);
  EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), before);
}

}  // namespace
}  // namespace halvx::module
