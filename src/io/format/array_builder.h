// ArrayBuilder: a one-dimensional SAFEARRAY that grows as the input side's elements arrive; the
// destination receives it only when the directive succeeds.
#pragma once

#include <cstddef>

#include "halvx/com/hresult.h"
#include "halvx/com/safearray.h"

namespace halvx::io {

class ArrayBuilder {
 public:
  explicit ArrayBuilder(VARTYPE vt) : vt_(vt), size_(com::SafeArrayElementSize(vt)) {}

  // Room for n more elements at the end; *area points to it (valid until the next call).
  [[nodiscard]] HRESULT Extend(std::size_t n, void** area);
  // Gives back the last n elements of an Extend that were not filled.
  void Unextend(std::size_t n) { count_ -= n < count_ ? n : count_; }

  // Cuts the array to its elements and hands it to *dest, destroying what was there.
  [[nodiscard]] HRESULT Commit(SAFEARRAY** dest);

 private:
  com::SafeArray array_;
  VARTYPE vt_;
  std::size_t size_;
  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace halvx::io
