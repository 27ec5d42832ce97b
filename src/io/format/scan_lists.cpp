// The input side's lists: integers, reals, strings and enumeration tokens between separators,
// into the caller's array or a new SAFEARRAY.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "io/format/scanner.h"

namespace halvx::io {
namespace {

// Element type of a list directive, and the SAFEARRAY type that "$S" creates.
struct ListType {
  // What StoreElement writes for each list entry.
  ElementKind element;
  // VT_EMPTY for std::string and char pointer elements, which have no SAFEARRAY form.
  VARTYPE vt;
};

// Integer lists take their width from the size modifier (32-bit by default); real lists are double
// or float; enumeration lists fall to the default branch and use 16-bit elements for a boolean
// enumeration.
[[nodiscard]] HRESULT ListElementType(ReadKind kind, const ScanDirective& d, ListType* type) {
  switch (kind) {
    case ReadKind::kIntegerList:
      switch (d.size) {
        case SizeModifier::kByte: *type = {ElementKind::kUInt8, VT_UI1}; break;
        case SizeModifier::kShort: *type = {ElementKind::kInt16, VT_I2}; break;
        case SizeModifier::kInt64: *type = {ElementKind::kInt64, VT_I8}; break;
        default: *type = {ElementKind::kInt32, VT_I4}; break;
      }
      return S_OK;
    case ReadKind::kRealList:
      *type = d.IsDouble() ? ListType{ElementKind::kDouble, VT_R8} : ListType{ElementKind::kFloat, VT_R4};
      return S_OK;
    case ReadKind::kStringList:
      // A "$S" string list can only be built from BSTRs, since the other string kinds have no
      // VARTYPE.
      if (d.safeArray && d.stringType != StringType::kBstr) return E_UNEXPECTED;
      switch (d.stringType) {
        case StringType::kBstr: *type = {ElementKind::kBstr, VT_BSTR}; break;
        case StringType::kStdString: *type = {ElementKind::kStdString, VT_EMPTY}; break;
        case StringType::kChars: *type = {ElementKind::kCString, VT_EMPTY}; break;
      }
      return S_OK;
    default:
      *type = d.IsBooleanEnum() ? ListType{ElementKind::kInt16, VT_I2} : ListType{ElementKind::kInt32, VT_I4};
      return S_OK;
  }
}

// The slot is either a newly appended SAFEARRAY element, in which case index is not used, or
// element index of the caller's array. Integers are narrowed by cast: 300 stored as kUInt8 becomes
// 44.
[[nodiscard]] HRESULT StoreElement(const ListTarget& target, std::size_t index, const ListValue& v,
                                   std::size_t textCapacity) {
  void* slot = nullptr;
  std::size_t size = 0;
  switch (target.element) {
    case ElementKind::kUInt8: size = 1; break;
    case ElementKind::kInt16: size = 2; break;
    case ElementKind::kInt32:
    case ElementKind::kFloat: size = 4; break;
    case ElementKind::kInt64:
    case ElementKind::kDouble: size = 8; break;
    case ElementKind::kBstr: size = sizeof(BSTR); break;
    case ElementKind::kCString: size = sizeof(char*); break;
    default: size = sizeof(std::string); break;
  }
  // With a builder each call appends exactly one element.
  if (target.builder != nullptr) {
    HX_RETURN_IF_FAILED(target.builder->Extend(1, &slot));
  } else {
    slot = static_cast<char*>(target.data) + index * size;
  }
  switch (target.element) {
    case ElementKind::kUInt8: {
      const auto x = static_cast<std::uint8_t>(v.integer);
      std::memcpy(slot, &x, 1);
      return S_OK;
    }
    case ElementKind::kInt16: {
      const auto x = static_cast<std::int16_t>(v.integer);
      std::memcpy(slot, &x, 2);
      return S_OK;
    }
    case ElementKind::kInt32: {
      const auto x = static_cast<std::int32_t>(v.integer);
      std::memcpy(slot, &x, 4);
      return S_OK;
    }
    case ElementKind::kInt64: std::memcpy(slot, &v.integer, 8); return S_OK;
    case ElementKind::kFloat: {
      const auto x = static_cast<float>(v.real);
      std::memcpy(slot, &x, 4);
      return S_OK;
    }
    case ElementKind::kDouble: std::memcpy(slot, &v.real, 8); return S_OK;
    case ElementKind::kBstr: {
      BSTR text = com::BstrFromUtf8(v.text);
      // The element just appended is removed again, so the SAFEARRAY holds only stored values.
      if (text == nullptr) {
        if (target.builder != nullptr) target.builder->Unextend(1);
        return E_OUTOFMEMORY;
      }
      // Any BSTR already in the slot is freed before the new one replaces it.
      BSTR old = nullptr;
      std::memcpy(&old, slot, sizeof old);
      SysFreeString(old);
      std::memcpy(slot, &text, sizeof text);
      return S_OK;
    }
    // The slot holds the caller's char pointer, and the text is copied behind it: with
    // textCapacity 8, "VOLTAGE:DC" is stored as "VOLTAGE" plus its terminator.
    case ElementKind::kCString: {
      char* buffer = nullptr;
      std::memcpy(&buffer, slot, sizeof buffer);
      if (buffer == nullptr) return E_INVALIDARG;
      const std::size_t n = std::min(v.text.size(), textCapacity - 1);
      std::memcpy(buffer, v.text.data(), n);
      buffer[n] = '\0';
      return S_OK;
    }
    default: static_cast<std::string*>(slot)->assign(v.text); return S_OK;
  }
}

}  // namespace

// The caller's element array for count elements.
// The caller's element array for count elements.
HRESULT Scanner::TakeElements(ElementKind element, std::int64_t count, void** data) {
  // The next argument is only peeked at first, so its kind can choose which pointer kind
  // NextPointer is asked for.
  const FormatArg* arg = args_.Peek();
  if (arg == nullptr) return E_INVALIDARG;
  if (arg->Kind() == ArgKind::kOutChars && element == ElementKind::kUInt8) {
    // A char buffer holds byte elements too.
    std::size_t capacity = 0;
    HX_RETURN_IF_FAILED(args_.NextPointer(ArgKind::kOutChars, data, &capacity));
    if (capacity != kUnknownLength && static_cast<std::uint64_t>(count) > capacity) return E_INVALIDARG;
    return *data == nullptr ? E_INVALIDARG : S_OK;
  }
  // Apart from a null argument, the array's element kind must match the directive's exactly.
  if (arg->Kind() != ArgKind::kNull && arg->Element() != element) return E_INVALIDARG;
  std::size_t length = kUnknownLength;
  HX_RETURN_IF_FAILED(
      args_.NextPointer(arg->Kind() == ArgKind::kNull ? ArgKind::kNull : ArgKind::kOutElements, data, &length));
  if (*data == nullptr) return E_INVALIDARG;
  // A known length shorter than the count is refused before anything is read: count 10 into 8
  // elements fails.
  if (length != kUnknownLength && static_cast<std::uint64_t>(count) > length) return E_INVALIDARG;
  return S_OK;
}

HRESULT Scanner::ReadListElement(ReadKind kind, const ScanDirective& d, const FieldRules& wordRules,
                                 std::size_t wordLimit, ListValue* value) {
  // A word cut at the limit is stored cut, as a single string or token is.
  bool overflowed = false;
  switch (kind) {
    case ReadKind::kIntegerList: return ReadIntegerValue(d, &value->integer);
    case ReadKind::kRealList:
      HX_RETURN_IF_FAILED(ReadRealOfDirective(d, &value->real));
      // A float list refuses a value that a float cannot hold, rather than storing it changed.
      return d.IsDouble() || FitsFloat(value->real) ? S_OK : E_UNEXPECTED;
    case ReadKind::kStringList:
      HX_RETURN_IF_FAILED(ReadField(wordRules, wordLimit, &overflowed));
      value->text = scratch_.View();
      return S_OK;
    default: {
      // An enumeration element is read as a word, then turned into its value by the resolver.
      HX_RETURN_IF_FAILED(ReadField(wordRules, wordLimit, &overflowed));
      LONG parsed = 0;
      HX_RETURN_IF_FAILED(ParseToken(d, &parsed));
      value->integer = parsed;
      return S_OK;
    }
  }
}

// After an element: true when a separator follows (and more of the message), false at the end
// of the list. The first non-blank character that is no separator ends the list and is
// consumed with it.
HRESULT Scanner::NextSeparator(const ScanDirective& d, bool* more) {
  *more = false;
  char c = 0;
  bool got = false;
  // Blanks are skipped unless a blank is itself a separator, as in a space-separated list.
  for (;;) {
    HX_RETURN_IF_FAILED(in_.Next(&c, &got));
    if (!got) return S_OK;
    if (!IsSpace(c) || d.separators.Contains(c)) break;
  }
  // Any other character ends the list and is not returned to the input.
  if (!d.separators.Contains(c)) return S_OK;
  // A separator that ends the message ends the list as well.
  HX_RETURN_IF_FAILED(in_.Next(&c, &got));
  if (!got) return S_OK;
  HX_RETURN_IF_FAILED(in_.PushBack());
  *more = true;
  return S_OK;
}

HRESULT Scanner::ScanList(ReadKind kind, const ScanDirective& d) {
  ListType type{};
  HX_RETURN_IF_FAILED(ListElementType(kind, d, &type));
  // The caller's array needs a count; only a SAFEARRAY can grow to fit the reply.
  if (!d.safeArray && d.listCount == kNoCount) return E_UNEXPECTED;
  // Into a SAFEARRAY a count of 0 (or none) means as many elements as the reply holds.
  const std::int64_t count = d.safeArray && d.listCount == 0 ? kNoCount : d.listCount;
  FieldRules wordRules;
  std::size_t wordLimit = kUnlimited;
  // Only string and enumeration lists read words; numbers use their own readers.
  if (kind == ReadKind::kStringList || kind == ReadKind::kEnumList) {
    wordRules.stop = Stop::kSpace;
    wordRules.skipSpace = true;
    wordRules.quote = d.quote;
    wordRules.listSeparators = &d.separators;
    if (kind == ReadKind::kEnumList) {
      HX_RETURN_IF_FAILED(MaxTokenLength(d, &wordLimit));
      wordRules.dropOverflow = false;  // as for a single enumeration word
      wordRules.leadingBlanksUncounted = true;
    } else {
      wordLimit = WidthLimit(d, true);
      // A single-quoted word is given two more characters than the width allows.
      if (d.quote == Quote::kSingle && wordLimit != kUnlimited) wordLimit += 2;
    }
  }
  ListTarget target;
  target.element = type.element;
  std::optional<ArrayBuilder> builder;
  SAFEARRAY** arrayOut = nullptr;
  std::size_t textCapacity = 0;
  // A suppressed list takes no argument: its elements are read and dropped.
  if (!d.suppress) {
    if (d.safeArray) {
      void* pointer = nullptr;
      HX_RETURN_IF_FAILED(args_.NextPointer(ArgKind::kOutSafeArray, &pointer));
      if (pointer == nullptr) return E_INVALIDARG;
      arrayOut = static_cast<SAFEARRAY**>(pointer);
      builder.emplace(type.vt);
      target.builder = &*builder;
    } else {
      HX_RETURN_IF_FAILED(TakeElements(type.element, count, &target.data));
    }
    if (type.element == ElementKind::kCString) {
      // Buffers behind char pointers have no known size: the width gives it.
      if (d.fieldWidth <= 0) return E_INVALIDARG;
      textCapacity = static_cast<std::size_t>(d.fieldWidth);
      wordLimit = std::min(wordLimit, textCapacity - 1);
    }
  }
  std::size_t stored = 0;
  for (;;) {
    if (count != kNoCount && stored >= static_cast<std::size_t>(count)) break;
    ListValue value;
    HX_RETURN_IF_FAILED(ReadListElement(kind, d, wordRules, wordLimit, &value));
    if (!d.suppress) HX_RETURN_IF_FAILED(StoreElement(target, stored, value, textCapacity));
    ++stored;
    // A separator is looked for only between elements, never after the last element the count
    // allows.
    if (in_.Ended() || (count != kNoCount && stored >= static_cast<std::size_t>(count))) break;
    bool more = false;
    HX_RETURN_IF_FAILED(NextSeparator(d, &more));
    if (!more) break;
  }
  // The SAFEARRAY is handed to the caller only after every element has been stored.
  if (arrayOut != nullptr) HX_RETURN_IF_FAILED(builder->Commit(arrayOut));
  // The count written back is the number of elements read, even when they were suppressed.
  WriteBackCount(d, stored);
  return S_OK;
}

}  // namespace halvx::io
