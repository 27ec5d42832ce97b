// Formatted output: one table per directive family, the failure codes, END placement on the
// device target, locale independence, and every command template of the driver.
#include "io/format/formatted_io.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include "enums/enum_formatter_impl.h"
#include "enums/fake_error_reporter.h"
#include "halvx/result_codes.h"
#include "io/format/string_writer.h"
#include "io_format/driver_formats.h"
#include "io_format/recording_target.h"

namespace halvx::io {
namespace {

using testing::RecordingTarget;
using testing::VectorOver;

// One case for RunRows: the template, its arguments, the HRESULT expected, and the text expected
// in the destination, which on failure is whatever was written before the failing directive.
struct Row {
  std::string_view format;
  std::vector<FormatArg> args;
  HRESULT result;
  std::string expected;
};

// Formats each row into a string (through FormatCommand) and onto a recording device target.
void RunRows(const std::vector<Row>& rows, enums::IEnumFormatter* resolver = nullptr) {
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("format: ") + std::string(row.format));
    std::string text;
    ArgList args(row.args);
    EXPECT_EQ(FormatCommand(&text, resolver, row.format, args), row.result);
    EXPECT_EQ(text, row.expected);
    // On success every argument must have been used, so a template that leaves arguments behind
    // fails here; on failure the count is compared with itself and goes unchecked.
    EXPECT_EQ(args.Consumed(), row.result == S_OK ? row.args.size() : args.Consumed());
  }
}

// Reals follow printf: %0.15lg keeps up to 15 significant digits, so 1.23456789012345678e17
// becomes 1.23456789012346e+17 and 0.1 stays 0.1; %.0f of 2.5 gives 2; %*.*f takes width 8 and
// precision 2 from the arguments before the value; infinity prints as inf, or INF under G, padded
// to width 5.
TEST(FormattedOutput, Reals) {
  RunRows({
      {"VOLT %0.15lg", {12.5}, S_OK, "VOLT 12.5"},
      {"VOLT %0.15lg", {1e-05}, S_OK, "VOLT 1e-05"},
      {"VOLT %0.15lg", {0.0001}, S_OK, "VOLT 0.0001"},
      {"VOLT %0.15lg", {1.23456789012345678e17}, S_OK, "VOLT 1.23456789012346e+17"},
      {"VOLT %0.15lg", {0.1}, S_OK, "VOLT 0.1"},
      {"VOLT %0.15lg", {-0.0}, S_OK, "VOLT -0"},
      {"%f", {1.5}, S_OK, "1.500000"},
      {"%Lf|%lf", {2.0, 3.0}, S_OK, "2.000000|3.000000"},
      {"%e", {1234.5}, S_OK, "1.234500e+03"},
      {"%E", {1234.5}, S_OK, "1.234500E+03"},
      {"%G", {1e-10}, S_OK, "1E-10"},
      {"%+.2f", {3.14159}, S_OK, "+3.14"},
      {"% .1f", {2.0}, S_OK, " 2.0"},
      {"%08.3f", {-3.5}, S_OK, "-003.500"},
      {"%-8.2f|", {3.5}, S_OK, "3.50    |"},
      {"%*.*f", {8, 2, 3.5}, S_OK, "    3.50"},
      {"%.0f", {2.5}, S_OK, "2"},
      {"%f", {1.0 / 0.0}, S_OK, "inf"},
      {"%5G", {-1.0 / 0.0}, S_OK, " -INF"},
  });
}

// FormatCommand copies a template without directives as it stands; the engine must agree.
TEST(FormattedOutput, TemplatesWithoutDirectivesAreTheirOwnText) {
  // "%%" is the one template here whose output differs from its text, since it collapses to a
  // single percent sign.
  for (std::string_view format : {"VOLT?", "*RST;*CLS", "A\nB\n", "\n", "", "  MEAS:CURR? ", "%%"}) {
    SCOPED_TRACE(std::string("format: ") + std::string(format));
    std::string shortcut, engine;
    // The spare 1.5 shows that a template without directives neither uses nor complains about
    // extra arguments.
    ASSERT_EQ(FormatCommand(&shortcut, nullptr, format, 1.5), S_OK);
    CCStringWriter writer(&engine);
    // The engine gets an empty argument list, so any directive it found would fail for want of an
    // argument.
    ArgList none{std::span<const FormatArg>()};
    ASSERT_EQ(CFormattedIo::Format(&writer, nullptr, format, none), S_OK);
    EXPECT_EQ(shortcut, engine);
    if (format != "%%") {
      EXPECT_EQ(shortcut, format);
    }
  }
}

TEST(FormattedOutput, IntegersOfEverySize) {
  RunRows({
      {"*SRE %bd", {300}, S_OK, "*SRE 44"},
      {"*ESE %bd", {255}, S_OK, "*ESE 255"},
      {"STAT:OPER:ENAB %hd", {65535}, S_OK, "STAT:OPER:ENAB -1"},
      {"STAT:OPER:ENAB %hd", {static_cast<std::int16_t>(1024)}, S_OK, "STAT:OPER:ENAB 1024"},
      {"%hu", {-1}, S_OK, "65535"},
      {"%hx", {-1}, S_OK, "ffff"},
      {"%bx", {0x1ff}, S_OK, "ff"},
      {"%d", {-42}, S_OK, "-42"},
      {"%ld|%i", {7, 8}, S_OK, "7|8"},
      {"%u", {-1}, S_OK, "4294967295"},
      {"%x|%o", {255, 8}, S_OK, "ff|10"},
      {"%Id", {std::int64_t{1} << 40}, S_OK, "1099511627776"},
      {"%Ix", {std::int64_t{-1}}, S_OK, "ffffffffffffffff"},
      {"%Id", {5}, S_OK, "5"},
      {"%5d|%-5d|%05d", {1, 2, -3}, S_OK, "    1|2    |-0003"},
      {"%+d|% d", {4, 5}, S_OK, "+4| 5"},
      {"%.3d|%.0d|", {7, 0}, S_OK, "007||"},
      {"%*d|%-*d|%0*d", {4, 1, 3, 2, 3, 5}, S_OK, "   1|2  |005"},
      {"%*d", {-4, 1}, S_OK, "1   "},
      {"%.*d", {-1, 7}, S_OK, "7"},
      {"%d", {1.5}, E_INVALIDARG, ""},
      {"%d", {}, E_INVALIDARG, ""},
      {"%*d", {100000, 1}, E_INVALIDARG, ""},
      {"%hd", {std::int64_t{1}}, E_INVALIDARG, ""},
  });
}

// @1 rounds to an integer with halves going up, so 2.5 gives 3 and -2.5 gives -2, and saturates
// 1e20 at 2147483647; @2 prints like %f and @3 like %E. @H, @Q and @B print hex, octal and binary
// after a #H, #Q or #B prefix that counts toward the width; a zero flag pads between prefix and
// digits, and precision sets a minimum digit count. Negative values show all 32 bits, even through
// h, while b narrows first. In "%@10*d" the 0 is the zero flag, so width 5 and value 3 give
// "00003".
TEST(FormattedOutput, NumberForms) {
  RunRows({
      {"%@1lf", {2.5}, S_OK, "3"},
      {"%@1lf", {-2.7}, S_OK, "-3"},
      {"%@1lf", {-2.5}, S_OK, "-2"},
      {"%@1d", {-3}, S_OK, "-3"},
      {"%@1lf", {1e20}, S_OK, "2147483647"},
      {"%@2d", {3}, S_OK, "3.000000"},
      {"%@2.1lf", {2.25}, S_OK, "2.2"},
      {"%@3lf", {1234.5}, S_OK, "1.234500E+03"},
      {"%@H8d", {255}, S_OK, "    #HFF"},
      {"%-@H8d", {255}, S_OK, "#HFF    "},
      {"%0@H8d", {255}, S_OK, "#H0000FF"},
      {"%@Hd", {255}, S_OK, "#HFF"},
      {"%@Hd", {-1}, S_OK, "#HFFFFFFFF"},
      {"%@Hd", {0}, S_OK, "#H0"},
      {"%@H.4d", {255}, S_OK, "#H00FF"},
      {"%@Qd", {8}, S_OK, "#Q10"},
      {"%@Q5d", {8}, S_OK, " #Q10"},
      {"%@Bd", {5}, S_OK, "#B101"},
      {"%@Bd", {0}, S_OK, "#B0"},
      {"%@B08d", {5}, S_OK, "#B000101"},
      {"%0@B8d", {5}, S_OK, "#B000101"},
      {"%@B8d", {5}, S_OK, "   #B101"},
      {"%-@B8d|", {5}, S_OK, "#B101   |"},
      {"%8@Bd", {5}, E_UNEXPECTED, ""},  // the number form comes before the width
      {"%@B.6d", {5}, S_OK, "#B000101"},
      {"%@Bd", {-1}, S_OK, "#B" + std::string(32, '1')},
      {"%@Bhd", {static_cast<std::int16_t>(-1)}, S_OK, "#B" + std::string(32, '1')},
      {"%@Hbd", {0x1ff}, S_OK, "#HFF"},
      {"%@10*d", {5, 3}, S_OK, "00003"},
  });
}

// The count after the comma sets how many elements print, and a separator in parentheses, or s and
// t for space and tab, replaces the comma; * takes the count from an argument. A width before the
// comma pads each element. For arrays f means float elements and lf double, so doubles under %,2f
// are refused. A null string fails after "a," is written; a missing count is a format error, and a
// count larger than the span is refused.
TEST(FormattedOutput, Lists) {
  const int ints[] = {1, 2, 3};
  const int pair[] = {7, 8};
  const double doubles[] = {0.5, 1.5};
  const float floats[] = {0.5f, 1.25f};
  const std::uint8_t bytes[] = {1, 255};
  const std::int16_t shorts[] = {-1, 2};
  const std::int64_t longs[] = {std::int64_t{1} << 33, -1};
  const char* texts[] = {"a", "bc"};
  const std::string objects[] = {"x", "yz"};
  const char* withNull[] = {"a", nullptr};
  RunRows({
      {"%,3d", {ints}, S_OK, "1,2,3"},
      {"%(;)3d", {ints}, S_OK, "1;2;3"},
      {"%(s)*d", {2, pair}, S_OK, "7 8"},
      {"%(t)2d|%(:)2d", {pair, pair}, S_OK, "7\t8|7:8"},
      {"%3,2d", {pair}, S_OK, "  7,  8"},
      {"%,0d", {ints}, S_OK, ""},
      {"%,2lf", {doubles}, S_OK, "0.500000,1.500000"},
      {"%,2f", {floats}, S_OK, "0.500000,1.250000"},
      {"%,2bd", {bytes}, S_OK, "1,255"},
      {"%,2hd", {shorts}, S_OK, "-1,2"},
      {"%,2Id", {longs}, S_OK, "8589934592,-1"},
      {"%@H,2d", {pair}, S_OK, "#H7,#H8"},
      {"%,2s", {texts}, S_OK, "a,bc"},
      {"%,2qs", {texts}, S_OK, "'a','bc'"},
      {"%,2$Cs", {objects}, S_OK, "x,yz"},
      {"%,2s", {withNull}, E_INVALIDARG, "a,"},
      {"%5,d", {ints}, E_UNEXPECTED, ""},
      {"%,d", {ints}, E_UNEXPECTED, ""},
      {"%,2d", {nullptr}, E_INVALIDARG, ""},
      {"%,2d", {std::span<const int>(ints, 1)}, E_INVALIDARG, ""},
      {"%,2d", {doubles}, E_INVALIDARG, ""},
      {"%,2f", {doubles}, E_INVALIDARG, ""},
  });
}

// A $S list reads a one-dimensional SAFEARRAY: no count, 0, or more than the array holds prints
// every element, while 2 prints the first two. The element type must match the directive (VT_I2
// for %hd but not %d, VT_R8 for %lf but not %f), and BSTR elements need $B.
TEST(FormattedOutput, ListsFromSafeArrays) {
  int ints[] = {4, 5, 6, 7};
  short shorts[] = {1, 2};
  double doubles[] = {1.5};
  com::Bstr first("p");
  com::Bstr second("q r");
  BSTR bstrs[] = {first.Get(), second.Get()};
  SAFEARRAY i4 = VectorOver(ints, 4, VT_I4);
  SAFEARRAY i2 = VectorOver(shorts, 2, VT_I2);
  SAFEARRAY r8 = VectorOver(doubles, 1, VT_R8);
  SAFEARRAY bs = VectorOver(bstrs, 2, VT_BSTR);
  // Differs from i4 only in the trailing 1 given to VectorOver, and that alone makes the list
  // directive refuse it.
  SAFEARRAY based = VectorOver(ints, 4, VT_I4, 1);
  SAFEARRAY twoDims = VectorOver(ints, 4, VT_I4);
  // Claiming a second dimension is enough for the directive to refuse the array.
  twoDims.cDims = 2;
  RunRows({
      {"%,$Sd", {&i4}, S_OK, "4,5,6,7"},
      {"%,2$Sd", {&i4}, S_OK, "4,5"},
      {"%,0$Sd", {&i4}, S_OK, "4,5,6,7"},
      {"%,9$Sd", {&i4}, S_OK, "4,5,6,7"},
      {"%5,$Sd", {&i4}, S_OK, "    4,    5,    6,    7"},
      {"%,$Shd", {&i2}, S_OK, "1,2"},
      {"%,$Slf", {&r8}, S_OK, "1.500000"},
      {"%,$S$BQs", {&bs}, S_OK, "\"p\",\"q r\""},
      {"%,$Sd", {&i2}, E_INVALIDARG, ""},
      {"%,$Sf", {&r8}, E_INVALIDARG, ""},
      {"%,$Sd", {&based}, E_INVALIDARG, ""},
      {"%,$Sd", {&twoDims}, E_INVALIDARG, ""},
      {"%,$Sd", {nullptr}, E_INVALIDARG, ""},
      {"%,$Ss", {&bs}, E_UNEXPECTED, ""},
  });
}

// %Nb writes a definite-length block: '#', the number of digits in the length, the length, then
// the bytes, so three bytes give "#13" and the data. %B writes "#0", the bytes and a closing line
// feed. A missing count is a format error, and h over a VT_UI1 array is refused.
TEST(FormattedOutput, BinaryBlocks) {
  const std::uint8_t bytes[] = {1, 2, 3};
  const std::int16_t words[] = {0x0102, 0x0304};
  const double reals[] = {1.0};
  std::uint8_t arrayBytes[] = {9, 8};
  SAFEARRAY ui1 = VectorOver(arrayBytes, 2, VT_UI1);
  RunRows({
      {"%3b", {bytes}, S_OK, std::string("#13\x01\x02\x03", 6)},
      {"%3B", {bytes}, S_OK, std::string("#0\x01\x02\x03\n", 6)},
      {"%0b", {bytes}, S_OK, "#10"},
      {"%*b", {2, "AB"}, S_OK, "#12AB"},
      {"%4b", {"AB"}, E_INVALIDARG, ""},  // a C string holds its characters and the zero only
      {"%$Sb", {&ui1}, S_OK, std::string("#12\x09\x08", 5)},
      {"%1$Sb", {&ui1}, S_OK, std::string("#11\x09", 4)},
      {"%b", {bytes}, E_UNEXPECTED, ""},
      {"%2b", {nullptr}, E_INVALIDARG, ""},
      {"%$Sb", {nullptr}, E_INVALIDARG, ""},
      {"%$Shb", {&ui1}, E_INVALIDARG, ""},
      {"%1Zb", {reals}, S_OK, "#18" + std::string("\0\0\0\0\0\0\xf0\x3f", 8)},  // string target: no swap
  });
  // On the device target, multi-byte elements follow the byte-swap query.
  for (bool swap : {true, false}) {
    // With byte-swap on each 16-bit word comes out most significant byte first (0x0102 as 01 02);
    // off gives 02 01, the host order these expectations assume.
    SCOPED_TRACE(swap);
    RecordingTarget target;
    target.byteSwap = swap;
    const auto args = MakeArgs(words);
    ArgList list(args);
    ASSERT_EQ(CFormattedIo::Format(&target, nullptr, "%2hb", list), S_OK);
    EXPECT_EQ(target.bytes, swap ? std::string("#14\x01\x02\x03\x04", 7) : std::string("#14\x02\x01\x04\x03", 7));
    // Writing this block records no END on the device target.
    EXPECT_TRUE(target.endPositions.empty());
  }
  // A length of 1000 has four digits, so the header is "#41000" and the whole text is 6 + 1000 =
  // 1006 bytes.
  std::vector<std::uint8_t> thousand(1000, 0x55);
  std::string text;
  ASSERT_EQ(FormatCommand(&text, nullptr, "%1000b", std::span<const std::uint8_t>(thousand)), S_OK);
  EXPECT_EQ(text.substr(0, 6), "#41000");
  EXPECT_EQ(text.size(), 1006u);
}

// %y writes elements with no block header. Without an order, 16- and 32-bit elements come out most
// significant byte first on the string target; !ob keeps that order and !ol reverses each element,
// so 0x0102 becomes 02 01. Byte elements are unchanged by either order, a count larger than a
// SAFEARRAY prints the whole array, a missing count is a format error, and a byte array under h is
// refused.
TEST(FormattedOutput, RawBinary) {
  const std::int16_t words[] = {0x0102, 0x0304};
  const std::int32_t longs[] = {0x01020304};
  const std::uint8_t bytes[] = {7, 8, 9};
  std::int16_t arrayWords[] = {0x0a0b};
  SAFEARRAY i2 = VectorOver(arrayWords, 1, VT_I2);
  RunRows({
      {"%2hy", {words}, S_OK, std::string("\x01\x02\x03\x04", 4)},
      {"%2!obhy", {words}, S_OK, std::string("\x01\x02\x03\x04", 4)},
      {"%2!olhy", {words}, S_OK, std::string("\x02\x01\x04\x03", 4)},
      {"%1ly", {longs}, S_OK, std::string("\x01\x02\x03\x04", 4)},
      {"%3!oly", {bytes}, S_OK, std::string("\x07\x08\x09", 3)},
      {"%$Shy", {&i2}, S_OK, std::string("\x0a\x0b", 2)},
      {"%5$Shy", {&i2}, S_OK, std::string("\x0a\x0b", 2)},
      {"%hy", {words}, E_UNEXPECTED, ""},
      {"%2hy", {bytes}, E_INVALIDARG, ""},
  });
}

// q and Q wrap a string in single or double quotes that count toward width and precision: "%-7Qs"
// pads the five characters of "abc" in quotes with two spaces, and "%.4qs" keeps the opening quote
// and three letters, dropping the closing quote. $B takes a BSTR and prints its UTF-8 bytes, and
// $C takes a pointer to std::string. Null strings, a C string where $C expects an object, and an
// int for %s are refused.
TEST(FormattedOutput, CharactersAndStrings) {
  com::Bstr wide("caf\xc3\xa9");
  const std::string object = "obj";
  RunRows({
      {"%c", {'A'}, S_OK, "A"},
      {"%-3c|%3c", {'A', 'B'}, S_OK, "A  |  B"},
      {"%s", {"abc"}, S_OK, "abc"},
      {"%qs", {"abc"}, S_OK, "'abc'"},
      {"%-7Qs|", {"abc"}, S_OK, "\"abc\"  |"},
      {"%.4qs", {"abc"}, S_OK, "'abc"},
      {"%.5s|%10s|%-*s|", {"abcdefgh", "ab", 4, "x"}, S_OK, "abcde|        ab|x   |"},
      {"%$Bs", {wide.Get()}, S_OK, "caf\xc3\xa9"},
      {"%$CQs", {&object}, S_OK, "\"obj\""},
      {"%s", {static_cast<const char*>(nullptr)}, E_INVALIDARG, ""},
      {"%$Bs", {static_cast<BSTR>(nullptr)}, E_INVALIDARG, ""},
      {"%$Cs", {"not an object"}, E_INVALIDARG, ""},
      {"%s", {5}, E_INVALIDARG, ""},
  });
}

// A lone % at the end and the unsupported # flag are format errors that write nothing, not even
// the text before them as "VOLT %d%" shows; a wrong argument type is E_INVALIDARG and leaves the
// text produced before it, here "A 1 B ".
TEST(FormattedOutput, LiteralsAndFormatErrors) {
  RunRows({
      {"", {}, S_OK, ""},
      {"*CLS", {}, S_OK, "*CLS"},
      {"%%", {}, S_OK, "%"},
      {"50%%%%", {}, S_OK, "50%%"},
      {"100%", {}, E_UNEXPECTED, ""},
      {"VOLT %d%", {1}, E_UNEXPECTED, ""},
      {"%#x", {1}, E_UNEXPECTED, ""},
      {"A %d B %s", {1, 2}, E_INVALIDARG, "A 1 B "},
  });
  // Both entry points refuse a null destination with E_INVALIDARG.
  EXPECT_EQ(FormatCommand(nullptr, nullptr, "x"), E_INVALIDARG);
  const auto none = MakeArgs();
  ArgList args(none);
  EXPECT_EQ(CFormattedIo::Format(nullptr, nullptr, "x", args), E_INVALIDARG);
}

TEST(FormattedOutput, LineFeedEndsTheMessageOnTheDeviceTarget) {
  RecordingTarget target;
  const auto values = MakeArgs(1, 2);
  ArgList args(values);
  // On the device target a line feed in the template marks the end of a message right after it.
  ASSERT_EQ(CFormattedIo::Format(&target, nullptr, "%d\n%d", args), S_OK);
  EXPECT_EQ(target.bytes, "1\n2");
  ASSERT_EQ(target.endPositions.size(), 1u);
  EXPECT_EQ(target.endPositions[0], 2u);  // right after the line feed; "2" waits for the caller
}

TEST(FormattedOutput, ShortWritesAreUnexpected) {
  const std::uint8_t bytes[] = {1, 2, 3};
  struct Case {
    std::string_view format;
    std::size_t limit;
  };
  // Each target accepts fewer bytes than its case produces ("VOLT 12.5" is 9 against 7, "#13" plus
  // three bytes is 6 against 4, "abc" is 3 against 2), and each short write must come back as
  // E_UNEXPECTED.
  for (const Case& c : {Case{"VOLT %0.15lg", 7}, Case{"%3b", 4}, Case{"%s", 2}}) {
    SCOPED_TRACE(c.format);
    RecordingTarget target;
    target.limit = c.limit;
    // Picks the argument each template needs: the byte array for the block, a C string for %s, a
    // real otherwise.
    const auto values = c.format == "%3b" ? MakeArgs(bytes) : c.format == "%s" ? MakeArgs("abc") : MakeArgs(12.5);
    ArgList args(values);
    EXPECT_EQ(CFormattedIo::Format(&target, nullptr, c.format, args), E_UNEXPECTED);
  }
}

TEST(FormattedOutput, NumbersIgnoreTheLocale) {
  // The string setlocale returns can be overwritten by later calls, so it is copied into saved
  // before switching.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  bool switched = false;
  // The first comma-decimal locale present on the machine is used, since locale names differ
  // between systems.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      switched = true;
      break;
    }
  }
  if (!switched) GTEST_SKIP() << "no comma-decimal locale installed";
  std::string text;
  const HRESULT hr = FormatCommand(&text, nullptr, "VOLT %0.15lg;%f;%@2lf", 12.5, 0.5, 0.25);
  // The locale is restored before any assertion, because a failing ASSERT returns at once and
  // would leave it switched for later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_EQ(hr, S_OK);
  // Under a comma-decimal locale the C library would print 12,5; the expected text keeps points
  // for %g, %f and @2.
  EXPECT_EQ(text, "VOLT 12.5;0.500000;0.250000");
}

// Resolves tokens for %{...} directives: context_.Enter sets the interface and member the resolver
// works in, and reporter_ records what it reports. Both are declared before resolver_, so they are
// constructed before it receives their addresses.
class EnumOutputTest : public ::testing::Test {
 protected:
  halvx::testing::FakeErrorReporter reporter_;
  halvx::testing::FakeCallContext context_;
  enums::CEnumFormatterImpl resolver_{&context_, &reporter_};
};

// VARIANT_BOOL prints 1 for true and 0 for false, spaces inside the braces are ignored, and quotes
// and width apply to the token. An out-of-range value fails with E_IVI_INVALID_VALUE after "OUTP "
// is written. HalvexPonStateEnum is unknown under IIviDCPwrOutput.put_Enabled although it resolves
// under IHalvexOutputChannel.put_PonState in EveryDriverTemplate, so the names known depend on the
// entered member.
TEST_F(EnumOutputTest, TokensFromTheResolver) {
  context_.Enter("IIviDCPwrOutput", "put_Enabled");
  const VARIANT_BOOL flags[] = {VARIANT_TRUE, VARIANT_FALSE, 1};
  RunRows(
      {
          {"OUTP %{VARIANT_BOOL}s", {VARIANT_TRUE}, S_OK, "OUTP 1"},
          {"OUTP %{VARIANT_BOOL}s", {0xFFFF}, S_OK, "OUTP 1"},  // only the low 16 bits count
          {"OUTP %{ VARIANT_BOOL }s", {VARIANT_FALSE}, S_OK, "OUTP 0"},
          {"%{VARIANT_BOOL}-3qs|", {0}, S_OK, "'0'|"},
          {"%{VARIANT_BOOL}(;)3s", {flags}, S_OK, "1;0;1"},
          {"OUTP %{VARIANT_BOOL}s", {2}, E_IVI_INVALID_VALUE, "OUTP "},
          {"X %{HalvexPonStateEnum}s", {1}, E_IVI_CANNOT_RECOVER, "X "},
      },
      &resolver_);
  EXPECT_EQ(reporter_.last.extra, "Unrecognized enum name 'HalvexPonStateEnum'.");
  // A member the instrument has no command for is refused; the text before it stays written.
  context_.Enter("IIviDCPwrOutput", "put_TriggerSource");
  RunRows({{"TRIG:TRAN:SOUR %{IviDCPwrTriggerSourceEnum}s", {1}, E_IVI_VALUE_NOT_SUPPORTED, "TRIG:TRAN:SOUR "}},
          &resolver_);
  // The reporter receives the refused value as text.
  EXPECT_EQ(reporter_.last.value, "1");
  // Without a resolver an enum directive is refused even for a valid value.
  RunRows({{"OUTP %{VARIANT_BOOL}s", {1}, E_INVALIDARG, "OUTP "}}, nullptr);
}

// Every command template of the driver, inside the member that sends it, with a typical value.
TEST_F(EnumOutputTest, EveryDriverTemplate) {
  struct Template {
    std::string_view interfaceName;
    std::string_view member;
    std::string_view format;
    std::vector<FormatArg> args;
    std::string expected;
  };
  const std::vector<Template> rows = {
      {"IIviDCPwrOutput", "put_CurrentLimit", "CURR %0.15lg", {1.5}, "CURR 1.5"},
      {"IIviDCPwrOutput", "put_VoltageLevel", "VOLT %0.15lg", {0.1}, "VOLT 0.1"},
      {"IIviDCPwrOutput", "put_OVPLimit", "VOLT:PROT %0.15lg", {36.0}, "VOLT:PROT 36"},
      {"IIviDCPwrOutput", "put_TriggeredCurrentLimit", "CURR:TRIG %0.15lg", {2.0}, "CURR:TRIG 2"},
      {"IIviDCPwrOutput", "put_TriggeredVoltageLevel", "VOLT:TRIG %0.15lg", {12.0}, "VOLT:TRIG 12"},
      {"IIviDCPwrOutput", "put_Enabled", "OUTP %{VARIANT_BOOL}s", {VARIANT_TRUE}, "OUTP 1"},
      {"IIviDCPwrOutput",
       "put_TriggerSource",
       "TRIG:TRAN:SOUR %{IviDCPwrTriggerSourceEnum}s",
       {2},
       "TRIG:TRAN:SOUR BUS"},
      {"IIviDCPwrOutput", "Measure", "MEAS:%{IviDCPwrMeasurementTypeEnum}s?", {1}, "MEAS:VOLT?"},
      {"IHalvexOutputChannel", "put_OCP", "CURR:PROT %0.15lg", {10.25}, "CURR:PROT 10.25"},
      {"IHalvexOutputChannel", "put_WatchDogDelay", "OUTP:PROT:WDOG %0.15lg", {0.5}, "OUTP:PROT:WDOG 0.5"},
      {"IHalvexOutputChannel", "put_Enabled", "OUTP %{VARIANT_BOOL}s", {VARIANT_FALSE}, "OUTP 0"},
      {"IHalvexOutputChannel",
       "put_TriggerSource",
       "TRIG:TRAN:SOUR %{HalvexTriggerSourceEnum}s",
       {0},
       "TRIG:TRAN:SOUR IMM"},
      {"IHalvexOutputChannel", "put_PonState", "OUTP:PON %{HalvexPonStateEnum}s", {2}, "OUTP:PON FORC"},
      {"IHalvexOutputChannel", "Measure", "MEAS:%{HalvexMeasurementTypeEnum}s?", {0}, "MEAS:CURR?"},
      {"IHalvexOutputChannelStatusOperation", "put_Enable", "STAT:OPER:ENAB %hd", {0x0100}, "STAT:OPER:ENAB 256"},
      {"IHalvexStatusOperation", "put_Enable", "STAT:OPER:ENAB %hd", {1024}, "STAT:OPER:ENAB 1024"},
      {"IHalvexStatusQuestionable", "put_Enable", "STAT:QUES:ENAB %hd", {5}, "STAT:QUES:ENAB 5"},
      {"IHalvexStatusStandardEvent", "put_Enable", "*ESE %bd", {255}, "*ESE 255"},
      {"IHalvexStatusStatusByte", "put_Enable", "*SRE %bd", {300}, "*SRE 44"},
      {"IHalvexSystem", "SaveMemory", "MEM:SAVE %d", {2}, "MEM:SAVE 2"},
      {"IHalvexSystem", "RecallMemory", "MEM:REC %d", {3}, "MEM:REC 3"},
      {"IHalvexSystem", "PreviewMemory", "MEM:REC:PREV? %d", {1}, "MEM:REC:PREV? 1"},
      {"IHalvexSystem", "put_RecallConfirmation", "MEM:REC:CONF %{VARIANT_BOOL}s", {VARIANT_FALSE}, "MEM:REC:CONF 0"},
      {"IHalvexSystemExternalControl",
       "put_CCControl",
       "CURR:EXT:SOUR %{HalvexExternalSourceEnum}s",
       {2},
       "CURR:EXT:SOUR RESP"},
      {"IHalvexSystemExternalControl",
       "put_CVControl",
       "VOLT:EXT:SOUR %{HalvexExternalSourceEnum}s",
       {3},
       "VOLT:EXT:SOUR RESN"},
      {"IHalvexSystemExternalControl",
       "put_CCStatusPolarity",
       "SYST:EXT:STAT:CC:POL %{HalvexStatusLevelPolarityEnum}s",
       {1},
       "SYST:EXT:STAT:CC:POL POS"},
      {"IHalvexSystemExternalControl",
       "put_ProtectionStatusPolarity",
       "SYST:EXT:STAT:PROT:POL %{HalvexStatusLevelPolarityEnum}s",
       {0},
       "SYST:EXT:STAT:PROT:POL NEG"},
      {"IHalvexSystemExternalControl",
       "put_OutputControlEnabled",
       "OUTP:EXT %{VARIANT_BOOL}s",
       {VARIANT_TRUE},
       "OUTP:EXT 1"},
      {"IHalvexSystemExternalControl",
       "put_OutputControlLogic",
       "OUTP:EXT:LOG %{HalvexExternalLogicEnum}s",
       {1},
       "OUTP:EXT:LOG HIGH"},
      {"IHalvexSystemCONFigure",
       "put_OneControl",
       "SYST:CONF:ONEC %{HalvexOneControlEnum}s",
       {1},
       "SYST:CONF:ONEC PARA"},
      {"IHalvexSystemCONFigure",
       "put_RemoteSensing",
       "SYST:CONF:RSEN %{VARIANT_BOOL}s",
       {VARIANT_TRUE},
       "SYST:CONF:RSEN 1"},
      {"IHalvexSystemCONFigure",
       "put_StartupPriority",
       "SYST:CONF:STAR:PRI %{HalvexStartupPriorityEnum}s",
       {1},
       "SYST:CONF:STAR:PRI CC"},
  };
  for (const Template& row : rows) {
    SCOPED_TRACE(std::string(row.interfaceName) + "." + std::string(row.member));
    // Each row enters its own member first, because which enum names and tokens resolve depends on
    // the member.
    context_.Enter(row.interfaceName, row.member);
    std::string text;
    ArgList args(row.args);
    EXPECT_EQ(FormatCommand(&text, &resolver_, row.format, args), S_OK);
    EXPECT_EQ(text, row.expected);
    // Remaining() is zero only when the template used every argument it was given.
    EXPECT_EQ(args.Remaining(), 0u);
  }
  // Templates without directives (queries and plain commands) come out unchanged.
  context_.Leave();
  for (std::string_view format : testing::kDriverCommandFormats) {
    // Templates with a directive are covered by the rows above.
    if (format.find('%') != std::string_view::npos) continue;
    SCOPED_TRACE(format);
    std::string text;
    EXPECT_EQ(FormatCommand(&text, &resolver_, format), S_OK);
    EXPECT_EQ(text, format);
  }
  // No row, with or without directives, may report an error through the resolver.
  EXPECT_EQ(reporter_.count, 0);
}

// CCStringWriter appends to the string it was given, keeping ">", and reports byte counts: the
// zero inside "d\0e" is kept, the BSTR é comes out as two UTF-8 bytes, and a count of 2 takes "xy"
// from the three-byte SAFEARRAY. It reports no byte swap, and each read or buffer call here
// returns E_NOTIMPL.
TEST(StringWriter, AppendsAndRefusesReads) {
  std::string dest = ">";
  CCStringWriter writer(&dest);
  LONG n = 0;
  com::Bstr wide("\xc3\xa9");
  std::uint8_t raw[] = {'x', 'y', 'z'};
  SAFEARRAY bytes = VectorOver(raw, 3, VT_UI1);
  EXPECT_EQ(writer.PutChar('a', true), S_OK);
  EXPECT_EQ(writer.WriteString("bc", &n, false), S_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(writer.WriteBytes("d\0e", 3, &n, false), S_OK);
  EXPECT_EQ(writer.WriteBstr(wide.Get(), &n, false), S_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(writer.WriteSafeArray(&bytes, 2, &n, false), S_OK);
  EXPECT_EQ(dest, std::string(">abcd\0e\xc3\xa9xy", 11));
  EXPECT_EQ(writer.Flush(true), S_OK);
  EXPECT_FALSE(writer.GetByteSwap());
  char c = 0;
  LONG size = 0;
  EXPECT_EQ(writer.ReadChar(&c), E_NOTIMPL);
  EXPECT_EQ(writer.Read(&c, 1, &n, false), E_NOTIMPL);
  EXPECT_EQ(writer.PushBack(), E_NOTIMPL);
  EXPECT_EQ(writer.GetReadBufferSize(&size), E_NOTIMPL);
  EXPECT_EQ(writer.SetBufferSize(kBothBuffers, 10), E_NOTIMPL);
}

}  // namespace
}  // namespace halvx::io

namespace halvx::io {
namespace {

// Scalar integers and reals without number forms follow printf: compare with the C library
// (the test runs in the "C" locale) over a grid of flags, widths, precisions and values.
TEST(FormattedOutput, ScalarsMatchPrintf) {
  // 8 flag sets, 4 widths and 5 precisions make 160 specs, each run with 5 real conversions over
  // 15 values and 5 integer conversions over 8 values: 160 × (75 + 40) = 18400 checks.
  const std::string_view flagSets[] = {"", "-", "+", " ", "0", "-+", "+0", " 0"};
  const std::string_view widths[] = {"", "1", "8", "25"};
  const std::string_view precisions[] = {"", ".0", ".1", ".3", ".15"};
  const double reals[] = {0.0,   -0.0,          1.0,
                          -1.5,  12.5,          0.1,
                          1e-05, 123456789.125, -9.87654321e-300,
                          1e300, 2.5,           0.5,
                          1e15,  1e16,          9.9999999999999995e22};
  // INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit in int and the literal
  // would take a wider type.
  const int ints[] = {0, 1, -1, 42, -2147483647 - 1, 2147483647, 65535, 300};
  int checked = 0;
  for (std::string_view flags : flagSets) {
    for (std::string_view width : widths) {
      for (std::string_view precision : precisions) {
        const std::string spec = "%" + std::string(flags) + std::string(width) + std::string(precision);
        // A string_view over the literal excludes its terminating zero, so exactly the five
        // conversion letters are tried.
        for (char conversion : std::string_view("feEgG")) {
          const std::string format = spec + conversion;
          for (double value : reals) {
            char expected[512];
            // The same format goes to the C library, so the expected text is whatever snprintf
            // produces; 512 bytes cover %f of 1e300 with 15 decimals and width 25.
            std::snprintf(expected, sizeof expected, format.c_str(), value);
            std::string text;
            ASSERT_EQ(FormatCommand(&text, nullptr, format, value), S_OK) << format;
            ASSERT_EQ(text, expected) << format << " with " << value;
            ++checked;
          }
        }
        for (char conversion : std::string_view("diuox")) {
          const std::string format = spec + conversion;
          for (int value : ints) {
            char expected[128];
            std::snprintf(expected, sizeof expected, format.c_str(), value);
            std::string text;
            ASSERT_EQ(FormatCommand(&text, nullptr, format, value), S_OK) << format;
            ASSERT_EQ(text, expected) << format << " with " << value;
            ++checked;
          }
        }
      }
    }
  }
  // Guards against the loops silently running far fewer cases than the grid holds.
  EXPECT_GT(checked, 10000);
}

}  // namespace
}  // namespace halvx::io
