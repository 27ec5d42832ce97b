// The output side of the format engine: tokens are run in order, each directive reads its
// arguments (stars first, then the value) and writes its text or bytes to the target.
#include "io/format/formatted_io.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "enums/enum_command.h"
#include "io/format/directive_cursor.h"
#include "io/format/format_tokenizer.h"
#include "io/format/number_text.h"
#include "io/format/string_writer.h"

namespace halvx::io {
namespace {

// Marks a directive that gave no count. Lists without $S and binary directives without $S refuse
// it, and a SAFEARRAY source reads it as "the whole array".
constexpr std::int64_t kNoCount = -1;

// A directive of the output side taken apart; stars are already replaced by their arguments.
struct Directive {
  // Flags, width and precision as filled in by the parser; star values are already resolved here,
  // so a negative star width shows up as the minus flag.
  PrintSpec spec;
  char numberForm = 0;  // '1', '2', '3', 'H', 'Q', 'B' or 0
  char separator = 0;   // lists: the character written between elements
  // Element count from digits or "*" after the width; it stays kNoCount when neither is present.
  std::int64_t count = kNoCount;
  // Chooses the element source: a SAFEARRAY argument when set, otherwise a pointer argument with
  // an explicit count.
  bool safeArray = false;
  char stringType = 0;  // 'B' ($B), 'C' ($C) or 0
  char quote = 0;       // 'q', 'Q' or 0
  bool littleEndian = false;  // raw binary "!ol"
  char size = 0;        // size modifier or 0
  char conversion = 0;
  // Points into the token text, so it is valid only while the token's text lives.
  std::string_view enumName;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Takes one directive token apart, left to right. Each "*" it meets pulls the next int from args_
// at that moment, so star arguments are consumed before the value the directive prints.
class DirectiveParser : DirectiveCursor {
 public:
  DirectiveParser(std::string_view text, ArgList& args) : DirectiveCursor(text), args_(args) {}

  // Reads the token's parts in pattern order; the tokenizer has already checked the syntax.
  HRESULT Parse(int kind, Directive* d) {
    Take('%');
    // Relies on the order of the kind constants: kinds kWriteInteger through kWriteRealList take
    // number flags, and kinds from kWriteChar upward take only "-".
    const bool numeric = kind >= kWriteInteger && kind <= kWriteRealList;
    const bool text = kind >= kWriteChar;
    const bool list = kind == kWriteIntegerList || kind == kWriteRealList || kind == kWriteStringList ||
                      kind == kWriteEnumList;
    // Spaces after "%" are the space flag of numbers and mean nothing elsewhere.
    if (!numeric) SkipBlanks();
    if (kind == kWriteEnum || kind == kWriteEnumList) {
      Take('{');
      d->enumName = TakeEnumName();
    }
    if (numeric) {
      // Any run of "-", "+", " " and "0" sets flags, and tabs are skipped. In "%-+08d" the loop
      // sets minus, plus and zero, then stops at '8', which becomes the width.
      for (;; ++i_) {
        const char c = Peek();
        if (c == '-') d->spec.minus = true;
        else if (c == '+') d->spec.plus = true;
        else if (c == ' ') d->spec.space = true;
        else if (c == '0') d->spec.zero = true;
        else if (c != '\t') break;
      }
      // "@" is followed by exactly one form character, so both are stepped over together.
      if (Peek() == '@') {
        d->numberForm = Peek(1);
        i_ += 2;
        SkipBlanks();
      }
    } else if (text) {
      if (Take('-')) d->spec.minus = true;
      SkipBlanks();
    }
    // Blocks and raw binary have no width or precision; their digits are read as a count instead.
    if (kind != kWriteDefiniteBlock && kind != kWriteIndefiniteBlock && kind != kWriteRawBinary) {
      HX_RETURN_IF_FAILED(ParseWidth(d));
      if (Take('.')) {
        // A star precision may come back as -1, which later code reads as "no precision".
        HX_RETURN_IF_FAILED(ParseNumber(&d->spec.precision, true));
        SkipBlanks();
      }
    }
    if (list) {
      if (Take('(')) {
        // The separator character and the character after it are both skipped.
        d->separator = TranslateSeparator(t_[i_]);
        i_ += 2;
      } else {
        // Without "(", an optional "," is taken and the separator is always a comma.
        Take(',');
        d->separator = ',';
      }
      SkipBlanks();
    }
    if (list || kind == kWriteDefiniteBlock || kind == kWriteIndefiniteBlock || kind == kWriteRawBinary) {
      HX_RETURN_IF_FAILED(ParseCount(d));
    }
    // The remaining suffixes are read in this fixed order, after the width, precision, separator
    // and count.
    TakeByteOrderArrayAndStringType(d);
    TakeQuoteSizeAndConversion(d);
    return S_OK;
  }

 private:

  // Digits or "*" (the next int argument). A negative star precision counts as none.
  HRESULT ParseNumber(int* value, bool precision) {
    // A star width is returned signed so that ParseWidth can turn a negative value into the minus
    // flag. A star precision below zero becomes -1.
    if (Take('*')) {
      std::int32_t v = 0;
      HX_RETURN_IF_FAILED(args_.NextInt32(&v));
      // Values outside plus or minus kMaxFieldWidth are refused before use.
      if (v > kMaxFieldWidth || v < -kMaxFieldWidth) return E_INVALIDARG;
      *value = precision && v < 0 ? -1 : v;
      return S_OK;
    }
    // The 64-bit accumulator is checked after every digit, so a long digit run fails with
    // E_INVALIDARG and cannot overflow. For example, "12" gives 1 and then 12.
    std::int64_t n = 0;
    while (IsDigit(Peek())) {
      n = n * 10 + (t_[i_++] - '0');
      if (n > kMaxFieldWidth) return E_INVALIDARG;
    }
    *value = static_cast<int>(n);
    return S_OK;
  }

  // Width: zeros in front of it are the "0" flag; a negative star width is "-" and its size.
  HRESULT ParseWidth(Directive* d) {
    // With no digit and no star, spec.width keeps its default.
    if (!IsDigit(Peek()) && Peek() != '*') return S_OK;
    // In "05" the leading zero sets the zero flag and 5 is the width. A lone "0" sets the flag and
    // leaves the width at 0, because no digit follows it.
    if (Peek() == '0') d->spec.zero = true;
    while (Peek() == '0') ++i_;
    int width = 0;
    if (IsDigit(Peek()) || Peek() == '*') HX_RETURN_IF_FAILED(ParseNumber(&width, false));
    // A star argument of -7 gives the minus flag and a width of 7.
    if (width < 0) {
      d->spec.minus = true;
      width = -width;
    }
    d->spec.width = width;
    SkipBlanks();
    return S_OK;
  }

  HRESULT ParseCount(Directive* d) {
    // A star count must be zero or more. Digit counts are capped at the int32 maximum, so the
    // count always fits the block's int32 byte check.
    if (Take('*')) {
      std::int32_t v = 0;
      HX_RETURN_IF_FAILED(args_.NextInt32(&v));
      if (v < 0) return E_INVALIDARG;
      d->count = v;
    } else if (IsDigit(Peek())) {
      std::int64_t n = 0;
      while (IsDigit(Peek())) {
        n = n * 10 + (t_[i_++] - '0');
        if (n > std::numeric_limits<std::int32_t>::max()) return E_INVALIDARG;
      }
      d->count = n;
    }
    SkipBlanks();
    return S_OK;
  }

  ArgList& args_;
};

// The value of a number form as a 32-bit integer: floor(value + 0.5), saturated.
std::int32_t RoundForNumberForm(double value) {
  // Rounds half up: 2.5 gives 3 and -2.5 gives -2. NaN gives 0, and values past the int32 range
  // give its limit; for example, 1e10 gives the maximum.
  const double r = std::floor(value + 0.5);
  if (std::isnan(r)) return 0;
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// "#H"/"#Q" placed into the formatted number so that a padded field keeps its width.
void AppendWithPrefix(TextBuffer* out, std::string_view prefix, std::string_view t, const PrintSpec& spec) {
  // Here t has already been padded to the width by AppendUnsigned. Up to two padding characters
  // are dropped to make room for the two-character prefix. For example, left-justified "FF    "
  // becomes "#HFF  ".
  if (spec.minus) {
    const std::size_t space = t.find(' ');
    std::string_view digits = t.substr(0, space);
    std::string_view padding = space == std::string_view::npos ? std::string_view() : t.substr(space);
    padding.remove_prefix(std::min<std::size_t>(2, padding.size()));
    out->Append(prefix);
    out->Append(digits);
    out->Append(padding);
  } else if (!t.empty() && t[0] == ' ') {
    const std::size_t spaces = std::min(t.find_first_not_of(' '), t.size());
    out->AppendFill(' ', spaces - std::min<std::size_t>(2, spaces));
    out->Append(prefix);
    out->Append(t.substr(spaces));
  } else if (!t.empty() && t[0] == '0' && spec.precision >= 0) {
    // When precision is set, leading characters are dropped only while t stays longer than the
    // precision, so digits the precision asked for are kept. For example, "001F" with precision 4
    // stays whole.
    for (int k = 0; k < 2 && t.size() > static_cast<std::size_t>(spec.precision); ++k) t.remove_prefix(1);
    out->Append(prefix);
    out->Append(t);
  } else if (!t.empty() && t[0] == '0') {
    // Padding zeros only: the last digit stays, so zero still reads "#H0".
    const std::size_t zeros = std::min(t.find_first_not_of('0'), t.size());
    // With zero padding, "0000FF" of width 6 becomes "#H00FF", still 6 characters wide.
    t.remove_prefix(std::min<std::size_t>({2, zeros, t.size() - 1}));
    out->Append(prefix);
    out->Append(t);
  } else {
    // Without padding the field simply grows by the prefix's two characters.
    out->Append(prefix);
    out->Append(t);
  }
}

// Writes "#B" followed by the two's-complement bits of value, without leading zero bits; -1 gives
// 32 ones.
void AppendBinaryForm(TextBuffer* out, std::int32_t value, const PrintSpec& spec) {
  const std::uint32_t bits = static_cast<std::uint32_t>(value);
  char digits[32];
  std::size_t count = 0;
  for (int b = 31; b >= 0; --b) {
    // Leading zero bits are skipped, but bit 0 is always kept, so zero prints as "0".
    if (count == 0 && b > 0 && ((bits >> b) & 1u) == 0) continue;
    digits[count++] = ((bits >> b) & 1u) ? '1' : '0';
  }
  const std::size_t precision = spec.precision > 0 ? static_cast<std::size_t>(spec.precision) : 0;
  // For example, value 5 is "101", so count is 3. Precision 5 adds 2 zeros, length becomes 7 with
  // "#B", and width 10 leaves a pad of 3.
  const std::size_t zeros = precision > count ? precision - count : 0;
  const std::size_t length = 2 + zeros + count;
  const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
  const std::size_t pad = width > length ? width - length : 0;
  // Zero padding applies only with the zero flag, no minus flag and no precision. The pad zeros
  // then go after "#B", next to the digits.
  const bool zeroPad = !spec.minus && spec.zero && spec.precision < 0;
  if (!spec.minus && !zeroPad) out->AppendFill(' ', pad);
  out->Append("#B");
  out->AppendFill('0', zeros + (zeroPad ? pad : 0));
  out->Append(std::string_view(digits, count));
  if (spec.minus) out->AppendFill(' ', pad);
}

// One number of kinds 1 to 4 with a number form.
void AppendNumberForm(TextBuffer* out, double value, const Directive& d) {
  // Every form except '2' and '3' prints the value rounded to int32 by RoundForNumberForm.
  switch (d.numberForm) {
    case '1':
      AppendSigned(out, RoundForNumberForm(value), d.spec);
      return;
    case '2':
      AppendReal(out, value, 'f', d.spec);
      return;
    case '3':
      AppendReal(out, value, 'E', d.spec);
      return;
    case 'B':
      AppendBinaryForm(out, RoundForNumberForm(value), d.spec);
      return;
    // Any other form lands here: 'H' prints hex with "#H", and anything else prints octal with
    // "#Q". Negative values show their 32-bit two's-complement bits.
    default: {
      TextBuffer plain;
      const std::uint32_t bits = static_cast<std::uint32_t>(RoundForNumberForm(value));
      AppendUnsigned(&plain, bits, d.numberForm == 'H' ? 'X' : 'o', d.spec);
      AppendWithPrefix(out, d.numberForm == 'H' ? "#H" : "#Q", plain.View(), d.spec);
      return;
    }
  }
}

// Integers of kinds 1 and 2: the value already cut to the directive's size.
void AppendIntegerValue(TextBuffer* out, std::int64_t value, const Directive& d) {
  if (d.numberForm != 0) {
    AppendNumberForm(out, static_cast<double>(value), d);
  } else if (d.conversion == 'd' || d.conversion == 'i') {
    AppendSigned(out, value, d.spec);
  } else {
    std::uint64_t bits = static_cast<std::uint64_t>(value);
    // For example, -1 under "h" becomes 0xFFFF, and with no size it becomes 0xFFFFFFFF. "I" keeps
    // all 64 bits.
    if (d.size == 'h') bits &= 0xFFFFu;
    else if (d.size != 'I') bits &= 0xFFFFFFFFu;
    AppendUnsigned(out, bits, d.conversion, d.spec);
  }
}

void AppendRealValue(TextBuffer* out, double value, const Directive& d) {
  if (d.numberForm != 0) {
    AppendNumberForm(out, value, d);
  } else {
    AppendReal(out, value, d.conversion, d.spec);
  }
}

// Text of kinds 9 and 11 after quoting, width and precision.
void AppendQuoted(TextBuffer* out, std::string_view value, const Directive& d) {
  // The quotes are added before width and precision apply, so they count toward both. 'q' on abc
  // gives the 5 characters 'abc'.
  if (d.quote == 0) {
    AppendString(out, value, d.spec);
    return;
  }
  TextBuffer quoted;
  const char mark = d.quote == 'q' ? '\'' : '"';
  quoted.Append(mark);
  quoted.Append(value);
  quoted.Append(mark);
  AppendString(out, quoted.View(), d.spec);
}

HRESULT WriteText(IIoBuffer* target, std::string_view text) {
  LONG written = 0;
  HX_RETURN_IF_FAILED(target->WriteBytes(text.data(), static_cast<LONG>(text.size()), &written, false));
  // A short write is treated as failure; failures from WriteBytes itself are passed on.
  return static_cast<std::size_t>(written) < text.size() ? E_UNEXPECTED : S_OK;
}

HRESULT WriteElementBytes(IIoBuffer* target, const void* data, std::size_t size) {
  LONG written = 0;
  HX_RETURN_IF_FAILED(target->WriteBytes(data, static_cast<LONG>(size), &written, false));
  return static_cast<std::size_t>(written) < size ? E_UNEXPECTED : S_OK;
}

// Elements of a list or block: from a SAFEARRAY ($S) or from a pointer argument.
struct Elements {
  const void* data = nullptr;
  // A count of elements, not of bytes.
  std::int64_t count = 0;
};

HRESULT TakeSafeArray(ArgList& args, VARTYPE vt, std::size_t elementSize, bool countMayShrink,
                      const Directive& d, Elements* out) {
  SAFEARRAY* psa = nullptr;
  HX_RETURN_IF_FAILED(args.NextSafeArray(&psa));
  // Only one-dimensional arrays with lower bound 0 are accepted.
  if (psa == nullptr || psa->cDims != 1 || psa->rgsabound[0].lLbound != 0) return E_INVALIDARG;
  // Lists pass a VARTYPE to match; blocks and raw binary pass VT_EMPTY and are matched on element
  // size instead.
  if (vt != VT_EMPTY ? psa->vt != vt : psa->cbElements != elementSize) return E_INVALIDARG;
  const std::int64_t available = psa->rgsabound[0].cElements;
  out->data = psa->pvData;
  // With no count, the whole array is used. Blocks also treat a count of 0 as the whole array,
  // while raw binary writes nothing. A larger count is cut to the array's size, so count 10 on 4
  // elements gives 4.
  if (d.count == kNoCount || (countMayShrink && d.count < 1)) {
    out->count = available;
  } else {
    out->count = std::min(d.count, available);
  }
  return S_OK;
}

HRESULT TakePointer(ArgList& args, ElementKind element, const Directive& d, Elements* out) {
  ElementsView view;
  HRESULT hr = args.NextElements(element, &view);
  // One-byte blocks also take the bytes of a char pointer: a C string, so its extent is known
  // (the terminating zero included) and a larger count is refused rather than read past it.
  if (FAILED(hr) && element == ElementKind::kUInt8) {
    const char* bytes = nullptr;
    hr = args.NextCString(&bytes);
    // For example, "abc" has a length of 4, so a count of 5 is refused.
    view = ElementsView{bytes, element, bytes != nullptr ? std::strlen(bytes) + 1 : kUnknownLength};
  }
  HX_RETURN_IF_FAILED(hr);
  if (view.data == nullptr) return E_INVALIDARG;
  // Callers check that d.count is not kNoCount before calling. When the length is unknown the
  // count is used as given.
  if (view.length != kUnknownLength && static_cast<std::uint64_t>(d.count) > view.length) return E_INVALIDARG;
  out->data = view.data;
  out->count = d.count;
  return S_OK;
}

template <class T>
T Load(const void* base, std::int64_t index) {
  T value;
  // memcpy reads the element without requiring the buffer to be aligned for T.
  std::memcpy(&value, static_cast<const char*>(base) + index * static_cast<std::int64_t>(sizeof(T)), sizeof(T));
  return value;
}

void ReverseBytes(unsigned char* bytes, std::size_t size) {
  // Callers call this only with sizes above one.
  for (std::size_t a = 0, b = size - 1; a < b; ++a, --b) std::swap(bytes[a], bytes[b]);
}

// Runs tokens one at a time against one target and one argument list. Each value is built in
// text_, which is cleared before each scalar or list element, and then written out.
class Formatter {
 public:
  Formatter(IIoBuffer* target, enums::IEnumFormatter* resolver, ArgList& args)
      : target_(target), resolver_(resolver), args_(args) {}

  HRESULT Run(const FormatToken& token) {
    if (token.kind == kWriteLiteral) return WriteLiteral(token.text);
    Directive d;
    // Parsing first consumes any star arguments, so the value arguments read afterward follow
    // them.
    HX_RETURN_IF_FAILED(DirectiveParser(token.text, args_).Parse(token.kind, &d));
    switch (token.kind) {
      case kWriteInteger:
      case kWriteReal:
      case kWriteChar:
      case kWriteString:
      case kWriteEnum:
        return WriteScalar(token.kind, d);
      case kWriteIntegerList:
      case kWriteRealList:
      case kWriteStringList:
      case kWriteEnumList:
        return WriteList(token.kind, d);
      case kWriteDefiniteBlock:
      case kWriteIndefiniteBlock:
        return WriteBlock(token.kind == kWriteDefiniteBlock, d);
      // Any remaining kind is raw binary.
      default:
        return WriteRaw(d);
    }
  }

 private:
  HRESULT WriteLiteral(std::string_view text) {
    // The "%%" token writes a single '%'.
    if (text == "%%") return target_->PutChar('%', false);
    // Runs between line feeds go out in one write; a line feed ends the message (END).
    while (!text.empty()) {
      // For example, "a\nb" writes "a", then the line feed with PutChar's flag set, then "b". A
      // trailing line feed leaves text empty and ends the loop.
      const std::size_t run = std::min(text.find('\n'), text.size());
      if (run > 0) HX_RETURN_IF_FAILED(target_->WriteBytes(text.data(), static_cast<LONG>(run), nullptr, false));
      if (run == text.size()) break;
      HX_RETURN_IF_FAILED(target_->PutChar('\n', true));
      text.remove_prefix(run + 1);
    }
    return S_OK;
  }

  HRESULT WriteScalar(int kind, const Directive& d) {
    text_.Clear();
    switch (kind) {
      case kWriteInteger: {
        std::int64_t value = 0;
        HX_RETURN_IF_FAILED(NextInteger(d, &value));
        AppendIntegerValue(&text_, value, d);
        break;
      }
      case kWriteReal: {
        double value = 0;
        HX_RETURN_IF_FAILED(args_.NextDouble(&value));
        AppendRealValue(&text_, value, d);
        break;
      }
      case kWriteChar: {
        std::int32_t value = 0;
        HX_RETURN_IF_FAILED(args_.NextInt32(&value));
        // Only the low byte of the int argument is printed.
        AppendChar(&text_, static_cast<char>(value), d.spec);
        break;
      }
      case kWriteString:
        HX_RETURN_IF_FAILED(AppendStringArgument(d));
        break;
      default: {
        // Enum output needs both a resolver and a name in braces; otherwise E_INVALIDARG is
        // returned before any argument is read.
        if (resolver_ == nullptr || d.enumName.empty()) return E_INVALIDARG;
        std::int32_t value = 0;
        HX_RETURN_IF_FAILED(args_.NextInt32(&value));
        HX_RETURN_IF_FAILED(AppendEnumToken(d, value));
        break;
      }
    }
    // The whole scalar goes out in one write.
    return WriteText(target_, text_.View());
  }

  // Integer scalars by size: "b" low 8 bits unsigned, "h" low 16 bits signed, "I" 64 bits.
  HRESULT NextInteger(const Directive& d, std::int64_t* value) {
    if (d.size == 'I') return args_.NextInt64(value);
    std::int32_t v = 0;
    HX_RETURN_IF_FAILED(args_.NextInt32(&v));
    // For example, "b" turns 300 into 44, and "h" turns 70000 into 4464.
    if (d.size == 'b') *value = static_cast<std::uint8_t>(v);
    else if (d.size == 'h') *value = static_cast<std::int16_t>(v);
    else *value = v;
    return S_OK;
  }

  HRESULT AppendStringArgument(const Directive& d) {
    if (d.stringType == 'B') {
      BSTR text = nullptr;
      HX_RETURN_IF_FAILED(args_.NextBstr(&text));
      if (text == nullptr) return E_INVALIDARG;
      // The BSTR is turned into UTF-8 before quoting and padding.
      AppendQuoted(&text_, com::Utf8FromBstr(text), d);
    } else if (d.stringType == 'C') {
      const std::string* text = nullptr;
      HX_RETURN_IF_FAILED(args_.NextStdString(&text));
      if (text == nullptr) return E_INVALIDARG;
      // c_str makes the text stop at the first embedded zero byte.
      AppendQuoted(&text_, std::string_view(text->c_str()), d);
    } else {
      const char* text = nullptr;
      HX_RETURN_IF_FAILED(args_.NextCString(&text));
      if (text == nullptr) return E_INVALIDARG;
      AppendQuoted(&text_, text, d);
    }
    return S_OK;
  }

  bool IsBooleanEnum(const Directive& d) const { return d.enumName == "VARIANT_BOOL"; }

  HRESULT AppendEnumToken(const Directive& d, std::int32_t value) {
    // VARIANT_BOOL values use only their low 16 bits, sign-extended, so 65535 is passed as -1.
    const LONG passed = IsBooleanEnum(d) ? static_cast<std::int16_t>(value) : value;
    std::string_view token;
    HX_RETURN_IF_FAILED(resolver_->FormatEnum(d.enumName, passed, &token));
    AppendQuoted(&text_, token, d);
    return S_OK;
  }

  // Element type of a list directive, and the SAFEARRAY type it requires with "$S".
  static void ListElementType(int kind, const Directive& d, bool booleanEnum, ElementKind* element, VARTYPE* vt) {
    switch (kind) {
      case kWriteIntegerList:
        // Integer size letters map to element widths: "b" to 8 bits, "h" to 16, "I" to 64, and
        // anything else to 32.
        if (d.size == 'b') *element = ElementKind::kUInt8, *vt = VT_UI1;
        else if (d.size == 'h') *element = ElementKind::kInt16, *vt = VT_I2;
        else if (d.size == 'I') *element = ElementKind::kInt64, *vt = VT_I8;
        else *element = ElementKind::kInt32, *vt = VT_I4;
        return;
      case kWriteRealList:
        if (d.size == 'l' || d.size == 'L') *element = ElementKind::kDouble, *vt = VT_R8;
        else *element = ElementKind::kFloat, *vt = VT_R4;
        return;
      case kWriteStringList:
        if (d.stringType == 'B') *element = ElementKind::kBstr, *vt = VT_BSTR;
        else if (d.stringType == 'C') *element = ElementKind::kStdString, *vt = VT_EMPTY;
        else *element = ElementKind::kCString, *vt = VT_EMPTY;
        return;
      default:
        if (booleanEnum) *element = ElementKind::kInt16, *vt = VT_I2;
        else *element = ElementKind::kInt32, *vt = VT_I4;
        return;
    }
  }

  HRESULT WriteList(int kind, const Directive& d) {
    // The checks run before any argument is taken, so a refused list consumes nothing beyond its
    // star arguments.
    if (kind == kWriteEnumList && d.enumName.empty()) return E_INVALIDARG;
    if (kind == kWriteStringList && d.safeArray && d.stringType != 'B') return E_UNEXPECTED;
    if (!d.safeArray && d.count == kNoCount) return E_UNEXPECTED;
    if (kind == kWriteEnumList && resolver_ == nullptr) return E_INVALIDARG;
    const bool booleanEnum = kind == kWriteEnumList && IsBooleanEnum(d);
    ElementKind element = ElementKind::kNone;
    VARTYPE vt = VT_EMPTY;
    ListElementType(kind, d, booleanEnum, &element, &vt);
    Elements elements;
    if (d.safeArray) {
      HX_RETURN_IF_FAILED(TakeSafeArray(args_, vt, 0, true, d, &elements));
    } else {
      HX_RETURN_IF_FAILED(TakePointer(args_, element, d, &elements));
    }
    // The separator is written straight to the target between elements, and each element goes out
    // in its own write. A count of 0 writes nothing.
    for (std::int64_t i = 0; i < elements.count; ++i) {
      if (i > 0) HX_RETURN_IF_FAILED(target_->PutChar(d.separator, false));
      text_.Clear();
      HX_RETURN_IF_FAILED(AppendElement(element, elements.data, i, d));
      HX_RETURN_IF_FAILED(WriteText(target_, text_.View()));
    }
    return S_OK;
  }

  HRESULT AppendElement(ElementKind element, const void* data, std::int64_t i, const Directive& d) {
    switch (element) {
      case ElementKind::kUInt8: AppendIntegerValue(&text_, Load<std::uint8_t>(data, i), d); return S_OK;
      // 16-bit elements are either plain integers or, for boolean enums, tokens from the resolver.
      case ElementKind::kInt16:
        if (d.enumName.empty()) {
          AppendIntegerValue(&text_, Load<std::int16_t>(data, i), d);
          return S_OK;
        }
        return AppendEnumToken(d, Load<std::int16_t>(data, i));
      case ElementKind::kInt32:
        if (d.enumName.empty()) {
          AppendIntegerValue(&text_, Load<std::int32_t>(data, i), d);
          return S_OK;
        }
        return AppendEnumToken(d, Load<std::int32_t>(data, i));
      case ElementKind::kInt64: AppendIntegerValue(&text_, Load<std::int64_t>(data, i), d); return S_OK;
      case ElementKind::kFloat: AppendRealValue(&text_, Load<float>(data, i), d); return S_OK;
      case ElementKind::kDouble: AppendRealValue(&text_, Load<double>(data, i), d); return S_OK;
      case ElementKind::kBstr: {
        const BSTR text = Load<BSTR>(data, i);
        if (text == nullptr) return E_INVALIDARG;
        AppendQuoted(&text_, com::Utf8FromBstr(text), d);
        return S_OK;
      }
      case ElementKind::kStdString:
        // std::string elements are indexed as an array rather than copied bytewise.
        AppendQuoted(&text_, std::string_view(static_cast<const std::string*>(data)[i].c_str()), d);
        return S_OK;
      case ElementKind::kCString: {
        const char* text = Load<const char*>(data, i);
        if (text == nullptr) return E_INVALIDARG;
        AppendQuoted(&text_, text, d);
        return S_OK;
      }
      default:
        return E_INVALIDARG;
    }
  }

  // Maps the size letter to a byte width and element kind; any other letter, or none, means single
  // bytes.
  static std::size_t BlockElementSize(char size, ElementKind* element) {
    switch (size) {
      case 'h': *element = ElementKind::kInt16; return 2;
      case 'l': *element = ElementKind::kInt32; return 4;
      case 'z': *element = ElementKind::kFloat; return 4;
      case 'Z': *element = ElementKind::kDouble; return 8;
      case 'I': *element = ElementKind::kInt64; return 8;
      default: *element = ElementKind::kUInt8; return 1;
    }
  }

  HRESULT TakeBinaryElements(const Directive& d, ElementKind element, std::size_t size, bool countMayShrink,
                             Elements* elements) {
    if (d.safeArray) return TakeSafeArray(args_, VT_EMPTY, size, countMayShrink, d, elements);
    if (d.count == kNoCount) return E_UNEXPECTED;
    return TakePointer(args_, element, d, elements);
  }

  HRESULT WriteBlock(bool definite, const Directive& d) {
    ElementKind element = ElementKind::kNone;
    const std::size_t size = BlockElementSize(d.size, &element);
    Elements elements;
    HX_RETURN_IF_FAILED(TakeBinaryElements(d, element, size, true, &elements));
    const std::int64_t byteCount = elements.count * static_cast<std::int64_t>(size);
    // The byte count must fit in int32. This also keeps its decimal form within digits, and the
    // length of that form within length.
    if (byteCount > std::numeric_limits<std::int32_t>::max()) return E_INVALIDARG;
    text_.Clear();
    // The definite header is "#", then the number of digits, then the byte count, so 1000 bytes
    // gives "#41000". The indefinite form is "#0", then the data, then a line feed.
    if (definite) {
      char digits[16];
      auto [end, ec] = std::to_chars(digits, digits + sizeof digits, byteCount);
      char length[4];
      auto [lengthEnd, lengthEc] = std::to_chars(length, length + sizeof length, end - digits);
      text_.Append('#');
      text_.Append(std::string_view(length, static_cast<std::size_t>(lengthEnd - length)));
      text_.Append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    } else {
      text_.Append("#0");
    }
    HX_RETURN_IF_FAILED(WriteText(target_, text_.View()));
    // Single bytes are never swapped; wider elements follow the target's byte-swap setting.
    const bool swap = size > 1 && target_->GetByteSwap();
    HX_RETURN_IF_FAILED(WriteElements(elements, size, swap));
    return definite ? S_OK : target_->PutChar('\n', false);
  }

  HRESULT WriteElements(const Elements& elements, std::size_t size, bool swap) {
    unsigned char element[8];
    const auto* bytes = static_cast<const unsigned char*>(elements.data);
    for (std::int64_t i = 0; i < elements.count; ++i) {
      // Each element is copied to a local buffer of 8 bytes, the largest element size, so swapping
      // never alters the caller's data.
      std::memcpy(element, bytes + i * static_cast<std::int64_t>(size), size);
      if (swap) ReverseBytes(element, size);
      HX_RETURN_IF_FAILED(WriteElementBytes(target_, element, size));
    }
    return S_OK;
  }

  HRESULT WriteRaw(const Directive& d) {
    std::size_t size = 1;
    ElementKind element = ElementKind::kUInt8;
    // Raw binary element sizes: none 1, "h" 2, "l" 4, "I" 8.
    if (d.size == 'h') size = 2, element = ElementKind::kInt16;
    else if (d.size == 'l') size = 4, element = ElementKind::kInt32;
    else if (d.size == 'I') size = 8, element = ElementKind::kInt64;
    Elements elements;
    HX_RETURN_IF_FAILED(TakeBinaryElements(d, element, size, false, &elements));
    const std::int64_t byteCount = elements.count * static_cast<std::int64_t>(size);
    if (byteCount > std::numeric_limits<std::int32_t>::max()) return E_INVALIDARG;
    // Asked-for little-endian data on a little-endian host already has the right byte order and
    // goes out in one write.
    if (d.littleEndian && std::endian::native == std::endian::little) {
      return WriteElementBytes(target_, elements.data, static_cast<std::size_t>(byteCount));
    }
    // Otherwise, on a little-endian host each multi-byte element is reversed so the most
    // significant byte comes first.
    return WriteElements(elements, size, size > 1 && std::endian::native == std::endian::little);
  }

  IIoBuffer* target_;
  enums::IEnumFormatter* resolver_;
  ArgList& args_;
  TextBuffer text_;
};

}  // namespace

HRESULT CFormattedIo::Format(IIoBuffer* target, enums::IEnumFormatter* resolver, std::string_view format,
                             ArgList& args) {
  // A null target is refused; an empty format writes nothing and succeeds.
  if (target == nullptr) return E_INVALIDARG;
  if (format.empty()) return S_OK;
  TokenList tokens;
  // Any tokenizer failure is reported as E_UNEXPECTED.
  if (FAILED(TokenizeWriteFormat(format, &tokens))) return E_UNEXPECTED;
  Formatter formatter(target, resolver, args);
  // Tokens run in order and the first failure stops the run; whatever was written before it stays
  // in the target.
  for (std::size_t i = 0; i < tokens.Size(); ++i) HX_RETURN_IF_FAILED(formatter.Run(tokens[i]));
  return S_OK;
}

HRESULT FormatCommand(std::string* dest, enums::IEnumFormatter* resolver, std::string_view format, ArgList& args) {
  // Output is appended to dest, and earlier contents are kept.
  if (dest == nullptr) return E_INVALIDARG;
  // A template without directives (most queries) is one literal: its text is the command.
  if (format.find('%') == std::string_view::npos) {
    dest->append(format);
    return S_OK;
  }
  // Templates with directives go through the formatter, writing into dest through a string writer.
  CCStringWriter writer(dest);
  return CFormattedIo::Format(&writer, resolver, format, args);
}

}  // namespace halvx::io
