// Element sources of the output side's lists and blocks.
#include "io/format/output_elements.h"

#include <algorithm>

namespace halvx::io {

HRESULT TakeSafeArray(ArgList& args, VARTYPE vt, std::size_t elementSize, bool countMayShrink, std::int64_t count,
                      Elements* out) {
  SAFEARRAY* psa = nullptr;
  HX_RETURN_IF_FAILED(args.NextSafeArray(&psa));
  if (psa == nullptr || psa->cDims != 1 || psa->rgsabound[0].lLbound != 0) return E_INVALIDARG;
  if (vt != VT_EMPTY ? psa->vt != vt : psa->cbElements != elementSize) return E_INVALIDARG;
  const std::int64_t available = psa->rgsabound[0].cElements;
  out->data = psa->pvData;
  if (count == kNoCount || (countMayShrink && count < 1)) {
    out->count = available;
  } else {
    out->count = std::min(count, available);
  }
  return S_OK;
}

HRESULT TakePointer(ArgList& args, ElementKind element, std::int64_t count, Elements* out) {
  ElementsView view;
  HRESULT hr = args.NextElements(element, &view);
  // One-byte blocks also take the bytes of a char pointer: a C string, so its extent is known
  // (the terminating zero included) and a larger count is refused rather than read past it.
  if (FAILED(hr) && element == ElementKind::kUInt8) {
    const char* bytes = nullptr;
    hr = args.NextCString(&bytes);
    view = ElementsView{bytes, element, bytes != nullptr ? std::strlen(bytes) + 1 : kUnknownLength};
  }
  HX_RETURN_IF_FAILED(hr);
  if (view.data == nullptr) return E_INVALIDARG;
  if (view.length != kUnknownLength && static_cast<std::uint64_t>(count) > view.length) return E_INVALIDARG;
  out->data = view.data;
  out->count = count;
  return S_OK;
}

}  // namespace halvx::io
