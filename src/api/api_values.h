// Conversions of results handed to API callers.
#pragma once

#include <string_view>

#include "halvx/com/bstr.h"

namespace halvx::api {

inline VARIANT_BOOL ToVariantBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// A new BSTR for the caller; an empty text is an allocated empty string, never null.
inline HRESULT ReturnString(std::string_view text, BSTR* val) {
  *val = com::BstrFromUtf8(text);
  return *val ? S_OK : E_OUTOFMEMORY;
}

}  // namespace halvx::api
