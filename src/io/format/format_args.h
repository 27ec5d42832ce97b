// Typed argument lists of the format engine: a tagged FormatArg per argument, read strictly
// left to right through ArgList. A directive that meets an argument of another kind fails with
// E_INVALIDARG instead of misreading memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <type_traits>

#include "halvx/com/bstr.h"
#include "halvx/com/hresult.h"
#include "halvx/com/safearray.h"

namespace halvx::io {

enum class ArgKind : std::uint8_t {
  kNull,   // nullptr: accepted by every pointer read, which then sees a null pointer
  kInt32,  // every integer of up to 32 bits except 16-bit ones, enumerations
  kInt16,  // 16-bit integers, VARIANT_BOOL
  kInt64,
  kDouble,
  kCString,  // const char*
  kBstr,
  kStdString,  // const std::string*
  kElements,   // const pointer to list or block elements, see ElementKind
  kSafeArray,  // SAFEARRAY*
  // Destinations of the input side.
  kOutUInt8,
  kOutInt16,  // int16_t*, VARIANT_BOOL*
  kOutInt32,
  kOutInt64,
  kOutFloat,
  kOutDouble,
  kOutChars,  // char buffer with its capacity
  kOutBstr,
  kOutStdString,
  kOutSafeArray,
  kOutElements,  // mutable pointer to list or block elements, see ElementKind
};

enum class ElementKind : std::uint8_t {
  kNone,
  kUInt8,
  kInt16,  // also VARIANT_BOOL
  kInt32,
  kInt64,
  kFloat,
  kDouble,
  kCString,
  kBstr,
  kStdString,
};

inline constexpr std::size_t kUnknownLength = std::numeric_limits<std::size_t>::max();

template <class T>
constexpr ElementKind ElementKindOf() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, std::uint8_t> || std::is_same_v<U, std::int8_t> || std::is_same_v<U, char>) {
    return ElementKind::kUInt8;
  } else if constexpr (std::is_same_v<U, std::int16_t> || std::is_same_v<U, std::uint16_t>) {
    return ElementKind::kInt16;
  } else if constexpr (std::is_same_v<U, std::int32_t> || std::is_same_v<U, std::uint32_t> ||
                       (std::is_enum_v<U> && sizeof(U) == 4)) {
    return ElementKind::kInt32;
  } else if constexpr (std::is_same_v<U, std::int64_t> || std::is_same_v<U, std::uint64_t> ||
                       std::is_same_v<U, long long> || std::is_same_v<U, unsigned long long>) {
    return ElementKind::kInt64;
  } else if constexpr (std::is_same_v<U, float>) {
    return ElementKind::kFloat;
  } else if constexpr (std::is_same_v<U, double>) {
    return ElementKind::kDouble;
  } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    return ElementKind::kCString;
  } else if constexpr (std::is_same_v<U, BSTR>) {
    return ElementKind::kBstr;
  } else if constexpr (std::is_same_v<U, std::string>) {
    return ElementKind::kStdString;
  } else {
    return ElementKind::kNone;
  }
}

// One argument. Trivially copyable and small: an argument array lives on the caller's stack.
class FormatArg {
 public:
  FormatArg(std::nullptr_t) : kind_(ArgKind::kNull) {}
  FormatArg(bool) = delete;  // almost always a mistake; pass a VARIANT_BOOL or an int

  // Integers and enumerations. 16-bit values keep their own kind ("VARIANT_BOOL" directives
  // want one); values of other sizes up to 32 bits travel as int32 (bit pattern kept).
  template <class T>
  requires(std::is_integral_v<T> || std::is_enum_v<T>) FormatArg(T value) {
    if constexpr (sizeof(T) == 2) {
      kind_ = ArgKind::kInt16;
      i64_ = static_cast<std::int16_t>(value);
    } else if constexpr (sizeof(T) <= 4) {
      kind_ = ArgKind::kInt32;
      i64_ = static_cast<std::int32_t>(value);
    } else {
      kind_ = ArgKind::kInt64;
      i64_ = static_cast<std::int64_t>(value);
    }
  }
  FormatArg(double value) : kind_(ArgKind::kDouble), f64_(value) {}
  FormatArg(float value) : kind_(ArgKind::kDouble), f64_(value) {}

  FormatArg(const char* text) : kind_(ArgKind::kCString), cptr_(text) {}
  FormatArg(char* text) : kind_(ArgKind::kCString), cptr_(text) {}
  FormatArg(BSTR text) : kind_(ArgKind::kBstr), cptr_(text) {}
  FormatArg(const std::string* text) : kind_(ArgKind::kStdString), cptr_(text) {}
  FormatArg(SAFEARRAY* array) : kind_(ArgKind::kSafeArray), cptr_(array) {}

  // List and block elements: a span knows its length, so a count beyond it is refused.
  template <class T>
  requires(ElementKindOf<T>() != ElementKind::kNone) FormatArg(std::span<const T> elements)
      : kind_(ArgKind::kElements), element_(ElementKindOf<T>()), length_(elements.size()), cptr_(elements.data()) {}
  template <class T>
  requires(ElementKindOf<T>() != ElementKind::kNone) FormatArg(const T* elements)
      : kind_(ArgKind::kElements), element_(ElementKindOf<T>()), cptr_(elements) {}

  // Destinations.
  FormatArg(std::uint8_t* out) : kind_(ArgKind::kOutUInt8), cptr_(out) {}
  FormatArg(std::int16_t* out) : kind_(ArgKind::kOutInt16), cptr_(out) {}
  FormatArg(std::int32_t* out) : kind_(ArgKind::kOutInt32), cptr_(out) {}
  FormatArg(std::int64_t* out) : kind_(ArgKind::kOutInt64), cptr_(out) {}
  FormatArg(float* out) : kind_(ArgKind::kOutFloat), cptr_(out) {}
  FormatArg(double* out) : kind_(ArgKind::kOutDouble), cptr_(out) {}
  FormatArg(BSTR* out) : kind_(ArgKind::kOutBstr), cptr_(out) {}
  FormatArg(std::string* out) : kind_(ArgKind::kOutStdString), cptr_(out) {}
  FormatArg(SAFEARRAY** out) : kind_(ArgKind::kOutSafeArray), cptr_(out) {}
  template <class T>
  requires(ElementKindOf<T>() != ElementKind::kNone && !std::is_const_v<T>) FormatArg(std::span<T> elements)
      : kind_(ArgKind::kOutElements), element_(ElementKindOf<T>()), length_(elements.size()), cptr_(elements.data()) {}

  // A char buffer of the input side, with its capacity in bytes (room for the NUL included).
  static FormatArg OutChars(char* buffer, std::size_t capacity) {
    FormatArg arg(nullptr);
    arg.kind_ = ArgKind::kOutChars;
    arg.cptr_ = buffer;
    arg.length_ = capacity;
    return arg;
  }

  ArgKind Kind() const { return kind_; }
  ElementKind Element() const { return element_; }
  std::size_t Length() const { return length_; }
  std::int64_t Int() const { return i64_; }
  double Double() const { return f64_; }
  const void* ConstPointer() const { return kind_ == ArgKind::kNull ? nullptr : cptr_; }
  void* Pointer() const { return kind_ == ArgKind::kNull ? nullptr : const_cast<void*>(cptr_); }

 private:
  ArgKind kind_;
  ElementKind element_ = ElementKind::kNone;
  std::size_t length_ = kUnknownLength;
  union {
    std::int64_t i64_;
    double f64_;
    const void* cptr_ = nullptr;  // destinations too: Pointer() gives the mutable view back
  };
};

// List elements as the format engine reads them.
struct ElementsView {
  const void* data = nullptr;
  ElementKind element = ElementKind::kNone;
  std::size_t length = kUnknownLength;  // known for spans
};

// A cursor over the arguments of one call.
class ArgList {
 public:
  explicit ArgList(std::span<const FormatArg> args) : args_(args) {}

  std::size_t Consumed() const { return next_; }
  std::size_t Remaining() const { return args_.size() - next_; }
  // The next argument without consuming it; null at the end.
  const FormatArg* Peek() const { return next_ < args_.size() ? &args_[next_] : nullptr; }

  // Each read consumes one argument and fails with E_INVALIDARG when the list is exhausted or
  // the argument is of another kind. Integers widen (16 to 32 to 64 bits), never narrow.
  [[nodiscard]] HRESULT NextInt32(std::int32_t* value);
  [[nodiscard]] HRESULT NextInt64(std::int64_t* value);
  [[nodiscard]] HRESULT NextDouble(double* value);
  [[nodiscard]] HRESULT NextCString(const char** text);
  [[nodiscard]] HRESULT NextBstr(BSTR* text);
  [[nodiscard]] HRESULT NextStdString(const std::string** text);
  [[nodiscard]] HRESULT NextSafeArray(SAFEARRAY** array);
  // Elements of the given kind; a null pointer comes back as data == nullptr.
  [[nodiscard]] HRESULT NextElements(ElementKind element, ElementsView* view);
  // Any pointer argument of the given kind, for the input side's destinations.
  [[nodiscard]] HRESULT NextPointer(ArgKind kind, void** pointer, std::size_t* length = nullptr);

 private:
  const FormatArg* Take(ArgKind kind);

  std::span<const FormatArg> args_;
  std::size_t next_ = 0;
};

// The arguments as an array on the caller's stack: no heap allocation.
template <class... Args>
std::array<FormatArg, sizeof...(Args)> MakeArgs(const Args&... args) {
  return {FormatArg(args)...};
}

}  // namespace halvx::io
