// The typed vocabulary of the format language: the token kinds of each side and the parts of a
// directive as enumerations. The one parser that turns a directive token into a Directive, which
// the output side (Format) and the input side (Scan) both consume, is in directive_parser.h.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace halvx::io {

// Token kinds of the output side, in the order of kWritePatterns (the first kind that matches
// wins, so the order is part of the language).
enum class WriteKind : std::uint8_t {
  kLiteral,
  kInteger,
  kIntegerList,
  kReal,
  kRealList,
  kDefiniteBlock,
  kIndefiniteBlock,
  kRawBinary,
  kChar,
  kString,
  kStringList,
  kEnum,
  kEnumList,
};

// Token kinds of the input side, in the order of kReadPatterns.
enum class ReadKind : std::uint8_t {
  kLiteral,
  kInteger,
  kIntegerList,
  kReal,
  kRealList,
  kBlock,
  kRawBinary,
  kChar,
  kLine,     // %T: up to and with the line feed
  kRest,     // %t: the rest of the message
  kWord,     // %s
  kScanSet,  // %[...]
  kStringList,
  kEnumWord,
  kEnumScanSet,
  kEnumList,
};

inline constexpr std::size_t kWriteKindCount = static_cast<std::size_t>(WriteKind::kEnumList) + 1;
inline constexpr std::size_t kReadKindCount = static_cast<std::size_t>(ReadKind::kEnumList) + 1;

// The letter before the conversion: element size of numbers, lists and binary data.
enum class SizeModifier : std::uint8_t {
  kNone,
  kByte,          // b: 8-bit unsigned integers
  kShort,         // h: 16-bit integers
  kLong,          // l: 32-bit integers, doubles
  kLongDouble,    // L: doubles
  kInt64,         // I: 64-bit integers
  kFloat32Block,  // z: block elements of single precision
  kFloat64Block,  // Z: block elements of double precision
};

// The directive's last character.
enum class Conversion : std::uint8_t {
  kNone,
  kSigned,           // d, i
  kUnsigned,         // u
  kOctal,            // o
  kHex,              // x
  kFixed,            // f
  kExponent,         // e
  kExponentUpper,    // E
  kGeneral,          // g
  kGeneralUpper,     // G
  kChar,             // c
  kString,           // s
  kLine,             // T
  kRest,             // t
  kScanSet,          // [...]
  kDefiniteBlock,    // b
  kIndefiniteBlock,  // B
  kRawBinary,        // y
};

// "@1", "@2", "@3", "@H", "@Q", "@B": how a number is spelled instead of its conversion.
enum class NumberForm : std::uint8_t { kNone, kNr1, kNr2, kNr3, kHex, kOctal, kBinary };

// "$B" and "$C": which string type an argument or destination is; plain char text otherwise.
enum class StringType : std::uint8_t { kChars, kBstr, kStdString };

// "q": the output side writes single quotes around the text, the input side keeps the quotes it
// reads. "Q": double quotes out, quotes dropped on the way in.
enum class Quote : std::uint8_t { kNone, kSingle, kDouble };

// Raw binary: "!ol" sends and reads little-endian elements; big-endian is the default.
enum class ByteOrder : std::uint8_t { kBig, kLittle };

// Where a width, precision or count comes from: the digits of the token, or an argument ("*" on
// the output side, an int pointer "#" on the input side).
enum class FieldSource : std::uint8_t { kAbsent, kDigits, kArgument };

// A count the directive does not give (lists and binary data).
inline constexpr std::int64_t kNoCount = -1;

// Widths and counts written as digits saturate here; larger ones mean "no practical limit" on
// the input side and are refused on the output side.
inline constexpr std::int64_t kMaxFieldNumber = std::int64_t{1} << 40;

struct FieldNumber {
  std::int64_t digits = 0;  // when source is kDigits
  FieldSource source = FieldSource::kAbsent;
  // A width written with leading zeros ("%@H08d", "%0*d" after a number form) carries the "0"
  // flag in them.
  bool leadingZero = false;
};

// The characters between list elements: "," or the letters of "(...)" translated.
class Separators {
 public:
  static constexpr std::size_t kMax = 8;

  void Add(char c) {
    if (count_ < kMax) chars_[count_++] = c;
  }
  // The one the output side writes.
  char First() const { return count_ > 0 ? chars_[0] : ','; }
  bool Contains(char c) const {
    const auto end = chars_.begin() + count_;
    return std::find(chars_.begin(), end, c) != end;
  }

 private:
  // Left uninitialized: only the first count_ entries are ever read, and a directive is parsed
  // on every call.
  std::array<char, kMax> chars_;
  std::uint8_t count_ = 0;
};

// A directive token taken apart. Widths, precisions and counts are as written; each side
// resolves those that come from arguments, in token order (width, precision, count).
struct Directive {
  FieldNumber width;          // for blocks, raw binary and "%c" of the input side: the element count
  FieldNumber precision;      // output side only
  FieldNumber count;          // lists, and blocks and raw binary of the output side
  std::string_view enumName;  // without the braces and the blanks around it
  std::string_view scanSet;   // between the brackets
  Separators separators;      // lists only
  // Output side: printf flags of numbers ("-" also for text).
  bool minus = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  // Input side: "*", read and drop.
  bool suppress = false;
  bool safeArray = false;  // "$S"
  NumberForm numberForm = NumberForm::kNone;
  ByteOrder byteOrder = ByteOrder::kBig;
  StringType stringType = StringType::kChars;
  Quote quote = Quote::kNone;
  SizeModifier size = SizeModifier::kNone;
  Conversion conversion = Conversion::kNone;

  // Doubles for reals: "l" or "L".
  bool IsDouble() const { return size == SizeModifier::kLong || size == SizeModifier::kLongDouble; }
  // Enumerations of VARIANT_BOOL travel as 16-bit values.
  bool IsBooleanEnum() const { return enumName == "VARIANT_BOOL"; }
};

constexpr bool IsListKind(WriteKind kind) {
  return kind == WriteKind::kIntegerList || kind == WriteKind::kRealList || kind == WriteKind::kStringList ||
         kind == WriteKind::kEnumList;
}
constexpr bool IsListKind(ReadKind kind) {
  return kind == ReadKind::kIntegerList || kind == ReadKind::kRealList || kind == ReadKind::kStringList ||
         kind == ReadKind::kEnumList;
}

}  // namespace halvx::io
