// The input side's binary data: definite and indefinite blocks ("#<n><length>..." and "#0...")
// and raw binary, into the caller's array or a new SAFEARRAY, byte-swapped where the source or
// the directive's byte order asks for it.
#include <algorithm>
#include <bit>

#include "io/format/scanner.h"

namespace halvx::io {
namespace {

// Bytes, element kind and SAFEARRAY type of a block element by the directive's size.
std::size_t BlockElement(SizeModifier size, ElementKind* element, VARTYPE* vt) {
  switch (size) {
    case SizeModifier::kShort: *element = ElementKind::kInt16, *vt = VT_I2; return 2;
    case SizeModifier::kLong: *element = ElementKind::kInt32, *vt = VT_I4; return 4;
    case SizeModifier::kFloat32Block: *element = ElementKind::kFloat, *vt = VT_R4; return 4;
    case SizeModifier::kFloat64Block: *element = ElementKind::kDouble, *vt = VT_R8; return 8;
    case SizeModifier::kInt64: *element = ElementKind::kInt64, *vt = VT_I8; return 8;
    default: *element = ElementKind::kUInt8, *vt = VT_UI1; return 1;
  }
}

// Raw binary has integer elements only.
std::size_t RawElement(SizeModifier size, ElementKind* element, VARTYPE* vt) {
  switch (size) {
    case SizeModifier::kShort: *element = ElementKind::kInt16, *vt = VT_I2; return 2;
    case SizeModifier::kLong: *element = ElementKind::kInt32, *vt = VT_I4; return 4;
    case SizeModifier::kInt64: *element = ElementKind::kInt64, *vt = VT_I8; return 8;
    default: *element = ElementKind::kUInt8, *vt = VT_UI1; return 1;
  }
}

void ByteSwapElements(void* data, std::size_t count, std::size_t size) {
  if (size < 2) return;
  auto* bytes = static_cast<unsigned char*>(data);
  for (std::size_t i = 0; i < count; ++i) std::reverse(bytes + i * size, bytes + (i + 1) * size);
}

[[nodiscard]] HRESULT CommitBinary(BinaryTarget* target) {
  return target->builder ? target->builder->Commit(target->arrayOut) : S_OK;
}

[[nodiscard]] HRESULT SwapStored(BinaryTarget* target, std::size_t elements, std::size_t size) {
  if (size < 2 || elements == 0) return S_OK;
  void* data = target->data;
  if (target->builder) {
    void* end = nullptr;
    HX_RETURN_IF_FAILED(target->builder->Extend(0, &end));
    data = static_cast<char*>(end) - elements * size;
  }
  ByteSwapElements(data, elements, size);
  return S_OK;
}

}  // namespace

HRESULT Scanner::TakeBinaryTarget(const ScanDirective& d, ElementKind element, VARTYPE vt, std::size_t size,
                                  BinaryTarget* target) {
  const std::int64_t count = d.fieldWidth > 0 ? d.fieldWidth : kNoCount;
  if (d.safeArray) {
    void* pointer = nullptr;
    HX_RETURN_IF_FAILED(args_.NextPointer(ArgKind::kOutSafeArray, &pointer));
    if (pointer == nullptr) return E_INVALIDARG;
    target->arrayOut = static_cast<SAFEARRAY**>(pointer);
    target->builder.emplace(vt);
  } else {
    if (count == kNoCount) return E_UNEXPECTED;
    HX_RETURN_IF_FAILED(TakeElements(element, count, &target->data));
  }
  if (count != kNoCount) target->maxBytes = static_cast<std::size_t>(count) * size;
  return S_OK;
}

// Reads up to bytes (kUnlimited: to the end of the message) into the target, whole elements
// only; *read receives the bytes stored.
HRESULT Scanner::ReadIntoTarget(BinaryTarget* target, std::size_t bytes, std::size_t size, std::size_t* read) {
  *read = 0;
  const std::size_t wanted = std::min(bytes, target->maxBytes);
  if (!target->builder) {
    HX_RETURN_IF_FAILED(in_.ReadBinary(target->data, wanted - wanted % size, read));
    *read -= *read % size;
    return S_OK;
  }
  // A SAFEARRAY grows with the data that actually arrives, never with what a header claims.
  constexpr std::size_t kPiece = 64 * 1024;
  while (*read < wanted && !in_.Ended()) {
    std::size_t piece = std::min(wanted - *read, kPiece);
    piece -= piece % size;
    if (piece == 0) break;
    void* area = nullptr;
    HX_RETURN_IF_FAILED(target->builder->Extend(piece / size, &area));
    std::size_t got = 0;
    const HRESULT hr = in_.ReadBinary(area, piece, &got);
    target->builder->Unextend((piece - (got - got % size)) / size);
    *read += got - got % size;
    HX_RETURN_IF_FAILED(hr);
    if (got % size != 0) break;  // the message ended inside an element
  }
  return S_OK;
}

HRESULT Scanner::ScanBlock(const ScanDirective& d) {
  ElementKind element = ElementKind::kNone;
  VARTYPE vt = VT_EMPTY;
  const std::size_t size = BlockElement(d.size, &element, &vt);
  BinaryTarget target;
  if (!d.suppress) HX_RETURN_IF_FAILED(TakeBinaryTarget(d, element, vt, size, &target));
  // Header: "#", the number of length digits, the length digits.
  char c = 0;
  bool got = false;
  HX_RETURN_IF_FAILED(in_.Next(&c, &got));
  if (!got || c != '#') return E_UNEXPECTED;
  HX_RETURN_IF_FAILED(in_.Next(&c, &got));
  if (!got || !IsDecimalDigit(c)) return E_UNEXPECTED;
  const int digits = c - '0';
  std::size_t length = 0;
  for (int i = 0; i < digits; ++i) {
    HX_RETURN_IF_FAILED(in_.Next(&c, &got));
    if (!got || !IsDecimalDigit(c)) return E_UNEXPECTED;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  const bool indefinite = digits == 0;
  if (d.suppress) return in_.Skip(indefinite ? InputReader::kToEnd : length, true);
  std::size_t read = 0;
  HX_RETURN_IF_FAILED(ReadIntoTarget(&target, indefinite ? kUnlimited : length, size, &read));
  if (!indefinite && read < length) {
    // What does not fit is read and dropped, so the reply stays in step.
    HX_RETURN_IF_FAILED(in_.Skip(length - read, true));
  }
  std::size_t elements = read / size;
  if (indefinite && size == 1 && in_.Ended() && elements > 0) {
    // An indefinite block ends with a line feed and END; the line feed is no data.
    const char* bytes = target.builder ? nullptr : static_cast<const char*>(target.data);
    char last = 0;
    if (bytes != nullptr) {
      last = bytes[elements - 1];
    } else {
      void* area = nullptr;
      HX_RETURN_IF_FAILED(target.builder->Extend(0, &area));
      last = static_cast<const char*>(area)[-1];
    }
    if (last == '\n') {
      --elements;
      if (target.builder) target.builder->Unextend(1);
    }
  }
  if (in_.Source()->GetByteSwap()) HX_RETURN_IF_FAILED(SwapStored(&target, elements, size));
  HX_RETURN_IF_FAILED(CommitBinary(&target));
  WriteBackCount(d, elements);
  return S_OK;
}

HRESULT Scanner::ScanRaw(const ScanDirective& d) {
  ElementKind element = ElementKind::kNone;
  VARTYPE vt = VT_EMPTY;
  const std::size_t size = RawElement(d.size, &element, &vt);
  const std::size_t bytes = d.fieldWidth > 0 ? static_cast<std::size_t>(d.fieldWidth) * size : kUnlimited;
  if (d.suppress) return in_.Skip(bytes == kUnlimited ? InputReader::kToEnd : bytes, true);
  BinaryTarget target;
  HX_RETURN_IF_FAILED(TakeBinaryTarget(d, element, vt, size, &target));
  std::size_t read = 0;
  HX_RETURN_IF_FAILED(ReadIntoTarget(&target, bytes, size, &read));
  const std::size_t elements = read / size;
  // Big-endian on the wire unless "!ol" says otherwise.
  if (d.byteOrder == ByteOrder::kBig && std::endian::native == std::endian::little) {
    HX_RETURN_IF_FAILED(SwapStored(&target, elements, size));
  }
  HX_RETURN_IF_FAILED(CommitBinary(&target));
  WriteBackCount(d, elements);
  return S_OK;
}

}  // namespace halvx::io
