// The real number reader: the longest number text within a width, converted without the
// locale; huge and tiny values told apart; SCPI's special numbers decoded.
#include "io/format/real_reader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace halvx::io {
namespace {

// from_chars reports both overflow and underflow as out of range; the text tells which: the
// decimal exponent of its first significant digit is positive only for huge values.
bool IsHugeText(std::string_view text) {
  // Finds the decimal exponent of the first significant digit and adds the written exponent; for
  // example "1e400" gives 0 + 400, which is huge, and "1e-400" gives 0 - 400, which is tiny.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::int64_t integerDigits = 0;
  for (; i < text.size() && IsDecimalDigit(text[i]); ++i) {
    // Leading zeros are not counted, so "007e300" has one integer digit and position 0, the same
    // as "7e300".
    if (integerDigits > 0 || text[i] != '0') ++integerDigits;
  }
  // Decimal exponent of the first significant digit.
  std::int64_t position = integerDigits - 1;
  // Only a number with no significant integer digit looks at its fraction: "0.0001e-320" has
  // position -1, lowered to -4 by the three zeros, and a sum of -324.
  if (integerDigits == 0 && i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] == '0'; ++i) --position;
  }
  while (i < text.size() && text[i] != 'e' && text[i] != 'E') ++i;
  std::int64_t exponent = 0;
  if (i < text.size()) {
    std::size_t j = i + 1;
    bool negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
    for (; j < text.size() && IsDecimalDigit(text[j]); ++j) {
      // Clamped at 1e9 so that an exponent written with many digits cannot overflow the int64 sum.
      exponent = std::min<std::int64_t>(exponent * 10 + (text[j] - '0'), 1'000'000'000);
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent >= 0;
}

}  // namespace

// A state machine decides, one character at a time, whether the character can extend the number
// text; the first one that cannot ends the text.
HRESULT ReadRealValue(InputReader& in, std::int64_t width, TextBuffer* scratch, double* value) {
  enum class State { kStart, kMantissa, kFraction, kExponentMark, kExponent };
  scratch->Clear();
  char c = 0;
  bool got = false;
  HX_RETURN_IF_FAILED(SkipSpace(in, &c, &got));
  State state = State::kStart;
  std::int64_t used = 0;
  while (got) {
    bool accept = false;
    // A sign is taken only at the very start or straight after the exponent mark.
    if (c == '+' || c == '-') {
      if (state == State::kStart)
        state = State::kMantissa, accept = true;
      else if (state == State::kExponentMark)
        state = State::kExponent, accept = true;
    } else if (c == '.') {
      if (state == State::kStart || state == State::kMantissa) state = State::kFraction, accept = true;
    } else if (c == 'e' || c == 'E') {
      if (state == State::kMantissa || state == State::kFraction) state = State::kExponentMark, accept = true;
    } else if (IsDecimalDigit(c)) {
      if (state == State::kStart)
        state = State::kMantissa;
      else if (state == State::kExponentMark)
        state = State::kExponent;
      accept = true;
    }
    // The refused character is returned to the input for the next directive.
    if (!accept) {
      HX_RETURN_IF_FAILED(in.PushBack());
      break;
    }
    scratch->Append(c);
    // Stopping at the width reads nothing more, so nothing needs to be pushed back.
    if (width > 0 && ++used >= width) break;
    HX_RETURN_IF_FAILED(in.Next(&c, &got));
  }
  std::string_view text = scratch->View();
  // from_chars does not accept a leading '+'.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double x = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
  // This includes text with no digit at all, such as a lone "-".
  if (ec == std::errc::invalid_argument) return E_UNEXPECTED;
  if (ec == std::errc::result_out_of_range) {
    if (IsHugeText(text)) return E_UNEXPECTED;
    // An underflow keeps its sign: "-1e-400" becomes -0.0.
    x = (!text.empty() && text[0] == '-') ? -0.0 : 0.0;
  }
  if (std::isinf(x) || std::isnan(x)) return E_UNEXPECTED;
  *value = DecodeSpecialNumber(x);
  return S_OK;
}

double DecodeSpecialNumber(double x) {
  constexpr double kInfinityCode = 9.9e37;
  constexpr double kNanCode = 9.91e37;
  constexpr double kTolerance = 1e-6;
  const double magnitude = std::fabs(x);
  // The window is 9.9e37 × 1e-6 = 9.9e31 wide; 9.91e37 lies 1e35 away, so the two codes never
  // overlap.
  if (std::fabs(magnitude - kInfinityCode) <= kInfinityCode * kTolerance) {
    // The sign is kept, so -9.9e37 becomes -infinity.
    return std::copysign(std::numeric_limits<double>::infinity(), x);
  }
  if (std::fabs(magnitude - kNanCode) <= kNanCode * kTolerance) return std::numeric_limits<double>::quiet_NaN();
  return x;
}

}  // namespace halvx::io
