// BSTR allocation: a 32-bit byte count, the characters, then a 16-bit terminator.
#include "halvx/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The length prefix sits just before the pointer handed out, so every BSTR points kPrefix bytes
// past the start of its malloc block; SysFreeString and ByteLength step back by this amount.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// Builds a block holding the prefix, byteLength payload bytes and three zero bytes, and returns a
// pointer to the payload. A null bytes pointer yields a zero-filled payload of the requested
// length. Lengths within 16 of the 32-bit maximum are refused, so the stored count and the block
// size stay in range.
BSTR AllocBytes(const void* bytes, std::size_t byteLength) {
  if (byteLength > std::numeric_limits<std::uint32_t>::max() - 16) return nullptr;
  // Two terminating zero bytes always follow, plus one more for odd byte lengths.
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + byteLength + 3));
  if (!block) return nullptr;
  const auto len32 = static_cast<std::uint32_t>(byteLength);
  std::memcpy(block, &len32, kPrefix);
  unsigned char* data = block + kPrefix;
  if (bytes)
    std::memcpy(data, bytes, byteLength);
  else
    std::memset(data, 0, byteLength);
  // Three zeros cover both cases. For an even length, the first two form the 16-bit terminator.
  // For an odd length (from SysAllocStringByteLen), the aligned terminator starts one byte later
  // and still lies inside the block.
  data[byteLength] = data[byteLength + 1] = data[byteLength + 2] = 0;
  return reinterpret_cast<BSTR>(data);
}

// Reads the prefix with memcpy, so the access needs no alignment; s must be a non-null pointer
// that AllocBytes returned.
std::uint32_t ByteLength(BSTR s) {
  std::uint32_t n;
  std::memcpy(&n, reinterpret_cast<const unsigned char*>(s) - kPrefix, kPrefix);
  return n;
}

}  // namespace

// Counts characters up to the terminator, which is not copied because AllocBytes writes its own. A
// null text gives a null BSTR.
BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  std::size_t n = 0;
  while (text[n]) ++n;
  return AllocBytes(text, n * sizeof(OLECHAR));
}

// A null text allocates length zeroed characters, which BstrFromUtf8 then fills in place.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  return AllocBytes(text, static_cast<std::size_t>(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength) { return AllocBytes(bytes, byteLength); }

// The copy is allocated before the old string is freed, so a failed allocation leaves *target
// untouched. A null text frees *target and stores a null BSTR.
bool SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return false;
  BSTR copy = SysAllocString(text);
  if (text && !copy) return false;
  SysFreeString(*target);
  *target = copy;
  return true;
}

void SysFreeString(BSTR text) {
  if (text) std::free(reinterpret_cast<unsigned char*>(text) - kPrefix);
}

// Converts the stored byte count to characters, rounding an odd count down: 5 bytes give 2
// characters.
UINT SysStringLen(BSTR text) { return text ? ByteLength(text) / sizeof(OLECHAR) : 0; }

UINT SysStringByteLen(BSTR text) { return text ? ByteLength(text) : 0; }

namespace halvx::com {

// Decodes UTF-8 one sequence at a time. A byte that does not begin a complete sequence becomes one
// U+FFFD and consumes that byte; this covers stray continuation bytes, 0xC0, 0xC1, leads above
// 0xF4 and truncated sequences. A complete sequence that is overlong, a surrogate or above
// U+10FFFF becomes one U+FFFD for the whole sequence.
std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    auto cont = [&](std::size_t k) {
      return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto bits = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c < 0xE0 && cont(1)) {
      cp = (static_cast<char32_t>(c & 0x1F) << 6) | bits(1);
      len = 2;
    } else if (c >= 0xE0 && c < 0xF0 && cont(1) && cont(2)) {
      cp = (static_cast<char32_t>(c & 0x0F) << 12) | (bits(1) << 6) | bits(2);
      len = 3;
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else if (c >= 0xF0 && c < 0xF5 && cont(1) && cont(2) && cont(3)) {
      cp = (static_cast<char32_t>(c & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    }
    i += len;
    // Code points above the BMP become a surrogate pair. For U+1F600, cp - 0x10000 is 0xF600,
    // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Only a high surrogate immediately followed by a low one combines; an unpaired surrogate of
// either kind is written as U+FFFD, the bytes EF BF BD.
std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // lone surrogate
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

BSTR BstrFromUtf8(std::string_view text) {
  // ASCII is the common case: widen directly without an intermediate string.
  bool ascii = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  // Every byte is below 0x80, so each UTF-8 byte is one UTF-16 unit and the length is known before
  // allocating.
  if (ascii) {
    BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
    if (b)
      for (std::size_t i = 0; i < text.size(); ++i) b[i] = static_cast<OLECHAR>(text[i]);
    return b;
  }
  const std::u16string wide = Utf8ToUtf16(text);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string Utf8FromBstr(BSTR text) { return Utf16ToUtf8(BstrView(text)); }

}  // namespace halvx::com
