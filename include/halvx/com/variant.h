// VARIANT: a tagged automation value (numbers, booleans, BSTR, interfaces, SAFEARRAYs, by-ref
// pointers), its life-cycle functions, the type changes, and an owning wrapper.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "halvx/com/bstr.h"
#include "halvx/com/hresult.h"
#include "halvx/com/safearray.h"
#include "halvx/com/unknown.h"
#include "halvx/com/vartype.h"
#include "halvx/export.h"

// Automation's late-bound interface, declared in halvx/com/dispatch.h.
struct IDispatch;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;        // VT_I8
    LONG lVal;             // VT_I4
    BYTE bVal;             // VT_UI1
    SHORT iVal;            // VT_I2
    float fltVal;          // VT_R4
    double dblVal;         // VT_R8
    VARIANT_BOOL boolVal;  // VT_BOOL
    SCODE scode;           // VT_ERROR
    DATE date;             // VT_DATE
    BSTR bstrVal;          // VT_BSTR (owned)
    IUnknown* punkVal;     // VT_UNKNOWN (counted)
    IDispatch* pdispVal;   // VT_DISPATCH (counted)
    SAFEARRAY* parray;     // VT_ARRAY | type (owned)
    CHAR cVal;             // VT_I1
    USHORT uiVal;          // VT_UI2
    ULONG ulVal;           // VT_UI4
    ULONGLONG ullVal;      // VT_UI8
    INT intVal;            // VT_INT
    UINT uintVal;          // VT_UINT
    // VT_BYREF | type: borrowed pointers, never freed by VariantClear.
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
    void* byref;
  };
};
using VARIANTARG = VARIANT;

// VariantChangeType flags (accepted; the conversions below do not depend on them).
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

// Sets VT_EMPTY (does not free what was there).
HALVX_EXPORT void VariantInit(VARIANTARG* pvarg);
// Frees what the variant owns (BSTR, array, interface reference) and leaves VT_EMPTY.
// By-reference variants own nothing. DISP_E_BADVARTYPE for an unknown type (left unchanged),
// DISP_E_ARRAYISLOCKED for a locked array (left unchanged).
HALVX_EXPORT HRESULT VariantClear(VARIANTARG* pvarg);
// Clears dest, then makes it a deep copy of src (BSTRs and arrays copied, interfaces AddRef'd;
// by-reference variants copy the pointer). dest == src does nothing.
HALVX_EXPORT HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// As VariantCopy, but a by-reference source is copied as the value it points to.
HALVX_EXPORT HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
// Converts src to vt into dest (dest may be src; dest is left unchanged on failure).
// Supported: between VT_EMPTY, the integers (VT_I1..VT_UI8, VT_INT, VT_UINT), VT_R4, VT_R8,
// VT_DATE (as its double), VT_BOOL, VT_ERROR (same type only) and VT_BSTR; by-reference sources
// are read through; any type to itself (a copy) and to VT_EMPTY; VT_NULL only to VT_NULL;
// VT_UNKNOWN <-> VT_DISPATCH by QueryInterface (no IDispatch gives DISP_E_TYPEMISMATCH).
// Numbers: reals round half to even; a value that does not fit gives DISP_E_OVERFLOW.
// Booleans: true is -1 (for unsigned targets all bits set), any non-zero number is true.
// Text: locale-independent, "." decimal, blanks trimmed; integers in decimal, reals with up to 15
// significant digits (7 for VT_R4); true/false as "True"/"False"; text to boolean accepts
// "true"/"false" in any case and numbers. Bad text gives DISP_E_TYPEMISMATCH; so does a pair
// of types that has no conversion.
HALVX_EXPORT HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);

namespace halvx::com {

// An owning VARIANT: cleared at the end of its scope; converts to VARIANT* for the C API.
class Variant : public VARIANT {
 public:
  Variant() noexcept { VariantInit(this); }
  Variant(const VARIANT& o) {  // NOLINT: implicit like the platform's wrappers
    VariantInit(this);
    VariantCopy(this, &o);
  }
  Variant(const Variant& o) : Variant(static_cast<const VARIANT&>(o)) {}
  Variant(Variant&& o) noexcept {
    std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(&o), sizeof(VARIANT));
    VariantInit(&o);
  }
  Variant& operator=(const VARIANT& o) {
    VariantCopy(this, &o);
    return *this;
  }
  Variant& operator=(const Variant& o) { return *this = static_cast<const VARIANT&>(o); }
  Variant& operator=(Variant&& o) noexcept {
    if (this != &o) {
      VariantClear(this);
      std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(&o), sizeof(VARIANT));
      VariantInit(&o);
    }
    return *this;
  }
  ~Variant() { VariantClear(this); }

  // Typed constructors: the C++ type picks the VARTYPE.
  explicit Variant(bool b) : Variant() { Set(VT_BOOL).boolVal = b ? VARIANT_TRUE : VARIANT_FALSE; }
  explicit Variant(std::int8_t v) : Variant() { Set(VT_I1).cVal = static_cast<CHAR>(v); }
  explicit Variant(std::uint8_t v) : Variant() { Set(VT_UI1).bVal = v; }
  explicit Variant(std::int16_t v) : Variant() { Set(VT_I2).iVal = v; }
  explicit Variant(std::uint16_t v) : Variant() { Set(VT_UI2).uiVal = v; }
  explicit Variant(std::int32_t v) : Variant() { Set(VT_I4).lVal = v; }
  explicit Variant(std::uint32_t v) : Variant() { Set(VT_UI4).ulVal = v; }
  explicit Variant(std::int64_t v) : Variant() { Set(VT_I8).llVal = v; }
  explicit Variant(std::uint64_t v) : Variant() { Set(VT_UI8).ullVal = v; }
  explicit Variant(float v) : Variant() { Set(VT_R4).fltVal = v; }
  explicit Variant(double v) : Variant() { Set(VT_R8).dblVal = v; }
  // Strings become VT_BSTR (UTF-8 text converted).
  explicit Variant(const char* utf8) : Variant(std::string_view(utf8 ? utf8 : "")) {}
  explicit Variant(std::string_view utf8) : Variant() { Set(VT_BSTR).bstrVal = BstrFromUtf8(utf8); }
  explicit Variant(const OLECHAR* text) : Variant() { Set(VT_BSTR).bstrVal = SysAllocString(text ? text : u""); }
  explicit Variant(std::u16string_view text) : Variant() {
    Set(VT_BSTR).bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  }
  // VT_UNKNOWN holding a new reference (null allowed).
  explicit Variant(IUnknown* unk) : Variant() {
    Set(VT_UNKNOWN).punkVal = unk;
    if (unk) unk->AddRef();
  }

  // A VT_BOOL from a VARIANT_BOOL (which is a 16-bit integer and would otherwise be VT_I2).
  static Variant FromVariantBool(VARIANT_BOOL b) { return Variant(b != VARIANT_FALSE); }
  // A VT_ARRAY | element-type variant owning psa (null psa gives VT_EMPTY).
  static Variant FromArray(SAFEARRAY* psa) {
    Variant v;
    VARTYPE et = VT_EMPTY;
    if (psa && SUCCEEDED(SafeArrayGetVartype(psa, &et))) {
      v.vt = static_cast<VARTYPE>(VT_ARRAY | et);
      v.parray = psa;
    }
    return v;
  }
  // A VT_BSTR that takes ownership of b.
  static Variant FromBstr(BSTR b) {
    Variant v;
    v.Set(VT_BSTR).bstrVal = b;
    return v;
  }

  VARTYPE Type() const { return vt; }
  bool IsEmpty() const { return vt == VT_EMPTY; }
  HRESULT Clear() { return VariantClear(this); }
  // Converts in place; on failure the value is unchanged.
  HRESULT ChangeType(VARTYPE to, USHORT flags = 0) { return VariantChangeType(this, this, flags, to); }
  // Clears and hands out the VARIANT for an [out] parameter.
  VARIANT* Receive() {
    VariantClear(this);
    return this;
  }
  // Moves the value out into dest (which must not hold anything owned) and leaves VT_EMPTY.
  void Detach(VARIANT* dest) {
    std::memcpy(dest, static_cast<VARIANT*>(this), sizeof(VARIANT));
    VariantInit(this);
  }
  // Takes over src's value (src is left VT_EMPTY).
  void Attach(VARIANT* src) {
    VariantClear(this);
    std::memcpy(static_cast<VARIANT*>(this), src, sizeof(VARIANT));
    VariantInit(src);
  }

 private:
  Variant& Set(VARTYPE t) {
    vt = t;
    return *this;
  }
};

}  // namespace halvx::com
