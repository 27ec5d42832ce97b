// The registration scripts the library carries as resources (generated from
// resources/registration/ at build time).
#pragma once

#include <string_view>

namespace halvx::module {

inline constexpr int kScriptModule = 101;         // the module's application identity
inline constexpr int kScriptHalvex = 102;         // the driver class
inline constexpr int kScriptOutputChannel = 103;  // the output channel class

// The script's text; empty for an id the library does not carry.
std::string_view RegistrationScript(int id);

}  // namespace halvx::module
