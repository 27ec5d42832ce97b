// SAFEARRAY: descriptor and data allocation, element ownership, bounds and element access.
#include "halvx/com/safearray.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "halvx/com/bstr.h"
#include "halvx/com/variant.h"

namespace {

// These kinds have elements that own a resource, which must be copied or released one by one;
// every other kind is plain bytes.
bool IsOwnedKind(VARTYPE vt) { return vt == VT_BSTR || vt == VT_VARIANT || vt == VT_UNKNOWN || vt == VT_DISPATCH; }

USHORT FeaturesFor(VARTYPE vt) {
  USHORT f = FADF_HAVEVARTYPE;
  if (vt == VT_BSTR) f |= FADF_BSTR;
  if (vt == VT_VARIANT) f |= FADF_VARIANT;
  if (vt == VT_UNKNOWN) f |= FADF_UNKNOWN;
  if (vt == VT_DISPATCH) f |= FADF_DISPATCH;
  return f;
}

// Element count over all dimensions; false when it does not fit in size_t bytes.
bool TotalCount(UINT cDims, const SAFEARRAYBOUND* b, ULONG cbElements, std::size_t& count) {
  // The byte limit is half of size_t's range. A zero-length dimension makes the count 0, after
  // which no later check can fail.
  std::size_t n = 1;
  for (UINT i = 0; i < cDims; ++i) {
    const std::size_t c = b[i].cElements;
    if (c != 0 && n > std::numeric_limits<std::size_t>::max() / c) return false;
    n *= c;
  }
  if (cbElements != 0 && n > (std::numeric_limits<std::size_t>::max() / 2) / cbElements) return false;
  count = n;
  return true;
}

// A dimension's last index must be representable as a LONG.
bool BoundFits(const SAFEARRAYBOUND& b) {
  // Computed in 64 bits so the sum cannot overflow. With a 32-bit LONG, lLbound 2147483000 with
  // 1000 elements gives a last index of 2147483999, which is refused.
  const std::int64_t last = static_cast<std::int64_t>(b.lLbound) + static_cast<std::int64_t>(b.cElements) - 1;
  return last <= std::numeric_limits<LONG>::max();
}

std::size_t ElementCount(const SAFEARRAY* psa) {
  std::size_t n = 1;
  const SAFEARRAYBOUND* b = psa->rgsabound;
  for (UINT i = 0; i < psa->cDims; ++i) n *= b[i].cElements;  // fits: checked at creation
  return n;
}

const SAFEARRAYBOUND* Bounds(const SAFEARRAY* psa) { return psa->rgsabound; }

// Frees what elements [first, first+count) own and zeroes them.
void ReleaseElements(SAFEARRAY* psa, std::size_t first, std::size_t count) {
  // Owned kinds release their resource first. The final memset then zeroes the range for every
  // kind, so the slots read as empty afterwards.
  auto* base = static_cast<unsigned char*>(psa->pvData);
  if (!base || count == 0) return;
  switch (psa->vt) {
    case VT_BSTR: {
      auto* p = reinterpret_cast<BSTR*>(base) + first;
      for (std::size_t i = 0; i < count; ++i) SysFreeString(std::exchange(p[i], nullptr));
      break;
    }
    case VT_VARIANT: {
      auto* p = reinterpret_cast<VARIANT*>(base) + first;
      for (std::size_t i = 0; i < count; ++i) {
        // A locked array inside a variant element cannot be cleared; it is abandoned rather than
        // leaving a dangling element behind.
        VariantClear(&p[i]);
        VariantInit(&p[i]);
      }
      break;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      auto* p = reinterpret_cast<IUnknown**>(base) + first;
      for (std::size_t i = 0; i < count; ++i)
        if (IUnknown* u = std::exchange(p[i], nullptr)) u->Release();
      break;
    }
    default: break;
  }
  std::memset(base + first * psa->cbElements, 0, count * psa->cbElements);
}

// Offset of the element at rgIndices in elements, or false when an index is outside.
bool ElementOffset(const SAFEARRAY* psa, const LONG* idx, std::size_t& offset) {
  // Index d is checked against rgsabound[d], and dimension 0 varies fastest. With bounds of 3
  // elements from 0 and 4 elements from 1, indices (2, 3) give offset 2 + (3 - 1) * 3 = 8.
  std::size_t off = 0;
  std::size_t stride = 1;
  const SAFEARRAYBOUND* b = Bounds(psa);
  for (UINT d = 0; d < psa->cDims; ++d) {
    const std::int64_t rel = static_cast<std::int64_t>(idx[d]) - b[d].lLbound;
    if (rel < 0 || rel >= static_cast<std::int64_t>(b[d].cElements)) return false;
    off += static_cast<std::size_t>(rel) * stride;
    stride *= b[d].cElements;
  }
  offset = off;
  return true;
}

// Copies one element of type vt from src into dst (both raw element slots); dst holds nothing.
[[nodiscard]] HRESULT CopyElement(VARTYPE vt, ULONG cb, const void* src, void* dst) {
  // dst is raw memory, so nothing is released before writing, and a failed BSTR allocation leaves
  // dst unwritten.
  switch (vt) {
    case VT_BSTR: {
      BSTR s = *static_cast<const BSTR*>(src);
      BSTR copy = nullptr;
      if (s) {
        copy = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
        if (!copy) return E_OUTOFMEMORY;
      }
      *static_cast<BSTR*>(dst) = copy;
      return S_OK;
    }
    case VT_VARIANT: {
      auto* d = static_cast<VARIANT*>(dst);
      VariantInit(d);
      return VariantCopy(d, static_cast<const VARIANT*>(src));
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* u = *static_cast<IUnknown* const*>(src);
      if (u) u->AddRef();
      *static_cast<IUnknown**>(dst) = u;
      return S_OK;
    }
    default: std::memcpy(dst, src, cb); return S_OK;
  }
}

}  // namespace

namespace halvx::com {

// 0 marks a type this array code does not support, and SafeArrayCreate refuses it.
UINT SafeArrayElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN:
    case VT_DISPATCH: return sizeof(IUnknown*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

}  // namespace halvx::com

// Everything is validated before allocating: the type must be supported, there must be 1 to 65535
// dimensions, the total size must fit TotalCount's limit and every last index must be
// representable. Descriptor and data are zero-filled, so owned elements start as null BSTRs, null
// interfaces or VT_EMPTY variants.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound) {
  const UINT cb = halvx::com::SafeArrayElementSize(vt);
  if (cb == 0 || cDims == 0 || cDims > std::numeric_limits<USHORT>::max() || !rgsabound) return nullptr;
  std::size_t count = 0;
  if (!TotalCount(cDims, rgsabound, cb, count)) return nullptr;
  for (UINT i = 0; i < cDims; ++i)
    if (!BoundFits(rgsabound[i])) return nullptr;

  const std::size_t descSize = offsetof(SAFEARRAY, rgsabound) + sizeof(SAFEARRAYBOUND) * cDims;
  auto* psa = static_cast<SAFEARRAY*>(std::calloc(1, descSize));
  if (!psa) return nullptr;
  psa->cDims = static_cast<USHORT>(cDims);
  psa->fFeatures = FeaturesFor(vt);
  psa->cbElements = cb;
  psa->cLocks = 0;
  psa->vt = vt;
  std::memcpy(psa->rgsabound, rgsabound, sizeof(SAFEARRAYBOUND) * cDims);
  // Always a real block, even for zero elements, so that AccessData yields a usable pointer.
  psa->pvData = std::calloc(count ? count : 1, cb);
  if (!psa->pvData) {
    std::free(psa);
    return nullptr;
  }
  return psa;
}

// The bound is written as {cElements, lLbound}, which matches SAFEARRAYBOUND's field order.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  const SAFEARRAYBOUND b{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &b);
}

// A null array is accepted. A locked array is left intact and DISP_E_ARRAYISLOCKED is returned.
// Owned elements are released before the data block is freed.
HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  ReleaseElements(psa, 0, ElementCount(psa));
  std::free(psa->pvData);
  std::free(psa);
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

ULONG SafeArrayGetElementCount(SAFEARRAY* psa) {
  if (!psa) return 0;
  const std::size_t n = ElementCount(psa);
  // Clamps to ULONG's maximum when the product is larger, which can happen where size_t is wider
  // than ULONG.
  return n > std::numeric_limits<ULONG>::max() ? std::numeric_limits<ULONG>::max() : static_cast<ULONG>(n);
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  // nDim counts from 1, so dimension 1 is rgsabound[0].
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = Bounds(psa)[nDim - 1].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = Bounds(psa)[nDim - 1];
  // An empty dimension has upper bound lLbound - 1 (may be below LONG's range only for the minimum).
  *plUbound = static_cast<LONG>(static_cast<std::int64_t>(b.lLbound) + static_cast<std::int64_t>(b.cElements) - 1);
  return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  *pvt = psa->vt;
  return S_OK;
}

// Locks nest. Every SafeArrayLock or SafeArrayAccessData needs a matching unlock before Destroy or
// Redim will proceed.
HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == std::numeric_limits<ULONG>::max()) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

// The lock keeps Redim and Destroy from acting, so the returned pointer stays valid until
// SafeArrayUnaccessData.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  HX_RETURN_IF_FAILED(SafeArrayLock(psa));
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// Takes no lock, so the pointer stays valid only until the array is redimensioned or destroyed.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const LONG* rgIndices, void** ppvData) {
  if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
  std::size_t off = 0;
  if (!ElementOffset(psa, rgIndices, off)) return DISP_E_BADINDEX;
  *ppvData = static_cast<unsigned char*>(psa->pvData) + off * psa->cbElements;
  return S_OK;
}

// pv receives a copy the caller owns: a new BSTR, an added reference or a VariantCopy, as
// CopyElement makes. The array is locked during the copy, so Destroy and Redim refuse it
// meanwhile.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices || !pv) return E_INVALIDARG;
  void* slot = nullptr;
  HX_RETURN_IF_FAILED(SafeArrayPtrOfIndex(psa, rgIndices, &slot));
  HX_RETURN_IF_FAILED(SafeArrayLock(psa));
  const HRESULT hr = CopyElement(psa->vt, psa->cbElements, slot, pv);
  SafeArrayUnlock(psa);
  return hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, const void* pv) {
  if (!psa || !rgIndices) return E_INVALIDARG;
  // A null pv is a null BSTR or interface; for values it is an error.
  if (!pv && psa->vt != VT_BSTR && psa->vt != VT_UNKNOWN && psa->vt != VT_DISPATCH) return E_INVALIDARG;
  void* slot = nullptr;
  HX_RETURN_IF_FAILED(SafeArrayPtrOfIndex(psa, rgIndices, &slot));
  HX_RETURN_IF_FAILED(SafeArrayLock(psa));
  HRESULT hr = S_OK;
  switch (psa->vt) {
    case VT_BSTR: {
      // pv is the BSTR itself.
      BSTR s = static_cast<BSTR>(const_cast<void*>(pv));
      BSTR copy = nullptr;
      if (s) {
        copy = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
        if (!copy) hr = E_OUTOFMEMORY;
      }
      // The old string is freed only once the copy exists, so a failed allocation leaves the slot
      // unchanged.
      if (SUCCEEDED(hr)) SysFreeString(std::exchange(*static_cast<BSTR*>(slot), copy));
      break;
    }
    case VT_VARIANT: {
      VARIANT copy;
      VariantInit(&copy);
      // The copy is made first and the slot cleared after. If the slot cannot be cleared, the copy
      // is discarded and the old value stays.
      hr = VariantCopy(&copy, static_cast<const VARIANT*>(pv));
      if (SUCCEEDED(hr)) {
        auto* dst = static_cast<VARIANT*>(slot);
        hr = VariantClear(dst);
        if (SUCCEEDED(hr))
          *dst = copy;
        else
          VariantClear(&copy);
      }
      break;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      // pv is the interface pointer itself.
      auto* u = static_cast<IUnknown*>(const_cast<void*>(pv));
      // The new reference is taken before the old one is released, so storing the pointer the slot
      // already holds does no harm.
      if (u) u->AddRef();
      if (IUnknown* old = std::exchange(*static_cast<IUnknown**>(slot), u)) old->Release();
      break;
    }
    // Plain types copy exactly cbElements bytes from pv.
    default: std::memcpy(slot, pv, psa->cbElements); break;
  }
  SafeArrayUnlock(psa);
  return hr;
}

// Only the last bound changes. The last dimension has the largest stride, so kept elements stay in
// place. With bounds of 3 and 4 elements, slice is 3, and a new last count of 2 keeps elements 0
// to 5 and releases 6 to 11. Elements added by growing are zeroed.
HRESULT SafeArrayRedim(SAFEARRAY* psa, const SAFEARRAYBOUND* psaboundNew) {
  if (!psa || !psaboundNew || psa->cDims == 0) return E_INVALIDARG;
  if (psa->fFeatures & FADF_FIXEDSIZE) return E_INVALIDARG;
  if (psa->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  if (!BoundFits(*psaboundNew)) return E_INVALIDARG;

  SAFEARRAYBOUND* bounds = psa->rgsabound;
  const UINT last = psa->cDims - 1U;
  // Elements in one slice of the last dimension (the product of the other dimensions).
  std::size_t slice = 1;
  for (UINT i = 0; i < last; ++i) slice *= bounds[i].cElements;  // fits: checked at creation
  std::size_t newCount = 0;
  SAFEARRAYBOUND probe[1] = {*psaboundNew};
  {
    std::size_t lastCount = 0;
    // Refuses a new size whose bytes exceed half of size_t's range, the same limit TotalCount
    // applies at creation.
    if (!TotalCount(1, probe, 1, lastCount)) return E_OUTOFMEMORY;
    if (lastCount != 0 && slice > (std::numeric_limits<std::size_t>::max() / 2) / psa->cbElements / lastCount)
      return E_OUTOFMEMORY;
    newCount = slice * lastCount;
  }
  const std::size_t oldCount = ElementCount(psa);

  // Dropped elements are released before realloc, while their data is still in the block.
  if (newCount < oldCount) ReleaseElements(psa, newCount, oldCount - newCount);
  if (newCount != oldCount) {
    // Zero elements keep a one-element block, as in SafeArrayCreate, so pvData is never null.
    const std::size_t bytes = (newCount ? newCount : 1) * psa->cbElements;
    void* data = std::realloc(psa->pvData, bytes);
    if (!data) return E_OUTOFMEMORY;  // on shrink the dropped elements are already zeroed
    if (newCount > oldCount)
      std::memset(static_cast<unsigned char*>(data) + oldCount * psa->cbElements, 0,
                  (newCount - oldCount) * psa->cbElements);
    psa->pvData = data;
  }
  bounds[last] = *psaboundNew;
  return S_OK;
}

// Makes an independent array with the same type, bounds and fixed-size flag; a null source gives a
// null copy and S_OK.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  SAFEARRAY* copy = SafeArrayCreate(psa->vt, psa->cDims, psa->rgsabound);
  if (!copy) return E_OUTOFMEMORY;
  copy->fFeatures = static_cast<USHORT>(copy->fFeatures | (psa->fFeatures & FADF_FIXEDSIZE));
  const std::size_t n = ElementCount(psa);
  if (IsOwnedKind(psa->vt)) {
    for (std::size_t i = 0; i < n; ++i) {
      const HRESULT hr =
          CopyElement(psa->vt, psa->cbElements, static_cast<const unsigned char*>(psa->pvData) + i * psa->cbElements,
                      static_cast<unsigned char*>(copy->pvData) + i * psa->cbElements);
      // Elements not yet copied are still zero from SafeArrayCreate, so destroying the partial
      // copy releases only what was already copied.
      if (FAILED(hr)) {
        SafeArrayDestroy(copy);
        return hr;
      }
    }
  } else if (n) {
    // Plain types are copied in a single block.
    std::memcpy(copy->pvData, psa->pvData, n * psa->cbElements);
  }
  *ppsaOut = copy;
  return S_OK;
}
