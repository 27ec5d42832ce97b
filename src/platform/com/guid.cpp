// Text form of GUIDs.
#include "halvx/com/guid.h"

#include <cstdio>

#include "halvx/com/bstr.h"

namespace halvx::com {

std::string GuidToString(const GUID& g) {
  // 38 characters of braces, hex digits and hyphens, plus the terminator, fit in 40.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

HRESULT GuidFromString(std::string_view text, GUID* out) {
  if (!out) return E_POINTER;
  return ParseGuid(text, *out) ? S_OK : E_INVALIDARG;
}

}  // namespace halvx::com

HRESULT IIDFromString(LPCOLESTR text, IID* out) {
  if (!text || !out) return E_POINTER;
  return halvx::com::GuidFromString(halvx::com::Utf16ToUtf8(text), out);
}

// Returns the number of characters written including the terminator, 39, or 0 when buf is null or
// cch is below 39. The GUID text is ASCII, so each byte widens to one OLECHAR.
int StringFromGUID2(REFGUID g, LPOLESTR buf, int cch) {
  const std::string s = halvx::com::GuidToString(g);
  if (!buf || cch < static_cast<int>(s.size()) + 1) return 0;
  for (std::size_t i = 0; i < s.size(); ++i) buf[i] = static_cast<OLECHAR>(s[i]);
  buf[s.size()] = 0;
  return static_cast<int>(s.size()) + 1;
}
