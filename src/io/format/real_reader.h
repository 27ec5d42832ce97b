// The real number reader shared by Scan and the typed number reads, and SCPI's special numbers.
#pragma once

#include <cstdint>

#include "halvx/com/hresult.h"
#include "io/format/input_reader.h"
#include "io/format/number_text.h"

namespace halvx::io {

// SCPI's special numbers in replies: 9.9E37 is +infinity, -9.9E37 -infinity, and 9.91E37 (of
// either sign) not-a-number. They are recognised by value, not by spelling (9.9E+37, 9.90000E+37,
// 99E36 ...), within a relative 1e-6, which covers an instrument that rounds them through a
// single-precision float; other large values stay what they are. Returns x when it is none.
double DecodeSpecialNumber(double x);

// The real number reader: white space skipped (not counted), then the longest text of the form
// [sign] digits [. digits] [e [sign] digits] within width characters (0: no limit); the character
// after it is pushed back. E_UNEXPECTED when no number is there or it overflows a double; a
// value too small for a double becomes zero. A special number arrives decoded (infinite or NaN).
// scratch holds the text.
[[nodiscard]] HRESULT ReadRealValue(InputReader& in, std::int64_t width, TextBuffer* scratch, double* value);

}  // namespace halvx::io
