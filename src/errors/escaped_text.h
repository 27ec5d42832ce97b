// Text from outside the driver (instrument replies) made safe to carry in an error message: every
// byte that could cut the message, reshape it or reach a terminal as a command is written out.
#pragma once

#include <string>
#include <string_view>

namespace halvx::errors {

// The text with each control character (C0, DEL, and C1 in UTF-8), each byte that is not part of
// valid UTF-8, and the backslash written as \xNN (\\ for the backslash), so that a NUL never ends
// the message and an escape sequence never reaches a reader. Valid UTF-8 otherwise stays as it is.
std::string EscapeInstrumentText(std::string_view text);

// For a whole description: the same escapes for control characters (C0, DEL, C1), except the line
// breaks and tabs that messages use themselves; the backslash and other bytes stay. False (and *out left
// alone) when the text holds nothing to escape, which is the common case.
bool EscapeDescriptionControls(std::string_view text, std::string* out);

}  // namespace halvx::errors
