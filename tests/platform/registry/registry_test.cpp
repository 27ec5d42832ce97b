// Tests of the hive files on disk: locations, locked concurrent updates, the IVI root folder and
// the component folder.
#include "platform/registry/registry.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/temp_dir.h"

namespace halvx::registry {
namespace {

using halvx::testing::ScopedEnv;
using halvx::testing::TempDir;

// Each row sets or unsets the three variables and gives the expected machine and user hive paths.
// A non-empty HALVX_REGISTRY holds both hives, and a trailing slash is not doubled; an empty value
// counts as unset. Otherwise the machine hive stays under /etc, and the user hive goes under
// XDG_CONFIG_HOME, else HOME/.config, else the user path is empty.
TEST(RegistryLocation, EnvironmentDecidesWhereTheHivesLive) {
  struct Case {
    const char* label;
    std::optional<std::string> registry, xdg, home;
    std::string machine, user;
  };
  const std::vector<Case> cases = {
      {"override", "/r", "/x", "/h", "/r/machine.reg", "/r/user.reg"},
      {"override with slash", "/r/", std::nullopt, std::nullopt, "/r/machine.reg", "/r/user.reg"},
      {"empty override ignored", "", "/x", "/h", "/etc/halvx/registry/machine.reg", "/x/halvx/registry/user.reg"},
      {"xdg", std::nullopt, "/x", "/h", "/etc/halvx/registry/machine.reg", "/x/halvx/registry/user.reg"},
      {"home", std::nullopt, std::nullopt, "/h", "/etc/halvx/registry/machine.reg",
       "/h/.config/halvx/registry/user.reg"},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, "/etc/halvx/registry/machine.reg", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // ScopedEnv restores each variable when the iteration ends, so one row's settings never reach
    // the next row or later tests.
    ScopedEnv registry("HALVX_REGISTRY", c.registry);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(HivePath(Hive::kLocalMachine), c.machine);
    EXPECT_EQ(HivePath(Hive::kCurrentUser), c.user);
  }
}

TEST(RegistryHives, MachineAndUserHivesAreSeparateFiles) {
  TempDir dir;
  ScopedEnv registry("HALVX_REGISTRY", dir.Path());
  RegistryHive hive;
  // A hive file that does not exist yet loads as an empty hive with S_FALSE, not an error; the
  // first UpdateHive below creates the file.
  EXPECT_EQ(LoadHive(Hive::kLocalMachine, &hive, nullptr), S_FALSE) << "missing: empty hive";
  ASSERT_EQ(UpdateHive(
                Hive::kLocalMachine, [](RegistryHive& h) { return h.SetString("SOFTWARE\\IVI", "Where", "machine"); },
                nullptr),
            S_OK);
  ASSERT_EQ(
      UpdateHive(
          Hive::kCurrentUser, [](RegistryHive& h) { return h.SetString("SOFTWARE\\IVI", "Where", "user"); }, nullptr),
      S_OK);
  std::string where;
  // The same RegistryHive object is loaded twice, so the second load must show the user file's
  // value rather than the machine value left from the first.
  ASSERT_EQ(LoadHive(Hive::kLocalMachine, &hive, nullptr), S_OK);
  ASSERT_EQ(hive.GetString("SOFTWARE\\IVI", "Where", &where), S_OK);
  EXPECT_EQ(where, "machine");
  ASSERT_EQ(LoadHive(Hive::kCurrentUser, &hive, nullptr), S_OK);
  ASSERT_EQ(hive.GetString("SOFTWARE\\IVI", "Where", &where), S_OK);
  EXPECT_EQ(where, "user");
}

TEST(RegistryHives, FailedEditOrBrokenFileLeavesTheFileAlone) {
  TempDir dir;
  ScopedEnv registry("HALVX_REGISTRY", dir.Path());
  const std::string broken = "[K]\nnot a value line\n";
  dir.Write("machine.reg", broken);
  std::string error;
  bool called = false;
  EXPECT_EQ(UpdateHive(
                Hive::kLocalMachine,
                [&](RegistryHive&) {
                  called = true;
                  return S_OK;
                },
                &error),
            kErrorBrokenFile);
  // The edit callback must not run when the existing file cannot be parsed, so a broken hive is
  // not rewritten.
  EXPECT_FALSE(called);
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;

  dir.Write("user.reg", "[K]\n\"a\"=dword:1\n");
  EXPECT_EQ(UpdateHive(
                Hive::kCurrentUser,
                [](RegistryHive& h) {
                  (void)h.SetDword("K", "a", 2);
                  // The callback changes the value in memory and then fails; UpdateHive must
                  // return that failure and keep the file's old value of 1, as checked below.
                  return E_INVALIDARG;
                },
                nullptr),
            E_INVALIDARG);
  RegistryHive hive;
  DWORD value = 0;
  ASSERT_EQ(LoadHive(Hive::kCurrentUser, &hive, nullptr), S_OK);
  ASSERT_EQ(hive.GetDword("K", "a", &value), S_OK);
  EXPECT_EQ(value, 1u);
}

TEST(RegistryHives, ConcurrentUpdatesLoseNothingAndReadersNeverSeeAPartialFile) {
  TempDir dir;
  ScopedEnv registry("HALVX_REGISTRY", dir.Path());
  // 6 writers times 5 updates each gives 30 distinct value names, all under one key.
  constexpr int kWriters = 6;
  constexpr int kUpdatesEach = 5;
  std::atomic<int> writersDone{0};
  std::atomic<int> badReads{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([w, &writersDone] {
      for (int i = 0; i < kUpdatesEach; ++i) {
        const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
        // Long data so that a torn write would be visible to the reader.
        const HRESULT hr = UpdateHive(
            Hive::kLocalMachine,
            [&](RegistryHive& h) { return h.SetString("SOFTWARE\\Test", name, std::string(4000, 'x')); }, nullptr);
        EXPECT_EQ(hr, S_OK);
      }
      ++writersDone;
    });
  }
  threads.emplace_back([&] {
    // Bounded: stops once the writers are done, and after at most 100000 reads.
    for (int reads = 0; reads < 100000 && writersDone.load() < kWriters; ++reads) {
      RegistryHive hive;
      // Any failing load means the reader saw a missing or half-written file.
      if (FAILED(LoadHive(Hive::kLocalMachine, &hive, nullptr))) ++badReads;
    }
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(badReads.load(), 0);
  RegistryHive hive;
  ASSERT_EQ(LoadHive(Hive::kLocalMachine, &hive, nullptr), S_OK);
  std::vector<RegistryValue> values;
  ASSERT_EQ(hive.EnumValues("SOFTWARE\\Test", &values), S_OK);
  // All 30 values must be present: if two writers read the same old file and each wrote back its
  // own edit, one name would be missing.
  EXPECT_EQ(values.size(), static_cast<std::size_t>(kWriters * kUpdatesEach));
}

// Only sz and expand_sz values under SOFTWARE\IVI count, and key and value names match in any
// case. A missing hive, a missing key, a non-string type or an unparsable file all give an empty
// string rather than an error.
TEST(IviStandardRootDir, ReadsStringTypesOnly) {
  struct Case {
    const char* label;
    std::optional<std::string> file;  // nullopt: no machine hive
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no hive", std::nullopt, ""},
      {"no key", "[SOFTWARE\\Other]\n\"IviStandardRootDir\"=sz:\"/x\"\n", ""},
      {"string", "[SOFTWARE\\IVI]\n\"IviStandardRootDir\"=sz:\"/opt/ivi\"\n", "/opt/ivi"},
      {"name case", "[software\\ivi]\n\"ivistandardrootdir\"=sz:\"/opt/ivi\"\n", "/opt/ivi"},
      {"expand string", "[SOFTWARE\\IVI]\n\"IviStandardRootDir\"=expand_sz:\"/srv/ivi\"\n", "/srv/ivi"},
      {"dword", "[SOFTWARE\\IVI]\n\"IviStandardRootDir\"=dword:1\n", ""},
      {"broken hive", "[SOFTWARE\\IVI]\n\"IviStandardRootDir\"=sz:\"/opt/ivi\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    ScopedEnv registry("HALVX_REGISTRY", dir.Path());
    if (c.file) dir.Write("machine.reg", *c.file);
    EXPECT_EQ(ReadIviStandardRootDir(), c.expected);
  }
}

TEST(ComponentFolder, CompanyFolderWhenItExistsElseTheFallback) {
  TempDir dir;
  // Only the Tarnell folder is created; the Lindqvale folder never exists, yet the fallback rows
  // still expect its path, so the fallback is returned without a check on disk.
  std::filesystem::create_directories(dir.File("Components/Tarnell"));
  const std::string root = dir.Path();
  struct Case {
    const char* label;
    std::string root, company, expected;
  };
  // /Components/Lindqvale is 21 characters. A root of 259 - 21 = 238 characters makes a
  // 259-character fallback path, which is accepted; a root of 239 characters makes 260, and the
  // result is empty. No company folder exists under these roots, so both rows reach the fallback.
  const std::string longRoot = "/" + std::string(240, 'r');
  const std::vector<Case> cases = {
      {"company folder exists", root, "Tarnell", root + "/Components/Tarnell"},
      {"root with trailing slash", root + "/", "Tarnell", root + "/Components/Tarnell"},
      {"company folder missing", root, "Other", root + "/Components/Lindqvale"},
      {"no company name", root, "", root + "/Components/Lindqvale"},
      {"no root", "", "Tarnell", ""},
      {"fallback fits the limit", longRoot.substr(0, 259 - 21), "Tarnell",
       longRoot.substr(0, 259 - 21) + "/Components/Lindqvale"},
      {"fallback over the limit", longRoot.substr(0, 260 - 21), "Tarnell", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ComponentFolderUnder(c.root, c.company), c.expected);
  }
}

TEST(ComponentFolder, UsesTheRootFromTheMachineHive) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("ivi/Components/Tarnell"));
  ScopedEnv registry("HALVX_REGISTRY", dir.Path());
  // The machine hive does not exist yet, so there is no root and the result is empty, as in the
  // no-root row above.
  EXPECT_EQ(ComponentFolder("Tarnell"), "");
  ASSERT_EQ(
      UpdateHive(
          Hive::kLocalMachine,
          [&](RegistryHive& h) { return h.SetString(kIviKey, kIviStandardRootDirValue, dir.File("ivi")); }, nullptr),
      S_OK);
  EXPECT_EQ(ComponentFolder("Tarnell"), dir.File("ivi/Components/Tarnell"));
  // Nobody has no folder under the root, so the fallback path is returned.
  EXPECT_EQ(ComponentFolder("Nobody"), dir.File("ivi/Components/Lindqvale"));
}

}  // namespace
}  // namespace halvx::registry
