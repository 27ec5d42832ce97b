// Type names and value texts of trace records.
#include "trace/trace_values.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "halvx/com/bstr.h"

namespace halvx::trace {
namespace {

// Clearing the by-reference and array bits lets VT_BYREF|VT_I4 and VT_ARRAY|VT_I4 both be treated
// as VT_I4.
constexpr VARTYPE kTypeMask = static_cast<VARTYPE>(~(VT_BYREF | VT_ARRAY));

// memcpy reads the value even when data is not aligned for T.
template <class T>
T Read(const void* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// Text longer than 63 characters is cut to 63. A negative snprintf result (an encoding error)
// appends nothing.
template <class... Args>
void AppendFormatted(std::string& out, const char* format, Args... args) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  if (n > 0)
    out.append(buffer, static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n) : sizeof buffer - 1);
}

}  // namespace

// VT_INT and VT_UINT share the names of the 32-bit types; every type not listed is "(unknown)".
const char* TraceTypeName(VARTYPE vt) {
  switch (vt & kTypeMask) {
    case VT_I2: return "Int16";
    case VT_I4:
    case VT_INT: return "Int32";
    case VT_UI4:
    case VT_UINT: return "UInt32";
    case VT_I8: return "Int64";
    case VT_UI8: return "UInt64";
    case VT_I1: return "Char";
    case VT_UI1: return "Byte";
    case VT_UI2: return "UInt16";
    case VT_R4: return "Single";
    case VT_R8: return "Double";
    case VT_BSTR: return "String";
    case VT_BOOL: return "Boolean";
    case VT_VARIANT: return "VARIANT";
    case VT_DISPATCH: return "IDispatch";
    case VT_UNKNOWN: return "IUnknown";
    default: return "(unknown)";
  }
}

void AppendTraceValue(std::string& out, VARTYPE vt, const void* data) {
  const VARTYPE type = vt & kTypeMask;
  // VT_EMPTY is tested before the null pointer, so an empty value with null data still gives
  // "(empty)".
  if (type == VT_EMPTY) {
    out += "(empty)";
    return;
  }
  if (type == VT_NULL || !data) {
    out += "(null)";
    return;
  }
  switch (type) {
    case VT_I2: AppendFormatted(out, "%d", Read<std::int16_t>(data)); break;
    case VT_I4:
    case VT_INT: AppendFormatted(out, "%d", Read<std::int32_t>(data)); break;
    // Unsigned 32-bit values are shown as signed, as the record format has always done.
    case VT_UI4:
    case VT_UINT: AppendFormatted(out, "%d", static_cast<std::int32_t>(Read<std::uint32_t>(data))); break;
    case VT_I8: AppendFormatted(out, "%" PRId64, Read<std::int64_t>(data)); break;
    case VT_UI8: AppendFormatted(out, "%" PRIu64, Read<std::uint64_t>(data)); break;
    case VT_I1:
    case VT_UI1: AppendFormatted(out, "%u", static_cast<unsigned>(Read<std::uint8_t>(data))); break;
    case VT_UI2: AppendFormatted(out, "%u", static_cast<unsigned>(Read<std::uint16_t>(data))); break;
    // The float is widened to double before printing with 15 significant digits, so 0.1f shows as
    // 0.100000001490116.
    case VT_R4: AppendFormatted(out, "%.15g", static_cast<double>(Read<float>(data))); break;
    case VT_R8: AppendFormatted(out, "%.15g", Read<double>(data)); break;
    // The string is converted to UTF-8 and appended without any escaping.
    case VT_BSTR: out += com::Utf8FromBstr(Read<BSTR>(data)); break;
    // Any nonzero VARIANT_BOOL, not only VARIANT_TRUE, is written as "true".
    case VT_BOOL: out += Read<VARIANT_BOOL>(data) != VARIANT_FALSE ? "true" : "false"; break;
    case VT_VARIANT: out += "(variant)"; break;
    case VT_DISPATCH:
    case VT_UNKNOWN: out += "(interface)"; break;
    default: out += "(unknown)"; break;
  }
}

}  // namespace halvx::trace
