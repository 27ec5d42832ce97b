// Tests of the in-memory registry hive: keys, values, case rules, the text format and broken files.
#include "platform/registry/registry_hive.h"

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/registry_status.h"
#include "platform/registry/temp_dir.h"

namespace halvx::registry {
namespace {

using halvx::testing::TempDir;

// Builds a hive with a plain string, an expand string, a DWORD, a default (empty-named) value,
// names and data full of quotes, backslashes, control characters and non-ASCII bytes, an empty
// string, a zero DWORD and a key with no values.
RegistryHive SampleHive() {
  RegistryHive hive;
  EXPECT_EQ(hive.SetString("SOFTWARE\\IVI", "IviStandardRootDir", "/opt/ivi"), S_OK);
  EXPECT_EQ(hive.SetString("SOFTWARE\\IVI", "Expanded", "$HOME/ivi", ValueType::kExpandString), S_OK);
  EXPECT_EQ(hive.SetDword("SOFTWARE\\IVI", "Count", 0xdeadbeefu), S_OK);
  EXPECT_EQ(hive.SetString("SOFTWARE\\IVI", "", "default value"), S_OK);
  EXPECT_EQ(hive.SetString("SOFTWARE\\Classes\\Halvex.Halvex", "Quote\"Back\\slash",
                           "line1\nline2\r\t\"q\" \\ \x01 \x7f h\xC3\xA9llo"),
            S_OK);
  EXPECT_EQ(hive.SetString("SOFTWARE\\Classes\\Halvex.Halvex", "Empty", ""), S_OK);
  EXPECT_EQ(hive.SetDword("SOFTWARE\\Classes\\Halvex.Halvex", "Zero", 0), S_OK);
  EXPECT_EQ(hive.CreateKey("SOFTWARE\\Classes\\EmptyKey"), S_OK);
  return hive;
}

// Compares value by value in enumeration order, so both hives must enumerate a key's values in the
// same order.
void ExpectSameValues(const RegistryHive& a, const RegistryHive& b, std::string_view key) {
  std::vector<RegistryValue> left, right;
  ASSERT_EQ(a.EnumValues(key, &left), S_OK);
  ASSERT_EQ(b.EnumValues(key, &right), S_OK);
  ASSERT_EQ(left.size(), right.size()) << key;
  for (std::size_t i = 0; i < left.size(); ++i) {
    SCOPED_TRACE(left[i].name);
    EXPECT_EQ(left[i].name, right[i].name);
    EXPECT_EQ(left[i].type, right[i].type);
    EXPECT_EQ(left[i].text, right[i].text);
    EXPECT_EQ(left[i].dword, right[i].dword);
  }
}

TEST(RegistryHive, FormatParseAndFileRoundTripsEveryValueKind) {
  const RegistryHive original = SampleHive();
  const std::string text = original.Format();
  // A DWORD is written as eight lowercase hex digits, and the default value is written under @.
  EXPECT_NE(text.find("\"Count\"=dword:deadbeef\n"), std::string::npos) << text;
  EXPECT_NE(text.find("@=sz:\"default value\"\n"), std::string::npos) << text;

  TempDir dir;
  const std::string path = dir.File("hive.reg");
  // Save also accepts a null error pointer.
  ASSERT_EQ(original.Save(path, nullptr), S_OK);
  RegistryHive loaded;
  std::string error;
  ASSERT_EQ(loaded.Load(path, &error), S_OK) << error;
  // Formatting the loaded hive must give exactly the saved text.
  EXPECT_EQ(loaded.Format(), text);
  ExpectSameValues(original, loaded, "SOFTWARE\\IVI");
  ExpectSameValues(original, loaded, "SOFTWARE\\Classes\\Halvex.Halvex");
  EXPECT_TRUE(loaded.KeyExists("SOFTWARE\\Classes\\EmptyKey"));
  // Only hive.reg may remain in the folder after saving.
  const auto entries =
      std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 1) << "no temporary file left behind";
}

TEST(RegistryHive, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  RegistryHive hive;
  ASSERT_EQ(hive.SetString("Software\\Ivi", "RootDir", "a"), S_OK);
  // Names match without regard to case. The second call overwrites the value, but the key and the
  // value keep the spelling first given, as the enumerations below show.
  ASSERT_EQ(hive.SetString("SOFTWARE\\IVI", "ROOTDIR", "b"), S_OK);
  std::string text;
  ASSERT_EQ(hive.GetString("software\\ivi", "rootdir", &text), S_OK);
  EXPECT_EQ(text, "b");
  std::vector<std::string> keys;
  ASSERT_EQ(hive.EnumSubkeys("", &keys), S_OK);
  EXPECT_EQ(keys, std::vector<std::string>{"Software"});
  std::vector<RegistryValue> values;
  ASSERT_EQ(hive.EnumValues("SOFTWARE\\ivi", &values), S_OK);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "RootDir");
}

TEST(RegistryHive, KeysAreCreatedEnumeratedAndDeleted) {
  RegistryHive hive;
  ASSERT_EQ(hive.CreateKey("A\\c"), S_OK);
  ASSERT_EQ(hive.CreateKey("A\\B\\Deep"), S_OK);
  ASSERT_EQ(hive.SetDword("A\\a2", "x", 1), S_OK);
  std::vector<std::string> keys;
  ASSERT_EQ(hive.EnumSubkeys("A", &keys), S_OK);
  // Subkeys enumerate in case-insensitive order: a2, B, c.
  EXPECT_EQ(keys, (std::vector<std::string>{"a2", "B", "c"}));

  // DeleteKey refuses a key that has subkeys and leaves it in place. DeleteTree removes the whole
  // branch, and it also matches the path without regard to case.
  EXPECT_EQ(hive.DeleteKey("A\\B"), kErrorKeyHasSubkeys);
  EXPECT_TRUE(hive.KeyExists("A\\B\\Deep"));
  EXPECT_EQ(hive.DeleteTree("a\\b"), S_OK);
  EXPECT_FALSE(hive.KeyExists("A\\B"));
  EXPECT_EQ(hive.DeleteKey("A\\c"), S_OK);
  EXPECT_EQ(hive.DeleteKey("A\\c"), kErrorKeyNotFound);
  EXPECT_EQ(hive.DeleteTree(""), kErrorInvalidName) << "the root stays";
  EXPECT_EQ(hive.EnumSubkeys("Missing", &keys), kErrorKeyNotFound);
  // The failed enumeration empties the vector, which still held a2, B and c from the earlier call.
  EXPECT_TRUE(keys.empty());
}

TEST(RegistryHive, ValueErrors) {
  RegistryHive hive = SampleHive();
  std::string text;
  DWORD number = 7;
  RegistryValue value;
  EXPECT_EQ(hive.GetString("SOFTWARE\\IVI", "Count", &text), kErrorTypeMismatch);
  EXPECT_EQ(hive.GetDword("SOFTWARE\\IVI", "IviStandardRootDir", &number), kErrorTypeMismatch);
  // A type mismatch leaves the output untouched, so number keeps its 7.
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(hive.GetString("SOFTWARE\\IVI", "Expanded", &text), S_OK);
  EXPECT_EQ(text, "$HOME/ivi") << "kept unexpanded";
  EXPECT_EQ(hive.GetValue("SOFTWARE\\IVI", "Nope", &value), kErrorValueNotFound);
  EXPECT_EQ(hive.GetValue("SOFTWARE\\Nope", "Count", &value), kErrorKeyNotFound);
  // Deleting also matches the value name without regard to case. The second delete then finds
  // nothing.
  EXPECT_EQ(hive.DeleteValue("SOFTWARE\\IVI", "count"), S_OK);
  EXPECT_EQ(hive.DeleteValue("SOFTWARE\\IVI", "Count"), kErrorValueNotFound);
  EXPECT_EQ(hive.DeleteValue("SOFTWARE\\Nope", "Count"), kErrorKeyNotFound);
  // SetString refuses a DWORD type as a mismatch.
  EXPECT_EQ(hive.SetString("SOFTWARE", "x", "y", ValueType::kDword), kErrorTypeMismatch);
}

TEST(RegistryHive, InvalidNamesAreRefused) {
  struct Case {
    const char* label;
    std::string key;
    std::string value;
  };
  // Limits shown here: a key component of 256 characters is refused while 255 is accepted (below),
  // and a value name of 16384 characters is refused.
  const std::vector<Case> cases = {
      {"empty key", "", "v"},
      {"leading separator", "\\A", "v"},
      {"trailing separator", "A\\", "v"},
      {"empty component", "A\\\\B", "v"},
      {"control character in key", std::string("A\nB"), "v"},
      {"key name too long", std::string(256, 'k'), "v"},
      {"control character in value name", "A", std::string("v\x01")},
      {"value name too long", "A", std::string(16384, 'v')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RegistryHive hive;
    EXPECT_EQ(hive.SetString(c.key, c.value, "data"), kErrorInvalidName);
    EXPECT_EQ(hive.SetDword(c.key, c.value, 1), kErrorInvalidName);
  }
  RegistryHive hive;
  std::string deep = "k";
  // Builds a path of exactly kMaxKeyDepth components. It is accepted, and one more component is
  // refused.
  for (std::size_t i = 1; i < kMaxKeyDepth; ++i) deep += "\\k";
  EXPECT_EQ(hive.CreateKey(deep), S_OK);
  EXPECT_EQ(hive.CreateKey(deep + "\\k"), kErrorInvalidName);
  EXPECT_EQ(hive.CreateKey(std::string(255, 'k')), S_OK);
}

TEST(RegistryHive, BrokenTextGivesTheLineAndAnEmptyHive) {
  struct Case {
    const char* label;
    std::string text;
    const char* line;
  };
  // Each case must fail with an error that starts with its line number. The binary case gives its
  // length of 16 explicitly because the text holds a NUL byte.
  const std::vector<Case> cases = {
      {"value before any key", "\"a\"=sz:\"b\"\n", "line 1"},
      {"unterminated quote", "[K]\n\"a\"=sz:\"b\n", "line 2"},
      {"unknown escape", "[K]\n\"a\"=sz:\"\\q\"\n", "line 2"},
      {"short hex escape", "[K]\n\"a\"=sz:\"\\x4\"\n", "line 2"},
      {"dword too long", "[K]\n\"a\"=dword:123456789\n", "line 2"},
      {"dword not hex", "[K]\n\"a\"=dword:12g4\n", "line 2"},
      {"dword empty", "[K]\n\"a\"=dword:\n", "line 2"},
      {"dword signed", "[K]\n\"a\"=dword:-1\n", "line 2"},
      {"unknown type", "[K]\n\"a\"=binary:00\n", "line 2"},
      {"no type", "[K]\n\"a\"=\"b\"\n", "line 2"},
      {"unquoted string", "[K]\n\"a\"=sz:b\n", "line 2"},
      {"text after string", "[K]\n\"a\"=sz:\"b\"c\n", "line 2"},
      {"empty key line", "[]\n", "line 1"},
      {"unclosed key line", "[K\n", "line 1"},
      {"empty key component", "[A\\\\B]\n", "line 1"},
      {"empty quoted name", "[K]\n\"\"=sz:\"b\"\n", "line 2"},
      {"binary garbage", std::string("[K]\n\x00\xff\xfe garbage", 16), "line 2"},
      {"truncated mid-line", "; halvx registry hive 1\n[K]\n\"a\"=sz:\"abc", "line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RegistryHive hive;
    // The hive already holds Before. A failed Parse must drop it and keep nothing of K, which
    // leaves the hive empty.
    ASSERT_EQ(hive.SetDword("Before", "x", 1), S_OK);
    std::string error;
    EXPECT_EQ(hive.Parse(c.text, &error), kErrorBrokenFile);
    // rfind at position 0 returns 0 only when the error text starts with the expected line.
    EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
    EXPECT_FALSE(hive.KeyExists("Before"));
    EXPECT_FALSE(hive.KeyExists("K"));
  }
}

TEST(RegistryHive, TolerantParsing) {
  RegistryHive hive;
  std::string error;
  // Accepted: a byte-order mark, # comments, CRLF line ends, blank lines, a second [K] section
  // that adds to the first, the unnamed @ value, and a last line with no newline.
  ASSERT_EQ(hive.Parse("\xEF\xBB\xBF# comment\r\n\r\n[K]\r\n\"a\"=dword:A\r\n[K]\n\"A\"=dword:b\n"
                       "[Other\\Sub]\n@=expand_sz:\"x\"",
                       &error),
            S_OK)
      << error;
  DWORD value = 0;
  ASSERT_EQ(hive.GetDword("K", "a", &value), S_OK);
  // "a" and "A" are one value. dword:A and then dword:b leave 0xb.
  EXPECT_EQ(value, 0xbu) << "a repeated value: the last one wins";
  std::vector<RegistryValue> values;
  ASSERT_EQ(hive.EnumValues("K", &values), S_OK);
  EXPECT_EQ(values.size(), 1u);
  RegistryValue unnamed;
  ASSERT_EQ(hive.GetValue("Other\\Sub", "", &unnamed), S_OK);
  EXPECT_EQ(unnamed.type, ValueType::kExpandString);
}

TEST(RegistryHive, ManyRepeatedValuesParseQuickly) {
  std::string text = "[K]\n";
  // 60000 lines over 20000 names, each name set three times. Replacing a value must stay fast
  // enough to finish within the 5-second bound.
  for (int i = 0; i < 60000; ++i) text += "\"v" + std::to_string(i % 20000) + "\"=dword:1\n";
  RegistryHive hive;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(hive.Parse(text, nullptr), S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  std::vector<RegistryValue> values;
  ASSERT_EQ(hive.EnumValues("K", &values), S_OK);
  EXPECT_EQ(values.size(), 20000u);
}

TEST(RegistryHive, FileProblems) {
  TempDir dir;
  RegistryHive hive;
  std::string error;
  // A missing file is S_FALSE rather than an error. A folder gives kErrorReadFailed, and one byte
  // over kMaxHiveFileBytes gives kErrorFileTooLarge.
  EXPECT_EQ(hive.Load(dir.File("missing.reg"), &error), S_FALSE);
  EXPECT_EQ(hive.Load(dir.Path(), &error), kErrorReadFailed) << "a folder is not a hive";
  EXPECT_EQ(hive.Load(dir.Write("big.reg", std::string(kMaxHiveFileBytes + 1, ';')), &error), kErrorFileTooLarge);
  EXPECT_EQ(hive.Load(dir.Write("broken.reg", "[K]\nnonsense\n"), &error), kErrorBrokenFile);
  // The error for a broken file names both the file and the line.
  EXPECT_NE(error.find("broken.reg"), std::string::npos) << error;
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  dir.Write("blocker", "a file where a folder is needed");
  // Saving fails with kErrorWriteFailed and a message when a plain file stands where the parent
  // folder should be.
  EXPECT_EQ(SampleHive().Save(dir.File("blocker/hive.reg"), &error), kErrorWriteFailed);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace halvx::registry
