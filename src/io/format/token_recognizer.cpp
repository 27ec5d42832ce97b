// The recognizer of both pattern tables (MatchWriteToken, MatchReadToken). Each kind is matched
// by a small routine that follows its pattern piece by piece; the two places where the pattern's
// backtracking changes the outcome (a zero-padded "*" width after a number form, and zeros that
// are a flag or a width on the output side) are handled explicitly.
#include "io/format/format_tokenizer.h"

#include <cstdint>

namespace halvx::io {
namespace {

// A position in the text; every Take* consumes on success and leaves the position otherwise.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

  std::size_t Length() const { return static_cast<std::size_t>(p_ - begin_); }
  char Peek(std::size_t ahead = 0) const { return static_cast<std::size_t>(end_ - p_) > ahead ? p_[ahead] : '\0'; }
  bool AtEnd(std::size_t ahead = 0) const { return static_cast<std::size_t>(end_ - p_) <= ahead; }

  bool Take(char c) {
    if (AtEnd() || *p_ != c) return false;
    ++p_;
    return true;
  }
  // One character of set.
  bool TakeOneOf(std::string_view set) {
    if (AtEnd() || !In(set, *p_)) return false;
    ++p_;
    return true;
  }
  void SkipAllOf(std::string_view set) {
    while (!AtEnd() && In(set, *p_)) ++p_;
  }
  void SkipBlanks() { SkipAllOf(" \t"); }
  bool TakeDigits() {
    const char* start = p_;
    while (!AtEnd() && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != start;
  }

  // [chars]? followed by one of conversions.
  bool TakeSizeAndConversion(std::string_view sizes, std::string_view conversions) {
    if (!AtEnd(1) && In(sizes, p_[0]) && In(conversions, p_[1])) {
      p_ += 2;
      return true;
    }
    return TakeOneOf(conversions);
  }

  // ((@1)|(@2)|(@3)|(@H)|(@Q)|(@B)\b*)?
  void SkipNumberForm() {
    if (Peek() == '@' && !AtEnd(1) && In("123HQB", p_[1])) {
      p_ += 2;
      SkipBlanks();
    }
  }
  // [-+0 ]*((@1)|...|(@B)\b*)?(\z|(0*\*)\b*)? : flags, number form, width. The pattern may also
  // take the last zeros of the flag run as a width of zeros, followed by the blanks a width
  // allows; that reading matches where taking every flag first cannot only when a tab (a blank
  // that is no flag) follows the run and nothing but spaces stands after its last zero.
  void SkipFlagsNumberFormAndWidth() {
    const char* flags = p_;
    SkipAllOf("-+0 ");
    if (Peek() == '\t') {
      const char* last = p_;
      while (last > flags && last[-1] == ' ') --last;
      if (last > flags && last[-1] == '0') {
        SkipBlanks();
        return;
      }
    }
    SkipNumberForm();
    SkipNumericWidth();
  }
  // (\z|(0*\*)\b*)? : digits, or zeros and a star. Digits directly followed by a star can only
  // continue as the second form, so an all-zero run before "*" belongs to it.
  void SkipNumericWidth() {
    const char* start = p_;
    if (TakeDigits()) {
      if (Peek() == '*') {
        bool zeros = true;
        for (const char* q = start; q < p_; ++q) zeros = zeros && *q == '0';
        if (zeros) ++p_;
      }
      SkipBlanks();
    } else if (Take('*')) {
      SkipBlanks();
    }
  }
  // (\.\z|\*\b*)? : after the dot, digits or a star, then blanks.
  void SkipNumericPrecision() {
    if (Peek() == '.' && (Peek(1) == '*' || (Peek(1) >= '0' && Peek(1) <= '9'))) {
      ++p_;
      if (!Take('*')) TakeDigits();
      SkipBlanks();
    }
  }
  // (\z|\*\b*)? : width or count on the output side.
  void SkipCount() {
    if (TakeDigits() || Take('*')) SkipBlanks();
  }
  // (\.(\z|\*)\b*)?
  void SkipStringPrecision() { SkipNumericPrecision(); }
  // (\z|#\b*)? : width or count on the input side.
  void SkipReadWidth() {
    if (TakeDigits() || Take('#')) SkipBlanks();
  }
  // (\*\b*)?
  void SkipSuppress() {
    if (Take('*')) SkipBlanks();
  }
  // ,|(\([,;:strn]\))\b* on the output side (one separator character); the input side allows
  // several characters between the parentheses.
  bool TakeSeparator(bool several) {
    if (Take(',')) {
      SkipBlanks();
      return true;
    }
    if (Peek() != '(') return false;
    const char* start = p_;
    ++p_;
    std::size_t n = 0;
    while (TakeOneOf(",;:strn")) {
      ++n;
      if (!several) break;
    }
    if (n == 0 || !Take(')')) {
      p_ = start;
      return false;
    }
    SkipBlanks();
    return true;
  }
  // (\$S\b*)?
  void SkipSafeArray() {
    if (Peek() == '$' && Peek(1) == 'S') {
      p_ += 2;
      SkipBlanks();
    }
  }
  // (\$B|C\b*)?
  void SkipStringType() {
    if (Peek() == '$' && (Peek(1) == 'B' || Peek(1) == 'C')) {
      p_ += 2;
      SkipBlanks();
    }
  }
  // ((\!ob)|(\!ol)\b*)?
  void SkipByteOrder() {
    if (Peek() == '!' && Peek(1) == 'o' && (Peek(2) == 'b' || Peek(2) == 'l')) {
      p_ += 3;
      SkipBlanks();
    }
  }
  // \{\b*[a-zA-Z0-9_]+\b*\}\b*
  bool TakeEnumName() {
    const char* start = p_;
    if (!Take('{')) return false;
    SkipBlanks();
    const char* name = p_;
    while (!AtEnd() && (IsAlnum(*p_) || *p_ == '_')) ++p_;
    if (p_ == name) {
      p_ = start;
      return false;
    }
    SkipBlanks();
    if (!Take('}')) {
      p_ = start;
      return false;
    }
    SkipBlanks();
    return true;
  }
  // \[(\^)?[^\]]*\]
  bool TakeScanSet() {
    const char* start = p_;
    if (!Take('[')) return false;
    while (!AtEnd() && *p_ != ']') ++p_;
    if (!Take(']')) {
      p_ = start;
      return false;
    }
    return true;
  }

 private:
  // Membership in a set of a few characters: a plain loop, where a library search would cost a
  // call per character of the format.
  static bool In(std::string_view set, char c) {
    for (const char m : set) {
      if (m == c) return true;
    }
    return false;
  }
  static bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

  const char* p_;
  const char* begin_;
  const char* end_;
};

constexpr std::string_view kIntSizes = "lhbI";
constexpr std::string_view kIntConversions = "dioux";
constexpr std::string_view kRealSizes = "lL";
constexpr std::string_view kRealConversions = "feEgG";

std::size_t MatchLiteral(std::string_view text) {
  if (text.empty()) return 0;
  if (text[0] != '%') {
    const std::size_t end = text.find('%');
    return end == std::string_view::npos ? text.size() : end;
  }
  return text.size() >= 2 && text[1] == '%' ? 2 : 0;
}

// Output side, integers and reals, scalars and lists: flags, number form, width, precision,
// [list part,] conversion.
std::size_t MatchWriteNumeric(std::string_view text, bool list, bool real) {
  Cursor c(text);
  if (!c.Take('%')) return 0;
  c.SkipBlanks();
  c.SkipFlagsNumberFormAndWidth();
  c.SkipNumericPrecision();
  if (list) {
    if (!c.TakeSeparator(false)) return 0;
    c.SkipCount();
    c.SkipSafeArray();
  }
  const bool ok = real ? c.TakeSizeAndConversion(kRealSizes, kRealConversions)
                       : c.TakeSizeAndConversion(kIntSizes, kIntConversions);
  return ok ? c.Length() : 0;
}

std::size_t MatchWriteBlock(std::string_view text, char conversion) {
  Cursor c(text);
  if (!c.Take('%')) return 0;
  c.SkipBlanks();
  c.SkipCount();
  c.SkipSafeArray();
  return c.TakeSizeAndConversion("hlzZI", std::string_view(&conversion, 1)) ? c.Length() : 0;
}

std::size_t MatchWriteRaw(std::string_view text) {
  Cursor c(text);
  if (!c.Take('%')) return 0;
  c.SkipBlanks();
  c.SkipCount();
  c.SkipByteOrder();
  c.SkipSafeArray();
  return c.TakeSizeAndConversion("hlI", "y") ? c.Length() : 0;
}

// Output side, characters, strings and enumerations, scalars and lists: [enumeration name,] "-",
// width, precision, [list part,] rest.
enum class TextForm { kChar, kString, kStringList, kEnum, kEnumList };

std::size_t MatchWriteText(std::string_view text, TextForm form) {
  Cursor c(text);
  if (!c.Take('%')) return 0;
  c.SkipBlanks();
  const bool isEnum = form == TextForm::kEnum || form == TextForm::kEnumList;
  if (isEnum && !c.TakeEnumName()) return 0;
  c.Take('-');
  c.SkipBlanks();
  c.SkipCount();
  c.SkipStringPrecision();
  if (form == TextForm::kChar) return c.Take('c') ? c.Length() : 0;
  if (form == TextForm::kStringList || form == TextForm::kEnumList) {
    if (!c.TakeSeparator(false)) return 0;
    c.SkipCount();
    c.SkipSafeArray();
  }
  if (form == TextForm::kString || form == TextForm::kStringList) c.SkipStringType();
  c.TakeOneOf("qQ");
  return c.Take('s') ? c.Length() : 0;
}

// Input side, integers and reals, scalars and lists.
std::size_t MatchReadNumeric(std::string_view text, bool list, bool real) {
  Cursor c(text);
  if (!c.Take('%')) return 0;
  c.SkipBlanks();
  c.SkipSuppress();
  c.SkipNumberForm();
  c.SkipReadWidth();
  if (list) {
    if (!c.TakeSeparator(true)) return 0;
    c.SkipReadWidth();
    c.SkipSafeArray();
  }
  const bool ok = real ? c.TakeSizeAndConversion(kRealSizes, kRealConversions)
                       : c.TakeSizeAndConversion(kIntSizes, kIntConversions);
  return ok ? c.Length() : 0;
}

// Input side, the kinds after the numbers.
std::size_t MatchReadOther(std::string_view text, ReadKind kind) {
  Cursor c(text);
  if (!c.Take('%')) return 0;
  c.SkipBlanks();
  const bool isEnum = kind == ReadKind::kEnumWord || kind == ReadKind::kEnumScanSet || kind == ReadKind::kEnumList;
  if (isEnum && !c.TakeEnumName()) return 0;
  c.SkipSuppress();
  c.SkipReadWidth();
  bool ok = false;
  switch (kind) {
    case ReadKind::kBlock:
      c.SkipSafeArray();
      ok = c.TakeSizeAndConversion("hlzZI", "b");
      break;
    case ReadKind::kRawBinary:
      c.SkipByteOrder();
      c.SkipSafeArray();
      ok = c.TakeSizeAndConversion("hlI", "y");
      break;
    case ReadKind::kChar: ok = c.Take('c'); break;
    case ReadKind::kLine:
    case ReadKind::kRest:
    case ReadKind::kWord:
      c.SkipStringType();
      ok = c.Take(kind == ReadKind::kLine ? 'T' : kind == ReadKind::kRest ? 't' : 's');
      break;
    case ReadKind::kScanSet:
      c.SkipStringType();
      ok = c.TakeScanSet();
      break;
    case ReadKind::kStringList:
    case ReadKind::kEnumList:
      if (!c.TakeSeparator(true)) return 0;
      c.SkipReadWidth();
      c.SkipSafeArray();
      if (kind == ReadKind::kStringList) c.SkipStringType();
      c.TakeOneOf("qQ");
      ok = c.Take('s');
      break;
    case ReadKind::kEnumWord:
      c.TakeOneOf("qQ");
      ok = c.Take('s');
      break;
    case ReadKind::kEnumScanSet: ok = c.TakeScanSet(); break;
    default: break;
  }
  return ok ? c.Length() : 0;
}

std::size_t MatchWriteDirective(std::string_view text, WriteKind kind) {
  switch (kind) {
    case WriteKind::kInteger: return MatchWriteNumeric(text, false, false);
    case WriteKind::kIntegerList: return MatchWriteNumeric(text, true, false);
    case WriteKind::kReal: return MatchWriteNumeric(text, false, true);
    case WriteKind::kRealList: return MatchWriteNumeric(text, true, true);
    case WriteKind::kDefiniteBlock: return MatchWriteBlock(text, 'b');
    case WriteKind::kIndefiniteBlock: return MatchWriteBlock(text, 'B');
    case WriteKind::kRawBinary: return MatchWriteRaw(text);
    case WriteKind::kChar: return MatchWriteText(text, TextForm::kChar);
    case WriteKind::kString: return MatchWriteText(text, TextForm::kString);
    case WriteKind::kStringList: return MatchWriteText(text, TextForm::kStringList);
    case WriteKind::kEnum: return MatchWriteText(text, TextForm::kEnum);
    case WriteKind::kEnumList: return MatchWriteText(text, TextForm::kEnumList);
    case WriteKind::kLiteral: break;
  }
  return 0;
}

std::size_t MatchReadDirective(std::string_view text, ReadKind kind) {
  switch (kind) {
    case ReadKind::kInteger: return MatchReadNumeric(text, false, false);
    case ReadKind::kIntegerList: return MatchReadNumeric(text, true, false);
    case ReadKind::kReal: return MatchReadNumeric(text, false, true);
    case ReadKind::kRealList: return MatchReadNumeric(text, true, true);
    case ReadKind::kLiteral: return 0;
    default: return MatchReadOther(text, kind);
  }
}

// Tries the directive kinds of a side in pattern order: the first that matches wins.
template <class Kind, class MatchDirective>
std::size_t MatchToken(std::string_view text, Kind* kind, MatchDirective matchDirective) {
  if (text.empty()) return 0;
  std::size_t n = MatchLiteral(text);
  if (n != 0) {
    *kind = Kind::kLiteral;
    return n;
  }
  // Every directive starts with "%"; the literal kind comes first in both tables.
  constexpr auto kLast = static_cast<std::uint8_t>(Kind::kEnumList);
  for (std::uint8_t k = static_cast<std::uint8_t>(Kind::kLiteral) + 1; k <= kLast; ++k) {
    n = matchDirective(text, static_cast<Kind>(k));
    if (n != 0) {
      *kind = static_cast<Kind>(k);
      return n;
    }
  }
  return 0;
}

}  // namespace

std::size_t MatchWriteToken(std::string_view text, WriteKind* kind) {
  return MatchToken(text, kind, [](std::string_view t, WriteKind k) { return MatchWriteDirective(t, k); });
}

std::size_t MatchReadToken(std::string_view text, ReadKind* kind) {
  return MatchToken(text, kind, [](std::string_view t, ReadKind k) { return MatchReadDirective(t, k); });
}

}  // namespace halvx::io
