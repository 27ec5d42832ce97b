// Result codes of the file-backed registry, and a short text for each.
#pragma once

#include <string_view>

#include "halvx/com/hresult.h"

namespace halvx::registry {

inline constexpr HRESULT kErrorKeyNotFound = MakeHResult(0x80049201u);
inline constexpr HRESULT kErrorValueNotFound = MakeHResult(0x80049202u);
inline constexpr HRESULT kErrorTypeMismatch = MakeHResult(0x80049203u);
inline constexpr HRESULT kErrorInvalidName = MakeHResult(0x80049204u);
inline constexpr HRESULT kErrorKeyHasSubkeys = MakeHResult(0x80049205u);
inline constexpr HRESULT kErrorBrokenFile = MakeHResult(0x80049206u);
inline constexpr HRESULT kErrorFileTooLarge = MakeHResult(0x80049207u);
inline constexpr HRESULT kErrorReadFailed = MakeHResult(0x80049208u);
inline constexpr HRESULT kErrorWriteFailed = MakeHResult(0x80049209u);
inline constexpr HRESULT kErrorNoLocation = MakeHResult(0x8004920Au);

// "key not found" and so on; "unknown registry result" for codes not listed above.
std::string_view RegistryStatusText(HRESULT hr);

}  // namespace halvx::registry
