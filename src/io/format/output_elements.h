// Where the output side's list and block elements come from: a SAFEARRAY ("$S") or a pointer
// argument, with the count the directive asks for checked against what the argument holds.
#pragma once

#include <cstdint>
#include <cstring>

#include "halvx/com/hresult.h"
#include "io/format/directive.h"
#include "io/format/format_args.h"

namespace halvx::io {

struct Elements {
  const void* data = nullptr;
  std::int64_t count = 0;
};

// From a SAFEARRAY argument: one-dimensional, zero-based, of type vt (or, with VT_EMPTY, of
// elements of elementSize bytes). count kNoCount takes all elements, as does a count below 1
// when countMayShrink; a larger count is cut to the array.
[[nodiscard]] HRESULT TakeSafeArray(ArgList& args, VARTYPE vt, std::size_t elementSize, bool countMayShrink,
                                    std::int64_t count, Elements* out);
// From a pointer argument of the element kind: count elements, refused when the argument's
// known length is shorter.
[[nodiscard]] HRESULT TakePointer(ArgList& args, ElementKind element, std::int64_t count, Elements* out);

template <class T>
T LoadElement(const void* base, std::int64_t index) {
  T value;
  std::memcpy(&value, static_cast<const char*>(base) + index * static_cast<std::int64_t>(sizeof(T)), sizeof(T));
  return value;
}

}  // namespace halvx::io
