// ArgList: typed, left-to-right reads of the format engine's arguments.
#include "io/format/format_args.h"

namespace halvx::io {

// Consumes the argument only when its kind matches exactly, with no widening; a mismatch or the
// end of the list leaves the cursor where it was.
const FormatArg* ArgList::Take(ArgKind kind) {
  if (next_ >= args_.size()) return nullptr;
  const FormatArg* arg = &args_[next_];
  if (arg->Kind() != kind) return nullptr;
  ++next_;
  return arg;
}

HRESULT ArgList::NextInt32(std::int32_t* value) {
  const FormatArg* arg = Peek();
  // 16-bit arguments were stored sign-extended into the 64-bit field, so narrowing back to 32 bits
  // keeps their value; kInt64 is refused so that nothing narrows.
  if (arg == nullptr || (arg->Kind() != ArgKind::kInt32 && arg->Kind() != ArgKind::kInt16)) return E_INVALIDARG;
  ++next_;
  *value = static_cast<std::int32_t>(arg->Int());
  return S_OK;
}

HRESULT ArgList::NextInt64(std::int64_t* value) {
  const FormatArg* arg = Peek();
  if (arg == nullptr ||
      (arg->Kind() != ArgKind::kInt64 && arg->Kind() != ArgKind::kInt32 && arg->Kind() != ArgKind::kInt16)) {
    return E_INVALIDARG;
  }
  ++next_;
  *value = arg->Int();
  return S_OK;
}

// A float argument was already tagged kDouble when constructed, so one exact kind covers both.
HRESULT ArgList::NextDouble(double* value) {
  const FormatArg* arg = Take(ArgKind::kDouble);
  if (arg == nullptr) return E_INVALIDARG;
  *value = arg->Double();
  return S_OK;
}

namespace {

// A pointer argument of the wanted kind, or nullptr given as such.
bool IsPointerOf(const FormatArg* arg, ArgKind kind) {
  // kNull matches every pointer kind, so a nullptr argument reads as a null pointer of whatever
  // type the directive wants.
  return arg != nullptr && (arg->Kind() == kind || arg->Kind() == ArgKind::kNull);
}

}  // namespace

HRESULT ArgList::NextCString(const char** text) {
  const FormatArg* arg = Peek();
  if (!IsPointerOf(arg, ArgKind::kCString)) return E_INVALIDARG;
  ++next_;
  *text = static_cast<const char*>(arg->ConstPointer());
  return S_OK;
}

HRESULT ArgList::NextBstr(BSTR* text) {
  const FormatArg* arg = Peek();
  if (!IsPointerOf(arg, ArgKind::kBstr)) return E_INVALIDARG;
  ++next_;
  *text = static_cast<BSTR>(const_cast<void*>(arg->ConstPointer()));
  return S_OK;
}

HRESULT ArgList::NextStdString(const std::string** text) {
  const FormatArg* arg = Peek();
  if (!IsPointerOf(arg, ArgKind::kStdString)) return E_INVALIDARG;
  ++next_;
  *text = static_cast<const std::string*>(arg->ConstPointer());
  return S_OK;
}

HRESULT ArgList::NextSafeArray(SAFEARRAY** array) {
  const FormatArg* arg = Peek();
  if (!IsPointerOf(arg, ArgKind::kSafeArray)) return E_INVALIDARG;
  ++next_;
  *array = static_cast<SAFEARRAY*>(const_cast<void*>(arg->ConstPointer()));
  return S_OK;
}

HRESULT ArgList::NextElements(ElementKind element, ElementsView* view) {
  const FormatArg* arg = Peek();
  if (arg == nullptr) return E_INVALIDARG;
  switch (arg->Kind()) {
    // A null list has neither data nor a known length, so a directive can tell it apart from an
    // empty span.
    case ArgKind::kNull: *view = ElementsView{nullptr, element, kUnknownLength}; break;
    case ArgKind::kElements:
    case ArgKind::kOutElements:
      if (arg->Element() != element) return E_INVALIDARG;
      *view = ElementsView{arg->ConstPointer(), element, arg->Length()};
      break;
    // A pointer to the first string object or to the first output value is also a list.
    case ArgKind::kStdString:
      // A bare std::string pointer counts as a list only when string elements are wanted; its
      // length stays unknown.
      if (element != ElementKind::kStdString) return E_INVALIDARG;
      *view = ElementsView{arg->ConstPointer(), element, kUnknownLength};
      break;
    default: return E_INVALIDARG;
  }
  // Reached only on success: every failing case returns first, so the cursor never moves past a
  // refused argument.
  ++next_;
  return S_OK;
}

HRESULT ArgList::NextPointer(ArgKind kind, void** pointer, std::size_t* length) {
  const FormatArg* arg = Peek();
  if (!IsPointerOf(arg, kind)) return E_INVALIDARG;
  ++next_;
  *pointer = arg->Pointer();
  // For OutChars this is the buffer's capacity; for a pointer made without a span it is
  // kUnknownLength.
  if (length != nullptr) *length = arg->Length();
  return S_OK;
}

}  // namespace halvx::io
