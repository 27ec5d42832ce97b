// The directive parser: tokens of both sides taken apart into typed fields. Each row names the
// fields that differ from a default Directive, so a letter read as the wrong part (a size "b"
// taken for a block, a separator letter left untranslated, a width's leading zero lost) shows.
#include "io/format/directive_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "io/format/format_tokenizer.h"

namespace halvx::io {
namespace {

// Renders a field number as the expectations write it: a leading '0' when the token had one, then
// 'absent', the digit value or 'arg'. So '%@10*d' gives width '0arg'.
std::string Describe(const FieldNumber& n) {
  std::string text = n.leadingZero ? "0" : "";
  switch (n.source) {
    case FieldSource::kAbsent: return text + "absent";
    case FieldSource::kDigits: return text + std::to_string(n.digits);
    case FieldSource::kArgument: return text + "arg";
  }
  // Reached only for a source outside the three enumerators, so a corrupt value shows as '?'.
  return "?";
}

// Short names for the size modifier, used in the final 'size/conversion' part of a description; an
// unnamed value gives '?'.
const char* Name(SizeModifier size) {
  switch (size) {
    case SizeModifier::kNone: return "none";
    case SizeModifier::kByte: return "byte";
    case SizeModifier::kShort: return "short";
    case SizeModifier::kLong: return "long";
    case SizeModifier::kLongDouble: return "longdouble";
    case SizeModifier::kInt64: return "int64";
    case SizeModifier::kFloat32Block: return "float32";
    case SizeModifier::kFloat64Block: return "float64";
  }
  return "?";
}

// Conversion names for the same part; upper-case names mark the upper-case letters, so '%*.*E'
// yields 'EXP'.
const char* Name(Conversion conversion) {
  switch (conversion) {
    case Conversion::kNone: return "none";
    case Conversion::kSigned: return "signed";
    case Conversion::kUnsigned: return "unsigned";
    case Conversion::kOctal: return "octal";
    case Conversion::kHex: return "hex";
    case Conversion::kFixed: return "fixed";
    case Conversion::kExponent: return "exp";
    case Conversion::kExponentUpper: return "EXP";
    case Conversion::kGeneral: return "general";
    case Conversion::kGeneralUpper: return "GENERAL";
    case Conversion::kChar: return "char";
    case Conversion::kString: return "string";
    case Conversion::kLine: return "line";
    case Conversion::kRest: return "rest";
    case Conversion::kScanSet: return "scanset";
    case Conversion::kDefiniteBlock: return "block";
    case Conversion::kIndefiniteBlock: return "indefinite";
    case Conversion::kRawBinary: return "raw";
  }
  return "?";
}

// Names of the number form chosen with '@': '%@H08d' yields 'hex', '%@Q5d' 'octal' and '%@10*d'
// 'nr1'.
const char* Name(NumberForm form) {
  switch (form) {
    case NumberForm::kNone: return "none";
    case NumberForm::kNr1: return "nr1";
    case NumberForm::kNr2: return "nr2";
    case NumberForm::kNr3: return "nr3";
    case NumberForm::kHex: return "hex";
    case NumberForm::kOctal: return "octal";
    case NumberForm::kBinary: return "binary";
  }
  return "?";
}

// The fields that differ from a default Directive, then size and conversion.
std::string Describe(const Directive& d) {
  std::string text;
  // Joins parts with single spaces and no leading space, so a default directive prints only
  // 'none/none'.
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
  std::string flags;
  if (d.minus) flags += '-';
  if (d.plus) flags += '+';
  if (d.space) flags += ' ';
  if (d.zero) flags += '0';
  if (!flags.empty()) add("flags[" + flags + "]");
  if (d.suppress) add("suppress");
  if (d.numberForm != NumberForm::kNone) add(std::string("form=") + Name(d.numberForm));
  if (d.width.source != FieldSource::kAbsent) add("width=" + Describe(d.width));
  if (d.precision.source != FieldSource::kAbsent) add("precision=" + Describe(d.precision));
  std::string separators;
  // Only these seven characters are tested, always in this order. So '(strn)' prints as space,
  // tab, CR, LF, and the order inside the token never changes the printed order.
  for (const char c : std::string_view(" \t\r\n,;:")) {
    if (d.separators.Contains(c)) separators += c;
  }
  if (!separators.empty()) add("sep[" + separators + "]");
  if (d.count.source != FieldSource::kAbsent) add("count=" + Describe(d.count));
  if (d.safeArray) add("$S");
  if (d.byteOrder == ByteOrder::kLittle) add("little");
  if (d.stringType == StringType::kBstr) add("$B");
  if (d.stringType == StringType::kStdString) add("$C");
  if (d.quote == Quote::kSingle) add("q");
  if (d.quote == Quote::kDouble) add("Q");
  if (!d.enumName.empty()) add("{" + std::string(d.enumName) + "}");
  if (!d.scanSet.empty()) add("[" + std::string(d.scanSet) + "]");
  add(std::string(Name(d.size)) + "/" + Name(d.conversion));
  return text;
}

// The parser instance of a kind known only at run time (the tokenizer's answer).
template <class Kind, std::size_t... kIndex>
Directive ParseAs(Kind kind, std::string_view text, std::index_sequence<kIndex...>) {
  // The fold calls ParseDirective only for the index where kind equals kIndex + 1, so each kind
  // from 1 up to the sequence length gets its own template instance. A kind of 0 or beyond leaves
  // d default.
  Directive d;
  // Index 0 is the literal kind, which has no directive parser.
  ((static_cast<std::size_t>(kind) == kIndex + 1 ? ParseDirective<static_cast<Kind>(kIndex + 1)>(text, &d) : void()),
   ...);
  return d;
}

struct ParseCase {
  std::string_view token;
  std::string_view expected;
};

template <class Kind, std::size_t kKinds>
void CheckParses(const std::vector<ParseCase>& rows, std::size_t (*match)(std::string_view, Kind*)) {
  for (const ParseCase& row : rows) {
    SCOPED_TRACE(std::string("token: ") + std::string(row.token));
    Kind kind{};
    // The whole row is one directive token.
    ASSERT_EQ(match(row.token, &kind), row.token.size());
    ASSERT_NE(kind, Kind::kLiteral);
    // kKinds - 1 indices cover every kind after the literal one.
    EXPECT_EQ(Describe(ParseAs(kind, row.token, std::make_index_sequence<kKinds - 1>())), row.expected);
  }
}

// Output-side rows: '*' stands for a width or precision taken from an argument, and a letter in
// parentheses such as '(t)' becomes its character. Spaces inside an enum name's braces are
// dropped.
TEST(DirectiveParser, OutputSideTokens) {
  CheckParses<WriteKind, kWriteKindCount>(
      {
          {"%0.15lg", "flags[0] precision=15 long/general"},
          {"%-+ 08.3f", "flags[-+ 0] width=8 precision=3 none/fixed"},
          {"%@H08d", "form=hex width=08 none/signed"},
          {"%@10*d", "form=nr1 width=0arg none/signed"},
          {"%*.*E", "width=arg precision=arg none/EXP"},
          {"%Id", "int64/signed"},
          {"%bd", "byte/signed"},
          {"%hu", "short/unsigned"},
          {"%o", "none/octal"},
          {"%x", "none/hex"},
          {"%,3lf", "sep[,] count=3 long/fixed"},
          {"%(;)5$Shd", "sep[;] count=5 $S short/signed"},
          {"%2hb", "count=2 short/block"},
          {"%zb", "float32/block"},
          {"%3ZB", "count=3 float64/indefinite"},
          {"%4!olhy", "count=4 little short/raw"},
          {"%*$Sy", "count=arg $S none/raw"},
          {"%-3c", "flags[-] width=3 none/char"},
          {"%-7Qs", "flags[-] width=7 Q none/string"},
          {"%$Bqs", "$B q none/string"},
          {"%,2$S$Bs", "sep[,] count=2 $S $B none/string"},
          {"%{ IviDCPwrTriggerSourceEnum }s", "{IviDCPwrTriggerSourceEnum} none/string"},
          {"%{VARIANT_BOOL}(t)2Qs", "sep[\t] count=2 Q {VARIANT_BOOL} none/string"},
      },
      MatchWriteToken);
}

// Input-side rows read the same letters differently: a leading '*' means suppress, and '#' takes a
// width or count from an argument. A space after '%' adds no flag, as '% 5c' shows.
TEST(DirectiveParser, InputSideTokens) {
  CheckParses<ReadKind, kReadKindCount>(
      {
          {"%*d", "suppress none/signed"},
          {"%#$Cs", "width=arg $C none/string"},
          {"%(,;)#d", "sep[,;] count=arg none/signed"},
          {"%(strn)5$Slf", "sep[ \t\r\n] count=5 $S long/fixed"},
          {"%,0$Sd", "sep[,] count=0 $S none/signed"},
          {"%{VARIANT_BOOL}[^\n]", "{VARIANT_BOOL} [^\n] none/scanset"},
          {"%10$C[a-z]", "width=10 $C [a-z] none/scanset"},
          {"%$CT", "$C none/line"},
          {"%t", "none/rest"},
          {"%@Q5d", "form=octal width=5 none/signed"},
          {"%* @2lf", "suppress form=nr2 long/fixed"},
          {"%8!ol$Sly", "width=8 $S little long/raw"},
          {"%3Zb", "width=3 float64/block"},
          {"%{HalvexPonStateEnum}(:)Qs", "sep[:] Q {HalvexPonStateEnum} none/string"},
          {"% 5c", "width=5 none/char"},
          {"%Lg", "longdouble/general"},
      },
      MatchReadToken);
}

// More separator letters than a directive keeps: the first eight count, the rest are skipped.
TEST(DirectiveParser, SeparatorsBeyondEightAreDropped) {
  Directive d;
  // Eight commas fill the separator set, so the ninth letter ';' is dropped, yet the '#' after the
  // group is still read as an argument count.
  ParseDirective<ReadKind::kIntegerList>("%(,,,,,,,,;)#d", &d);
  EXPECT_TRUE(d.separators.Contains(','));
  EXPECT_FALSE(d.separators.Contains(';'));
  EXPECT_EQ(d.count.source, FieldSource::kArgument);
  EXPECT_EQ(d.conversion, Conversion::kSigned);
}

// Digits saturate instead of overflowing; each side judges the saturated value.
TEST(DirectiveParser, LongDigitRunsSaturate) {
  Directive d;
  // Twenty-three nines exceed any field number, so width stops at kMaxFieldNumber, and the '.1'
  // after them still parses as precision 1.
  ParseDirective<WriteKind::kReal>("%99999999999999999999999.1f", &d);
  EXPECT_EQ(d.width.digits, kMaxFieldNumber);
  EXPECT_EQ(d.precision.digits, 1);
}

}  // namespace
}  // namespace halvx::io
