// ResolvePhysicalName and GetQualifiedDisplayName against name tables set by the test.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "repcap/rep_cap_names.h"

namespace halvx::repcap {
namespace {

// Test double for IRepCapNameSource: virtual names are found in a map, qualified names in a set,
// and every key FindPhysicalName is asked for is recorded so a test can check what the resolver
// passed in.
class FakeNames : public IRepCapNameSource {
 public:
  // The key is recorded before the search, so misses are recorded too; on a miss physicalName is
  // left untouched and false is returned.
  bool FindPhysicalName(std::string_view lowerVirtualName, std::string* physicalName) const override {
    lookedUp.emplace_back(lowerVirtualName);
    auto it = virtualNames.find(std::string(lowerVirtualName));
    if (it == virtualNames.end()) return false;
    *physicalName = it->second;
    return true;
  }
  // Membership is exact and case-sensitive, which QualifiesListedNamesOnly relies on when
  // "OUTPUTCHANNEL!!OutputChannel1" must not match.
  bool HasQualifiedName(std::string_view qualifiedName) const override {
    return qualifiedNames.count(std::string(qualifiedName)) != 0;
  }
  std::map<std::string, std::string> virtualNames;
  std::set<std::string> qualifiedNames;
  // mutable because the const FindPhysicalName appends to it.
  mutable std::vector<std::string> lookedUp;
};

TEST(RepCapNamesTest, ResolvesPhysicalNames) {
  FakeNames names;
  // Keys are lower case, as the resolver asks for them; "q" maps to a qualified name, so the
  // resolver must also strip the qualifier from a looked-up result.
  names.virtualNames = {{"ps", "OutputChannel1"}, {"ps2", "OutputChannel0"}, {"q", "OutputChannel!!OutputChannel1"}};
  struct Row {
    const char* name;
    const char* physical;
  };
  // A name that matches no virtual name and holds no "!!" comes back unchanged, as "Unknown" and
  // "" do; "!!" alone loses everything up to and including the qualifier mark, leaving "".
  const Row rows[] = {
      {"OutputChannel1", "OutputChannel1"},
      {"outputCHANNEL1", "outputCHANNEL1"},  // case kept: the caller compares without it
      {"PS", "OutputChannel1"},              // virtual names in any case
      {"ps", "OutputChannel1"},
      {"Ps2", "OutputChannel0"},
      {"Any!!OutputChannel1", "OutputChannel1"},
      {"!!OutputChannel1", "OutputChannel1"},
      {"a!!b!!c", "b!!c"},      // only the first qualifier is cut
      {"q", "OutputChannel1"},  // a virtual name mapped to a qualified one
      {"!!", ""},
      {"", ""},
      {"Unknown", "Unknown"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ResolvePhysicalName(names, row.name), row.physical);
  }
}

TEST(RepCapNamesTest, LooksVirtualNamesUpLowerCased) {
  FakeNames names;
  ResolvePhysicalName(names, "MyOutput");
  // With empty tables the lookup misses, and the record shows exactly one key, already
  // lower-cased.
  EXPECT_EQ(names.lookedUp, std::vector<std::string>{"myoutput"});
}

// GetQualifiedDisplayName returns class name + "!!" + physical name only when the source lists
// that exact string, otherwise the bare physical name; a source with no names always gives the
// bare name.
TEST(RepCapNamesTest, QualifiesListedNamesOnly) {
  FakeNames names;
  names.qualifiedNames = {"OutputChannel!!OutputChannel1"};
  EXPECT_EQ(GetQualifiedDisplayName(names, "OutputChannel", "OutputChannel1"), "OutputChannel!!OutputChannel1");
  EXPECT_EQ(GetQualifiedDisplayName(names, "OutputChannel", "OutputChannel2"), "OutputChannel2");
  EXPECT_EQ(GetQualifiedDisplayName(names, "OUTPUTCHANNEL", "OutputChannel1"), "OutputChannel1")
      << "the qualified name is compared exactly";
  EXPECT_EQ(GetQualifiedDisplayName(EmptyRepCapNameSource(), "OutputChannel", "OutputChannel1"), "OutputChannel1");
}

}  // namespace
}  // namespace halvx::repcap
