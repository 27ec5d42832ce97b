// CRepCapSelector: expansion of lists, ranges and levels as a table of cases, the failure codes
// and texts handed to the session's error slot, and the token scanner against the token pattern
// written as a regular expression.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "repcap/rep_cap_selector.h"

namespace halvx::repcap {
namespace {

// The IVI-C session's error slot.
class FakeSink : public ISelectorErrorSink {
 public:
  // Counts every call and keeps the last code and text; the returned storeStatus becomes Expand's
  // result, which lets a test make storing the error itself fail.
  std::int32_t SetSelectorError(std::int32_t code, std::string_view text) override {
    ++calls;
    lastCode = code;
    lastText = std::string(text);
    return storeStatus;
  }
  int calls = 0;
  std::int32_t lastCode = 0;
  std::string lastText;
  // Zero lets Expand return its own failure code; any other value is returned in its place.
  std::int32_t storeStatus = 0;
};

// Flattens each path into one string with levels joined by ":", so a two-level path {"a", "x"}
// compares as "a:x".
std::vector<std::string> Joined(const CRepCapSelector& selector) {
  std::vector<std::string> out;
  for (const SelectorPath& path : selector.Paths()) {
    std::string text;
    // The separator goes only before the second and later names.
    for (std::size_t i = 0; i < path.size(); ++i) text += (i ? ":" : "") + path[i];
    out.push_back(text);
  }
  return out;
}

// Passed to Expand as allowRanges.
constexpr bool kWrite = true;  // ranges allowed
constexpr bool kRead = false;  // ranges refused
constexpr std::int32_t kOk = 0;

struct ExpandCase {
  const char* label;
  const char* selector;
  bool allowRanges;
  std::int32_t status;
  // An empty vector with kOk means the expansion succeeded but produced no path; for failing cases
  // it is not compared.
  std::vector<std::string> paths;  // each path's names joined with ":"
};

// Two limits are visible here: "ch0-ch65536" is 65537 names, one more than kMaxSelectorNames
// (65536, as RangeAtTheLimitExpandsEveryName shows), and is an invalid range, while
// "[a1-a300]:[b1-b300]" gives 300 × 300 = 90000 paths and fails as out of memory. Generated names
// keep the start prefix's letter case and drop leading zeros.
const ExpandCase kExpandCases[] = {
    // The only instance, by an empty name.
    {"empty selects the only instance", "", kRead, kOk, {""}},
    // Names and blanks.
    {"plain name", "OutputChannel1", kRead, kOk, {"OutputChannel1"}},
    {"blanks around the name", " \tOutputChannel1 \r\n", kRead, kOk, {"OutputChannel1"}},
    {"qualified name is one token", "Any!!OutputChannel1", kRead, kOk, {"Any!!OutputChannel1"}},
    {"blanks around list tokens", "a , b", kRead, kOk, {"a", "b"}},
    {"inner blank", "Output Channel", kRead, kSelectorBadlyFormed, {}},
    {"other inner white space", "a\nb", kRead, kSelectorBadlyFormed, {}},
    {"character outside the name set", "ch.1", kRead, kSelectorBadlyFormed, {}},
    // Lists.
    {"list", "a,b,c", kRead, kOk, {"a", "b", "c"}},
    {"empty list pieces are skipped", "a,,b,", kRead, kOk, {"a", "b"}},
    {"same name twice", "OutputChannel1,OutputChannel1", kWrite, kSelectorBadlyFormed, {}},
    {"same name twice when reading", "OutputChannel1,OutputChannel1", kRead, kSelectorBadlyFormed, {}},
    {"letter case makes names differ",
     "OutputChannel1,outputchannel1",
     kRead,
     kOk,
     {"OutputChannel1", "outputchannel1"}},
    // Ranges.
    {"range", "ch1-ch3", kWrite, kOk, {"ch1", "ch2", "ch3"}},
    {"range of one", "OutputChannel1-OutputChannel1", kWrite, kOk, {"OutputChannel1"}},
    {"range when reading", "OutputChannel1-OutputChannel1", kRead, kSelectorBadlyFormed, {}},
    {"leading zeros dropped", "ch01-ch03", kWrite, kOk, {"ch1", "ch2", "ch3"}},
    {"prefix compared without case, start kept", "Ch1-cH2", kWrite, kOk, {"Ch1", "Ch2"}},
    {"blanks around the dash", " ch1 -\tch2 ", kWrite, kOk, {"ch1", "ch2"}},
    {"shorter end prefix", "abc1-ab3", kWrite, kOk, {"abc1", "abc2", "abc3"}},
    {"longer end prefix", "ab1-abc3", kWrite, kSelectorInvalidRange, {}},
    {"other end prefix", "ab1-xy3", kWrite, kSelectorInvalidRange, {}},
    {"descending", "ch3-ch1", kWrite, kSelectorInvalidRange, {}},
    {"range overlapping a name", "ch1-ch3,ch2", kWrite, kSelectorBadlyFormed, {}},
    {"range without numbers", "a-b", kWrite, kSelectorBadlyFormed, {}},
    {"range without prefixes", "1-3", kWrite, kSelectorBadlyFormed, {}},
    {"range without end prefix", "Out-1", kWrite, kSelectorBadlyFormed, {}},
    {"range with letters after the number", "a1b-a3", kWrite, kSelectorBadlyFormed, {}},
    {"number beyond 32 bits", "ch1-ch99999999999", kWrite, kSelectorInvalidRange, {}},
    {"range longer than the limit", "ch0-ch65536", kWrite, kSelectorInvalidRange, {}},
    {"product beyond the limit", "[a1-a300]:[b1-b300]", kWrite, kSelectorOutOfMemory, {}},
    // Levels.
    {"two levels", "a:x", kRead, kOk, {"a:x"}},
    {"empty levels are skipped", "::a::x:", kRead, kOk, {"a:x"}},
    {"bracketed alternatives", "[a,b]:x", kRead, kOk, {"a:x", "b:x"}},
    {"product, first level slowest", "[a,b]:[x,y]", kRead, kOk, {"a:x", "a:y", "b:x", "b:y"}},
    {"bracketed second level", "a:[x,y]", kRead, kOk, {"a:x", "a:y"}},
    {"bracketed range", "[ch1-ch2]:x", kWrite, kOk, {"ch1:x", "ch2:x"}},
    {"bracket with blanks outside", "  [a] ", kRead, kOk, {"a"}},
    {"list closes paths", "a:x,b:y", kRead, kOk, {"a:x", "b:y"}},
    {"paths of two and one levels", "a:x,y", kRead, kSelectorInvalidLevels, {}},
    {"paths of one and two levels", "a,b:x", kRead, kSelectorInvalidLevels, {}},
    {"repeated alternatives", "[a,a]:x", kRead, kSelectorBadlyFormed, {}},
    {"unclosed bracket", "[OutputChannel1", kRead, kSelectorBadlyFormed, {}},
    {"lone bracket", "[", kRead, kSelectorBadlyFormed, {}},
    {"closing bracket only", "a]", kRead, kSelectorBadlyFormed, {}},
    {"text after the bracket", "[a,b],c", kRead, kSelectorBadlyFormed, {}},
    // Our choices: a level without names gives no path; nothing but ":" is badly formed.
    {"blank level", " ", kWrite, kOk, {}},
    {"empty brackets", "[]", kWrite, kOk, {}},
    {"blank last level", "a: ", kWrite, kOk, {}},
    {"commas only", ",,", kWrite, kOk, {}},
    {"blank levels", " : ", kWrite, kOk, {}},
    {"blank inside brackets is no name", "[ ]", kWrite, kSelectorBadlyFormed, {}},
    {"colon only", ":", kWrite, kSelectorBadlyFormed, {}},
    {"colons only when reading", ":::", kRead, kSelectorBadlyFormed, {}},
};

TEST(RepCapSelectorTest, ExpandsTheTable) {
  // SCOPED_TRACE adds the label and the selector to any failure inside the loop.
  for (const ExpandCase& c : kExpandCases) {
    SCOPED_TRACE(std::string(c.label) + ": \"" + c.selector + "\"");
    CRepCapSelector selector(c.selector);
    FakeSink sink;
    EXPECT_EQ(selector.Expand(&sink, c.allowRanges), c.status);
    // Expanded() is true after a failed expansion as well as a successful one.
    EXPECT_TRUE(selector.Expanded());
    // The sink is called exactly once for a failure and never for a success.
    EXPECT_EQ(sink.calls, c.status == kOk ? 0 : 1);
    if (c.status != kOk) {
      EXPECT_EQ(sink.lastCode, c.status);
      EXPECT_TRUE(selector.Paths().empty()) << "a failed expansion leaves no paths";
    } else {
      EXPECT_EQ(Joined(selector), c.paths);
    }
  }
}

// ch1 to ch65536 is exactly kMaxSelectorNames names, so the limit itself is accepted; the last
// path holds the largest number without padding.
TEST(RepCapSelectorTest, RangeAtTheLimitExpandsEveryName) {
  CRepCapSelector selector("ch1-ch65536");
  // A null sink is accepted here because a successful expansion never reports an error.
  ASSERT_EQ(selector.Expand(nullptr, kWrite), kOk);
  ASSERT_EQ(selector.Paths().size(), kMaxSelectorNames);
  EXPECT_EQ(selector.Paths().back(), SelectorPath{"ch65536"});
}

TEST(RepCapSelectorTest, NullSelectorIsTheEmptyText) {
  // The cast picks the const char* constructor; a null pointer is treated like "", giving one path
  // that Joined shows as "".
  CRepCapSelector selector(static_cast<const char*>(nullptr));
  EXPECT_EQ(selector.Text(), "");
  ASSERT_EQ(selector.Expand(nullptr, kRead), kOk);
  EXPECT_EQ(Joined(selector), std::vector<std::string>{""});
}

TEST(RepCapSelectorTest, StoresTheTextOfEachFailure) {
  struct Row {
    const char* selector;
    std::int32_t status;
    const char* text;
  };
  // The codes are above INT32_MAX, so they are written as unsigned literals and cast to the signed
  // status type; each row requires the same code from Expand and at the sink, together with its
  // exact text.
  const Row rows[] = {
      {"a-b", static_cast<std::int32_t>(0xBFFA0066u), "The repeated capability selector is badly-formed."},
      {"ch3-ch1", static_cast<std::int32_t>(0xBFFA0064u), "Invalid range specified in repeated capability selector."},
      {"a:x,y", static_cast<std::int32_t>(0xBFFA0063u),
       "Invalid or inconsistent number of levels specified in repeated capability selector."},
      {"[a1-a300]:[b1-b300]", static_cast<std::int32_t>(0xBFFA0056u), "Could not allocate necessary memory."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.selector);
    CRepCapSelector selector(row.selector);
    FakeSink sink;
    EXPECT_EQ(selector.Expand(&sink, kWrite), row.status);
    EXPECT_EQ(sink.lastCode, row.status);
    EXPECT_EQ(sink.lastText, row.text);
  }
}

// Expand still hands its own badly-formed code to the sink but returns the sink's failing status.
TEST(RepCapSelectorTest, AFailureToStoreTheErrorIsReturnedInstead) {
  CRepCapSelector selector("a-b");
  FakeSink sink;
  sink.storeStatus = static_cast<std::int32_t>(0xBFFA0056u);
  EXPECT_EQ(selector.Expand(&sink, kWrite), sink.storeStatus);
  EXPECT_EQ(sink.lastCode, kSelectorBadlyFormed);
}

// The first result is cached: later calls, even with a different allowRanges, return it without
// reporting again.
TEST(RepCapSelectorTest, ExpandingAgainRepeatsTheFirstResultWithoutWork) {
  CRepCapSelector good("a,b");
  ASSERT_EQ(good.Expand(nullptr, kRead), kOk);
  EXPECT_EQ(good.Expand(nullptr, kRead), kOk);
  EXPECT_EQ(Joined(good), (std::vector<std::string>{"a", "b"}));

  // A failed expansion stays failed: a second request must not turn it into a success.
  CRepCapSelector bad("ch1-ch2");
  FakeSink sink;
  EXPECT_EQ(bad.Expand(&sink, kRead), kSelectorBadlyFormed);
  // kWrite would allow the range, yet the earlier kRead failure stands, and the sink's call count
  // stays at 1.
  EXPECT_EQ(bad.Expand(&sink, kWrite), kSelectorBadlyFormed);
  EXPECT_EQ(sink.calls, 1);
  EXPECT_TRUE(bad.Paths().empty());
}

TEST(RepCapSelectorTest, ReadingCallersNeedAPath) {
  // A level without names expands to no path at all; only a reading caller's check refuses that.
  struct Row {
    const char* selector;
    std::int32_t expanded;
    std::int32_t status;
  };
  const Row rows[] = {{"", kOk, kOk},
                      {"a", kOk, kOk},
                      {" ", kOk, kSelectorBadlyFormed},
                      {"[]", kOk, kSelectorBadlyFormed},
                      {"a: ", kOk, kSelectorBadlyFormed},
                      {":", kSelectorBadlyFormed, kSelectorBadlyFormed}};
  // Expansion of " ", "[]" and "a: " succeeds with zero paths, and only RequireSomePath then
  // refuses them with the badly-formed text; ":" already fails in Expand.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.selector);
    CRepCapSelector selector(row.selector);
    FakeSink sink;
    EXPECT_EQ(selector.Expand(&sink, kRead), row.expanded);
    EXPECT_EQ(selector.RequireSomePath(&sink), row.status);
    if (row.status != kOk) {
      EXPECT_EQ(sink.lastText, kBadlyFormedSelectorText);
    }
  }
  CRepCapSelector unexpanded("a");
  // Before Expand has run there are no paths to check, so the call succeeds, even with a null
  // sink.
  EXPECT_EQ(unexpanded.RequireSomePath(nullptr), kOk) << "nothing to check before expansion";
}

TEST(RepCapSelectorTest, ScannerYieldsTheGroupsOfARange) {
  // Blanks and tabs around the token and around the dash are dropped, "_" and "!" count as prefix
  // characters, and number text keeps its leading zeros ("07"); zeros are dropped only during
  // expansion, as "ch01-ch03" shows.
  const std::optional<SelectorToken> t = ScanSelectorToken(" \tab_!07 -\tA12  ");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->isRange);
  EXPECT_EQ(t->startPrefix, "ab_!");
  EXPECT_EQ(t->startNumber, "07");
  EXPECT_EQ(t->endPrefix, "A");
  EXPECT_EQ(t->endNumber, "12");

  const std::optional<SelectorToken> n = ScanSelectorToken("  x!_9 ");
  ASSERT_TRUE(n);
  EXPECT_FALSE(n->isRange);
  EXPECT_EQ(n->name, "x!_9");
}

// Every short token over a small alphabet: the scanner accepts exactly what the token pattern
// accepts, with the same groups.
TEST(RepCapSelectorTest, ScannerAgreesWithThePatternOnEveryShortToken) {
  // Group 2 is the range alternative, with prefixes in groups 3 and 5 and digits in 4 and 6; group
  // 8 is a single name of letters, digits, "_" and "!". The prefix classes exclude digits, so each
  // prefix ends at the first digit.
  const std::regex pattern(
      "^(([ \\t]*([a-zA-Z_!]+?)([0-9]+)[ \\t]*-[ \\t]*([a-zA-Z_!]+?)([0-9]+)[ \\t]*)|([ \\t]*([a-zA-Z_!0-9]+)[ "
      "\\t]*))$");
  // The dash, blank, tab and "." make the tokens include ranges, padded names and characters
  // outside the name set.
  const std::string alphabet = "aZ_!07- \t.";
  // Builds every string up to five characters, one length at a time: tokens[begin, end) holds the
  // previous length and each of them is extended by every character. With 10 characters that is 1
  // + 10 + 100 + 1000 + 10000 + 100000 = 111111 tokens.
  std::vector<std::string> tokens{""};
  for (std::size_t length = 1, begin = 0; length <= 5; ++length) {
    const std::size_t end = tokens.size();
    for (std::size_t i = begin; i < end; ++i)
      for (char c : alphabet) tokens.push_back(tokens[i] + c);
    begin = end;
  }
  int accepted = 0;
  for (const std::string& token : tokens) {
    std::smatch m;
    const bool matches = std::regex_match(token, m, pattern);
    const std::optional<SelectorToken> scanned = ScanSelectorToken(token);
    ASSERT_EQ(scanned.has_value(), matches) << "token \"" << token << "\"";
    if (!matches) continue;
    ++accepted;
    // Group 2 matching means the range alternative was taken.
    const bool isRange = m[2].matched;
    ASSERT_EQ(scanned->isRange, isRange) << "token \"" << token << "\"";
    if (isRange) {
      EXPECT_EQ(scanned->startPrefix, m[3].str()) << token;
      EXPECT_EQ(scanned->startNumber, m[4].str()) << token;
      EXPECT_EQ(scanned->endPrefix, m[5].str()) << token;
      EXPECT_EQ(scanned->endNumber, m[6].str()) << token;
    } else {
      EXPECT_EQ(scanned->name, m[8].str()) << token;
    }
  }
  // Makes sure that agreement covers many accepted tokens, not only rejections.
  EXPECT_GT(accepted, 1000);
}

}  // namespace
}  // namespace halvx::repcap
