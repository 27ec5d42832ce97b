// Reads the registration back: a ProgID to its class identifier, following CurVer from a
// version-independent ProgID to the current version, the user's classes over the machine's.
#pragma once

#include <string>
#include <string_view>

#include "halvx/com/guid.h"

namespace halvx::module {

// A CurVer chain longer than this is taken as a loop.
inline constexpr int kMaxCurVerSteps = 8;

// progId's class identifier as registered (user hive first, then machine hive). *resolved, when
// given, receives the ProgID the identifier was read from (after CurVer). CO_E_CLASSSTRING for a
// ProgID that is not registered, has no valid CLSID or loops through CurVer; the hive's error
// when a hive file is broken.
[[nodiscard]] HRESULT ClassIdFromRegisteredProgId(std::string_view progId, CLSID* clsid, std::string* resolved);

}  // namespace halvx::module
