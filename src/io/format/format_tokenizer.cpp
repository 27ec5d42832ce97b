// The recognizer of both pattern tables. Each kind is matched by a small routine that follows
// its pattern piece by piece; the two places where the pattern's backtracking changes the
// outcome (a zero-padded "*" width after a number form, and zeros that are a flag or a width on
// the output side) are handled explicitly.
#include "io/format/format_tokenizer.h"

#include <cstdint>
#include <cstring>

namespace halvx::io {
namespace {

// A position in the text; every Take* consumes on success and leaves the position otherwise.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

  std::size_t Length() const { return static_cast<std::size_t>(p_ - begin_); }
  char Peek(std::size_t ahead = 0) const {
    return static_cast<std::size_t>(end_ - p_) > ahead ? p_[ahead] : '\0';
  }
  bool AtEnd(std::size_t ahead = 0) const { return static_cast<std::size_t>(end_ - p_) <= ahead; }

  bool Take(char c) {
    if (AtEnd() || *p_ != c) return false;
    ++p_;
    return true;
  }
  // One character of set.
  bool TakeOneOf(std::string_view set) {
    if (AtEnd() || set.find(*p_) == std::string_view::npos) return false;
    ++p_;
    return true;
  }
  void SkipAllOf(std::string_view set) {
    while (!AtEnd() && set.find(*p_) != std::string_view::npos) ++p_;
  }
  void SkipBlanks() { SkipAllOf(" \t"); }
  bool TakeDigits() {
    const char* start = p_;
    while (!AtEnd() && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != start;
  }

  // [chars]? followed by one of conversions.
  bool TakeSizeAndConversion(std::string_view sizes, std::string_view conversions) {
    if (!AtEnd(1) && sizes.find(p_[0]) != std::string_view::npos &&
        conversions.find(p_[1]) != std::string_view::npos) {
      p_ += 2;
      return true;
    }
    return TakeOneOf(conversions);
  }

  // ((@1)|(@2)|(@3)|(@H)|(@Q)|(@B)\b*)?
  void SkipNumberForm() {
    if (Peek() == '@' && !AtEnd(1) && std::string_view("123HQB").find(p_[1]) != std::string_view::npos) {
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
  static bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }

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

// Output side, kinds 1 to 4: flags, number form, width, precision, [list part,] conversion.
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

// Output side, kinds 8 to 12: [enumeration name,] "-", width, precision, [list part,] rest.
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

// Input side, kinds 1 to 4.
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

// Input side, kinds 5 to 15 (after the numeric ones).
std::size_t MatchReadOther(std::string_view text, int kind) {
  Cursor c(text);
  if (!c.Take('%')) return 0;
  c.SkipBlanks();
  const bool isEnum = kind >= kReadEnumWord;
  if (isEnum && !c.TakeEnumName()) return 0;
  c.SkipSuppress();
  c.SkipReadWidth();
  bool ok = false;
  switch (kind) {
    case kReadBlock:
      c.SkipSafeArray();
      ok = c.TakeSizeAndConversion("hlzZI", "b");
      break;
    case kReadRawBinary:
      c.SkipByteOrder();
      c.SkipSafeArray();
      ok = c.TakeSizeAndConversion("hlI", "y");
      break;
    case kReadChar:
      ok = c.Take('c');
      break;
    case kReadLine:
    case kReadRest:
    case kReadWord:
      c.SkipStringType();
      ok = c.Take(kind == kReadLine ? 'T' : kind == kReadRest ? 't' : 's');
      break;
    case kReadScanSet:
      c.SkipStringType();
      ok = c.TakeScanSet();
      break;
    case kReadStringList:
    case kReadEnumList:
      if (!c.TakeSeparator(true)) return 0;
      c.SkipReadWidth();
      c.SkipSafeArray();
      if (kind == kReadStringList) c.SkipStringType();
      c.TakeOneOf("qQ");
      ok = c.Take('s');
      break;
    case kReadEnumWord:
      c.TakeOneOf("qQ");
      ok = c.Take('s');
      break;
    case kReadEnumScanSet:
      ok = c.TakeScanSet();
      break;
    default:
      break;
  }
  return ok ? c.Length() : 0;
}

template <class Match>
HRESULT Tokenize(std::string_view format, TokenList* tokens, Match match) {
  tokens->Clear();
  std::size_t pos = 0;
  while (pos < format.size()) {
    int kind = -1;
    const std::size_t length = match(format.substr(pos), &kind);
    if (length == 0) {
      tokens->Clear();
      return E_UNEXPECTED;
    }
    tokens->Push(FormatToken{kind, format.substr(pos, length)});
    pos += length;
  }
  return S_OK;
}

// The formats each side tokenized last on this thread, as kinds and offsets: a driver sends the
// same few formats over and over (a setter's command, a query, its reply format), and a format
// equal to a remembered one cuts the same way, so its tokens are views at the same offsets of the
// caller's string. Plain data, so that a thread pays no construction or clean-up for it.
struct RememberedFormat {
  static constexpr std::size_t kMaxText = 48;
  std::size_t textSize = 0;  // 0: the entry is empty
  char text[kMaxText];
  std::size_t count = 0;
  struct Piece {
    int kind;
    std::uint8_t offset;
    std::uint8_t length;
  } pieces[TokenList::kInline];
};
struct RememberedFormats {
  static constexpr std::size_t kEntries = 8;
  RememberedFormat entries[kEntries];
  std::size_t next = 0;  // the entry replaced next (oldest first)
};
thread_local RememberedFormats t_writeFormats;
thread_local RememberedFormats t_readFormats;

template <class Match>
HRESULT TokenizeRemembered(std::string_view format, TokenList* tokens, Match match, RememberedFormats& kept) {
  for (std::size_t k = 0; k < RememberedFormats::kEntries; ++k) {
    // From the newest entry back: the format just used is the likeliest next.
    const RememberedFormat& entry = kept.entries[(kept.next + RememberedFormats::kEntries - 1 - k) % RememberedFormats::kEntries];
    if (entry.textSize != format.size() || std::memcmp(format.data(), entry.text, format.size()) != 0) continue;
    tokens->Clear();
    for (std::size_t i = 0; i < entry.count; ++i) {
      const RememberedFormat::Piece& p = entry.pieces[i];
      tokens->Push(FormatToken{p.kind, format.substr(p.offset, p.length)});
    }
    return S_OK;
  }
  const HRESULT hr = Tokenize(format, tokens, match);
  if (FAILED(hr) || format.empty() || format.size() > RememberedFormat::kMaxText || tokens->Size() > TokenList::kInline) {
    return hr;
  }
  RememberedFormat& entry = kept.entries[kept.next];
  kept.next = (kept.next + 1) % RememberedFormats::kEntries;
  std::memcpy(entry.text, format.data(), format.size());
  for (std::size_t i = 0; i < tokens->Size(); ++i) {
    const FormatToken& t = (*tokens)[i];
    entry.pieces[i] = {t.kind, static_cast<std::uint8_t>(t.text.data() - format.data()),
                       static_cast<std::uint8_t>(t.text.size())};
  }
  entry.count = tokens->Size();
  entry.textSize = format.size();
  return hr;
}

}  // namespace

std::size_t MatchWriteToken(std::string_view text, int* kind) {
  *kind = -1;
  if (text.empty()) return 0;
  std::size_t n = MatchLiteral(text);
  if (n != 0) {
    *kind = kWriteLiteral;
    return n;
  }
  // Every directive starts with "%"; try the kinds in table order, the first match wins.
  for (int k = kWriteInteger; k <= kWriteEnumList; ++k) {
    switch (k) {
      case kWriteInteger: n = MatchWriteNumeric(text, false, false); break;
      case kWriteIntegerList: n = MatchWriteNumeric(text, true, false); break;
      case kWriteReal: n = MatchWriteNumeric(text, false, true); break;
      case kWriteRealList: n = MatchWriteNumeric(text, true, true); break;
      case kWriteDefiniteBlock: n = MatchWriteBlock(text, 'b'); break;
      case kWriteIndefiniteBlock: n = MatchWriteBlock(text, 'B'); break;
      case kWriteRawBinary: n = MatchWriteRaw(text); break;
      case kWriteChar: n = MatchWriteText(text, TextForm::kChar); break;
      case kWriteString: n = MatchWriteText(text, TextForm::kString); break;
      case kWriteStringList: n = MatchWriteText(text, TextForm::kStringList); break;
      case kWriteEnum: n = MatchWriteText(text, TextForm::kEnum); break;
      default: n = MatchWriteText(text, TextForm::kEnumList); break;
    }
    if (n != 0) {
      *kind = k;
      return n;
    }
  }
  return 0;
}

std::size_t MatchReadToken(std::string_view text, int* kind) {
  *kind = -1;
  if (text.empty()) return 0;
  std::size_t n = MatchLiteral(text);
  if (n != 0) {
    *kind = kReadLiteral;
    return n;
  }
  for (int k = kReadInteger; k <= kReadEnumList; ++k) {
    switch (k) {
      case kReadInteger: n = MatchReadNumeric(text, false, false); break;
      case kReadIntegerList: n = MatchReadNumeric(text, true, false); break;
      case kReadReal: n = MatchReadNumeric(text, false, true); break;
      case kReadRealList: n = MatchReadNumeric(text, true, true); break;
      default: n = MatchReadOther(text, k); break;
    }
    if (n != 0) {
      *kind = k;
      return n;
    }
  }
  return 0;
}

HRESULT TokenizeWriteFormat(std::string_view format, TokenList* tokens) {
  return TokenizeRemembered(format, tokens, MatchWriteToken, t_writeFormats);
}

HRESULT TokenizeReadFormat(std::string_view format, TokenList* tokens) {
  return TokenizeRemembered(format, tokens, MatchReadToken, t_readFormats);
}

}  // namespace halvx::io
