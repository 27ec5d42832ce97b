// The output side's binary data: definite and indefinite blocks ("#<n><length>" and "#0") and
// raw binary, element by element in the byte order the target or the directive asks for.
#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>

#include "io/format/formatter.h"

namespace halvx::io {
namespace {

// Bytes and element kind of a block element by the directive's size.
std::size_t BlockElementSize(SizeModifier size, ElementKind* element) {
  // The returned size is the byte step between elements and the factor of the byte count. Any size
  // modifier not listed here, including none, gives one-byte kUInt8 elements.
  switch (size) {
    case SizeModifier::kShort: *element = ElementKind::kInt16; return 2;
    case SizeModifier::kLong: *element = ElementKind::kInt32; return 4;
    case SizeModifier::kFloat32Block: *element = ElementKind::kFloat; return 4;
    case SizeModifier::kFloat64Block: *element = ElementKind::kDouble; return 8;
    case SizeModifier::kInt64: *element = ElementKind::kInt64; return 8;
    default: *element = ElementKind::kUInt8; return 1;
  }
}

// Raw binary has integer elements only.
std::size_t RawElementSize(SizeModifier size, ElementKind* element) {
  // The float block sizes are not listed, so kFloat32Block and kFloat64Block fall to the one-byte
  // default in raw binary.
  switch (size) {
    case SizeModifier::kShort: *element = ElementKind::kInt16; return 2;
    case SizeModifier::kLong: *element = ElementKind::kInt32; return 4;
    case SizeModifier::kInt64: *element = ElementKind::kInt64; return 8;
    default: *element = ElementKind::kUInt8; return 1;
  }
}

}  // namespace

HRESULT Formatter::TakeBinaryElements(const Directive& d, const WriteFields& f, ElementKind element, std::size_t size,
                                      bool countMayShrink, Elements* elements) {
  // VT_EMPTY makes TakeSafeArray check only the element byte width against size, so any array of
  // that width is accepted. Without a count the whole array is taken, and for blocks
  // (countMayShrink) a count below 1 also takes all of it.
  if (d.safeArray) return TakeSafeArray(args_, VT_EMPTY, size, countMayShrink, f.count, elements);
  // A pointer argument carries no element count of its own, so the directive must supply one.
  if (f.count == kNoCount) return E_UNEXPECTED;
  return TakePointer(args_, element, f.count, elements);
}

HRESULT Formatter::WriteBlock(bool definite, const Directive& d, const WriteFields& f) {
  ElementKind element = ElementKind::kNone;
  const std::size_t size = BlockElementSize(d.size, &element);
  Elements elements;
  HX_RETURN_IF_FAILED(TakeBinaryElements(d, f, element, size, true, &elements));
  // For example, 3 kLong elements give 12 bytes; anything above the int32 maximum is refused
  // before a header is written.
  const std::int64_t byteCount = elements.count * static_cast<std::int64_t>(size);
  if (byteCount > std::numeric_limits<std::int32_t>::max()) return E_INVALIDARG;
  text_.Clear();
  if (definite) {
    // Both conversions fit their buffers: at most ten digits, and "10" for their number.
    char digits[16];
    // For a byteCount of 1200, digits is "1200" and length is "4", so the header becomes "#41200".
    const auto digitsEnd = std::to_chars(digits, digits + sizeof digits, byteCount).ptr;
    char length[4];
    const auto lengthEnd = std::to_chars(length, length + sizeof length, digitsEnd - digits).ptr;
    text_.Append('#');
    text_.Append(std::string_view(length, static_cast<std::size_t>(lengthEnd - length)));
    text_.Append(std::string_view(digits, static_cast<std::size_t>(digitsEnd - digits)));
  } else {
    // An indefinite block announces no length; the newline after its data ends it.
    text_.Append("#0");
  }
  HX_RETURN_IF_FAILED(WriteAll(target_, text_.Data(), text_.Size()));
  // Single bytes have no order; for wider elements the target decides whether to swap.
  const bool swap = size > 1 && target_->GetByteSwap();
  HX_RETURN_IF_FAILED(WriteElements(elements, size, swap));
  // The newline is written with sendEnd false, so it ends the block but not the message.
  return definite ? S_OK : target_->PutChar('\n', false);
}

HRESULT Formatter::WriteElements(const Elements& elements, std::size_t size, bool swap) {
  // Eight bytes holds the widest element either size table returns.
  unsigned char element[8];
  const auto* bytes = static_cast<const unsigned char*>(elements.data);
  for (std::int64_t i = 0; i < elements.count; ++i) {
    // Each element is copied out first, so a swap never modifies the caller's data.
    std::memcpy(element, bytes + i * static_cast<std::int64_t>(size), size);
    if (swap) std::reverse(element, element + size);
    HX_RETURN_IF_FAILED(WriteAll(target_, element, size));
  }
  return S_OK;
}

HRESULT Formatter::WriteRaw(const Directive& d, const WriteFields& f) {
  ElementKind element = ElementKind::kNone;
  const std::size_t size = RawElementSize(d.size, &element);
  Elements elements;
  HX_RETURN_IF_FAILED(TakeBinaryElements(d, f, element, size, false, &elements));
  const std::int64_t byteCount = elements.count * static_cast<std::int64_t>(size);
  if (byteCount > std::numeric_limits<std::int32_t>::max()) return E_INVALIDARG;
  // Big-endian on the wire unless "!ol" says otherwise.
  const bool little = d.byteOrder == ByteOrder::kLittle;
  // A little-endian host already holds the requested order, so all bytes go out in one write.
  if (little && std::endian::native == std::endian::little) {
    return WriteAll(target_, elements.data, static_cast<std::size_t>(byteCount));
  }
  // Reaching here on a little-endian host means big-endian was asked. Each multi-byte element is
  // then reversed, so a kLong 0x01020304 goes out as bytes 01 02 03 04.
  return WriteElements(elements, size, size > 1 && std::endian::native == std::endian::little);
}

}  // namespace halvx::io
