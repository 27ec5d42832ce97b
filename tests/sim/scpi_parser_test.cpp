// The emulator's SCPI parser: headers, separators, the four data forms and its error numbers.
#include "sim/scpi_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scpi_error_print.h"
#include "sim/command_tree.h"
#include "sim/scpi_errors.h"

namespace halvx::sim {
namespace {

using enum ScpiError;

std::vector<ScpiUnit> ParseAll(std::string_view text) {
  ScpiParser parser(text);
  std::vector<ScpiUnit> units;
  ScpiUnit unit;
  while (parser.Next(unit)) units.push_back(unit);
  return units;
}

ScpiError ParseError(std::string_view text) {
  try {
    ParseAll(text);
  } catch (const ScpiException& e) {
    return e.Code();
  }
  return kNoError;
}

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

TEST(ScpiParser, UnitsBeforeAnErrorAreDelivered) {
  ScpiParser parser("VOLT 1;VOLT::X");
  ScpiUnit unit;
  EXPECT_TRUE(parser.Next(unit));
  EXPECT_THROW((void)parser.Next(unit), ScpiException);
}

TEST(HeaderPattern, ShortLongOptionalAndSuffix) {
  HeaderPattern p("[SOURce#:]VOLTage[:LEVel][:IMMediate][:AMPLitude]");
  EXPECT_TRUE(p.Matches({"VOLT"}));
  EXPECT_TRUE(p.Matches({"VOLTAGE"}));
  EXPECT_TRUE(p.Matches({"SOUR", "VOLT", "LEV"}));
  EXPECT_TRUE(p.Matches({"SOURCE1", "VOLTAGE", "LEVEL", "IMMEDIATE", "AMPLITUDE"}));
  EXPECT_TRUE(p.Matches({"VOLT", "AMPL"}));
  EXPECT_FALSE(p.Matches({"VOLTA"}));     // neither short nor long form
  EXPECT_FALSE(p.Matches({"SOUR2", "VOLT"}));  // one output only
  EXPECT_FALSE(p.Matches({"VOLT", "PROT"}));
  EXPECT_FALSE(p.Matches({"VOLT1"}));     // no suffix on this node
  HeaderPattern q("STATus:OPERation[:EVENt]");
  EXPECT_TRUE(q.Matches({"STAT", "OPER"}));
  EXPECT_TRUE(q.Matches({"STATUS", "OPERATION", "EVEN"}));
  EXPECT_FALSE(q.Matches({"STAT"}));
}

}  // namespace
}  // namespace halvx::sim
