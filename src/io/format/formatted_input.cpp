// The input side of the format engine: tokens are run in order against the reply, each directive
// takes its "#" pointers and its destination from the arguments and parses its part of the reply.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "enums/enum_command.h"
#include "halvx/result_codes.h"
#include "io/format/directive_cursor.h"
#include "io/format/format_tokenizer.h"
#include "io/format/formatted_io.h"
#include "io/format/input_reader.h"

namespace halvx::io {
namespace {

constexpr std::int64_t kNoCount = -1;
// Widths and counts written in a format saturate here; larger ones mean "no practical limit".
constexpr std::int64_t kMaxFieldNumber = std::int64_t{1} << 40;
constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// A directive of the input side taken apart; "#" widths and counts are already replaced by the
// values their pointers give.
struct Directive {
  bool suppress = false;
  char numberForm = 0;  // '1', '2', '3', 'H', 'Q', 'B' or 0
  std::int64_t width = 0;  // 0: none (for blocks, raw binary and %c this is the element count)
  bool widthFromPointer = false;
  std::int64_t count = kNoCount;  // lists
  std::array<char, 8> separators{};
  std::size_t separatorCount = 0;
  bool safeArray = false;
  char stringType = 0;  // 'B' ($B), 'C' ($C) or 0
  char quote = 0;       // 'q', 'Q' or 0
  bool littleEndian = false;
  char size = 0;
  char conversion = 0;
  std::string_view scanSet;  // between the brackets
  std::string_view enumName;
  std::int32_t* countOut = nullptr;  // the last "#" pointer

  bool IsSeparator(char c) const {
    return std::find(separators.begin(), separators.begin() + separatorCount, c) !=
           separators.begin() + separatorCount;
  }
};

class DirectiveParser : DirectiveCursor {
 public:
  DirectiveParser(std::string_view text, ArgList& args) : DirectiveCursor(text), args_(args) {}

  // Walks the token's parts in pattern order; the tokenizer has already checked the syntax.
  HRESULT Parse(int kind, Directive* d) {
    Take('%');
    SkipBlanks();
    if (Take('{')) d->enumName = TakeEnumName();
    if (Take('*')) {
      d->suppress = true;
      SkipBlanks();
    }
    if (Peek() == '@') {
      d->numberForm = Peek(1);
      i_ += 2;
      SkipBlanks();
    }
    HX_RETURN_IF_FAILED(ParseNumber(d, &d->width, &d->widthFromPointer));
    const bool list = kind == kReadIntegerList || kind == kReadRealList || kind == kReadStringList ||
                      kind == kReadEnumList;
    if (list) {
      if (Take('(')) {
        while (Peek() != ')' && d->separatorCount < d->separators.size()) {
          d->separators[d->separatorCount++] = TranslateSeparator(t_[i_++]);
        }
        while (Peek() != ')') ++i_;  // more than eight separators: the rest repeat letters
        Take(')');
      } else {
        Take(',');
        d->separators[d->separatorCount++] = ',';
      }
      SkipBlanks();
      bool fromPointer = false;
      std::int64_t count = 0;
      const bool given = IsDecimalDigit(Peek()) || Peek() == '#';
      HX_RETURN_IF_FAILED(ParseNumber(d, &count, &fromPointer));
      // A count of 0 reads no element, as it writes none on the output side; with "$S" it means
      // no count (ScanList).
      if (given) d->count = count;
    }
    TakeByteOrderArrayAndStringType(d);
    if (Peek() == '[') {
      d->scanSet = t_.substr(i_ + 1, t_.size() - i_ - 2);
      d->conversion = '[';
      return S_OK;
    }
    TakeQuoteSizeAndConversion(d);
    return S_OK;
  }

 private:

  // Digits, or "#": the value of the int the next argument points to; that pointer is the one
  // the directive writes its count back through (the last "#" wins).
  HRESULT ParseNumber(Directive* d, std::int64_t* value, bool* fromPointer) {
    if (Take('#')) {
      void* pointer = nullptr;
      HX_RETURN_IF_FAILED(args_.NextPointer(ArgKind::kOutInt32, &pointer));
      if (pointer == nullptr) return E_INVALIDARG;
      auto* count = static_cast<std::int32_t*>(pointer);
      if (*count < 0) return E_INVALIDARG;
      *value = *count;
      *fromPointer = true;
      d->countOut = count;
    } else {
      std::int64_t n = 0;
      while (IsDecimalDigit(Peek())) n = std::min(n * 10 + (t_[i_++] - '0'), kMaxFieldNumber);
      *value = n;
    }
    SkipBlanks();
    return S_OK;
  }

  ArgList& args_;
};

// Characters of a scan set, decided once per directive.
class CharSet {
 public:
  explicit CharSet(std::string_view members) {
    bool negate = false;
    if (!members.empty() && members[0] == '^') {
      negate = true;
      members.remove_prefix(1);
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
      const auto first = static_cast<unsigned char>(members[i]);
      // "a-z" is a range; a "-" first or last, or a reversed range, is taken literally.
      if (i + 2 < members.size() && members[i + 1] == '-' && static_cast<unsigned char>(members[i + 2]) >= first) {
        for (unsigned c = first; c <= static_cast<unsigned char>(members[i + 2]); ++c) Set(static_cast<unsigned char>(c));
        i += 2;
      } else {
        Set(first);
      }
    }
    if (negate) {
      for (auto& word : bits_) word = ~word;
    }
  }
  bool Contains(char c) const {
    const auto u = static_cast<unsigned char>(c);
    return (bits_[u / 64] >> (u % 64)) & 1u;
  }

 private:
  void Set(unsigned char c) { bits_[c / 64] |= std::uint64_t{1} << (c % 64); }
  std::array<std::uint64_t, 4> bits_{};
};

// How a text field is delimited (the four string kinds, words of lists and enumerations).
enum class Stop { kLineFeed, kEnd, kSpace, kSet };

struct FieldRules {
  bool skipSpace = false;
  Stop stop = Stop::kEnd;
  const CharSet* set = nullptr;
  const Directive* listSeparators = nullptr;  // words of a list also end at a separator
  char quote = 0;
  // Past the limit: read on and drop up to the stop character (kinds T, t, s).
  bool dropOverflow = true;
  // Blanks before the first other character are stored but not counted against the limit
  // (enumeration tokens: the resolver trims them, so they are no part of the token's length).
  bool leadingBlanksUncounted = false;
};

struct FieldResult {
  bool overflowed = false;  // the field went on past the limit
};

void ByteSwapElements(void* data, std::size_t count, std::size_t size) {
  if (size < 2) return;
  auto* bytes = static_cast<unsigned char*>(data);
  for (std::size_t i = 0; i < count; ++i) std::reverse(bytes + i * size, bytes + (i + 1) * size);
}

// A one-dimensional SAFEARRAY that grows as elements arrive; the destination receives it only
// when the directive succeeds.
class ArrayBuilder {
 public:
  explicit ArrayBuilder(VARTYPE vt) : vt_(vt), size_(com::SafeArrayElementSize(vt)) {}

  // Room for n more elements at the end; *area points to it (valid until the next call).
  HRESULT Extend(std::size_t n, void** area) {
    if (n > static_cast<std::size_t>(std::numeric_limits<ULONG>::max()) - count_) return E_OUTOFMEMORY;
    const std::size_t wanted = count_ + n;
    if (!array_) {
      array_.Attach(SafeArrayCreateVector(vt_, 0, static_cast<ULONG>(std::max<std::size_t>(wanted, 4))));
      if (!array_) return E_OUTOFMEMORY;
      capacity_ = std::max<std::size_t>(wanted, 4);
    } else if (wanted > capacity_) {
      const std::size_t grown = std::max(wanted, std::min<std::size_t>(capacity_ * 2, std::numeric_limits<ULONG>::max()));
      const SAFEARRAYBOUND bound{static_cast<ULONG>(grown), 0};
      if (FAILED(SafeArrayRedim(array_.Get(), &bound))) return E_OUTOFMEMORY;
      capacity_ = grown;
    }
    *area = static_cast<char*>(array_.Get()->pvData) + count_ * size_;
    count_ = wanted;
    return S_OK;
  }
  // Gives back the last n elements of an Extend that were not filled.
  void Unextend(std::size_t n) { count_ -= std::min(n, count_); }
  std::size_t Count() const { return count_; }

  // Cuts the array to its elements and hands it to *dest, destroying what was there.
  HRESULT Commit(SAFEARRAY** dest) {
    if (!array_) {
      array_.Attach(SafeArrayCreateVector(vt_, 0, 0));
      if (!array_) return E_OUTOFMEMORY;
    } else if (count_ != capacity_) {
      const SAFEARRAYBOUND bound{static_cast<ULONG>(count_), 0};
      HX_RETURN_IF_FAILED(SafeArrayRedim(array_.Get(), &bound));
    }
    SafeArrayDestroy(*dest);
    *dest = array_.Detach();
    return S_OK;
  }

 private:
  com::SafeArray array_;
  VARTYPE vt_;
  std::size_t size_;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

// Where list elements go: the caller's array or a new SAFEARRAY.
struct ListTarget {
  void* data = nullptr;  // caller's elements
  ElementKind element = ElementKind::kNone;
  ArrayBuilder* builder = nullptr;
};

// A value of one list element.
struct Value {
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

class Scanner {
 public:
  Scanner(IIoBuffer* source, enums::IEnumFormatter* resolver, ArgList& args)
      : in_(source), resolver_(resolver), args_(args) {}

  HRESULT Status() const { return in_.Status(); }
  // The last Run found the message already ended and read nothing for its directive.
  bool SkippedAtEnd() const { return skippedAtEnd_; }

  // After the last directive of a reply read whole: only blanks may be left before the end of
  // the message. Anything else is pushed back for the caller to discard with the rest.
  HRESULT ExpectEnd() {
    // Each pass consumes one character of a finite message or ends it.
    for (;;) {
      char c = 0;
      bool got = false;
      HX_RETURN_IF_FAILED(in_.Next(&c, &got));
      if (!got) return S_OK;
      if (!IsTrailingBlank(c)) {
        HX_RETURN_IF_FAILED(in_.PushBack());
        return E_UNEXPECTED;
      }
    }
  }

  HRESULT Run(const FormatToken& token) {
    skippedAtEnd_ = false;
    if (token.kind == kReadLiteral) return MatchLiteral(token.text == "%%" ? std::string_view("%") : token.text);
    Directive d;
    HX_RETURN_IF_FAILED(DirectiveParser(token.text, args_).Parse(token.kind, &d));
    // The end of a message may only show once it is read: a directive that finds nothing left
    // after earlier ones consumed the message ends the scan as if the end had come with them.
    if (in_.Started()) {
      char c = 0;
      bool got = false;
      HX_RETURN_IF_FAILED(in_.Next(&c, &got));
      if (!got) {
        skippedAtEnd_ = true;
        return S_OK;
      }
      HX_RETURN_IF_FAILED(in_.PushBack());
    }
    switch (token.kind) {
      case kReadInteger: return ScanInteger(d);
      case kReadReal: return ScanReal(d);
      case kReadIntegerList:
      case kReadRealList:
      case kReadStringList:
      case kReadEnumList:
        return ScanList(token.kind, d);
      case kReadBlock: return ScanBlock(d);
      case kReadRawBinary: return ScanRaw(d);
      case kReadChar: return ScanChars(d);
      case kReadEnumWord:
      case kReadEnumScanSet:
        return ScanEnum(token.kind, d);
      default: return ScanText(token.kind, d);
    }
  }

 private:
  // ---- literal text

  HRESULT MatchLiteral(std::string_view literal) {
    std::size_t i = 0;
    while (i < literal.size()) {
      char c = 0;
      bool got = false;
      if (IsSpace(literal[i])) {
        while (i < literal.size() && IsSpace(literal[i])) ++i;
        if (i == literal.size()) {
          // Trailing white space takes at most one character of the reply.
          HX_RETURN_IF_FAILED(in_.Next(&c, &got));
          if (got && !IsSpace(c)) HX_RETURN_IF_FAILED(in_.PushBack());
          return S_OK;
        }
        HX_RETURN_IF_FAILED(SkipSpace(in_, &c, &got));
      } else {
        HX_RETURN_IF_FAILED(in_.Next(&c, &got));
      }
      if (!got) return S_OK;  // the message ended before the literal: the scan ends here
      if (c != literal[i]) return E_UNEXPECTED;
      if (in_.Ended()) return S_OK;
      ++i;
    }
    return S_OK;
  }

  // ---- numbers

  // The destination of an integer directive by its size letter.
  static ArgKind IntegerDestination(char size) {
    switch (size) {
      case 'b': return ArgKind::kOutUInt8;
      case 'h': return ArgKind::kOutInt16;
      case 'I': return ArgKind::kOutInt64;
      default: return ArgKind::kOutInt32;
    }
  }

  static bool InIntegerRange(std::int64_t v, char size) {
    switch (size) {
      case 'b': return v >= 0 && v <= 255;
      case 'h': return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
      case 'I': return true;
      default: return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
    }
  }

  static int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
  }

  // One character of a field limited to width characters (0: none): nothing once it is used up.
  HRESULT NextWithin(std::int64_t width, std::int64_t* used, char* c, bool* got) {
    if (width > 0 && *used >= width) {
      *got = false;
      return S_OK;
    }
    HX_RETURN_IF_FAILED(in_.Next(c, got));
    if (*got) ++*used;
    return S_OK;
  }

  // Digits of base after *c (already read and counted) into scratch_; the first other character
  // is pushed back.
  HRESULT CollectDigits(int base, std::int64_t width, std::int64_t* used, char c, bool got) {
    while (got && DigitValue(c) < base) {
      scratch_.Append(c);
      HX_RETURN_IF_FAILED(NextWithin(width, used, &c, &got));
    }
    if (got) HX_RETURN_IF_FAILED(in_.PushBack());
    return S_OK;
  }

  static HRESULT ConvertInteger(std::string_view text, int base, std::int64_t* value) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (ec != std::errc() || end == text.data()) return E_UNEXPECTED;
    *value = v;
    return S_OK;
  }

  // An integer of a directive without number form, in the base of its conversion.
  HRESULT ReadPlainInteger(const Directive& d, std::int64_t* value) {
    const int base = d.conversion == 'x' ? 16 : d.conversion == 'o' ? 8 : 10;
    scratch_.Clear();
    char c = 0;
    bool got = false;
    HX_RETURN_IF_FAILED(SkipSpace(in_, &c, &got));
    if (!got) return E_UNEXPECTED;
    std::int64_t used = 1;
    if (c == '+' || c == '-') {
      if (c == '-') scratch_.Append('-');
      HX_RETURN_IF_FAILED(NextWithin(d.width, &used, &c, &got));
      if (!got || DigitValue(c) >= base) {
        if (got) HX_RETURN_IF_FAILED(in_.PushBack());
        return E_UNEXPECTED;
      }
    }
    if (base == 16 && c == '0') {
      scratch_.Append('0');
      HX_RETURN_IF_FAILED(NextWithin(d.width, &used, &c, &got));
      if (got && (c == 'x' || c == 'X')) {
        HX_RETURN_IF_FAILED(NextWithin(d.width, &used, &c, &got));
        if (!got || DigitValue(c) >= 16) {
          if (got) HX_RETURN_IF_FAILED(in_.PushBack());
          return E_UNEXPECTED;
        }
      }
    }
    HX_RETURN_IF_FAILED(CollectDigits(base, d.width, &used, c, got));
    return ConvertInteger(scratch_.View(), base, value);
  }

  // "@H", "@Q", "@B": "#" and the form's letter, then digits of its base, as a 32-bit value.
  HRESULT ReadBasedForm(const Directive& d, std::int64_t* value) {
    const int base = d.numberForm == 'H' ? 16 : d.numberForm == 'Q' ? 8 : 2;
    char c = 0;
    bool got = false;
    HX_RETURN_IF_FAILED(SkipSpace(in_, &c, &got));
    if (!got || c != '#') return E_UNEXPECTED;
    HX_RETURN_IF_FAILED(in_.Next(&c, &got));
    if (!got || c != d.numberForm) return E_UNEXPECTED;
    scratch_.Clear();
    std::int64_t used = 0;
    HX_RETURN_IF_FAILED(NextWithin(d.width, &used, &c, &got));
    HX_RETURN_IF_FAILED(CollectDigits(base, d.width, &used, c, got));
    HX_RETURN_IF_FAILED(ConvertInteger(scratch_.View(), base, value));
    return *value <= std::numeric_limits<std::int32_t>::max() ? S_OK : E_UNEXPECTED;
  }

  // The integer of kinds 1 and 2, range-checked for the directive's destination.
  HRESULT ReadIntegerValue(const Directive& d, std::int64_t* value) {
    switch (d.numberForm) {
      case 0:
        HX_RETURN_IF_FAILED(ReadPlainInteger(d, value));
        break;
      case '1':
      case '2':
      case '3': {
        // A real is read whole (1.5E+01); its leading integer part is the value.
        double real = 0;
        const HRESULT hr = ReadRealValue(in_, d.width, &scratch_, &real);
        if (FAILED(hr) && hr != E_UNEXPECTED) return hr;
        // A special number (infinity, NaN) has no integer value.
        if (SUCCEEDED(hr) && !std::isfinite(real)) return E_UNEXPECTED;
        std::string_view text = scratch_.View();
        if (!text.empty() && text[0] == '+') text.remove_prefix(1);
        std::size_t n = (!text.empty() && text[0] == '-') ? 1 : 0;
        while (n < text.size() && IsDecimalDigit(text[n])) ++n;
        HX_RETURN_IF_FAILED(ConvertInteger(text.substr(0, n), 10, value));
        if (!InIntegerRange(*value, 'l')) return E_UNEXPECTED;
        break;
      }
      default:
        HX_RETURN_IF_FAILED(ReadBasedForm(d, value));
        break;
    }
    return InIntegerRange(*value, d.size) ? S_OK : E_UNEXPECTED;
  }

  HRESULT ReadRealOfDirective(const Directive& d, double* value) {
    if (d.numberForm == 'H' || d.numberForm == 'Q' || d.numberForm == 'B') {
      std::int64_t v = 0;
      HX_RETURN_IF_FAILED(ReadBasedForm(d, &v));
      *value = static_cast<double>(v);
      return S_OK;
    }
    return ReadRealValue(in_, d.width, &scratch_, value);
  }

  static bool IsDoubleDirective(const Directive& d) { return d.size == 'l' || d.size == 'L'; }

  // Infinities and NaN come only from special numbers, which a float holds as well.
  static bool FitsFloat(double x) {
    if (!std::isfinite(x)) return true;
    const double magnitude = x < 0 ? -x : x;
    return magnitude <= 3.4028234663852886e38 &&
           !(magnitude > 2.2250738585072014e-308 && magnitude < 1.1754943508222875e-38);
  }

  HRESULT ScanInteger(const Directive& d) {
    void* dest = nullptr;
    const ArgKind kind = IntegerDestination(d.size);
    if (!d.suppress) HX_RETURN_IF_FAILED(args_.NextPointer(kind, &dest));
    std::int64_t value = 0;
    HX_RETURN_IF_FAILED(ReadIntegerValue(d, &value));
    if (d.suppress) return S_OK;
    if (dest == nullptr) return E_INVALIDARG;
    StoreInteger(kind, dest, value);
    return S_OK;
  }

  static void StoreInteger(ArgKind kind, void* dest, std::int64_t value) {
    switch (kind) {
      case ArgKind::kOutUInt8: *static_cast<std::uint8_t*>(dest) = static_cast<std::uint8_t>(value); break;
      case ArgKind::kOutInt16: *static_cast<std::int16_t*>(dest) = static_cast<std::int16_t>(value); break;
      case ArgKind::kOutInt64: *static_cast<std::int64_t*>(dest) = value; break;
      default: *static_cast<std::int32_t*>(dest) = static_cast<std::int32_t>(value); break;
    }
  }

  HRESULT ScanReal(const Directive& d) {
    void* dest = nullptr;
    const bool isDouble = IsDoubleDirective(d);
    if (!d.suppress) HX_RETURN_IF_FAILED(args_.NextPointer(isDouble ? ArgKind::kOutDouble : ArgKind::kOutFloat, &dest));
    double value = 0;
    HX_RETURN_IF_FAILED(ReadRealOfDirective(d, &value));
    if (!isDouble && !FitsFloat(value)) return E_UNEXPECTED;
    if (d.suppress) return S_OK;
    if (dest == nullptr) return E_POINTER;
    if (isDouble) *static_cast<double*>(dest) = value;
    else *static_cast<float*>(dest) = static_cast<float>(value);
    return S_OK;
  }

  // ---- text fields

  // Reads one field under rules into scratch_, storing at most limit characters.
  HRESULT ReadField(const FieldRules& rules, std::size_t limit, FieldResult* result) {
    scratch_.Clear();
    *result = FieldResult{};
    char c = 0;
    bool got = false;
    if (rules.skipSpace) {
      HX_RETURN_IF_FAILED(SkipSpace(in_, &c, &got));
    } else {
      HX_RETURN_IF_FAILED(in_.Next(&c, &got));
    }
    char quote = 0;      // the open quote while inside quotes
    bool afterQuote = false;  // characters after the closing quote are not stored
    if (got && rules.quote != 0 && (c == '"' || c == '\'')) {
      quote = c;
      if (rules.quote == 'q') scratch_.Append(c);
      HX_RETURN_IF_FAILED(in_.Next(&c, &got));
    }
    std::size_t stored = 0;
    while (got) {
      if (quote != 0) {
        if (c == quote) {
          if (rules.quote == 'q') scratch_.Append(c);
          quote = 0;
          afterQuote = true;
          HX_RETURN_IF_FAILED(in_.Next(&c, &got));
          continue;
        }
      } else if (IsStop(rules, c)) {
        if (rules.stop == Stop::kLineFeed) {
          if (stored < limit) scratch_.Append(c);
          return S_OK;
        }
        HX_RETURN_IF_FAILED(in_.PushBack());
        if (result->overflowed && rules.stop == Stop::kSpace) return SkipSpaceAfterOverflow();
        return S_OK;
      }
      if (!afterQuote && !result->overflowed) {
        const bool uncounted = rules.leadingBlanksUncounted && stored == 0 && IsSpace(c);
        if (uncounted || stored < limit) {
          scratch_.Append(c);
          if (!uncounted) ++stored;
        } else {
          result->overflowed = true;
          if (!rules.dropOverflow) return in_.PushBack();
        }
      }
      HX_RETURN_IF_FAILED(in_.Next(&c, &got));
    }
    return S_OK;
  }

  static bool IsStop(const FieldRules& rules, char c) {
    switch (rules.stop) {
      case Stop::kLineFeed: return c == '\n';
      case Stop::kEnd: return false;
      case Stop::kSpace: return IsSpace(c) || (rules.listSeparators != nullptr && rules.listSeparators->IsSeparator(c));
      default: return !rules.set->Contains(c);
    }
  }

  // After a word cut at its width: the white space behind it goes too.
  HRESULT SkipSpaceAfterOverflow() {
    char c = 0;
    bool got = false;
    HX_RETURN_IF_FAILED(SkipSpace(in_, &c, &got));
    if (got) HX_RETURN_IF_FAILED(in_.PushBack());
    return S_OK;
  }

  // Characters a text destination may receive under the directive's width: a field whose width
  // counts the terminating zero gets one less, as does one whose width came through "#".
  static std::size_t WidthLimit(const Directive& d, bool widthCountsZero) {
    if (d.width <= 0) return kUnlimited;
    const auto w = static_cast<std::size_t>(d.width);
    return (widthCountsZero || d.widthFromPointer) ? w - 1 : w;
  }

  // The destination of a text directive, taken from the arguments by its string type.
  struct TextDestination {
    ArgKind kind = ArgKind::kNull;
    void* pointer = nullptr;
    std::size_t capacity = 0;  // char buffers
  };

  HRESULT TakeTextDestination(const Directive& d, TextDestination* dest) {
    dest->kind = d.stringType == 'B' ? ArgKind::kOutBstr : d.stringType == 'C' ? ArgKind::kOutStdString : ArgKind::kOutChars;
    HX_RETURN_IF_FAILED(args_.NextPointer(dest->kind, &dest->pointer, &dest->capacity));
    if (dest->pointer == nullptr) return E_INVALIDARG;
    // A char buffer takes the text and its terminating zero; it bounds what is stored.
    if (dest->kind == ArgKind::kOutChars && (dest->capacity == 0 || dest->capacity == kUnknownLength)) {
      return E_INVALIDARG;
    }
    return S_OK;
  }

  static HRESULT StoreText(const TextDestination& dest, std::string_view text) {
    switch (dest.kind) {
      case ArgKind::kOutBstr: {
        BSTR value = com::BstrFromUtf8(text);
        if (value == nullptr) return E_OUTOFMEMORY;
        auto* target = static_cast<BSTR*>(dest.pointer);
        SysFreeString(*target);
        *target = value;
        return S_OK;
      }
      case ArgKind::kOutStdString:
        static_cast<std::string*>(dest.pointer)->assign(text);
        return S_OK;
      default: {
        auto* buffer = static_cast<char*>(dest.pointer);
        const std::size_t n = std::min(text.size(), dest.capacity - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        return S_OK;
      }
    }
  }

  void WriteBackCount(const Directive& d, std::size_t count) {
    if (d.countOut != nullptr) {
      *d.countOut = static_cast<std::int32_t>(std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max()));
    }
  }

  // Kinds 8 to 11.
  HRESULT ScanText(int kind, const Directive& d) {
    TextDestination dest;
    if (!d.suppress) HX_RETURN_IF_FAILED(TakeTextDestination(d, &dest));
    FieldRules rules;
    std::optional<CharSet> set;
    switch (kind) {
      case kReadLine: rules.stop = Stop::kLineFeed; break;
      case kReadRest: rules.stop = Stop::kEnd; break;
      case kReadWord:
        rules.stop = Stop::kSpace;
        rules.skipSpace = true;
        break;
      default:
        set.emplace(d.scanSet);
        rules.stop = Stop::kSet;
        rules.set = &*set;
        rules.dropOverflow = false;
        break;
    }
    std::size_t limit = WidthLimit(d, kind != kReadScanSet);
    if (dest.kind == ArgKind::kOutChars) limit = std::min(limit, dest.capacity - 1);
    FieldResult result;
    HX_RETURN_IF_FAILED(ReadField(rules, limit, &result));
    if (d.suppress) return S_OK;
    HX_RETURN_IF_FAILED(StoreText(dest, scratch_.View()));
    WriteBackCount(d, scratch_.Size());
    return S_OK;
  }

  // Kind 7: width characters as they come.
  HRESULT ScanChars(const Directive& d) {
    const std::size_t width = d.width > 0 ? static_cast<std::size_t>(d.width) : 1;
    if (d.suppress) return in_.Skip(width, false);
    void* pointer = nullptr;
    std::size_t capacity = 0;
    HX_RETURN_IF_FAILED(args_.NextPointer(ArgKind::kOutChars, &pointer, &capacity));
    if (pointer == nullptr || capacity == kUnknownLength || width > capacity) return E_INVALIDARG;
    std::size_t got = 0;
    HX_RETURN_IF_FAILED(in_.ReadText(static_cast<char*>(pointer), width, &got));
    WriteBackCount(d, got);
    return S_OK;
  }

  // ---- enumerations

  HRESULT MaxTokenLength(const Directive& d, std::size_t* length) {
    if (resolver_ == nullptr || d.enumName.empty()) return E_INVALIDARG;
    LONG m = 0;
    HX_RETURN_IF_FAILED(resolver_->GetMaxEnumLength(d.enumName, &m));
    *length = m > 0 ? static_cast<std::size_t>(m) : 0;
    return S_OK;
  }

  // The token just read (scratch_) as a value.
  HRESULT ParseToken(const Directive& d, LONG* value) {
    return resolver_->ParseEnum(d.enumName, scratch_.View(), value);
  }

  bool IsBooleanEnum(const Directive& d) const { return d.enumName == "VARIANT_BOOL"; }

  // Kinds 13 and 14.
  HRESULT ScanEnum(int kind, const Directive& d) {
    std::size_t limit = 0;
    HX_RETURN_IF_FAILED(MaxTokenLength(d, &limit));
    const ArgKind destKind = IsBooleanEnum(d) ? ArgKind::kOutInt16 : ArgKind::kOutInt32;
    void* dest = nullptr;
    if (!d.suppress) {
      HX_RETURN_IF_FAILED(args_.NextPointer(destKind, &dest));
      if (dest == nullptr) return E_INVALIDARG;
    }
    // At most as many characters as the longest token: a longer reply gives its leading
    // characters to the resolver and leaves the rest for the next directive. White space in
    // front of the token (" 0 \r" for a boolean) goes with it uncounted; the resolver trims it.
    FieldRules rules;
    rules.dropOverflow = false;
    rules.leadingBlanksUncounted = true;
    std::optional<CharSet> set;
    if (kind == kReadEnumScanSet) {
      set.emplace(d.scanSet);
      rules.stop = Stop::kSet;
      rules.set = &*set;
    } else {
      rules.stop = Stop::kSpace;
      rules.skipSpace = true;
      rules.quote = d.quote;
    }
    FieldResult field;
    HX_RETURN_IF_FAILED(ReadField(rules, limit, &field));
    const std::size_t length = scratch_.Size();
    LONG value = 0;
    HX_RETURN_IF_FAILED(ParseToken(d, &value));
    if (d.suppress) return S_OK;
    StoreInteger(destKind, dest, value);
    WriteBackCount(d, length);
    return S_OK;
  }

  // ---- lists

  struct ListType {
    ElementKind element;
    VARTYPE vt;
  };

  static HRESULT ListElementType(int kind, const Directive& d, bool booleanEnum, ListType* type) {
    switch (kind) {
      case kReadIntegerList:
        if (d.size == 'b') *type = {ElementKind::kUInt8, VT_UI1};
        else if (d.size == 'h') *type = {ElementKind::kInt16, VT_I2};
        else if (d.size == 'I') *type = {ElementKind::kInt64, VT_I8};
        else *type = {ElementKind::kInt32, VT_I4};
        return S_OK;
      case kReadRealList:
        *type = IsDoubleDirective(d) ? ListType{ElementKind::kDouble, VT_R8} : ListType{ElementKind::kFloat, VT_R4};
        return S_OK;
      case kReadStringList:
        if (d.safeArray && d.stringType != 'B') return E_UNEXPECTED;
        if (d.stringType == 'B') *type = {ElementKind::kBstr, VT_BSTR};
        else if (d.stringType == 'C') *type = {ElementKind::kStdString, VT_EMPTY};
        else *type = {ElementKind::kCString, VT_EMPTY};
        return S_OK;
      default:
        *type = booleanEnum ? ListType{ElementKind::kInt16, VT_I2} : ListType{ElementKind::kInt32, VT_I4};
        return S_OK;
    }
  }

  // The caller's element array for count elements.
  HRESULT TakeElements(ElementKind element, std::int64_t count, void** data) {
    const FormatArg* arg = args_.Peek();
    if (arg == nullptr) return E_INVALIDARG;
    if (arg->Kind() == ArgKind::kOutChars && element == ElementKind::kUInt8) {
      // A char buffer holds byte elements too.
      std::size_t capacity = 0;
      HX_RETURN_IF_FAILED(args_.NextPointer(ArgKind::kOutChars, data, &capacity));
      if (capacity != kUnknownLength && static_cast<std::uint64_t>(count) > capacity) return E_INVALIDARG;
      return *data == nullptr ? E_INVALIDARG : S_OK;
    }
    if (arg->Kind() != ArgKind::kNull && arg->Element() != element) return E_INVALIDARG;
    std::size_t length = kUnknownLength;
    HX_RETURN_IF_FAILED(args_.NextPointer(arg->Kind() == ArgKind::kNull ? ArgKind::kNull : ArgKind::kOutElements,
                                          data, &length));
    if (*data == nullptr) return E_INVALIDARG;
    if (length != kUnknownLength && static_cast<std::uint64_t>(count) > length) return E_INVALIDARG;
    return S_OK;
  }

  HRESULT ReadListElement(int kind, const Directive& d, const FieldRules& wordRules, std::size_t wordLimit,
                          Value* value) {
    switch (kind) {
      case kReadIntegerList:
        return ReadIntegerValue(d, &value->integer);
      case kReadRealList:
        HX_RETURN_IF_FAILED(ReadRealOfDirective(d, &value->real));
        return IsDoubleDirective(d) || FitsFloat(value->real) ? S_OK : E_UNEXPECTED;
      case kReadStringList: {
        FieldResult field;
        HX_RETURN_IF_FAILED(ReadField(wordRules, wordLimit, &field));
        value->text = scratch_.View();
        return S_OK;
      }
      default: {
        FieldResult field;
        HX_RETURN_IF_FAILED(ReadField(wordRules, wordLimit, &field));
        LONG parsed = 0;
        HX_RETURN_IF_FAILED(ParseToken(d, &parsed));
        value->integer = parsed;
        return S_OK;
      }
    }
  }

  static HRESULT StoreElement(const ListTarget& target, std::size_t index, const Value& v, std::size_t textCapacity) {
    void* slot = nullptr;
    std::size_t size = 0;
    switch (target.element) {
      case ElementKind::kUInt8: size = 1; break;
      case ElementKind::kInt16: size = 2; break;
      case ElementKind::kInt32:
      case ElementKind::kFloat: size = 4; break;
      case ElementKind::kInt64:
      case ElementKind::kDouble: size = 8; break;
      case ElementKind::kBstr: size = sizeof(BSTR); break;
      case ElementKind::kCString: size = sizeof(char*); break;
      default: size = sizeof(std::string); break;
    }
    if (target.builder != nullptr) {
      HX_RETURN_IF_FAILED(target.builder->Extend(1, &slot));
    } else {
      slot = static_cast<char*>(target.data) + index * size;
    }
    switch (target.element) {
      case ElementKind::kUInt8: {
        const auto x = static_cast<std::uint8_t>(v.integer);
        std::memcpy(slot, &x, 1);
        return S_OK;
      }
      case ElementKind::kInt16: {
        const auto x = static_cast<std::int16_t>(v.integer);
        std::memcpy(slot, &x, 2);
        return S_OK;
      }
      case ElementKind::kInt32: {
        const auto x = static_cast<std::int32_t>(v.integer);
        std::memcpy(slot, &x, 4);
        return S_OK;
      }
      case ElementKind::kInt64: std::memcpy(slot, &v.integer, 8); return S_OK;
      case ElementKind::kFloat: {
        const auto x = static_cast<float>(v.real);
        std::memcpy(slot, &x, 4);
        return S_OK;
      }
      case ElementKind::kDouble: std::memcpy(slot, &v.real, 8); return S_OK;
      case ElementKind::kBstr: {
        BSTR text = com::BstrFromUtf8(v.text);
        if (text == nullptr) {
          if (target.builder != nullptr) target.builder->Unextend(1);
          return E_OUTOFMEMORY;
        }
        BSTR old = nullptr;
        std::memcpy(&old, slot, sizeof old);
        SysFreeString(old);
        std::memcpy(slot, &text, sizeof text);
        return S_OK;
      }
      case ElementKind::kCString: {
        char* buffer = nullptr;
        std::memcpy(&buffer, slot, sizeof buffer);
        if (buffer == nullptr) return E_INVALIDARG;
        const std::size_t n = std::min(v.text.size(), textCapacity - 1);
        std::memcpy(buffer, v.text.data(), n);
        buffer[n] = '\0';
        return S_OK;
      }
      default:
        static_cast<std::string*>(slot)->assign(v.text);
        return S_OK;
    }
  }

  // After an element: true when a separator follows (and more of the message), false at the end
  // of the list. The first non-blank character that is no separator ends the list and is
  // consumed with it.
  HRESULT NextSeparator(const Directive& d, bool* more) {
    *more = false;
    char c = 0;
    bool got = false;
    for (;;) {
      HX_RETURN_IF_FAILED(in_.Next(&c, &got));
      if (!got) return S_OK;
      if (!IsSpace(c) || d.IsSeparator(c)) break;
    }
    if (!d.IsSeparator(c)) return S_OK;
    // A separator that ends the message ends the list as well.
    HX_RETURN_IF_FAILED(in_.Next(&c, &got));
    if (!got) return S_OK;
    HX_RETURN_IF_FAILED(in_.PushBack());
    *more = true;
    return S_OK;
  }

  HRESULT ScanList(int kind, const Directive& d) {
    const bool booleanEnum = kind == kReadEnumList && IsBooleanEnum(d);
    ListType type{};
    HX_RETURN_IF_FAILED(ListElementType(kind, d, booleanEnum, &type));
    if (!d.safeArray && d.count == kNoCount) return E_UNEXPECTED;
    // Into a SAFEARRAY a count of 0 (or none) means as many elements as the reply holds.
    const std::int64_t count = d.safeArray && d.count == 0 ? kNoCount : d.count;
    FieldRules wordRules;
    std::size_t wordLimit = kUnlimited;
    if (kind == kReadStringList || kind == kReadEnumList) {
      wordRules.stop = Stop::kSpace;
      wordRules.skipSpace = true;
      wordRules.quote = d.quote;
      wordRules.listSeparators = &d;
      if (kind == kReadEnumList) {
        HX_RETURN_IF_FAILED(MaxTokenLength(d, &wordLimit));
        wordRules.dropOverflow = false;  // as for a single enumeration word
        wordRules.leadingBlanksUncounted = true;
      } else {
        wordLimit = WidthLimit(d, true);
        if (d.quote == 'q' && wordLimit != kUnlimited) wordLimit += 2;
      }
    }
    ListTarget target;
    target.element = type.element;
    std::optional<ArrayBuilder> builder;
    SAFEARRAY** arrayOut = nullptr;
    std::size_t textCapacity = 0;
    if (!d.suppress) {
      if (d.safeArray) {
        void* pointer = nullptr;
        HX_RETURN_IF_FAILED(args_.NextPointer(ArgKind::kOutSafeArray, &pointer));
        if (pointer == nullptr) return E_INVALIDARG;
        arrayOut = static_cast<SAFEARRAY**>(pointer);
        builder.emplace(type.vt);
        target.builder = &*builder;
      } else {
        HX_RETURN_IF_FAILED(TakeElements(type.element, count, &target.data));
      }
      if (type.element == ElementKind::kCString) {
        // Buffers behind char pointers have no known size: the width gives it.
        if (d.width <= 0) return E_INVALIDARG;
        textCapacity = static_cast<std::size_t>(d.width);
        wordLimit = std::min(wordLimit, textCapacity - 1);
      }
    }
    std::size_t stored = 0;
    for (;;) {
      if (count != kNoCount && stored >= static_cast<std::size_t>(count)) break;
      Value value;
      HX_RETURN_IF_FAILED(ReadListElement(kind, d, wordRules, wordLimit, &value));
      if (!d.suppress) HX_RETURN_IF_FAILED(StoreElement(target, stored, value, textCapacity));
      ++stored;
      if (in_.Ended() || (count != kNoCount && stored >= static_cast<std::size_t>(count))) break;
      bool more = false;
      HX_RETURN_IF_FAILED(NextSeparator(d, &more));
      if (!more) break;
    }
    if (arrayOut != nullptr) HX_RETURN_IF_FAILED(builder->Commit(arrayOut));
    WriteBackCount(d, stored);
    return S_OK;
  }

  // ---- binary

  static std::size_t BlockElement(char size, ElementKind* element, VARTYPE* vt) {
    switch (size) {
      case 'h': *element = ElementKind::kInt16, *vt = VT_I2; return 2;
      case 'l': *element = ElementKind::kInt32, *vt = VT_I4; return 4;
      case 'z': *element = ElementKind::kFloat, *vt = VT_R4; return 4;
      case 'Z': *element = ElementKind::kDouble, *vt = VT_R8; return 8;
      case 'I': *element = ElementKind::kInt64, *vt = VT_I8; return 8;
      default: *element = ElementKind::kUInt8, *vt = VT_UI1; return 1;
    }
  }

  // Where binary elements go: the caller's array (count elements) or a new SAFEARRAY.
  struct BinaryTarget {
    void* data = nullptr;
    std::size_t maxBytes = kUnlimited;
    std::optional<ArrayBuilder> builder;
    SAFEARRAY** arrayOut = nullptr;
  };

  HRESULT TakeBinaryTarget(const Directive& d, ElementKind element, VARTYPE vt, std::size_t size,
                           BinaryTarget* target) {
    const std::int64_t count = d.width > 0 ? d.width : kNoCount;
    if (d.safeArray) {
      void* pointer = nullptr;
      HX_RETURN_IF_FAILED(args_.NextPointer(ArgKind::kOutSafeArray, &pointer));
      if (pointer == nullptr) return E_INVALIDARG;
      target->arrayOut = static_cast<SAFEARRAY**>(pointer);
      target->builder.emplace(vt);
    } else {
      if (count == kNoCount) return E_UNEXPECTED;
      HX_RETURN_IF_FAILED(TakeElements(element, count, &target->data));
    }
    if (count != kNoCount) target->maxBytes = static_cast<std::size_t>(count) * size;
    return S_OK;
  }

  // Reads up to bytes (kUnlimited: to the end of the message) into the target, whole elements
  // only; *read receives the bytes stored.
  HRESULT ReadIntoTarget(BinaryTarget* target, std::size_t bytes, std::size_t size, std::size_t* read) {
    *read = 0;
    const std::size_t wanted = std::min(bytes, target->maxBytes);
    if (!target->builder) {
      HX_RETURN_IF_FAILED(in_.ReadBinary(target->data, wanted - wanted % size, read));
      *read -= *read % size;
      return S_OK;
    }
    // A SAFEARRAY grows with the data that actually arrives, never with what a header claims.
    constexpr std::size_t kPiece = 64 * 1024;
    while (*read < wanted && !in_.Ended()) {
      std::size_t piece = std::min(wanted - *read, kPiece);
      piece -= piece % size;
      if (piece == 0) break;
      void* area = nullptr;
      HX_RETURN_IF_FAILED(target->builder->Extend(piece / size, &area));
      std::size_t got = 0;
      const HRESULT hr = in_.ReadBinary(area, piece, &got);
      target->builder->Unextend((piece - (got - got % size)) / size);
      *read += got - got % size;
      HX_RETURN_IF_FAILED(hr);
      if (got % size != 0) break;  // the message ended inside an element
    }
    return S_OK;
  }

  HRESULT CommitBinary(BinaryTarget* target) {
    return target->builder ? target->builder->Commit(target->arrayOut) : S_OK;
  }

  HRESULT ScanBlock(const Directive& d) {
    ElementKind element = ElementKind::kNone;
    VARTYPE vt = VT_EMPTY;
    const std::size_t size = BlockElement(d.size, &element, &vt);
    BinaryTarget target;
    if (!d.suppress) HX_RETURN_IF_FAILED(TakeBinaryTarget(d, element, vt, size, &target));
    // Header: "#", the number of length digits, the length digits.
    char c = 0;
    bool got = false;
    HX_RETURN_IF_FAILED(in_.Next(&c, &got));
    if (!got || c != '#') return E_UNEXPECTED;
    HX_RETURN_IF_FAILED(in_.Next(&c, &got));
    if (!got || !IsDecimalDigit(c)) return E_UNEXPECTED;
    const int digits = c - '0';
    std::size_t length = 0;
    for (int i = 0; i < digits; ++i) {
      HX_RETURN_IF_FAILED(in_.Next(&c, &got));
      if (!got || !IsDecimalDigit(c)) return E_UNEXPECTED;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    const bool indefinite = digits == 0;
    if (d.suppress) return in_.Skip(indefinite ? InputReader::kToEnd : length, true);
    std::size_t read = 0;
    HX_RETURN_IF_FAILED(ReadIntoTarget(&target, indefinite ? kUnlimited : length, size, &read));
    if (!indefinite && read < length) {
      // What does not fit is read and dropped, so the reply stays in step.
      HX_RETURN_IF_FAILED(in_.Skip(length - read, true));
    }
    std::size_t elements = read / size;
    if (indefinite && size == 1 && in_.Ended() && elements > 0) {
      // An indefinite block ends with a line feed and END; the line feed is no data.
      const char* bytes = target.builder ? nullptr : static_cast<const char*>(target.data);
      char last = 0;
      if (bytes != nullptr) {
        last = bytes[elements - 1];
      } else {
        void* area = nullptr;
        HX_RETURN_IF_FAILED(target.builder->Extend(0, &area));
        last = static_cast<const char*>(area)[-1];
      }
      if (last == '\n') {
        --elements;
        if (target.builder) target.builder->Unextend(1);
      }
    }
    if (in_.Source()->GetByteSwap()) HX_RETURN_IF_FAILED(SwapStored(&target, elements, size));
    HX_RETURN_IF_FAILED(CommitBinary(&target));
    WriteBackCount(d, elements);
    return S_OK;
  }

  HRESULT SwapStored(BinaryTarget* target, std::size_t elements, std::size_t size) {
    if (size < 2 || elements == 0) return S_OK;
    void* data = target->data;
    if (target->builder) {
      void* end = nullptr;
      HX_RETURN_IF_FAILED(target->builder->Extend(0, &end));
      data = static_cast<char*>(end) - elements * size;
    }
    ByteSwapElements(data, elements, size);
    return S_OK;
  }

  HRESULT ScanRaw(const Directive& d) {
    std::size_t size = 1;
    ElementKind element = ElementKind::kUInt8;
    VARTYPE vt = VT_UI1;
    if (d.size == 'h') size = 2, element = ElementKind::kInt16, vt = VT_I2;
    else if (d.size == 'l') size = 4, element = ElementKind::kInt32, vt = VT_I4;
    else if (d.size == 'I') size = 8, element = ElementKind::kInt64, vt = VT_I8;
    const std::size_t bytes = d.width > 0 ? static_cast<std::size_t>(d.width) * size : kUnlimited;
    if (d.suppress) return in_.Skip(bytes == kUnlimited ? InputReader::kToEnd : bytes, true);
    BinaryTarget target;
    HX_RETURN_IF_FAILED(TakeBinaryTarget(d, element, vt, size, &target));
    std::size_t read = 0;
    HX_RETURN_IF_FAILED(ReadIntoTarget(&target, bytes, size, &read));
    const std::size_t elements = read / size;
    // Big-endian on the wire unless "!ol" says otherwise.
    if (!d.littleEndian && std::endian::native == std::endian::little) {
      HX_RETURN_IF_FAILED(SwapStored(&target, elements, size));
    }
    HX_RETURN_IF_FAILED(CommitBinary(&target));
    WriteBackCount(d, elements);
    return S_OK;
  }

  InputReader in_;
  enums::IEnumFormatter* resolver_;
  ArgList& args_;
  TextBuffer scratch_;
  bool skippedAtEnd_ = false;
};

// Whether a message that ended before these tokens still describes the whole reply: only blank
// literal text and text directives that may read nothing (a line, the rest of the message) may be
// left; a value the format expects and the reply lacks is no answer.
bool MayBeLeftAtEnd(const TokenList& tokens, std::size_t from) {
  for (std::size_t i = from; i < tokens.Size(); ++i) {
    const FormatToken& t = tokens[i];
    if (t.kind == kReadLine || t.kind == kReadRest) continue;
    if (t.kind == kReadLiteral && t.text.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
    return false;
  }
  return true;
}

// kWholeMessage: ScanWhole's check of the end of the message after the directives. A template
// parameter, so that Scan's own path pays nothing for it.
template <bool kWholeMessage>
HRESULT RunScan(IIoBuffer* source, enums::IEnumFormatter* resolver, std::string_view format, ArgList& args) {
  if (source == nullptr) return E_INVALIDARG;
  if (!kWholeMessage && format.empty()) return S_OK;
  TokenList tokens;
  if (FAILED(TokenizeReadFormat(format, &tokens))) return E_UNEXPECTED;
  Scanner scanner(source, resolver, args);
  HRESULT status = MoreData;
  std::size_t next = 0;  // the first token not run to its end
  while (next < tokens.Size() && status == MoreData) {
    HX_RETURN_IF_FAILED(scanner.Run(tokens[next]));
    status = scanner.Status();
    if (!scanner.SkippedAtEnd()) ++next;
  }
  if constexpr (kWholeMessage) {
    if (status == MoreData) return scanner.ExpectEnd();
    if (!MayBeLeftAtEnd(tokens, next)) return E_UNEXPECTED;
  }
  return status;
}

}  // namespace

HRESULT CFormattedIo::Scan(IIoBuffer* source, enums::IEnumFormatter* resolver, std::string_view format,
                           ArgList& args) {
  return RunScan<false>(source, resolver, format, args);
}

HRESULT CFormattedIo::ScanWhole(IIoBuffer* source, enums::IEnumFormatter* resolver, std::string_view format,
                                ArgList& args) {
  return RunScan<true>(source, resolver, format, args);
}

}  // namespace halvx::io
