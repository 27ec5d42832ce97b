// Option-string text handling: pair scanning, the DriverSetup split, IDN fields, atoi reading.
#include <gtest/gtest.h>

#include "session/option_text.h"

namespace halvx::session {
namespace {

// Each name and value is trimmed, and only the first '=' of a chain splits a pair. A word without
// '=', or a pair with an empty name or value, is dropped, as is "a==b". A repeated name keeps its
// last value, and names here compare case-sensitively.
TEST(ParseNameValuePairs, FollowsThePairPattern) {
  struct Row {
    const char* label;
    const char* text;
    NameValuePairs expected;
  };
  const Row rows[] = {
      {"simple", "a=b", {{"a", "b"}}},
      {"trimmed", " simulate = VI_TRUE , rangecheck=0", {{"simulate", "VI_TRUE"}, {"rangecheck", "0"}}},
      {"only first pair of a chain", "a=b=c", {{"a", "b"}}},
      {"word without equals skipped", "Simulate, Cache=1", {{"Cache", "1"}}},
      {"empty value skipped", "a=,b=2", {{"b", "2"}}},
      {"empty name skipped", "=x,b=2", {{"b", "2"}}},
      {"later value replaces", "a=1,b=2,a=3", {{"a", "3"}, {"b", "2"}}},
      {"names compare exactly", "a=1,A=2", {{"a", "1"}, {"A", "2"}}},
      {"double equals", "a==b,c=d", {{"c", "d"}}},
      {"empty", "", {}},
      {"only delimiters", ",,==,", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(ParseNameValuePairs(row.text), row.expected);
  }
}

// The keyword is matched in any case. The options keep the text before it, trailing ", " included.
// DriverSetup gets everything after its '=', later options too. The keyword followed by another
// word is no split. The keyword at the end with only spaces after it gives an empty DriverSetup.
TEST(SplitDriverSetup, FindsTheKeywordInAnyCase) {
  struct Row {
    const char* label;
    const char* text;
    const char* options;
    const char* driverSetup;  // null: none
  };
  const Row rows[] = {
      {"none", "Simulate=1", "Simulate=1", nullptr},
      {"equals form", "Simulate=1, DriverSetup=Model=HLX-150", "Simulate=1, ", "Model=HLX-150"},
      {"lower case", "driversetup=Trace=1", "", "Trace=1"},
      {"space before equals", "Cache=1,DriverSetup = Trace=true, TraceName=x", "Cache=1,", " Trace=true, TraceName=x"},
      {"keyword then other word", "DriverSetup Foo", "DriverSetup Foo", nullptr},
      {"keyword at end", "Cache=0,DriverSetup   ", "Cache=0,", ""},
      {"takes the rest", "DriverSetup=Model=X, Simulate=1", "", "Model=X, Simulate=1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const OptionStringParts parts = SplitDriverSetup(row.text);
    EXPECT_EQ(parts.options, row.options);
    ASSERT_EQ(parts.driverSetup.has_value(), row.driverSetup != nullptr);
    if (row.driverSetup) {
      EXPECT_EQ(*parts.driverSetup, row.driverSetup);
    }
  }
}

// Only the first four comma-separated fields are used, each trimmed, and any further fields are
// dropped.
TEST(SplitIdentityReply, TakesFourTrimmedFields) {
  IdentityFields f = SplitIdentityReply("Tarnell, HLX-140 ,SN1,2.0,extra");
  EXPECT_EQ(f.manufacturer, "Tarnell");
  EXPECT_EQ(f.model, "HLX-140");
  EXPECT_EQ(f.serialNumber, "SN1");
  EXPECT_EQ(f.firmwareRevision, "2.0");

  // The empty field between the two commas is not counted, so HLX-110 lands in the model and not
  // in the serial number.
  f = SplitIdentityReply("Tarnell,,HLX-110");  // a run of commas is one separator
  EXPECT_EQ(f.model, "HLX-110");
  EXPECT_EQ(f.serialNumber, "");
  EXPECT_EQ(f.firmwareRevision, "");
}

// Leading spaces and a sign are accepted, and reading stops at the first non-digit. Text with no
// digits gives 0. Values past the int range clamp to INT_MAX or INT_MIN; INT_MIN is written as
// -2147483647 - 1 because 2147483648 does not fit in an int literal.
TEST(AtoiLike, ReadsLikeAtoi) {
  struct Row {
    const char* text;
    int value;
  };
  const Row rows[] = {{"36", 36},
                      {"  +12abc", 12},
                      {"-5", -5},
                      {"abc", 0},
                      {"", 0},
                      {"99999999999", 2147483647},
                      {"-99999999999", -2147483647 - 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(AtoiLike(row.text), row.value);
  }
}

// Exactly true, false, vi_true, vi_false, 1 and 0 are accepted, in any case. Anything else, the
// empty string included, gives no value.
TEST(ParseBooleanWord, AcceptsTheSixWords) {
  for (const char* t : {"true", "TRUE", "vi_true", "1"}) EXPECT_EQ(ParseBooleanWord(t), true) << t;
  for (const char* f : {"false", "False", "VI_FALSE", "0"}) EXPECT_EQ(ParseBooleanWord(f), false) << f;
  for (const char* x : {"yes", "", "2", "on"}) EXPECT_FALSE(ParseBooleanWord(x).has_value()) << x;
}

}  // namespace
}  // namespace halvx::session
