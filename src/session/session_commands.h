// The commands the session sends on its own: identification and status clearing when a session
// opens, and the event-status query of the poll after each call. Their replies are read as text.
#pragma once

#include <string_view>

namespace halvx::session {

inline constexpr std::string_view kIdentityQuery = "*IDN?";
inline constexpr std::string_view kClearStatusCommand = "*CLS";
inline constexpr std::string_view kEventStatusQuery = "*ESR?";

}  // namespace halvx::session
