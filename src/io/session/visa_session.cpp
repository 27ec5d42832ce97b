// CVisaSession: typed attribute reads and VISA's argument sets.
#include "io/session/visa_session.h"

#include <cstdio>

#include "errors/error_reporter.h"

namespace halvx::io {

// Every typed GetAttribute goes through here. The null check comes first, so no attribute is read
// for a missing output. Then the binding's ReadAttributeVariant delivers the raw value, and
// VariantChangeType converts it into *converted. pointer is only tested, never written; the caller
// copies the matching union member.
HRESULT CVisaSession::ReadConverted(LONG attribute, VARTYPE type, std::string_view typeName, std::string_view parameter,
                                    void* pointer, com::Variant* converted) {
  if (pointer == nullptr) return ReportNull("GetAttribute", parameter);
  com::Variant raw;
  HX_RETURN_IF_FAILED(ReadAttributeVariant(attribute, &raw));
  // A conversion that reports success but yields another variant type is also refused, so the
  // caller can read the member for type without checking.
  if (FAILED(VariantChangeType(converted, &raw, 0, type)) || converted->vt != type) {
    // snprintf truncates at 128 bytes; the fixed text, a decimal ID and the short type names fit
    // well within that.
    char text[128];
    std::snprintf(text, sizeof text, "GetAttribute could not convert attribute with ID %d to a %.*s value.",
                  static_cast<int>(attribute), static_cast<int>(typeName.size()), typeName.data());
    return ReportIo(text);
  }
  return S_OK;
}

// The BSTR produced by the conversion is turned into UTF-8 text for *value.
HRESULT CVisaSession::GetAttribute(LONG attribute, std::string* value) {
  com::Variant v;
  if (value == nullptr) return ReportNull("GetAttribute", "pbstrValue");
  HX_RETURN_IF_FAILED(ReadConverted(attribute, VT_BSTR, "string", "pbstrValue", value, &v));
  *value = com::Utf8FromBstr(v.bstrVal);
  return S_OK;
}

// Each numeric overload asks for the VARTYPE of its own width and reads the matching member; on
// any failure *value is left as it was.
HRESULT CVisaSession::GetAttribute(LONG attribute, BYTE* value) {
  com::Variant v;
  HX_RETURN_IF_FAILED(ReadConverted(attribute, VT_UI1, "UINT8", "puchValue", value, &v));
  *value = v.bVal;
  return S_OK;
}

HRESULT CVisaSession::GetAttribute(LONG attribute, USHORT* value) {
  com::Variant v;
  HX_RETURN_IF_FAILED(ReadConverted(attribute, VT_UI2, "UINT16", "pusValue", value, &v));
  *value = v.uiVal;
  return S_OK;
}

HRESULT CVisaSession::GetAttribute(LONG attribute, ULONG* value) {
  com::Variant v;
  HX_RETURN_IF_FAILED(ReadConverted(attribute, VT_UI4, "UINT32", "pulValue", value, &v));
  *value = v.ulVal;
  return S_OK;
}

HRESULT CVisaSession::GetAttribute(LONG attribute, ULONGLONG* value) {
  com::Variant v;
  HX_RETURN_IF_FAILED(ReadConverted(attribute, VT_UI8, "UINT64", "pullValue", value, &v));
  *value = v.ullVal;
  return S_OK;
}

// Any VARIANT_BOOL other than VARIANT_FALSE counts as true, so both -1 and 1 give true.
HRESULT CVisaSession::GetAttribute(LONG attribute, bool* value) {
  com::Variant v;
  HX_RETURN_IF_FAILED(ReadConverted(attribute, VT_BOOL, "boolean", "pbValue", value, &v));
  *value = v.boolVal != VARIANT_FALSE;
  return S_OK;
}

// The cast makes a negative SHORT large, so -1 becomes 0xFFFF and is accepted, while -2 (0xFFFE)
// and 5 to 8 are refused.
bool CVisaSession::IsAddressSpace(SHORT space) {
  // Local, A16, A24, A32, A64, PXI allocation and configuration, PXI BAR0 to BAR5, opaque.
  const USHORT s = static_cast<USHORT>(space);
  return s <= 4 || (s >= 9 && s <= 16) || s == 0xFFFF;
}

bool CVisaSession::IsDataWidth(SHORT width) { return width == 1 || width == 2 || width == 4 || width == 8; }

// eventType is compared as unsigned, so table entries above 0x7FFFFFFF match a negative LONG with
// the same bits; the scan covers all 17 entries.
bool CVisaSession::IsEventType(LONG eventType) {
  static constexpr ULONG kTypes[] = {0x3FFF2009, 0xBFFF200A, 0x3FFF200B, 0x3FFF200D, 0xBFFF200E, 0x3FFF2012,
                                     0x3FFF2013, 0x3FFF2014, 0x3FFF201D, 0x3FFF201E, 0x3FFF2020, 0xBFFF2021,
                                     0x3FFF2022, 0x3FFF2025, 0x3FFF2036, 0x3FFF2037, 0x3FFF7FFF};
  for (ULONG t : kTypes)
    if (static_cast<ULONG>(eventType) == t) return true;
  return false;
}

bool CVisaSession::IsEventMechanism(LONG mechanism) {
  return mechanism == 1 || mechanism == 2 || mechanism == 4 || mechanism == 5 || mechanism == 0xFFFF;
}

bool CVisaSession::IsIoProtocol(SHORT protocol) { return protocol >= 1 && protocol <= 5; }

// Of the values 0 to 7, only 3 and 4 are refused.
bool CVisaSession::IsTriggerProtocol(SHORT protocol) {
  return (protocol >= 0 && protocol <= 2) || protocol == 5 || protocol == 6 || protocol == 7;
}

}  // namespace halvx::io
