// Tests of malformed and hostile store documents: each gives a clear code and sentence, never a
// crash, an expansion or an unbounded allocation.
#include <gtest/gtest.h>

#include "platform/config/config_store.h"
#include "platform/config/store_test_support.h"
#include "platform/config/store_xml.h"
#include "platform/registry/temp_dir.h"

namespace halvx::config {
namespace {

using halvx::config::testing::GoldenStoreText;
using halvx::testing::TempDir;

// A store document whose single driver session holds the given elements.
std::string WithSession(const std::string& inner, const std::string& extra = "") {
  // Wraps the given elements in a store with one session named "S". The extra text goes at the
  // root, before DriverSessions.
  return "<IviConfigStore>" + extra + "<DriverSessions><IviDriverSession><Name>S</Name>" + inner +
         "</IviDriverSession></DriverSessions></IviConfigStore>";
}

// Puts a single data component named X, with the given element, Type and Value text, into that
// session, so each typed-value parser can be tested one case at a time.
std::string WithSetting(const std::string& element, const std::string& type, const std::string& value) {
  return WithSession("<DataComponents><" + element + "><Name>X</Name><Type>" + type + "</Type><Value>" + value +
                     "</Value></" + element + "></DataComponents>");
}

TEST(StoreHostile, MalformedDocumentsGiveClearErrors) {
  // A chain of entity definitions, each level referring to the one before it ten times. The
  // expected kStoreErrorUnsafe with the words "document type" shows that the read is refused at
  // the DOCTYPE and nothing is expanded.
  const std::string bomb =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n"
      " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
      " <!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
      " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
      " <!ENTITY lol9 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n]>\n"
      "<IviConfigStore><Name>&lol9;</Name></IviConfigStore>";
  // The loop runs kMaxNestingDepth + 2 times, so the structures nest past the limit. The closing
  // tags are prepended to close, which makes them close in the reverse order they were opened.
  std::string deep = "<IviConfigStore><DriverSessions><IviDriverSession><Name>S</Name>";
  std::string close;
  for (int i = 0; i <= kMaxNestingDepth + 1; ++i) {
    deep += "<DataComponents><IviStructure><Name>n</Name><Type>Structure</Type>";
    close = "</IviStructure></DataComponents>" + close;
  }
  deep += close + "</IviDriverSession></DriverSessions></IviConfigStore>";

  struct Case {
    const char* label;
    std::string xml;
    HRESULT code;
    const char* says;
  };
  // Each case gives the expected code and a phrase that must appear in the error. Only the key
  // phrase is pinned, not the whole message. For example, the range from -2147483648 to 2147483647
  // exceeds the 4096 span limit, and a Min above Max is reported with both values.
  const std::vector<Case> cases = {
      {"empty", "", kStoreErrorMalformed, "No document element"},
      {"not XML", "IviConfigStore = yes", kStoreErrorMalformed, "No document element"},
      {"binary", std::string("\x00\x01\xff\xfe<\x80", 6), kStoreErrorMalformed, "XML"},
      {"truncated", GoldenStoreText().substr(0, 1500), kStoreErrorMalformed, "near line"},
      {"wrong root", "<Configuration/>", kStoreErrorMalformed, "<IviConfigStore>"},
      {"entity bomb", bomb, kStoreErrorUnsafe, "document type"},
      {"external entity",
       "<!DOCTYPE s [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><IviConfigStore><Name>&x;</Name></IviConfigStore>",
       kStoreErrorUnsafe, "document type"},
      {"integer not a number", WithSetting("IviInteger", "Integer", "abc"), kStoreErrorMalformed,
       "'abc' is not a 32-bit integer"},
      {"integer out of range", WithSetting("IviInteger", "Integer", "2147483648"), kStoreErrorMalformed,
       "not a 32-bit integer"},
      {"empty integer", WithSetting("IviInteger", "Integer", ""), kStoreErrorMalformed, "not a 32-bit integer"},
      {"real with comma", WithSetting("IviReal", "Real", "1,5"), kStoreErrorMalformed, "not a real number"},
      {"boolean word", WithSetting("IviBoolean", "Boolean", "yes"), kStoreErrorMalformed, "not a boolean"},
      {"unknown type", WithSetting("IviFloat", "Float", "1"), kStoreErrorMalformed, "unknown type 'Float'"},
      {"session boolean", WithSession("<Simulate>maybe</Simulate>"), kStoreErrorMalformed, "Simulate 'maybe'"},
      {"missing idref target", WithSession("<HardwareAsset><IviHardwareAsset idref=\"p99\"/></HardwareAsset>"),
       kStoreErrorMalformed, "idref 'p99' names no element"},
      {"missing collection idref",
       "<IviConfigStore><LogicalNames><IviLogicalName idref=\"q\"/></LogicalNames></IviConfigStore>",
       kStoreErrorMalformed, "idref 'q'"},
      {"duplicate id",
       "<IviConfigStore><HardwareAssets><IviHardwareAsset id=\"a\"><Name>A</Name></IviHardwareAsset>"
       "<IviHardwareAsset id=\"a\"><Name>B</Name></IviHardwareAsset></HardwareAssets></IviConfigStore>",
       kStoreErrorMalformed, "two elements have id 'a'"},
      {"duplicate name",
       "<IviConfigStore><LogicalNames><IviLogicalName><Name>L</Name></IviLogicalName>"
       "<IviLogicalName><Name>L</Name></IviLogicalName></LogicalNames></IviConfigStore>",
       kStoreErrorMalformed, "two logical names are named 'L'"},
      {"unnamed session", "<IviConfigStore><DriverSessions><IviDriverSession/></DriverSessions></IviConfigStore>",
       kStoreErrorMalformed, "driver session without a name"},
      {"asset not held",
       WithSession("<HardwareAsset><IviHardwareAsset><Name>Gone</Name></IviHardwareAsset></HardwareAsset>"),
       kStoreErrorMalformed, "hardware asset 'Gone', which the store does not hold"},
      {"range bound missing",
       WithSession("<VirtualNames><IviVirtualName><Name>V</Name><MapTo>P</MapTo><VirtualRanges>"
                   "<IviVirtualRange><Name>r</Name><Min>1</Min></IviVirtualRange></VirtualRanges></IviVirtualName></"
                   "VirtualNames>"),
       kStoreErrorMalformed, "Max is missing"},
      {"huge range",
       WithSession("<VirtualNames><IviVirtualName><Name>V</Name><MapTo>P</MapTo><VirtualRanges>"
                   "<IviVirtualRange><Name>r</Name><Min>-2147483648</Min><Max>2147483647</Max></IviVirtualRange>"
                   "</VirtualRanges></IviVirtualName></VirtualNames>"),
       kStoreErrorMalformed, "spans more than 4096"},
      {"reversed range",
       WithSession("<VirtualNames><IviVirtualName><Name>V</Name><MapTo>P</MapTo><VirtualRanges>"
                   "<IviVirtualRange><Name>r</Name><Min>3</Min><Max>2</Max></IviVirtualRange>"
                   "</VirtualRanges></IviVirtualName></VirtualNames>"),
       kStoreErrorMalformed, "Min 3, Max 2"},
      {"nesting too deep", deep, kStoreErrorMalformed, "nested deeper than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ConfigStore store;
    ASSERT_EQ(store.AddHardwareAsset({"Before", "", {}, "x"}), S_OK);
    std::string error;
    EXPECT_EQ(store.DeserializeText(c.xml, &error), c.code);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(store.FindHardwareAsset("Before"), nullptr) << "a failed read changes nothing";
  }
}

TEST(StoreHostile, EveryTruncationOfTheGoldenFileFailsCleanly) {
  const std::string golden = GoldenStoreText();
  // Cut points spread over the whole file, ending inside tags, text, attributes and comments.
  for (std::size_t cut = 0; cut < golden.size() - 20; cut += 37) {
    SCOPED_TRACE(cut);
    ConfigStore store;
    std::string error;
    EXPECT_EQ(store.DeserializeText(golden.substr(0, cut), &error), kStoreErrorMalformed);
    EXPECT_FALSE(error.empty());
  }
}

TEST(StoreHostile, UndeclaredEntitiesStayText) {
  ConfigStore store;
  std::string error;
  // Only the predefined &amp; and the numeric reference &#65; are replaced. The undeclared &x; is
  // kept as literal text rather than failing the read.
  ASSERT_EQ(store.DeserializeText(WithSession("<DriverSetup>&x;&amp;&#65;</DriverSetup>"), &error), S_OK) << error;
  EXPECT_EQ(store.FindDriverSession("S")->driverSetup, "&x;&A");
}

// 100000 nested unknown elements are accepted. The depth limit that refuses nested structures does
// not refuse unknown nesting, and skipping it must not crash the read.
TEST(StoreHostile, DeepUnknownNestingAndHugeValuesAreHarmless) {
  std::string deep = "<IviConfigStore><Unknown>";
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  deep += "</Unknown></IviConfigStore>";
  ConfigStore store;
  std::string error;
  EXPECT_EQ(store.DeserializeText(deep, &error), S_OK) << error;

  // A setup value of 1 << 20 = 1048576 bytes is kept whole. The same store is reused, so this read
  // replaces the result of the first one.
  const std::string big(1 << 20, 'm');
  ASSERT_EQ(store.DeserializeText(WithSession("<DriverSetup>" + big + "</DriverSetup>"), &error), S_OK);
  EXPECT_EQ(store.FindDriverSession("S")->driverSetup.size(), big.size());
}

TEST(StoreHostile, FileProblems) {
  TempDir dir;
  ConfigStore store;
  std::string error;
  // A missing file is reported as kStoreAbsent rather than as an error, and the message still
  // names the file.
  EXPECT_EQ(store.Deserialize(dir.File("missing.xml"), &error), kStoreAbsent);
  EXPECT_NE(error.find("missing.xml"), std::string::npos) << error;
  // A folder path cannot be read as a file, which gives kStoreErrorReadFailed.
  EXPECT_EQ(store.Deserialize(dir.Path(), &error), kStoreErrorReadFailed) << "a folder";
  // kMaxStoreFileBytes spaces plus the two tags go over the limit by the tags' length, so
  // Deserialize refuses the file on its size.
  const std::string big =
      dir.Write("big.xml", "<IviConfigStore>" + std::string(kMaxStoreFileBytes, ' ') + "</IviConfigStore>");
  EXPECT_EQ(store.Deserialize(big, &error), kStoreErrorTooLarge);
  StoreModel model;
  // ParseStoreXml applies the limit by itself. One byte too many gives kStoreErrorTooLarge even
  // though spaces alone would otherwise be malformed, so the size check comes first.
  EXPECT_EQ(ParseStoreXml(std::string(kMaxStoreFileBytes + 1, ' '), &model, &error), kStoreErrorTooLarge);
  const std::string bad = dir.Write("bad.xml", "<IviConfigStore><Name>x</IviConfigStore>");
  EXPECT_EQ(store.Deserialize(bad, &error), kStoreErrorMalformed);
  EXPECT_NE(error.find("bad.xml"), std::string::npos) << error;
  // "blocker" is a plain file, so a path that uses it as a folder cannot be created, and Serialize
  // gives kStoreErrorWriteFailed.
  dir.Write("blocker", "");
  EXPECT_EQ(store.Serialize(dir.File("blocker/store.xml"), &error), kStoreErrorWriteFailed);
}

}  // namespace
}  // namespace halvx::config
