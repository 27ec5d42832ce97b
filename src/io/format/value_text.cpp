// Number forms and quoting of the output side, on top of the printf rules of number_text.
#include "io/format/value_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvx::io {
namespace {

// The value of a number form as a 32-bit integer: floor(value + 0.5), saturated.
std::int32_t RoundForNumberForm(double value) {
  // Rounds half up, not away from zero: 2.5 gives 3 and -2.5 gives -2.
  const double r = std::floor(value + 0.5);
  // NaN becomes 0; infinities fall through to the saturating checks below.
  if (std::isnan(r)) return 0;
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// "#H"/"#Q" placed into the formatted number so that a padded field keeps its width.
void AppendWithPrefix(TextBuffer* out, std::string_view prefix, std::string_view t, const PrintSpec& spec) {
  // Left-justified: the digits run up to the first space, and up to two trailing spaces are
  // dropped to make room for the prefix, so "1F    " becomes "#H1F  ".
  if (spec.minus) {
    const std::size_t space = t.find(' ');
    std::string_view digits = t.substr(0, space);
    std::string_view padding = space == std::string_view::npos ? std::string_view() : t.substr(space);
    padding.remove_prefix(std::min<std::size_t>(2, padding.size()));
    out->Append(prefix);
    out->Append(digits);
    out->Append(padding);
  } else if (!t.empty() && t[0] == ' ') {
    // Right-justified with spaces: two fewer spaces go before the prefix, so "    1F" becomes "
    // #H1F". With fewer than two spaces, the field grows.
    const std::size_t spaces = std::min(t.find_first_not_of(' '), t.size());
    out->AppendFill(' ', spaces - std::min<std::size_t>(2, spaces));
    out->Append(prefix);
    out->Append(t.substr(spaces));
  } else if (!t.empty() && t[0] == '0' && spec.precision >= 0) {
    // Drops at most two leading characters but never shortens t below the precision, so the zeros
    // the precision asks for stay.
    for (int k = 0; k < 2 && t.size() > static_cast<std::size_t>(spec.precision); ++k) t.remove_prefix(1);
    out->Append(prefix);
    out->Append(t);
  } else if (!t.empty() && t[0] == '0') {
    // Padding zeros only: the last digit stays, so zero still reads "#H0".
    const std::size_t zeros = std::min(t.find_first_not_of('0'), t.size());
    // Zero padding from the width: up to two zeros give way to the prefix, so "0000FF" becomes
    // "#H00FF".
    t.remove_prefix(std::min<std::size_t>({2, zeros, t.size() - 1}));
    out->Append(prefix);
    out->Append(t);
  } else {
    // Without padding the prefix simply widens the field by two.
    out->Append(prefix);
    out->Append(t);
  }
}

void AppendBinaryForm(TextBuffer* out, std::int32_t value, const PrintSpec& spec) {
  const std::uint32_t bits = static_cast<std::uint32_t>(value);
  char digits[32];
  std::size_t count = 0;
  for (int b = 31; b >= 0; --b) {
    // Leading zero bits are skipped, but bit 0 is always written. Negative values show all 32
    // two's-complement bits.
    if (count == 0 && b > 0 && ((bits >> b) & 1u) == 0) continue;
    digits[count++] = ((bits >> b) & 1u) ? '1' : '0';
  }
  const std::size_t precision = spec.precision > 0 ? static_cast<std::size_t>(spec.precision) : 0;
  const std::size_t zeros = precision > count ? precision - count : 0;
  // The length counts the two characters of "#B".
  const std::size_t length = 2 + zeros + count;
  const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
  const std::size_t pad = width > length ? width - length : 0;
  // Zero fill applies, as in printf, only with the zero flag, no minus and no precision. It goes
  // after "#B": 5 in width 8 gives "#B000101".
  const bool zeroPad = !spec.minus && spec.zero && spec.precision < 0;
  if (!spec.minus && !zeroPad) out->AppendFill(' ', pad);
  out->Append("#B");
  out->AppendFill('0', zeros + (zeroPad ? pad : 0));
  out->Append(std::string_view(digits, count));
  if (spec.minus) out->AppendFill(' ', pad);
}

}  // namespace

void AppendNumberForm(TextBuffer* out, double value, NumberForm form, const PrintSpec& spec) {
  switch (form) {
    case NumberForm::kNr1: AppendSigned(out, RoundForNumberForm(value), spec); return;
    case NumberForm::kNr2: AppendReal(out, value, RealStyle::kFixed, spec); return;
    case NumberForm::kNr3: AppendReal(out, value, RealStyle::kExponentUpper, spec); return;
    case NumberForm::kBinary: AppendBinaryForm(out, RoundForNumberForm(value), spec); return;
    case NumberForm::kHex:
    case NumberForm::kOctal: {
      const bool hex = form == NumberForm::kHex;
      TextBuffer plain;
      // Negative values print as their 32-bit pattern: -1 gives FFFFFFFF in hex.
      const std::uint32_t bits = static_cast<std::uint32_t>(RoundForNumberForm(value));
      AppendUnsigned(&plain, bits, hex ? Radix::kHexUpper : Radix::kOctal, spec);
      AppendWithPrefix(out, hex ? "#H" : "#Q", plain.View(), spec);
      return;
    }
    // kNone writes nothing.
    case NumberForm::kNone: return;
  }
}

void AppendQuoted(TextBuffer* out, std::string_view value, const Directive& d, const PrintSpec& spec) {
  if (d.quote == Quote::kNone) {
    AppendString(out, value, spec);
    return;
  }
  // The marks go in before AppendString, so width and precision apply to the quoted text, marks
  // included.
  TextBuffer quoted;
  const char mark = d.quote == Quote::kSingle ? '\'' : '"';
  quoted.Append(mark);
  quoted.Append(value);
  quoted.Append(mark);
  AppendString(out, quoted.View(), spec);
}

}  // namespace halvx::io
