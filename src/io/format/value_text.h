// The text the output side writes for one value under a directive: integers and reals in their
// conversion or number form ("@1" ... "@B"), and quoted text.
#pragma once

#include <cstdint>
#include <string_view>

#include "io/format/directive.h"
#include "io/format/number_text.h"

namespace halvx::io {

// One number, integer or real, in a number form other than kNone.
void AppendNumberForm(TextBuffer* out, double value, NumberForm form, const PrintSpec& spec);

// Integers: the value already cut to the directive's size.
inline void AppendIntegerValue(TextBuffer* out, std::int64_t value, const Directive& d, const PrintSpec& spec) {
  if (d.numberForm != NumberForm::kNone) {
    AppendNumberForm(out, static_cast<double>(value), d.numberForm, spec);
  } else if (d.conversion == Conversion::kSigned) {
    AppendSigned(out, value, spec);
  } else {
    std::uint64_t bits = static_cast<std::uint64_t>(value);
    if (d.size == SizeModifier::kShort)
      bits &= 0xFFFFu;
    else if (d.size != SizeModifier::kInt64)
      bits &= 0xFFFFFFFFu;
    const Radix radix = d.conversion == Conversion::kOctal ? Radix::kOctal
                        : d.conversion == Conversion::kHex ? Radix::kHex
                                                           : Radix::kDecimal;
    AppendUnsigned(out, bits, radix, spec);
  }
}

inline void AppendRealValue(TextBuffer* out, double value, const Directive& d, const PrintSpec& spec) {
  if (d.numberForm != NumberForm::kNone) {
    AppendNumberForm(out, value, d.numberForm, spec);
    return;
  }
  RealStyle style = RealStyle::kGeneral;
  switch (d.conversion) {
    case Conversion::kFixed: style = RealStyle::kFixed; break;
    case Conversion::kExponent: style = RealStyle::kExponent; break;
    case Conversion::kExponentUpper: style = RealStyle::kExponentUpper; break;
    case Conversion::kGeneralUpper: style = RealStyle::kGeneralUpper; break;
    default: break;
  }
  AppendReal(out, value, style, spec);
}

// Strings and enumeration tokens: the directive's quotes, then width and precision.
void AppendQuoted(TextBuffer* out, std::string_view value, const Directive& d, const PrintSpec& spec);

}  // namespace halvx::io
