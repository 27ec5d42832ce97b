// IEEE 488.2 program-message lexing for the emulator: headers, separators and the four data forms.
#include "sim/scpi_parser.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "sim/scpi_errors.h"

namespace halvx::sim {
namespace {

using enum ScpiError;

// IEEE 488.2 white space is every byte from 0x00 to 0x20 except NL; the transports cut messages at
// NL, and a stray NL inside a message is treated as white space too.
bool IsWhite(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes from 0x7F up belong to no IEEE 488.2 element (control bytes below 0x20 are white space).
bool IsForeign(char c) { return static_cast<unsigned char>(c) >= 0x7F; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A byte that cannot start or continue any element: non-ASCII junk is "Invalid character", any
// other misplaced character is the caller's more specific error.
[[noreturn]] void FailAt(char c, ScpiError otherwise) {
  Fail(IsForeign(c) ? kInvalidCharacter : otherwise);
}

}  // namespace

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

void ScpiParser::SkipWhite() {
  while (!AtEnd() && IsWhite(Peek())) ++pos_;
}

std::string ScpiParser::ReadMnemonic() {
  if (AtEnd()) Fail(kSyntaxError);
  if (!IsAlpha(Peek())) FailAt(Peek(), kSyntaxError);
  std::size_t start = pos_;
  while (!AtEnd() && (IsAlpha(Peek()) || IsDigit(Peek()) || Peek() == '_')) ++pos_;
  if (pos_ - start > kMaxMnemonicLength) Fail(kProgramMnemonicTooLong);
  return ToUpperAscii(text_.substr(start, pos_ - start));
}

void ScpiParser::ReadHeader(ScpiUnit& unit) {
  if (Peek() == '*') {
    unit.common = true;
    ++pos_;
    unit.nodes.push_back(ReadMnemonic());
  } else {
    if (Peek() == ':') {
      unit.absolute = true;
      ++pos_;
    }
    unit.nodes.push_back(ReadMnemonic());
    while (!AtEnd() && Peek() == ':') {
      ++pos_;
      unit.nodes.push_back(ReadMnemonic());
    }
  }
  if (!AtEnd() && Peek() == '?') {
    unit.query = true;
    ++pos_;
  }
}

bool ScpiParser::Next(ScpiUnit& unit) {
  unit = ScpiUnit{};
  SkipWhite();
  if (!first_) {
    if (AtEnd()) return false;
    if (Peek() != ';') FailAt(Peek(), kInvalidSeparator);
    ++pos_;
    SkipWhite();
  }
  first_ = false;
  // An empty message, or a ';' right before the end, carries no further unit.
  if (AtEnd()) return false;
  if (Peek() == ';') Fail(kSyntaxError);

  ReadHeader(unit);
  if (AtEnd() || Peek() == ';') return true;
  if (!IsWhite(Peek())) FailAt(Peek(), kHeaderSeparatorError);
  SkipWhite();
  if (AtEnd() || Peek() == ';') return true;

  while (true) {
    if (unit.params.size() >= kMaxParameters) Fail(kParameterNotAllowed);
    unit.params.push_back(ReadParam());
    SkipWhite();
    if (AtEnd() || Peek() == ';') return true;
    if (Peek() != ',') FailAt(Peek(), kInvalidSeparator);
    ++pos_;
    SkipWhite();
    if (AtEnd() || Peek() == ';' || Peek() == ',') Fail(kSyntaxError);
  }
}

ScpiParam ScpiParser::ReadParam() {
  char c = Peek();
  if (c == '+' || c == '-' || c == '.' || IsDigit(c)) return ReadDecimal();
  if (c == '#') {
    if (pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1])) return ReadBlock();
    return ReadNonDecimal();
  }
  if (c == '"' || c == '\'') return ReadString();
  if (IsAlpha(c)) return ReadCharacter();
  FailAt(c, kSyntaxError);
}

ScpiParam ScpiParser::ReadDecimal() {
  std::string normalized;
  std::size_t digits = 0;
  if (Peek() == '+' || Peek() == '-') {
    if (Peek() == '-') normalized.push_back('-');
    ++pos_;
  }
  while (!AtEnd() && IsDigit(Peek())) {
    normalized.push_back(Peek());
    ++pos_;
    ++digits;
  }
  if (!AtEnd() && Peek() == '.') {
    normalized.push_back('.');
    ++pos_;
    while (!AtEnd() && IsDigit(Peek())) {
      normalized.push_back(Peek());
      ++pos_;
      ++digits;
    }
  }
  if (digits == 0) Fail(kNumericDataError);
  if (digits > 255) Fail(kTooManyDigits);

  // Exponent: white space may surround the 'E' (IEEE 488.2 7.7.2.2); without digits after it
  // the 'E' was no exponent and is read back as the start of a suffix.
  std::size_t save = pos_;
  SkipWhite();
  if (!AtEnd() && (Peek() == 'E' || Peek() == 'e')) {
    std::size_t atE = pos_;
    ++pos_;
    SkipWhite();
    std::string exponent = "e";
    if (!AtEnd() && (Peek() == '+' || Peek() == '-')) {
      exponent.push_back(Peek());
      ++pos_;
    }
    std::size_t expDigits = 0;
    while (!AtEnd() && IsDigit(Peek())) {
      exponent.push_back(Peek());
      ++pos_;
      ++expDigits;
    }
    if (expDigits == 0) {
      pos_ = atE;  // not an exponent: the suffix reader below sees the E again
    } else {
      if (expDigits > 6) Fail(kExponentTooLarge);
      normalized += exponent;
      save = pos_;
    }
  }
  pos_ = save;

  ScpiParam p;
  p.kind = ScpiParam::Kind::kNumeric;
  const char* first = normalized.data();
  const char* last = normalized.data() + normalized.size();
  auto [ptr, ec] = std::from_chars(first, last, p.number);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is an exponent the instrument cannot hold.
    bool negativeExponent = normalized.find("e-") != std::string::npos;
    if (!negativeExponent) Fail(kExponentTooLarge);
    p.number = 0.0;
  } else if (ec != std::errc() || ptr != last) {
    Fail(kNumericDataError);
  }

  // Optional unit suffix, white space allowed before it.
  save = pos_;
  SkipWhite();
  if (!AtEnd() && IsAlpha(Peek())) {
    std::size_t start = pos_;
    while (!AtEnd() && (IsAlpha(Peek()) || Peek() == '/')) ++pos_;
    if (pos_ - start > kMaxMnemonicLength) Fail(kInvalidSuffix);
    p.suffix = ToUpperAscii(text_.substr(start, pos_ - start));
    if (!AtEnd() && IsDigit(Peek())) Fail(kInvalidSuffix);
  } else {
    pos_ = save;
  }
  return p;
}

ScpiParam ScpiParser::ReadNonDecimal() {
  ++pos_;  // '#'
  if (AtEnd()) Fail(kNumericDataError);
  char radixChar = Upper(Peek());
  int radix = radixChar == 'H' ? 16 : radixChar == 'Q' ? 8 : radixChar == 'B' ? 2 : 0;
  if (radix == 0) FailAt(Peek(), kNumericDataError);
  ++pos_;
  std::size_t start = pos_;
  double value = 0.0;
  while (!AtEnd()) {
    char c = Upper(Peek());
    int d = IsDigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0 || d >= radix) break;
    value = value * radix + d;
    ++pos_;
  }
  if (pos_ == start) Fail(kInvalidCharacterInNumber);
  if (pos_ - start > 64) Fail(kTooManyDigits);
  if (!AtEnd() && (IsAlpha(Peek()) || IsDigit(Peek()))) Fail(kInvalidCharacterInNumber);
  ScpiParam p;
  p.kind = ScpiParam::Kind::kNumeric;
  p.number = value;
  return p;
}

ScpiParam ScpiParser::ReadString() {
  char quote = Peek();
  ++pos_;
  ScpiParam p;
  p.kind = ScpiParam::Kind::kString;
  while (true) {
    if (AtEnd()) Fail(kInvalidStringData);
    char c = Peek();
    ++pos_;
    if (c == quote) {
      if (!AtEnd() && Peek() == quote) {  // a doubled quote stands for one
        p.text.push_back(quote);
        ++pos_;
        continue;
      }
      return p;
    }
    p.text.push_back(c);
  }
}

ScpiParam ScpiParser::ReadBlock() {
  ++pos_;  // '#'
  int lengthDigits = Peek() - '0';
  ++pos_;
  ScpiParam p;
  p.kind = ScpiParam::Kind::kBlock;
  if (lengthDigits == 0) {  // indefinite length: the rest of the message
    p.text.assign(text_.substr(pos_));
    pos_ = text_.size();
    return p;
  }
  if (text_.size() - pos_ < static_cast<std::size_t>(lengthDigits)) Fail(kInvalidBlockData);
  std::size_t length = 0;
  for (int i = 0; i < lengthDigits; ++i) {
    char c = Peek();
    if (!IsDigit(c)) Fail(kInvalidBlockData);
    length = length * 10 + static_cast<std::size_t>(c - '0');
    ++pos_;
  }
  if (text_.size() - pos_ < length) Fail(kInvalidBlockData);
  p.text.assign(text_.substr(pos_, length));
  pos_ += length;
  return p;
}

ScpiParam ScpiParser::ReadCharacter() {
  std::size_t start = pos_;
  while (!AtEnd() && (IsAlpha(Peek()) || IsDigit(Peek()) || Peek() == '_')) ++pos_;
  if (pos_ - start > kMaxMnemonicLength) Fail(kCharacterDataTooLong);
  ScpiParam p;
  p.kind = ScpiParam::Kind::kCharacter;
  p.text = ToUpperAscii(text_.substr(start, pos_ - start));
  return p;
}

}  // namespace halvx::sim
