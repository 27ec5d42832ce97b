// Result codes of the configuration store, and a short text for each.
#pragma once

#include <string_view>

#include "halvx/com/hresult.h"

namespace halvx::config {

// Not XML, not a store, or a value of the wrong form (an Integer that is not a number, a
// missing idref target, a range that is too large, two items of one name).
inline constexpr HRESULT kStoreErrorMalformed = MakeHResult(0x80049101u);
// A document type declaration: refused because entity definitions can expand without bound.
inline constexpr HRESULT kStoreErrorUnsafe = MakeHResult(0x80049102u);
inline constexpr HRESULT kStoreErrorTooLarge = MakeHResult(0x80049103u);
inline constexpr HRESULT kStoreErrorReadFailed = MakeHResult(0x80049104u);
inline constexpr HRESULT kStoreErrorWriteFailed = MakeHResult(0x80049105u);
// No logical name or driver session of that name, or a logical name without a session.
inline constexpr HRESULT kStoreErrorSessionNotFound = MakeHResult(0x80049106u);
// No software module, hardware asset, logical name or data component of that name.
inline constexpr HRESULT kStoreErrorNotFound = MakeHResult(0x80049107u);
// A typed read of a data component of another type.
inline constexpr HRESULT kStoreErrorTypeMismatch = MakeHResult(0x80049108u);
inline constexpr HRESULT kStoreErrorDuplicateName = MakeHResult(0x80049109u);
// A global item that another item still refers to.
inline constexpr HRESULT kStoreErrorInUse = MakeHResult(0x8004910Au);
inline constexpr HRESULT kStoreErrorRangeTooLarge = MakeHResult(0x8004910Bu);
inline constexpr HRESULT kStoreErrorInvalidName = MakeHResult(0x8004910Cu);
// The store file does not exist (a success code: "no store" is not an error).
inline constexpr HRESULT kStoreAbsent = S_FALSE;

// "the store file is malformed" and so on; "unknown configuration store result" otherwise.
std::string_view StoreStatusText(HRESULT hr);

}  // namespace halvx::config
