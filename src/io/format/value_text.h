// The text the output side writes for one value under a directive: integers and reals in their
// conversion or number form ("@1" ... "@B"), and quoted text.
#pragma once

#include <cstdint>
#include <string_view>

#include "io/format/directive.h"
#include "io/format/number_text.h"

namespace halvx::io {

// Integers: the value already cut to the directive's size.
void AppendIntegerValue(TextBuffer* out, std::int64_t value, const Directive& d, const PrintSpec& spec);
void AppendRealValue(TextBuffer* out, double value, const Directive& d, const PrintSpec& spec);
// Strings and enumeration tokens: the directive's quotes, then width and precision.
void AppendQuoted(TextBuffer* out, std::string_view value, const Directive& d, const PrintSpec& spec);

}  // namespace halvx::io
