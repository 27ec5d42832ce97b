// SAFEARRAY: self-describing arrays of automation values (bounds, element type, lock count).
//
// Conventions of this platform (read them before touching rgsabound directly):
// - rgsabound[0] describes dimension 1 (the first index of an index array), rgsabound[1]
//   dimension 2, and so on: the order in which SafeArrayCreate received them.
// - Elements are stored with the FIRST index varying fastest (column-major). A vector's elements
//   are simply contiguous.
// - SafeArrayRedim changes the LAST dimension (the slowest-varying one), so the existing
//   elements keep their places.
// - Element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8, VT_UI8,
//   VT_R4, VT_R8, VT_BOOL, VT_ERROR, VT_DATE, VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH.
//   The array owns its BSTR, VARIANT and interface elements: destroy frees/clears/releases them.
#pragma once

#include <cstddef>
#include <utility>

#include "halvx/com/hresult.h"
#include "halvx/com/vartype.h"
#include "halvx/export.h"

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  VARTYPE vt;  // element type (FADF_HAVEVARTYPE is always set)
  // cDims entries are allocated; index it through a pointer (SafeArrayBounds) past entry 0.
  SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

// fFeatures bits.
inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_EMBEDDED = 0x0004;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_RECORD = 0x0020;
inline constexpr USHORT FADF_HAVEIID = 0x0040;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;

// Creation: null on a bad element type (see above), cDims 0, a null bounds array, a total size
// that overflows, or allocation failure. Elements start zeroed (null BSTRs, VT_EMPTY variants).
HALVX_EXPORT SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound);
HALVX_EXPORT SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Frees the elements and the array; null is S_OK; DISP_E_ARRAYISLOCKED while locked.
HALVX_EXPORT HRESULT SafeArrayDestroy(SAFEARRAY* psa);

HALVX_EXPORT UINT SafeArrayGetDim(SAFEARRAY* psa);       // 0 for null
HALVX_EXPORT UINT SafeArrayGetElemsize(SAFEARRAY* psa);  // 0 for null
// nDim counts from 1. DISP_E_BADINDEX for a dimension out of range; E_INVALIDARG for null.
HALVX_EXPORT HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HALVX_EXPORT HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HALVX_EXPORT HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// Total element count over all dimensions (0 for null).
HALVX_EXPORT ULONG SafeArrayGetElementCount(SAFEARRAY* psa);

// Locking pins the data (no destroy, no redim while locked). AccessData = Lock + the data pointer.
HALVX_EXPORT HRESULT SafeArrayLock(SAFEARRAY* psa);
HALVX_EXPORT HRESULT SafeArrayUnlock(SAFEARRAY* psa);  // E_UNEXPECTED when not locked
HALVX_EXPORT HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HALVX_EXPORT HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);

// rgIndices holds one index per dimension (dimension 1 first). DISP_E_BADINDEX when outside.
// As on the platform, pv of PutElement is the BSTR itself for VT_BSTR, the interface pointer
// itself for VT_UNKNOWN/VT_DISPATCH, a VARIANT* for VT_VARIANT, and a pointer to the value
// otherwise. BSTR and VARIANT elements are copied (deep) and interfaces AddRef'd in both
// directions: GetElement hands the caller a copy it must free (pv points to a BSTR, VARIANT,
// interface pointer or value variable; what it held before is overwritten, not freed).
HALVX_EXPORT HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv);
HALVX_EXPORT HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, const void* pv);
// The address of one element (no copy); DISP_E_BADINDEX when outside.
HALVX_EXPORT HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** ppvData);

// Changes the last dimension's bounds: growing appends zeroed elements, shrinking frees the
// dropped ones. DISP_E_ARRAYISLOCKED while locked; E_INVALIDARG for null or a fixed-size array.
HALVX_EXPORT HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* psaboundNew);
// A deep copy (BSTRs and VARIANTs copied, interfaces AddRef'd). Null in, null out, S_OK.
HALVX_EXPORT HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);

namespace halvx::com {

// The bounds of all dimensions (cDims entries); the way to reach entries past the first.
inline SAFEARRAYBOUND* SafeArrayBounds(SAFEARRAY* psa) { return psa ? psa->rgsabound : nullptr; }
// Size of one element of the given type, 0 when the type cannot be an array element.
HALVX_EXPORT UINT SafeArrayElementSize(VARTYPE vt);

// Owns one SAFEARRAY and destroys it at the end of its scope.
class SafeArray {
 public:
  SafeArray() = default;
  explicit SafeArray(SAFEARRAY* psa) : psa_(psa) {}  // takes ownership
  SafeArray(VARTYPE vt, ULONG count, LONG lbound = 0) : psa_(SafeArrayCreateVector(vt, lbound, count)) {}
  SafeArray(const SafeArray&) = delete;
  SafeArray& operator=(const SafeArray&) = delete;
  SafeArray(SafeArray&& o) noexcept : psa_(std::exchange(o.psa_, nullptr)) {}
  SafeArray& operator=(SafeArray&& o) noexcept {
    if (this != &o) Attach(o.Detach());
    return *this;
  }
  ~SafeArray() { Reset(); }

  SAFEARRAY* Get() const { return psa_; }
  explicit operator bool() const { return psa_ != nullptr; }
  SAFEARRAY** Receive() {
    Reset();
    return &psa_;
  }
  [[nodiscard]] SAFEARRAY* Detach() { return std::exchange(psa_, nullptr); }
  void Attach(SAFEARRAY* psa) {
    Reset();
    psa_ = psa;
  }
  void Reset() {
    if (psa_) {
      SafeArrayDestroy(psa_);
      psa_ = nullptr;
    }
  }
  ULONG Count() const { return SafeArrayGetElementCount(psa_); }

 private:
  SAFEARRAY* psa_ = nullptr;
};

// Holds SafeArrayAccessData for a scope and exposes the elements as T.
template <class T>
class SafeArrayData {
 public:
  explicit SafeArrayData(SAFEARRAY* psa) : psa_(psa) {
    void* p = nullptr;
    hr_ = psa_ ? SafeArrayAccessData(psa_, &p) : E_INVALIDARG;
    if (SUCCEEDED(hr_)) data_ = static_cast<T*>(p);
  }
  SafeArrayData(const SafeArrayData&) = delete;
  SafeArrayData& operator=(const SafeArrayData&) = delete;
  ~SafeArrayData() {
    if (SUCCEEDED(hr_)) SafeArrayUnaccessData(psa_);
  }
  HRESULT Result() const { return hr_; }
  T* Data() const { return data_; }
  std::size_t Size() const { return SUCCEEDED(hr_) ? SafeArrayGetElementCount(psa_) : 0; }
  T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() const { return data_; }
  T* end() const { return data_ + Size(); }

 private:
  SAFEARRAY* psa_;
  HRESULT hr_;
  T* data_ = nullptr;
};

}  // namespace halvx::com
