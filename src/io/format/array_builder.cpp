// ArrayBuilder's growth (doubling, within a ULONG element count) and hand-over.
#include "io/format/array_builder.h"

#include <algorithm>
#include <limits>

namespace halvx::io {

HRESULT ArrayBuilder::Extend(std::size_t n, void** area) {
  if (n > static_cast<std::size_t>(std::numeric_limits<ULONG>::max()) - count_) return E_OUTOFMEMORY;
  const std::size_t wanted = count_ + n;
  if (!array_) {
    array_.Attach(SafeArrayCreateVector(vt_, 0, static_cast<ULONG>(std::max<std::size_t>(wanted, 4))));
    if (!array_) return E_OUTOFMEMORY;
    capacity_ = std::max<std::size_t>(wanted, 4);
  } else if (wanted > capacity_) {
    const std::size_t grown = std::max(wanted, std::min<std::size_t>(capacity_ * 2, std::numeric_limits<ULONG>::max()));
    const SAFEARRAYBOUND bound{static_cast<ULONG>(grown), 0};
    if (FAILED(SafeArrayRedim(array_.Get(), &bound))) return E_OUTOFMEMORY;
    capacity_ = grown;
  }
  *area = static_cast<char*>(array_.Get()->pvData) + count_ * size_;
  count_ = wanted;
  return S_OK;
}

HRESULT ArrayBuilder::Commit(SAFEARRAY** dest) {
  if (!array_) {
    array_.Attach(SafeArrayCreateVector(vt_, 0, 0));
    if (!array_) return E_OUTOFMEMORY;
  } else if (count_ != capacity_) {
    const SAFEARRAYBOUND bound{static_cast<ULONG>(count_), 0};
    HX_RETURN_IF_FAILED(SafeArrayRedim(array_.Get(), &bound));
  }
  // The old array is the caller's to give up: a null one or a locked one it keeps is no reason
  // to lose the new result, so its destruction's status is not ours to report.
  static_cast<void>(SafeArrayDestroy(*dest));
  *dest = array_.Detach();
  return S_OK;
}

}  // namespace halvx::io
