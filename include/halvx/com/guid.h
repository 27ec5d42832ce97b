// GUID / IID / CLSID with the braced text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "halvx/com/hresult.h"
#include "halvx/export.h"

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace halvx::com {

namespace detail {
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr std::uint64_t HexField(std::string_view s, std::size_t pos, std::size_t len, bool& ok) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const int d = pos + i < s.size() ? HexDigit(s[pos + i]) : -1;
    if (d < 0) ok = false;
    v = (v << 4) | static_cast<std::uint64_t>(d < 0 ? 0 : d);
  }
  return v;
}
}  // namespace detail

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces required, hex digits in either case).
constexpr bool ParseGuid(std::string_view s, GUID& out) {
  if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-')
    return false;
  bool ok = true;
  GUID g{};
  g.Data1 = static_cast<std::uint32_t>(detail::HexField(s, 1, 8, ok));
  g.Data2 = static_cast<std::uint16_t>(detail::HexField(s, 10, 4, ok));
  g.Data3 = static_cast<std::uint16_t>(detail::HexField(s, 15, 4, ok));
  g.Data4[0] = static_cast<std::uint8_t>(detail::HexField(s, 20, 2, ok));
  g.Data4[1] = static_cast<std::uint8_t>(detail::HexField(s, 22, 2, ok));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<std::uint8_t>(detail::HexField(s, 25 + 2 * i, 2, ok));
  if (ok) out = g;
  return ok;
}

// A GUID from a literal known at compile time; a malformed literal does not compile.
consteval GUID MakeGuid(std::string_view s) {
  GUID g{};
  if (!ParseGuid(s, g)) throw "malformed GUID literal";
  return g;
}

// Upper-case braced form.
HALVX_EXPORT std::string GuidToString(const GUID& g);
// Parses the braced form; E_INVALIDARG on anything else.
HALVX_EXPORT HRESULT GuidFromString(std::string_view text, GUID* out);

}  // namespace halvx::com

HALVX_EXPORT HRESULT IIDFromString(LPCOLESTR text, IID* out);
// Writes the braced form into buf (39 characters with the terminator); returns the count or 0.
HALVX_EXPORT int StringFromGUID2(REFGUID g, LPOLESTR buf, int cch);
