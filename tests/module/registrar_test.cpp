// Tests of the registrar: the script language, its errors, and the rules by which keys are
// created and removed; and the scripts the library carries.
#include "module/registrar.h"

#include <string>

#include <gtest/gtest.h>

#include "module/registration_scripts.h"
#include "platform/registry/registry_status.h"

namespace halvx::module {
namespace {

using registry::RegistryHive;

// Names that %NAME% and %PATH% in the scripts are replaced with. Any other %...% in a script is an
// error.
const Replacements kReplacements = {{"NAME", "Thing"}, {"PATH", "/opt/lib/x.so"}};

// Parses with kReplacements, expects success and prints the parser's error text on failure.
std::vector<ScriptKey> Parse(std::string_view script) {
  std::vector<ScriptKey> keys;
  std::string error;
  EXPECT_EQ(ParseScript(script, kReplacements, &keys, &error), S_OK) << error;
  return keys;
}

TEST(Registrar, ParsesKeysValuesAndReplacements) {
  // Exercises whole-line and trailing '#' comments, keep and replace markers, default texts,
  // string and DWORD values, a bare key, and escapes including %% for a literal percent.
  const auto keys = Parse(R"(
    # a comment
    key "Root" keep {
      key "%NAME%.1" replace = "The %NAME% class" {   # trailing comment
        value "Path" = "%PATH%"
        value "Count" = dword 0x1F
        value "Ten" = dword 10
        key "Empty"
        key "Quote" = "a \"b\" \\ 100%%"
      }
    }
  )");
  ASSERT_EQ(keys.size(), 1u);
  const ScriptKey& root = keys[0];
  EXPECT_EQ(root.name, "Root");
  // A keep key is never removed.
  EXPECT_EQ(root.removal, KeyRemoval::Never);
  // A key written without "= text" has no default value.
  EXPECT_FALSE(root.hasDefault);
  ASSERT_EQ(root.subkeys.size(), 1u);
  const ScriptKey& thing = root.subkeys[0];
  EXPECT_EQ(thing.name, "Thing.1");
  // A replace key is removed together with everything below it.
  EXPECT_EQ(thing.removal, KeyRemoval::WholeTree);
  EXPECT_EQ(thing.defaultText, "The Thing class");
  ASSERT_EQ(thing.values.size(), 3u);
  EXPECT_EQ(thing.values[0].text, "/opt/lib/x.so");
  EXPECT_EQ(thing.values[1].type, registry::ValueType::kDword);
  // dword takes hexadecimal with 0x as well as decimal.
  EXPECT_EQ(thing.values[1].dword, 0x1Fu);
  EXPECT_EQ(thing.values[2].dword, 10u);
  ASSERT_EQ(thing.subkeys.size(), 2u);
  // A plain key is removed only when its last subkey is gone.
  EXPECT_EQ(thing.subkeys[0].removal, KeyRemoval::WithLastSubkey);
  EXPECT_EQ(thing.subkeys[1].defaultText, "a \"b\" \\ 100%");
}

TEST(Registrar, RejectsBrokenScriptsNamingTheLine) {
  struct Case {
    const char* label;
    std::string script;
    std::string error;
  };
  // Opens one level more than kMaxScriptDepth. The depth limit is hit before the parser reaches
  // the unclosed end.
  const std::string deep = [] {
    std::string s;
    for (std::size_t i = 0; i <= kMaxScriptDepth; ++i) s += "key \"k\" {\n";
    return s;
  }();
  const Case cases[] = {
      {"value at top level", "value \"A\" = \"b\"", "line 1: a script holds only keys"},
      {"string not closed", "key \"A\" {\n  key \"B\n}", "line 2: string not closed"},
      {"brace missing", "key \"A\" {\n  key \"B\"\n", "line 3: '}' missing at the end of key \"A\""},
      {"unknown replacement", "key \"%NOPE%\"", "line 1: unknown replacement %NOPE%"},
      {"lone percent", "key \"50%\"", "line 1: '%' without its closing '%'"},
      {"empty key name", "key \"\"", "line 1: empty key name"},
      {"empty value name", "key \"A\" { value \"\" = \"x\" }", "line 1: empty value name"},
      {"value without =", "key \"A\" { value \"V\" \"x\" }", "line 1: '=' missing after value \"V\""},
      {"dword too large", "key \"A\" { value \"V\" = dword 0x100000000 }", "line 1: a DWORD value needs"},
      {"dword not a number", "key \"A\" { value \"V\" = dword 1x2 }", "line 1: a DWORD value needs"},
      {"negative dword", "key \"A\" { value \"V\" = dword -1 }", "line 1: unexpected character '-'"},
      {"backslash in a key name", "key \"A\\\\B\"", "line 1: key name \"A\\B\" holds a '\\'"},
      {"unknown escape", "key \"A\\n\"", "line 1: unknown escape '\\n'"},
      {"unknown word", "key \"A\" { delete \"B\" }", "line 1: expected key, value or '}'"},
      {"control character", "key \"A\" \x01", "line 1: unexpected character '\\x01'"},
      {"too deep", deep, "keys nested too deeply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts with one entry so the test can show that a failed parse leaves the output empty.
    std::vector<ScriptKey> keys(1);
    std::string error;
    // Every broken script fails with the same code; only the message differs.
    EXPECT_EQ(ParseScript(c.script, kReplacements, &keys, &error), kErrorBadScript);
    EXPECT_TRUE(keys.empty());
    // Messages are matched as substrings, so cases such as the DWORD ones give only the message's
    // start.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(Registrar, RemovalRulesOfPlainKeepAndReplaceKeys) {
  const auto keys = Parse(R"(
    key "Shared" keep {
      key "Mine" = "m" {
        value "V" = "v"
        key "Sub" = "s"
      }
      key "Whole" replace = "w" { key "Inner" = "i" }
    }
    key "Plain" = "p" { value "V" = dword 1 }
  )");
  RegistryHive hive;
  // Seeds a stale subkey under the replace key to show that registration clears it.
  ASSERT_EQ(hive.SetString("R\\Shared\\Whole\\Stale", "", "old"), S_OK);
  ASSERT_EQ(RegisterKeys(hive, "R", keys), S_OK);
  EXPECT_FALSE(hive.KeyExists("R\\Shared\\Whole\\Stale")) << "a replace key is cleared first";
  std::string text;
  ASSERT_EQ(hive.GetString("R\\Shared\\Mine\\Sub", "", &text), S_OK);
  EXPECT_EQ(text, "s");
  DWORD dword = 0;
  ASSERT_EQ(hive.GetDword("R\\Plain", "V", &dword), S_OK);
  EXPECT_EQ(dword, 1u);

  // Things of others: a subkey under our plain key, a subkey under our replace key, a sibling.
  ASSERT_EQ(hive.SetString("R\\Shared\\Mine\\Theirs", "", "t"), S_OK);
  ASSERT_EQ(hive.SetString("R\\Shared\\Whole\\Theirs", "", "t"), S_OK);
  ASSERT_EQ(hive.SetString("R\\Shared\\Other", "", "o"), S_OK);
  // Removal of these keys keeps anything owned by others.
  ASSERT_EQ(UnregisterKeys(hive, "R", keys), S_OK);
  EXPECT_TRUE(hive.KeyExists("R")) << "the root stays";
  EXPECT_TRUE(hive.KeyExists("R\\Shared")) << "keep";
  EXPECT_TRUE(hive.KeyExists("R\\Shared\\Other"));
  // A replace key is deleted even though it holds another product's subkey.
  EXPECT_FALSE(hive.KeyExists("R\\Shared\\Whole")) << "replace goes with everything below";
  EXPECT_FALSE(hive.KeyExists("R\\Plain"));
  EXPECT_FALSE(hive.KeyExists("R\\Shared\\Mine\\Sub"));
  // The plain key loses its default text and its value but stays, because a subkey it did not
  // create is still below it.
  EXPECT_TRUE(hive.KeyExists("R\\Shared\\Mine\\Theirs")) << "another's subkey keeps the plain key";
  EXPECT_EQ(hive.GetString("R\\Shared\\Mine", "", &text), registry::kErrorValueNotFound);
  EXPECT_EQ(hive.GetString("R\\Shared\\Mine", "V", &text), registry::kErrorValueNotFound);

  // A second unregistration finds nothing and still succeeds.
  EXPECT_EQ(UnregisterKeys(hive, "R", keys), S_OK) << "missing keys are skipped";
}

TEST(Registrar, HiveRefusesWhatItCannotHold) {
  // The parser accepts a control character inside a quoted name; only unquoted ones are rejected.
  const auto keys = Parse("key \"A\x01\"");  // a control character in a key name
  RegistryHive hive;
  // The hive refuses the name, and nothing is left behind.
  EXPECT_EQ(RegisterKeys(hive, "R", keys), registry::kErrorInvalidName);
  EXPECT_FALSE(hive.KeyExists("R\\A\x01"));
}

TEST(Registrar, LibraryCarriesItsThreeScriptsAndTheyParse) {
  // The placeholder values are arbitrary; the check is only that every %...% the three scripts use
  // is known.
  const Replacements replacements = {{"APPID", "{A}"}, {"MODULE", "/m"}, {"LIBID", "{L}"}, {"CLSID", "{C}"}};
  for (int id : {kScriptModule, kScriptHalvex, kScriptOutputChannel}) {
    SCOPED_TRACE(id);
    const std::string_view text = RegistrationScript(id);
    ASSERT_FALSE(text.empty());
    // An embedded NUL would cut the script short for a reader that stops at NUL.
    EXPECT_EQ(text.find('\0'), std::string_view::npos);
    std::vector<ScriptKey> keys;
    std::string error;
    EXPECT_EQ(ParseScript(text, replacements, &keys, &error), S_OK) << error;
    EXPECT_FALSE(keys.empty());
  }
  // Ids 100 and 104 have no script.
  EXPECT_TRUE(RegistrationScript(100).empty());
  EXPECT_TRUE(RegistrationScript(104).empty());
}

}  // namespace
}  // namespace halvx::module
