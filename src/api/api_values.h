// Conversions of results handed to API callers.
#pragma once

#include <new>
#include <string_view>

#include "halvx/com/bstr.h"

namespace halvx::api {

inline VARIANT_BOOL ToVariantBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// A new BSTR for the caller; an empty text is an allocated empty string, never null. No memory
// for it: std::bad_alloc, which the member's guard reports like every other allocation failure.
[[nodiscard]] inline HRESULT ReturnString(std::string_view text, BSTR* val) {
  *val = com::BstrFromUtf8(text);
  if (!*val) throw std::bad_alloc();
  return S_OK;
}

}  // namespace halvx::api
