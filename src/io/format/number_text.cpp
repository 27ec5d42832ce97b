// printf rules written out with std::to_chars, which never looks at the locale.
#include "io/format/number_text.h"

#include <charconv>
#include <cmath>

namespace halvx::io {

// Text stays in the 256-byte small_ while it fits. The first append that would overflow moves
// everything to heap_, and from then on every append goes there until Clear.
void TextBuffer::Append(std::string_view text) {
  if (heap_.empty() && size_ + text.size() <= small_.size()) {
    text.copy(small_.data() + size_, text.size());
    size_ += text.size();
    return;
  }
  // The stack part is copied first so heap_ holds the whole text. Once this runs heap_ is
  // non-empty, which is what Data() checks.
  if (heap_.empty()) heap_.assign(small_.data(), size_);
  heap_.append(text);
  // size_ follows heap_ so that Size and View stay correct.
  size_ = heap_.size();
}

// The fill goes through Append one character at a time, so the move to heap_ can happen partway
// through a fill.
void TextBuffer::AppendFill(char c, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) Append(c);
}

namespace {

// Pads sign + zeros + body to the field width as printf does.
void AppendField(TextBuffer* out, std::string_view sign, std::size_t zeros, std::string_view body,
                 const PrintSpec& spec, bool zeroPadAllowed) {
  // For width 8, sign "-" and body "42", length is 3 and pad is 5. This gives "     -42",
  // "-0000042" with the "0" flag, or "-42     " with "-".
  const std::size_t length = sign.size() + zeros + body.size();
  // A width of -1 (not given) counts as 0, so no padding is added.
  const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
  const std::size_t pad = width > length ? width - length : 0;
  if (spec.minus) {
    out->Append(sign);
    out->AppendFill('0', zeros);
    out->Append(body);
    out->AppendFill(' ', pad);
  } else if (spec.zero && zeroPadAllowed) {
    out->Append(sign);
    out->AppendFill('0', zeros + pad);
    out->Append(body);
  } else {
    out->AppendFill(' ', pad);
    out->Append(sign);
    out->AppendFill('0', zeros);
    out->Append(body);
  }
}

void AppendInteger(TextBuffer* out, std::string_view sign, std::uint64_t magnitude, int base, bool upper,
                   const PrintSpec& spec) {
  // Base 2 would need up to 64 digits; the bases used here need at most 22.
  char digits[72];
  // to_chars writes digits above 9 as lowercase letters, and upper turns them into capitals.
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude, base);
  std::size_t count = static_cast<std::size_t>(end - digits);
  if (upper) {
    for (std::size_t i = 0; i < count; ++i) {
      if (digits[i] >= 'a' && digits[i] <= 'f') digits[i] = static_cast<char>(digits[i] - 'a' + 'A');
    }
  }
  // printf rule: precision 0 with value 0 prints no digits, so only the sign and padding remain.
  if (spec.precision == 0 && magnitude == 0) count = 0;
  const std::size_t precision = spec.precision > 0 ? static_cast<std::size_t>(spec.precision) : 0;
  // The precision is a minimum digit count. Precision 5 for 42 adds 3 zeros, giving "00042".
  const std::size_t zeros = precision > count ? precision - count : 0;
  // A precision turns the "0" flag off for integers.
  AppendField(out, sign, zeros, std::string_view(digits, count), spec, spec.precision < 0);
}

}  // namespace

void AppendSigned(TextBuffer* out, std::int64_t value, const PrintSpec& spec) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic wraps, so INT64_MIN yields 9223372036854775808 without signed
  // overflow.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // The sign is "-" for negatives; otherwise the "+" flag beats the space flag.
  const std::string_view sign = negative ? "-" : spec.plus ? "+" : spec.space ? " " : "";
  AppendInteger(out, sign, magnitude, 10, false, spec);
}

void AppendUnsigned(TextBuffer* out, std::uint64_t value, Radix radix, const PrintSpec& spec) {
  const int base = radix == Radix::kOctal ? 8 : radix == Radix::kDecimal ? 10 : 16;
  // Unsigned conversions never get a sign, so "+" and space have no effect.
  AppendInteger(out, "", value, base, radix == Radix::kHexUpper, spec);
}

void AppendReal(TextBuffer* out, double value, RealStyle style, const PrintSpec& spec) {
  // signbit also marks -0.0 and a negative NaN, so both get "-".
  const bool negative = std::signbit(value);
  const std::string_view sign = negative ? "-" : spec.plus ? "+" : spec.space ? " " : "";
  const bool upper = style == RealStyle::kExponentUpper || style == RealStyle::kGeneralUpper;
  if (!std::isfinite(value)) {
    const std::string_view body = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    // Infinity and NaN are never zero-padded.
    AppendField(out, sign, 0, body, spec, false);
    return;
  }
  // With no precision given, 6 is used, as in printf.
  const int precision = spec.precision < 0 ? 6 : spec.precision;
  std::chars_format format = std::chars_format::general;
  if (style == RealStyle::kFixed) format = std::chars_format::fixed;
  if (style == RealStyle::kExponent || style == RealStyle::kExponentUpper) format = std::chars_format::scientific;
  // The widest fixed text of a double: 309 integer digits, the point and the precision.
  char digits[320 + kMaxFieldWidth];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, std::fabs(value), format, precision);
  // If to_chars reports an error, the body is empty and only the sign and padding are written.
  if (ec != std::errc()) end = digits;
  const std::size_t count = static_cast<std::size_t>(end - digits);
  if (upper) {
    for (std::size_t i = 0; i < count; ++i) {
      // Only the exponent letter is changed, because decimal digits contain no letters.
      if (digits[i] == 'e') digits[i] = 'E';
    }
  }
  // Finite reals allow zero padding after the sign: -1.5 with width 8, precision 2 and the "0"
  // flag gives "-0001.50".
  AppendField(out, sign, 0, std::string_view(digits, count), spec, true);
}

void AppendChar(TextBuffer* out, char c, const PrintSpec& spec) {
  // A character ignores the "0" flag and any precision.
  AppendField(out, "", 0, std::string_view(&c, 1), spec, false);
}

void AppendString(TextBuffer* out, std::string_view text, const PrintSpec& spec) {
  // The precision cuts a string short: "hello" with precision 3 gives "hel".
  if (spec.precision >= 0 && static_cast<std::size_t>(spec.precision) < text.size()) {
    text = text.substr(0, static_cast<std::size_t>(spec.precision));
  }
  AppendField(out, "", 0, text, spec, false);
}

}  // namespace halvx::io
