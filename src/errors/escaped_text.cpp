// Escaping of instrument text and of control characters in descriptions.
#include "errors/escaped_text.h"

#include <cstdint>

namespace halvx::errors {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHexEscape(std::string* out, unsigned char byte) {
  const char escape[4] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
  out->append(escape, sizeof escape);
}

bool IsC0OrDel(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The length of the valid UTF-8 sequence at the start of text (overlong forms, surrogates and
// code points beyond U+10FFFF are not valid), or 0 when it is none.
std::size_t Utf8SequenceLength(std::string_view text, std::uint32_t* codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t cp = 0;
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (byte(i) & 0x3Fu);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  *codePoint = cp;
  return length;
}

}  // namespace

std::string EscapeInstrumentText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::uint32_t cp = 0;
    const std::size_t length = Utf8SequenceLength(text, &cp);
    const bool control = length != 0 && (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F));
    if (length == 0 || control) {
      // An invalid byte alone, or each byte of a control character.
      const std::size_t n = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < n; ++i) AppendHexEscape(&out, static_cast<unsigned char>(text[i]));
      text.remove_prefix(n);
    } else if (text.front() == '\\') {
      out.append("\\\\");
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

bool EscapeDescriptionControls(std::string_view text, std::string* out) {
  // How many bytes at i form a control character to escape (a C1 one is two bytes in UTF-8).
  const auto controlLength = [&](std::size_t i) -> std::size_t {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (IsC0OrDel(byte)) return byte == '\n' || byte == '\r' || byte == '\t' ? 0 : 1;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return 2;
    }
    return 0;
  };
  std::size_t first = 0;
  while (first < text.size() && controlLength(first) == 0) ++first;
  if (first == text.size()) return false;
  std::string escaped(text.substr(0, first));
  escaped.reserve(text.size() + 8);
  for (std::size_t i = first; i < text.size();) {
    const std::size_t n = controlLength(i);
    if (n == 0) {
      escaped.push_back(text[i++]);
      continue;
    }
    for (std::size_t k = 0; k < n; ++k) AppendHexEscape(&escaped, static_cast<unsigned char>(text[i + k]));
    i += n;
  }
  *out = std::move(escaped);
  return true;
}

}  // namespace halvx::errors
