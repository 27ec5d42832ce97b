// Tokenizer of the format language: documented cases, and a differential check of the
// hand-written recognizer against the pattern tables translated to std::regex.
#include "io/format/format_tokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "io/format/format_patterns.h"
#include "io_format/driver_formats.h"
#include "io_format/pattern_translation.h"

namespace halvx::io {
namespace {

using testing::CombinedPattern;
using testing::MatchWithRegex;

// One table row: a format, the status the tokenizer must return, and the exact tokens it must
// produce; every failing row lists no tokens, so a refused format must leave the list empty.
template <class Kind>
struct TokenCase {
  std::string_view format;
  HRESULT result;
  std::vector<FormatToken<Kind>> tokens;
};

// Compares a tokenizer's output with one row, stopping at the status or count check so no token
// index can run past the list.
template <class Kind>
void CheckTokens(const TokenCase<Kind>& row, HRESULT (*tokenize)(std::string_view, TokenList<Kind>*)) {
  // The trace puts the format into every failure message from this row.
  SCOPED_TRACE(std::string("format: ") + std::string(row.format));
  TokenList<Kind> tokens;
  ASSERT_EQ(tokenize(row.format, &tokens), row.result);
  // The size is asserted before the loop, so tokens[i] is only read for indices the list holds.
  ASSERT_EQ(tokens.Size(), row.tokens.size());
  for (std::size_t i = 0; i < row.tokens.size(); ++i) {
    EXPECT_EQ(tokens[i].kind, row.tokens[i].kind) << "token " << i;
    EXPECT_EQ(tokens[i].text, row.tokens[i].text) << "token " << i;
  }
}

// Write side: "%%" is a literal of its own (so "%%%%" gives two), a lone trailing percent refuses
// the whole format, and list separators or counts may stand before or after the width.
TEST(FormatTokenizer, WriteSideCases) {
  using enum WriteKind;
  const std::vector<TokenCase<WriteKind>> rows = {
      {"", S_OK, {}},
      {"VOLT %0.15lg", S_OK, {{kLiteral, "VOLT "}, {kReal, "%0.15lg"}}},
      {"%%", S_OK, {{kLiteral, "%%"}}},
      {"%%%%", S_OK, {{kLiteral, "%%"}, {kLiteral, "%%"}}},
      {"100%", E_UNEXPECTED, {}},
      {"%d%", E_UNEXPECTED, {}},
      {"%#x", E_UNEXPECTED, {}},
      {"%k", E_UNEXPECTED, {}},
      {"%,5d", S_OK, {{kIntegerList, "%,5d"}}},
      {"%(;)5d", S_OK, {{kIntegerList, "%(;)5d"}}},
      {"%(x)5d", E_UNEXPECTED, {}},
      {"%5,d", S_OK, {{kIntegerList, "%5,d"}}},
      {"%5,$Sd", S_OK, {{kIntegerList, "%5,$Sd"}}},
      {"*SRE %bd", S_OK, {{kLiteral, "*SRE "}, {kInteger, "%bd"}}},
      {"%@H8d", S_OK, {{kInteger, "%@H8d"}}},
      {"%@10*d", S_OK, {{kInteger, "%@10*d"}}},
      {"%,3lf", S_OK, {{kRealList, "%,3lf"}}},
      {"%3b%2hb%3B", S_OK, {{kDefiniteBlock, "%3b"}, {kDefiniteBlock, "%2hb"}, {kIndefiniteBlock, "%3B"}}},
      {"%4!olhy", S_OK, {{kRawBinary, "%4!olhy"}}},
      {"%-3c", S_OK, {{kChar, "%-3c"}}},
      {"%-7Qs", S_OK, {{kString, "%-7Qs"}}},
      {"%$Bqs", S_OK, {{kString, "%$Bqs"}}},
      {"%,2$S$Bs", S_OK, {{kStringList, "%,2$S$Bs"}}},
      {"OUTP %{VARIANT_BOOL}s", S_OK, {{kLiteral, "OUTP "}, {kEnum, "%{VARIANT_BOOL}s"}}},
      {"%{ IviDCPwrTriggerSourceEnum }s", S_OK, {{kEnum, "%{ IviDCPwrTriggerSourceEnum }s"}}},
      {"%{VARIANT_BOOL}(;)2s", S_OK, {{kEnumList, "%{VARIANT_BOOL}(;)2s"}}},
      {"%{}s", E_UNEXPECTED, {}},
      {"a\nb%d", S_OK, {{kLiteral, "a\nb"}, {kInteger, "%d"}}},
      // Zeros are flags or a width: zeros before a star are the star's, zeros before digits
      // flags, and the last zeros of the flags may be a width followed by blanks.
      {"%0*d", S_OK, {{kInteger, "%0*d"}}},
      {"%00*d", S_OK, {{kInteger, "%00*d"}}},
      {"%007d", S_OK, {{kInteger, "%007d"}}},
      {"%007*d", E_UNEXPECTED, {}},
      {"%0\td", S_OK, {{kInteger, "%0\td"}}},
      {"%-0 \t.2f", S_OK, {{kReal, "%-0 \t.2f"}}},
      {"%0\t,3d", S_OK, {{kIntegerList, "%0\t,3d"}}},
      {"%-\td", E_UNEXPECTED, {}},
      {"%0\t5d", E_UNEXPECTED, {}},
      {"%0\t@1d", E_UNEXPECTED, {}},
  };
  // Each row runs through the same checker with the write tokenizer.
  for (const auto& row : rows) CheckTokens(row, TokenizeWriteFormat);
}

TEST(FormatTokenizer, ReadSideCases) {
  using enum ReadKind;
  // Read side: "%-d" is refused here, and an unclosed scan set "%[abc" fails instead of running to
  // the end.
  const std::vector<TokenCase<ReadKind>> rows = {
      {"%{VARIANT_BOOL}[^\n]", S_OK, {{kEnumScanSet, "%{VARIANT_BOOL}[^\n]"}}},
      {"%d,%$Ct", S_OK, {{kInteger, "%d"}, {kLiteral, ","}, {kRest, "%$Ct"}}},
      {"%lf,%lf", S_OK, {{kReal, "%lf"}, {kLiteral, ","}, {kReal, "%lf"}}},
      {"%#$Cs", S_OK, {{kWord, "%#$Cs"}}},
      {"%*d%T", S_OK, {{kInteger, "%*d"}, {kLine, "%T"}}},
      {"%(,;)#d", S_OK, {{kIntegerList, "%(,;)#d"}}},
      {"%[abc", E_UNEXPECTED, {}},
      {"%-d", E_UNEXPECTED, {}},
  };
  for (const auto& row : rows) CheckTokens(row, TokenizeReadFormat);
}

// Forty copies of "x%d" give 80 tokens alternating literal and integer; index 78 is the last "x"
// and index 79 the last "%d".
TEST(FormatTokenizer, ManyTokensSpillPastTheInlineArray) {
  std::string format;
  for (int i = 0; i < 40; ++i) format += "x%d";
  WriteTokens tokens;
  ASSERT_EQ(TokenizeWriteFormat(format, &tokens), S_OK);
  ASSERT_EQ(tokens.Size(), 80u);
  EXPECT_EQ(tokens[79].kind, WriteKind::kInteger);
  EXPECT_EQ(tokens[78].text, "x");
}

// Pieces that the generator strings together: the building blocks of both grammars plus
// characters that break them.
constexpr std::string_view kFragments[] = {"%",         "%",   "%",     "%",
                                           "%%",        " ",   "\t",    "-",
                                           "+",         "0",   "00",    "1",
                                           "5",         "15",  "*",     ".",
                                           ".5",        ".*",  "@1",    "@2",
                                           "@3",        "@H",  "@Q",    "@B",
                                           "@X",        ",",   "(;)",   "(s)",
                                           "(,;)",      "(x)", "(",     ")",
                                           "$S",        "$B",  "$C",    "$",
                                           "q",         "Q",   "l",     "L",
                                           "h",         "b",   "B",     "I",
                                           "z",         "Z",   "d",     "i",
                                           "o",         "u",   "x",     "f",
                                           "e",         "E",   "g",     "G",
                                           "y",         "!ob", "!ol",   "!o",
                                           "c",         "s",   "t",     "T",
                                           "#",         "{",   "}",     "{VARIANT_BOOL}",
                                           "{ Pon_2 }", "[",   "]",     "[^\n]",
                                           "^",         "\n",  "VOLT ", "?",
                                           ":",         "a"};

// The corpus holds the driver's own formats first, then the hand-picked edges, then 4000 generated
// strings.
std::vector<std::string> Corpus(std::span<const std::string_view> driverFormats) {
  std::vector<std::string> corpus(driverFormats.begin(), driverFormats.end());
  const std::string_view edges[] = {"%%",     "100%",     "%d%",    "%#x",    "%,5d",
                                    "%(;)5d", "%(x)5d",   "%5,d",   "%5,$Sd", "%{ IviDCPwrTriggerSourceEnum }s",
                                    "%@H8d",  "%-@H8d",   "%0@H8d", "%@Bd",   "%08@Bd",
                                    "%8@Bd",  "%@1lf",    "%(s)*d", "%,$Sd",  "%,2$Sd",
                                    "%3b",    "%2hb",     "%3B",    "%qs",    "%-7Qs",
                                    "%@10*d", "%@1 00*d", "%0*d",   "%00*d",  "%.*f"};
  // The edges are appended after the driver formats; the generated strings follow them.
  corpus.insert(corpus.end(), std::begin(edges), std::end(edges));
  std::mt19937 random(20240611u);  // fixed: the corpus is the same on every run
  // "%" stands four times in kFragments, so it is drawn four times as often as any single other
  // entry.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kFragments) - 1);
  std::uniform_int_distribution<int> pieces(1, 7);
  for (int n = 0; n < 4000; ++n) {
    // Each generated string starts with "%" and adds 1 to 7 fragments, so every one begins as a
    // directive.
    std::string s = "%";
    const int count = pieces(random);
    for (int k = 0; k < count; ++k) s += kFragments[pick(random)];
    corpus.push_back(std::move(s));
  }
  return corpus;
}

// Tokenizes text with both recognizers, token by token, and compares kinds and lengths; the
// regex's kind is the index of the pattern that matched.
template <class Kind>
void CompareWithRegex(const std::string& text, const std::regex& combined, std::size_t kinds,
                      std::size_t (*match)(std::string_view, Kind*)) {
  // The walk compares token by token; rest shrinks by the agreed length after each step.
  std::string_view rest = text;
  // The 64-step cap bounds the walk; each step that goes on removes at least one character, so it
  // also ends when rest runs out.
  for (int step = 0; step < 64 && !rest.empty(); ++step) {
    int regexKind = -1;
    Kind ownKind{};
    // regexKind stays -1 unless a pattern matches.
    const std::size_t regexLength = MatchWithRegex(combined, kinds, rest, &regexKind);
    const std::size_t ownLength = match(rest, &ownKind);
    ASSERT_EQ(ownLength, regexLength) << "in \"" << text << "\" at \"" << rest << "\"";
    // Both sides returning zero means neither recognizes the rest; there is no kind to compare, so
    // the walk stops as agreed.
    if (ownLength == 0) break;
    // The enumerator's value must equal the index of its pattern in the table for this comparison
    // to hold.
    ASSERT_EQ(static_cast<int>(ownKind), regexKind) << "in \"" << text << "\" at \"" << rest << "\"";
    rest.remove_prefix(ownLength);
  }
}

// A thread remembers the formats it cut last: a remembered format in another buffer must give
// views into that buffer, and formats of equal length must not be taken for one another, also
// when more formats come by than are remembered.
TEST(FormatTokenizer, RememberedFormatsGiveViewsIntoTheCallersString) {
  std::vector<std::string> formats;
  // Twenty formats in pairs of equal length: "V0 %d" to "V9 %d", then "V0 %s" to "V9 %s", so twins
  // differ only in the conversion letter.
  for (int i = 0; i < 20; ++i) formats.push_back("V" + std::to_string(i % 10) + (i < 10 ? " %d" : " %s"));
  // Three rounds bring each format back after the other nineteen have been cut.
  for (int round = 0; round < 3; ++round) {
    for (const std::string& original : formats) {
      const std::string copy = original;  // same text, another address
      WriteTokens fresh, again;
      ASSERT_EQ(TokenizeWriteFormat(original, &fresh), S_OK);
      ASSERT_EQ(TokenizeWriteFormat(copy, &again), S_OK);
      ASSERT_EQ(again.Size(), fresh.Size()) << copy;
      for (std::size_t i = 0; i < again.Size(); ++i) {
        EXPECT_EQ(again[i].kind, fresh[i].kind) << copy;
        EXPECT_EQ(again[i].text, fresh[i].text) << copy;
        // Each token's view must lie inside copy's buffer, not inside original's, although the
        // texts are equal.
        EXPECT_GE(again[i].text.data(), copy.data());
        EXPECT_LE(again[i].text.data() + again[i].text.size(), copy.data() + copy.size());
      }
      // The last token's kind tells "%d" from "%s", so a twin of equal length taken for this
      // format fails here.
      EXPECT_EQ(again[again.Size() - 1].kind, original.back() == 'd' ? WriteKind::kInteger : WriteKind::kString)
          << copy;
    }
  }
  // A format that does not cut stays refused however often it comes.
  ReadTokens tokens;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TokenizeReadFormat("%@", &tokens), E_UNEXPECTED);
  // After three refusals the list is still empty.
  EXPECT_EQ(tokens.Size(), 0u);
}

TEST(FormatTokenizer, WriteRecognizerEqualsThePatterns) {
  // The combined regex is built once and shared by every text of the corpus.
  const std::regex combined(CombinedPattern(kWritePatterns), std::regex::ECMAScript);
  for (const std::string& text : Corpus(testing::kDriverCommandFormats)) {
    CompareWithRegex(text, combined, kWritePatterns.size(), MatchWriteToken);
    // A fatal assertion inside the helper only leaves the helper; this check stops the loop at the
    // first disagreement.
    if (HasFatalFailure()) return;
  }
}

// Same differential check on the read side, with the driver's response formats as the start of the
// corpus.
TEST(FormatTokenizer, ReadRecognizerEqualsThePatterns) {
  const std::regex combined(CombinedPattern(kReadPatterns), std::regex::ECMAScript);
  for (const std::string& text : Corpus(testing::kDriverResponseFormats)) {
    CompareWithRegex(text, combined, kReadPatterns.size(), MatchReadToken);
    if (HasFatalFailure()) return;
  }
}

// Every string of up to four pieces that make up flags, number form, width and precision, ended
// by each conversion family: where flags and widths can be read in several ways, the recognizer
// must still agree with the pattern.
std::vector<std::string> Systematic(std::span<const std::string_view> pieces, std::span<const std::string_view> ends,
                                    std::size_t maxPieces) {
  // Prefixes grow one piece per pass; each pass first ends every prefix with every conversion,
  // then extends it if the piece limit allows.
  std::vector<std::string> prefixes = {"%"};
  std::vector<std::string> out;
  for (std::size_t length = 0; length <= maxPieces; ++length) {
    std::vector<std::string> longer;
    for (const std::string& prefix : prefixes) {
      for (std::string_view end : ends) out.push_back(prefix + std::string(end));
      if (length < maxPieces) {
        for (std::string_view piece : pieces) longer.push_back(prefix + std::string(piece));
      }
    }
    // Only the extended prefixes go into the next pass, so each prefix is ended exactly once.
    prefixes = std::move(longer);
  }
  return out;
}

// Zeros, digits, blanks, tabs, dashes, stars, dots and number forms in every order up to four
// pieces, where flags and widths can be read in several ways.
TEST(FormatTokenizer, WriteFlagsAndWidthsEqualThePatterns) {
  constexpr std::string_view kPieces[] = {"0", "1", " ", "\t", "-", "*", ".", "@1"};
  constexpr std::string_view kEnds[] = {"d", ",2d", "lf", "c", "s"};
  const std::regex combined(CombinedPattern(kWritePatterns), std::regex::ECMAScript);
  const std::vector<std::string> corpus = Systematic(kPieces, kEnds, 4);
  // 8 pieces and up to 4 of them give 1 + 8 + 64 + 512 + 4096 = 4681 prefixes, each ended by the 5
  // conversions.
  ASSERT_EQ(corpus.size(), 4681u * std::size(kEnds));
  for (const std::string& text : corpus) {
    CompareWithRegex(text, combined, kWritePatterns.size(), MatchWriteToken);
    if (HasFatalFailure()) return;
  }
}

// With 8 pieces and up to 3 of them there are 1 + 8 + 64 + 512 = 585 prefixes, each ended by the 9
// conversions.
TEST(FormatTokenizer, ReadWidthsAndCountsEqualThePatterns) {
  constexpr std::string_view kPieces[] = {"*", "0", "5", " ", "\t", "#", "@1", "{A}"};
  constexpr std::string_view kEnds[] = {"d", "(;s)#d", ",$Slf", "s", "$C[^x]", "hb", "!oly", "c", "qs"};
  const std::regex combined(CombinedPattern(kReadPatterns), std::regex::ECMAScript);
  for (const std::string& text : Systematic(kPieces, kEnds, 3)) {
    CompareWithRegex(text, combined, kReadPatterns.size(), MatchReadToken);
    if (HasFatalFailure()) return;
  }
}

// The translation writes punctuation as hex escapes and turns "\b" into a class of blank or tab.
TEST(FormatTokenizer, TranslationFollowsTheDialectsPrecedence) {
  // A bar takes one atom on each side: ",|(x)\b*" is a comma or "(x)", then blanks.
  EXPECT_EQ(testing::TranslatePattern(R"(a,|(\(x\))\b*)"), R"(a(?:\x2C|(?:\x28x\x29))(?:[ \t])*)");
  // The bar binds only "B" and "C" here, so the dollar stays outside the group: "$B" or "$C",
  // never "C" alone.
  EXPECT_EQ(testing::TranslatePattern(R"(\$B|C)"), R"(\x24(?:B|C))");
}

}  // namespace
}  // namespace halvx::io
