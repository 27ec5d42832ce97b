// The emulator's SCPI parser (headers, separators, the four data forms, its error numbers), the
// mnemonic and header-pattern matching, and the table of error numbers with their classes.
#include "sim/scpi_parser.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scpi_error_print.h"
#include "sim/command_tree.h"
#include "sim/scpi_errors.h"
#include "sim/status_system.h"

namespace halvx::sim {
namespace {

using enum ScpiError;

// Collects every unit the parser yields for one message, stopping when Next returns false. An
// ScpiException thrown by Next propagates to the caller, so any units already collected are
// dropped with it.
std::vector<ScpiUnit> ParseAll(std::string_view text) {
  ScpiParser parser(text);
  std::vector<ScpiUnit> units;
  // One ScpiUnit is reused across calls, and push_back of the lvalue copies each unit into the
  // vector.
  ScpiUnit unit;
  while (parser.Next(unit)) units.push_back(unit);
  return units;
}

// Reduces a parse to a single number: the code of the first ScpiException thrown, or kNoError when
// the whole message parses.
ScpiError ParseError(std::string_view text) {
  try {
    ParseAll(text);
  } catch (const ScpiException& e) {
    return e.Code();
  }
  return kNoError;
}

// Traced: ":volt:prot?" becomes an absolute query with upper-cased nodes VOLT and PROT. "*IDN?" is
// flagged common. The blanks after the second semicolon are skipped. "SOUR1" keeps its suffix
// digit inside the node text, and 1.5 is its single numeric parameter.
TEST(ScpiParser, HeaderForms) {
  auto units = ParseAll(":volt:prot?;*IDN?;  SOUR1:CURR 1.5");
  ASSERT_EQ(units.size(), 3u);
  EXPECT_TRUE(units[0].absolute);
  EXPECT_TRUE(units[0].query);
  EXPECT_EQ(units[0].nodes, (std::vector<std::string>{"VOLT", "PROT"}));
  EXPECT_TRUE(units[1].common);
  EXPECT_EQ(units[1].nodes, (std::vector<std::string>{"IDN"}));
  EXPECT_FALSE(units[2].absolute);
  EXPECT_EQ(units[2].nodes, (std::vector<std::string>{"SOUR1", "CURR"}));
  ASSERT_EQ(units[2].params.size(), 1u);
  EXPECT_DOUBLE_EQ(units[2].params[0].number, 1.5);
}

TEST(ScpiParser, EmptyMessagesCarryNoUnit) {
  EXPECT_TRUE(ParseAll("").empty());
  EXPECT_TRUE(ParseAll("   \t\r").empty());
  EXPECT_EQ(ParseAll("VOLT 1;").size(), 1u);  // a trailing separator is tolerated
}

struct NumberCase {
  const char* label;
  const char* text;
  double value;
  const char* suffix;
};

TEST(ScpiParser, DecimalNumericForms) {
  const NumberCase cases[] = {
      {"NR1", "VOLT 12", 12.0, ""},
      {"NR2", "VOLT 12.50", 12.5, ""},
      {"leading point", "VOLT .5", 0.5, ""},
      {"trailing point", "VOLT 5.", 5.0, ""},
      {"plus sign", "VOLT +3", 3.0, ""},
      {"negative", "VOLT -3", -3.0, ""},
      {"NR3", "VOLT 1.25E+01", 12.5, ""},
      {"lower e", "VOLT 1e-05", 1e-5, ""},
      {"spaces around E", "VOLT 1.5 E 2", 150.0, ""},
      {"driver %0.15lg", "VOLT 0.100000000000000", 0.1, ""},
      {"suffix", "VOLT 500 MV", 500.0, "MV"},
      {"suffix no space", "CURR 20mA", 20.0, "MA"},
      {"hex", "*ESE #HFF", 255.0, ""},
      {"octal", "*ESE #Q17", 15.0, ""},
      {"binary", "*ESE #b101", 5.0, ""},
  };
  for (const NumberCase& c : cases) {
    // Labels any failure with the row it came from.
    SCOPED_TRACE(c.label);
    auto units = ParseAll(c.text);
    ASSERT_EQ(units.size(), 1u);
    ASSERT_EQ(units[0].params.size(), 1u);
    EXPECT_EQ(units[0].params[0].kind, ScpiParam::Kind::kNumeric);
    EXPECT_DOUBLE_EQ(units[0].params[0].number, c.value);
    EXPECT_EQ(units[0].params[0].suffix, c.suffix);
  }
}

TEST(ScpiParser, OtherDataForms) {
  // Blanks around commas are tolerated. Character data is upper-cased ("max" gives "MAX"), and a
  // doubled quote inside a quoted string collapses to one. "#15hello" is a definite block with one
  // length digit, length 5. "#0" starts an indefinite block that takes the rest of the message.
  auto units = ParseAll("X:Y max, 'it''s', \"q\" ,#15hello,#0rest of it");
  ASSERT_EQ(units.size(), 1u);
  const auto& p = units[0].params;
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0].kind, ScpiParam::Kind::kCharacter);
  EXPECT_EQ(p[0].text, "MAX");
  EXPECT_EQ(p[1].kind, ScpiParam::Kind::kString);
  EXPECT_EQ(p[1].text, "it's");
  EXPECT_EQ(p[2].text, "q");
  EXPECT_EQ(p[3].kind, ScpiParam::Kind::kBlock);
  EXPECT_EQ(p[3].text, "hello");
  EXPECT_EQ(p[4].kind, ScpiParam::Kind::kBlock);
  EXPECT_EQ(p[4].text, "rest of it");
}

struct ErrorCase {
  const char* label;
  const char* text;
  ScpiError code;
};

// Each message must fail with exactly the listed number. For example, "#210abc" announces two
// length digits, length 10, but carries three bytes. "VOLTAGEVOLTAGE" and "ABCDEFGHIJKLMN" are 14
// characters, over the twelve-character limit of IEEE 488.2.
TEST(ScpiParser, MalformedMessages) {
  const ErrorCase cases[] = {
      {"mnemonic too long", "VOLTAGEVOLTAGE 1", kProgramMnemonicTooLong},
      {"double colon", "VOLT::PROT 1", kSyntaxError},
      {"trailing colon", "VOLT: 1", kSyntaxError},
      {"no header separator", "VOLT,1", kHeaderSeparatorError},
      {"query then data", "VOLT?MAX", kHeaderSeparatorError},
      {"missing separator", "VOLT 1 2", kInvalidSeparator},
      {"empty parameter", "VOLT 1,,2", kSyntaxError},
      {"dangling comma", "VOLT 1,", kSyntaxError},
      {"double semicolon", "VOLT 1;;CURR 1", kSyntaxError},
      {"sign only", "VOLT +", kNumericDataError},
      {"huge exponent", "VOLT 1E999", kExponentTooLarge},
      {"bad hex", "*ESE #HZZ", kInvalidCharacterInNumber},
      {"unterminated string", "X 'abc", kInvalidStringData},
      {"short block", "X #210abc", kInvalidBlockData},
      {"binary junk", "\xff\xfe", kInvalidCharacter},
      {"junk in header", "VO\x80LT 1", kInvalidCharacter},
      {"star alone", "*", kSyntaxError},
      {"digit start", "1VOLT", kSyntaxError},
      {"character data too long", "OUTP:PON ABCDEFGHIJKLMN", kCharacterDataTooLong},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ParseError(c.text), c.code);
  }
}

// The first unit is returned before the faulty second unit throws, so the parser checks the
// message unit by unit rather than all at once.
TEST(ScpiParser, UnitsBeforeAnErrorAreDelivered) {
  ScpiParser parser("VOLT 1;VOLT::X");
  ScpiUnit unit;
  EXPECT_TRUE(parser.Next(unit));
  EXPECT_THROW((void)parser.Next(unit), ScpiException);
}

// Brackets mark optional nodes and '#' marks a node that takes a numeric suffix. Each node matches
// only its short form (the upper-case part) or its long form. "SOUR2" fails, so this suffix
// accepts 1 only, and "VOLT1" fails because VOLTage has no '#'.
TEST(HeaderPattern, ShortLongOptionalAndSuffix) {
  HeaderPattern p("[SOURce#:]VOLTage[:LEVel][:IMMediate][:AMPLitude]");
  EXPECT_TRUE(p.Matches({"VOLT"}));
  EXPECT_TRUE(p.Matches({"VOLTAGE"}));
  EXPECT_TRUE(p.Matches({"SOUR", "VOLT", "LEV"}));
  EXPECT_TRUE(p.Matches({"SOURCE1", "VOLTAGE", "LEVEL", "IMMEDIATE", "AMPLITUDE"}));
  EXPECT_TRUE(p.Matches({"VOLT", "AMPL"}));
  EXPECT_FALSE(p.Matches({"VOLTA"}));          // neither short nor long form
  EXPECT_FALSE(p.Matches({"SOUR2", "VOLT"}));  // one output only
  EXPECT_FALSE(p.Matches({"VOLT", "PROT"}));
  EXPECT_FALSE(p.Matches({"VOLT1"}));  // no suffix on this node
  // OPERation is required, so "STAT" alone does not match.
  HeaderPattern q("STATus:OPERation[:EVENt]");
  EXPECT_TRUE(q.Matches({"STAT", "OPER"}));
  EXPECT_TRUE(q.Matches({"STATUS", "OPERATION", "EVEN"}));
  EXPECT_FALSE(q.Matches({"STAT"}));
}

struct MnemonicCase {
  const char* text;  // as parsed: upper case
  const char* pattern;
  bool matches;
};

// The text is matched against the pattern's leading capitals or the whole pattern upper-cased. Any
// length in between ("IMME") or beyond ("IMMEDIATEX") fails, and so does empty text. An
// all-capital pattern such as RESP has a single form.
TEST(Mnemonic, ShortOrLongFormOnly) {
  const MnemonicCase cases[] = {
      {"IMM", "IMMediate", true},
      {"IMMEDIATE", "IMMediate", true},
      {"IMME", "IMMediate", false},
      {"IM", "IMMediate", false},
      {"IMMEDIATEX", "IMMediate", false},
      {"", "IMMediate", false},
      {"FORC", "FORCe", true},
      {"FORCE", "FORCe", true},
      {"FOR", "FORCe", false},
      {"RESP", "RESP", true},
      {"RES", "RESP", false},
      {"CV", "CV", true},
      {"MIN", "MINimum", true},
      {"MAXIMUM", "MAXimum", true},
      {"MAXI", "MAXimum", false},
      {"NEG", "NEGative", true},
  };
  for (const MnemonicCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " against " + c.pattern);
    EXPECT_EQ(MnemonicMatches(c.text, c.pattern), c.matches);
  }
  // ShortForm keeps the leading capitals: "PARAllel" gives "PARA", and all-capital "RESN" comes
  // back whole.
  EXPECT_EQ(ShortForm("PARAllel"), "PARA");
  EXPECT_EQ(ShortForm("RESN"), "RESN");
}

// Every row of the error table: one number, one text each, and the event bit of its class.
TEST(ScpiErrors, EveryRowHasItsTextClassAndEventBit) {
  // The sets catch duplicates, because insert().second is false when the number or text is already
  // present.
  std::set<int> numbers;
  std::set<std::string_view> texts;
  for (const ScpiErrorInfo& e : AllScpiErrors()) {
    SCOPED_TRACE(Number(e.code));
    EXPECT_TRUE(numbers.insert(Number(e.code)).second) << "number twice";
    EXPECT_TRUE(texts.insert(e.text).second) << "text twice";
    EXPECT_FALSE(e.text.empty());
    EXPECT_EQ(ScpiErrorText(e.code), e.text);
    // The entry as SYST:ERR? reports it: the number, a comma, then the quoted text, e.g.
    // -113,"Undefined header".
    EXPECT_EQ(FormatErrorEntry(e.code),
              std::to_string(Number(e.code)) + ",\"" + std::string(e.text) + "\"");
    // The class by the hundreds of the number, and the event bit the class sets.
    using namespace status_bits;
    // Numbers are zero or negative, so negating and dividing by 100 gives the class. -113 gives 1,
    // the command class. A hundreds of 3, or any other value not listed, falls to the
    // device-dependent branch.
    const int hundreds = -Number(e.code) / 100;
    auto [expectedClass, expectedBit] =
        hundreds == 0   ? std::pair{ScpiErrorClass::kNone, std::uint8_t{0}}
        : hundreds == 1 ? std::pair{ScpiErrorClass::kCommand, kEsrCommandError}
        : hundreds == 2 ? std::pair{ScpiErrorClass::kExecution, kEsrExecutionError}
        : hundreds == 4 ? std::pair{ScpiErrorClass::kQuery, kEsrQueryError}
                        : std::pair{ScpiErrorClass::kDeviceDependent, kEsrDeviceError};
    EXPECT_EQ(ClassOf(e.code), expectedClass);
    StatusSystem status;
    // The register is cleared first so that only the bit PushError sets is compared; kNoError must
    // set none.
    status.esr = 0;
    status.PushError(e.code);
    EXPECT_EQ(status.esr, expectedBit);
  }
  // A number missing from the table falls back to "Unknown error".
  EXPECT_EQ(ScpiErrorText(static_cast<ScpiError>(-999)), "Unknown error");
}

}  // namespace
}  // namespace halvx::sim
