// Tests of the expansion of virtual names with ranges into virtual/physical pairs.
#include <cstdint>

#include <gtest/gtest.h>

#include "platform/config/config_status.h"
#include "platform/config/config_store.h"
#include "platform/config/store_test_support.h"

namespace halvx::config {
namespace {

using Pairs = std::vector<VirtualNamePair>;

// The golden session yields three pairs in this order: a plain name followed by the two entries of
// a range.
TEST(VirtualNames, TheGoldenSessionGivesItsNames) {
  ConfigStore store;
  std::string error;
  ASSERT_EQ(store.Deserialize(testing::GoldenStorePath(), &error), S_OK) << error;
  Pairs pairs;
  ASSERT_EQ(ExpandVirtualNames(store.FindDriverSession("HalvexSession1")->virtualNames, &pairs, &error), S_OK);
  EXPECT_EQ(pairs, (Pairs{{"Main", "OutputChannel1"}, {"PS1", "OutputChannel0"}, {"PS2", "OutputChannel1"}}));
}

// Each range field order is name, Min, Max, starting index. Each index from Min to Max is appended
// to the virtual name, and the physical index starts at the starting index and rises with it. For
// {1, 2, 0}, the index 1 maps to 0 and 2 maps to 1, which gives PS1/Out0 and PS2/Out1. In the
// extremes case the physical index reaches 2147483648, which is past INT32_MAX, so it is not kept
// in a 32-bit int.
TEST(VirtualNames, RangesStartThePhysicalSeriesAtTheStartingIndex) {
  struct Case {
    const char* label;
    std::vector<VirtualName> names;
    Pairs expected;
  };
  const std::vector<Case> cases = {
      {"no ranges", {{"Main", "OutputChannel1", {}}}, {{"Main", "OutputChannel1"}}},
      {"min 1, start 0", {{"PS", "Out", {{"r", 1, 2, 0}}}}, {{"PS1", "Out0"}, {"PS2", "Out1"}}},
      {"min 0, start 1", {{"PS", "Out", {{"r", 0, 1, 1}}}}, {{"PS0", "Out1"}, {"PS1", "Out2"}}},
      {"min 5, start 5", {{"V", "P", {{"r", 5, 6, 5}}}}, {{"V5", "P5"}, {"V6", "P6"}}},
      {"single index", {{"V", "P", {{"r", 3, 3, 9}}}}, {{"V3", "P9"}}},
      {"negative indices", {{"V", "P", {{"r", -2, -1, -10}}}}, {{"V-2", "P-10"}, {"V-1", "P-9"}}},
      {"two ranges", {{"V", "P", {{"a", 0, 0, 0}, {"b", 10, 11, 1}}}}, {{"V0", "P0"}, {"V10", "P1"}, {"V11", "P2"}}},
      {"32-bit extremes without overflow",
       {{"V", "P", {{"r", INT32_MAX - 1, INT32_MAX, INT32_MAX}}}},
       {{"V2147483646", "P2147483647"}, {"V2147483647", "P2147483648"}}},
      {"names keep their case", {{"Ps", "OutputChannel", {{"r", 1, 1, 0}}}}, {{"Ps1", "OutputChannel0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Pairs pairs;
    std::string error;
    ASSERT_EQ(ExpandVirtualNames(c.names, &pairs, &error), S_OK) << error;
    EXPECT_EQ(pairs, c.expected);
  }
}

// The span is Max - Min + 1 and may be at most 4096 per range. For example, 0..4096 spans 4097.
// The total across all names may be at most 65536.
TEST(VirtualNames, OversizedOrReversedRangesAreRefused) {
  struct Case {
    const char* label;
    std::vector<VirtualName> names;
    const char* says;
  };
  std::vector<VirtualName> many;
  // 17 names of 4096 each make 69632 pairs, over the 65536 total even though each range alone is
  // allowed.
  for (int i = 0; i < 17; ++i) many.push_back({"V" + std::to_string(i) + "_", "P", {{"r", 0, 4095, 0}}});
  const std::vector<Case> cases = {
      {"reversed", {{"V", "P", {{"r", 2, 1, 0}}}}, "below Min"},
      {"whole 32-bit range", {{"V", "P", {{"r", INT32_MIN, INT32_MAX, 0}}}}, "spans 4294967296"},
      {"one past the span", {{"V", "P", {{"r", 0, 4096, 0}}}}, "spans 4097"},
      {"too many in all", many, "more than 65536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Starting with an "old" pair shows that a refused expansion empties the output instead of
    // leaving partial or earlier pairs.
    Pairs pairs{{"old", "old"}};
    std::string error;
    EXPECT_EQ(ExpandVirtualNames(c.names, &pairs, &error), kStoreErrorRangeTooLarge);
    EXPECT_TRUE(pairs.empty());
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  Pairs pairs;
  // 1..4096 spans exactly 4096, the largest allowed, and a null error pointer is accepted.
  EXPECT_EQ(ExpandVirtualNames({{"V", "P", {{"r", 1, 4096, 0}}}}, &pairs, nullptr), S_OK);
  EXPECT_EQ(pairs.size(), 4096u);
}

}  // namespace
}  // namespace halvx::config
