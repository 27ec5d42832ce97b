// The one parser of directive tokens: both sides' tokens become a typed Directive here. The two
// sides spell the front of a directive differently (printf flags and "*" on the output side, "*"
// to suppress and "#" on the input side); the rest they spell alike. Inline, because a directive
// is parsed on every call of Format and Scan and the call is the cheaper part of the work there.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "enums/enum_command.h"
#include "io/format/directive.h"

namespace halvx::io {
namespace directive_parser {

constexpr SizeModifier SizeLetter(char c) {
  switch (c) {
    case 'b': return SizeModifier::kByte;
    case 'h': return SizeModifier::kShort;
    case 'l': return SizeModifier::kLong;
    case 'L': return SizeModifier::kLongDouble;
    case 'I': return SizeModifier::kInt64;
    case 'z': return SizeModifier::kFloat32Block;
    case 'Z': return SizeModifier::kFloat64Block;
    default: return SizeModifier::kNone;
  }
}

constexpr Conversion ConversionLetter(char c) {
  switch (c) {
    case 'd':
    case 'i': return Conversion::kSigned;
    case 'u': return Conversion::kUnsigned;
    case 'o': return Conversion::kOctal;
    case 'x': return Conversion::kHex;
    case 'f': return Conversion::kFixed;
    case 'e': return Conversion::kExponent;
    case 'E': return Conversion::kExponentUpper;
    case 'g': return Conversion::kGeneral;
    case 'G': return Conversion::kGeneralUpper;
    case 'c': return Conversion::kChar;
    case 's': return Conversion::kString;
    case 'T': return Conversion::kLine;
    case 't': return Conversion::kRest;
    case 'b': return Conversion::kDefiniteBlock;
    case 'B': return Conversion::kIndefiniteBlock;
    case 'y': return Conversion::kRawBinary;
    default: return Conversion::kNone;
  }
}

// The letters as tables indexed by the character, built from the switches above when compiled:
// a directive's last letters are looked up, not searched for.
template <class T, T (*kLetter)(char)>
constexpr std::array<T, 256> LetterTable() {
  std::array<T, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = kLetter(static_cast<char>(c));
  return table;
}
inline constexpr std::array<SizeModifier, 256> kSizeLetters = LetterTable<SizeModifier, SizeLetter>();
inline constexpr std::array<Conversion, 256> kConversionLetters = LetterTable<Conversion, ConversionLetter>();

inline SizeModifier SizeOf(char c) { return kSizeLetters[static_cast<unsigned char>(c)]; }
inline Conversion ConversionOf(char c) { return kConversionLetters[static_cast<unsigned char>(c)]; }

inline NumberForm NumberFormOf(char c) {
  switch (c) {
    case '1': return NumberForm::kNr1;
    case '2': return NumberForm::kNr2;
    case '3': return NumberForm::kNr3;
    case 'H': return NumberForm::kHex;
    case 'Q': return NumberForm::kOctal;
    case 'B': return NumberForm::kBinary;
    default: return NumberForm::kNone;
  }
}

// A separator letter in "(...)": s, t, r and n stand for blank, TAB, CR and LF.
inline char SeparatorOf(char c) {
  switch (c) {
    case 's': return ' ';
    case 't': return '\t';
    case 'r': return '\r';
    case 'n': return '\n';
    default: return c;
  }
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Which optional parts may stand at the end of a directive of a kind.
struct TailParts {
  bool byteOrder = true;
  bool safeArray = true;
  bool stringType = true;
  bool scanSet = true;
  bool quote = true;
};

constexpr TailParts TailPartsOf(ReadKind kind) {
  return TailParts{kind == ReadKind::kRawBinary,
                   IsListKind(kind) || kind == ReadKind::kBlock || kind == ReadKind::kRawBinary,
                   kind == ReadKind::kLine || kind == ReadKind::kRest || kind == ReadKind::kWord ||
                       kind == ReadKind::kScanSet || kind == ReadKind::kStringList,
                   kind == ReadKind::kScanSet || kind == ReadKind::kEnumScanSet,
                   kind == ReadKind::kStringList || kind == ReadKind::kEnumWord || kind == ReadKind::kEnumList};
}

constexpr TailParts TailPartsOf(WriteKind kind) {
  const bool list = IsListKind(kind);
  const bool binary =
      kind == WriteKind::kDefiniteBlock || kind == WriteKind::kIndefiniteBlock || kind == WriteKind::kRawBinary;
  const bool text = kind >= WriteKind::kChar;
  return TailParts{kind == WriteKind::kRawBinary, list || binary,
                   kind == WriteKind::kString || kind == WriteKind::kStringList, false,
                   text && kind != WriteKind::kChar};
}

class Parser {
 public:
  explicit Parser(std::string_view text) : t_(text) {}

  template <WriteKind kKind>
  void Write(Directive& d) {
    constexpr WriteKind kind = kKind;
    i_ = 1;  // every directive token starts with "%"
    constexpr bool numeric = kind >= WriteKind::kInteger && kind <= WriteKind::kRealList;
    constexpr bool text = kind >= WriteKind::kChar;
    constexpr bool binary =
        kind == WriteKind::kDefiniteBlock || kind == WriteKind::kIndefiniteBlock || kind == WriteKind::kRawBinary;
    // Spaces after "%" are the space flag of numbers and mean nothing elsewhere.
    if (!numeric) SkipBlanks();
    if (kind == WriteKind::kEnum || kind == WriteKind::kEnumList) {
      Take('{');
      d.enumName = TakeEnumName();
    }
    if (numeric) {
      for (;; ++i_) {
        const char c = Peek();
        if (c == '-')
          d.minus = true;
        else if (c == '+')
          d.plus = true;
        else if (c == ' ')
          d.space = true;
        else if (c == '0')
          d.zero = true;
        else if (c != '\t')
          break;
      }
      TakeNumberForm(&d);
    } else if (text) {
      if (Take('-')) d.minus = true;
      SkipBlanks();
    }
    if (!binary) {
      d.width = TakeWidth();
      if (Take('.')) {
        d.precision = TakeNumber('*');
        SkipBlanks();
      }
    }
    if (IsListKind(kind)) TakeSeparators(&d);
    if (IsListKind(kind) || binary) {
      d.count = TakeNumber('*');
      SkipBlanks();
    }
    TakeTail<TailPartsOf(kKind)>(&d);
  }

  template <ReadKind kKind>
  void Read(Directive& d) {
    constexpr bool kEnum =
        kKind == ReadKind::kEnumWord || kKind == ReadKind::kEnumScanSet || kKind == ReadKind::kEnumList;
    constexpr bool kNumber = kKind >= ReadKind::kInteger && kKind <= ReadKind::kRealList;
    i_ = 1;  // every directive token starts with "%"
    SkipBlanks();
    if (kEnum && Take('{')) d.enumName = TakeEnumName();
    if (Take('*')) {
      d.suppress = true;
      SkipBlanks();
    }
    if (kNumber) TakeNumberForm(&d);
    d.width = TakeNumber('#');
    SkipBlanks();
    if (IsListKind(kKind)) {
      TakeSeparators(&d);
      d.count = TakeNumber('#');
      SkipBlanks();
    }
    TakeTail<TailPartsOf(kKind)>(&d);
  }

 private:
  char Peek(std::size_t ahead = 0) const { return i_ + ahead < t_.size() ? t_[i_ + ahead] : '\0'; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++i_;
    return true;
  }
  void SkipBlanks() {
    while (Peek() == ' ' || Peek() == '\t') ++i_;
  }

  // The name between "{" (already taken) and "}", without blanks around it.
  std::string_view TakeEnumName() {
    const std::size_t start = i_;
    while (Peek() != '}') ++i_;
    const std::string_view name = enums::TrimBlanks(t_.substr(start, i_ - start));
    Take('}');
    SkipBlanks();
    return name;
  }

  void TakeNumberForm(Directive* d) {
    if (Peek() != '@') return;
    d->numberForm = NumberFormOf(Peek(1));
    i_ += 2;
    SkipBlanks();
  }

  // Digits (saturated at kMaxFieldNumber) or the argument marker; absent otherwise.
  FieldNumber TakeNumber(char argumentMarker) {
    FieldNumber n;
    if (Take(argumentMarker)) {
      n.source = FieldSource::kArgument;
    } else if (IsDigit(Peek())) {
      n.source = FieldSource::kDigits;
      while (IsDigit(Peek())) n.digits = std::min(n.digits * 10 + (t_[i_++] - '0'), kMaxFieldNumber);
    }
    return n;
  }

  // Output side: zeros in front of a width are the "0" flag; blanks may follow the width.
  FieldNumber TakeWidth() {
    if (!IsDigit(Peek()) && Peek() != '*') return FieldNumber{};
    const bool zeros = Peek() == '0';
    while (Peek() == '0') ++i_;
    FieldNumber n = TakeNumber('*');
    if (n.source == FieldSource::kAbsent) n.source = FieldSource::kDigits;  // zeros only: width 0
    n.leadingZero = zeros;
    SkipBlanks();
    return n;
  }

  // "," or "(...)"; the output side's tokens have one letter between the parentheses.
  void TakeSeparators(Directive* d) {
    if (Take('(')) {
      while (Peek() != ')') d->separators.Add(SeparatorOf(t_[i_++]));
      Take(')');
    } else {
      Take(',');
      d->separators.Add(',');
    }
    SkipBlanks();
  }

  // "!ob"/"!ol", "$S", "$B"/"$C", the quote letter, the size letter and the conversion (or a
  // scan set), each but the last optional, in that order.
  template <TailParts kParts>
  void TakeTail(Directive* d) {
    if (kParts.byteOrder && Peek() == '!') {
      d->byteOrder = Peek(2) == 'l' ? ByteOrder::kLittle : ByteOrder::kBig;
      i_ += 3;
      SkipBlanks();
    }
    if (kParts.safeArray && Peek() == '$' && Peek(1) == 'S') {
      d->safeArray = true;
      i_ += 2;
      SkipBlanks();
    }
    if (kParts.stringType && Peek() == '$') {
      d->stringType = Peek(1) == 'B' ? StringType::kBstr : StringType::kStdString;
      i_ += 2;
      SkipBlanks();
    }
    if (kParts.scanSet && Peek() == '[') {
      d->scanSet = t_.substr(i_ + 1, t_.size() - i_ - 2);
      d->conversion = Conversion::kScanSet;
      return;
    }
    if (kParts.quote) {
      if (Take('q'))
        d->quote = Quote::kSingle;
      else if (Take('Q'))
        d->quote = Quote::kDouble;
    }
    if (i_ + 2 == t_.size()) d->size = SizeOf(t_[i_++]);
    d->conversion = ConversionOf(Peek());
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace directive_parser

// text is a whole token of the given kind (not a literal); the tokenizer has checked its syntax,
// so parsing cannot fail.
// One instance per kind: the kind's parts are known when it is compiled, so a call walks only
// the parts its kind has. *d is a default Directive that receives the parts.
template <WriteKind kKind>
void ParseDirective(std::string_view text, Directive* d) {
  directive_parser::Parser(text).Write<kKind>(*d);
}
template <ReadKind kKind>
void ParseDirective(std::string_view text, Directive* d) {
  directive_parser::Parser(text).Read<kKind>(*d);
}

}  // namespace halvx::io
