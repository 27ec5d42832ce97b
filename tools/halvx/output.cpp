// Text and JSON rendering of command results.
#include "output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace halvx::cli {
namespace {

// The length of the valid UTF-8 sequence at the start of text and its code point; 0 when the
// first byte starts none (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t DecodeUtf8(std::string_view text, std::uint32_t* codePoint) {
  // Bytes are read as unsigned char so that lead and continuation bytes from 0x80 up compare as
  // 128 to 255 in the range checks below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Callers pass non-empty text only, since both loops stop on empty, so byte 0 always exists.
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
  // A sequence cut short by the end of the text is rejected before any continuation byte is read.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    // Each continuation byte must be 10xxxxxx and adds six bits: for C3 A9, cp starts at 0x03 and
    // becomes (0x03 << 6) | 0x29 = 0xE9.
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (byte(i) & 0x3Fu);
  }
  // This catches what the lead-byte ranges let through: E0 80 80 decodes to 0 (overlong), ED A0 80
  // to 0xD800 (a surrogate), and F4 90 80 80 to 0x110000 (too large).
  if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
    return 0;
  *codePoint = cp;
  return length;
}

// C0 controls, DEL and the C1 range U+0080 to U+009F.
bool IsControl(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

void AppendHex(std::string* out, const char* prefix, unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*X", prefix, digits, value);
  *out += buf;
}

void AppendEscaped(std::string* out, std::string_view s) {
  out->push_back('"');
  while (!s.empty()) {
    std::uint32_t cp = 0;
    const std::size_t length = DecodeUtf8(s, &cp);
    // Only one byte is skipped per failure, so decoding picks up again at the next byte, and each
    // byte of a broken sequence gets its own U+FFFD: E2 82 'A' becomes two replacements, then A.
    if (length == 0) {
      *out += "\\ufffd";  // not UTF-8: JSON text must be
      s.remove_prefix(1);
      continue;
    }
    switch (cp) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      case 0x2028:  // line and paragraph separators end a line in JavaScript
      case 0x2029: AppendHex(out, "\\u", cp, 4); break;
      default:
        if (IsControl(cp)) {
          AppendHex(out, "\\u", cp, 4);
        } else {
          out->append(s.substr(0, length));
        }
    }
    s.remove_prefix(length);
  }
  out->push_back('"');
}

void AppendJson(std::string* out, const Value& value) {
  using Fields = std::vector<std::pair<std::string, Value>>;
  if (std::holds_alternative<std::monostate>(value.v)) {
    *out += "null";
  } else if (const auto* s = std::get_if<std::string>(&value.v)) {
    AppendEscaped(out, *s);
  } else if (const auto* n = std::get_if<std::int64_t>(&value.v)) {
    *out += std::to_string(*n);
  } else if (const auto* d = std::get_if<double>(&value.v)) {
    // JSON has no token for NaN or infinity.
    if (!std::isfinite(*d)) {
      *out += "null";
    } else {
      char buf[40];
      // Fifteen significant digits: 0.1 is written 0.1, and 1e20 is written 1e+20, which the check
      // below leaves alone because it contains 'e'.
      std::snprintf(buf, sizeof buf, "%.15g", *d);
      *out += buf;
      // Reals stay reals for the reader: 12 is written 12.0.
      if (std::string_view(buf).find_first_of(".en") == std::string_view::npos) *out += ".0";
    }
  } else if (const auto* b = std::get_if<bool>(&value.v)) {
    *out += *b ? "true" : "false";
  } else if (const auto* fields = std::get_if<Fields>(&value.v)) {
    // Fields are written in stored order, and duplicate names are written as they are.
    out->push_back('{');
    bool first = true;
    for (const auto& [name, field] : *fields) {
      if (!first) out->push_back(',');
      first = false;
      AppendEscaped(out, name);
      out->push_back(':');
      AppendJson(out, field);
    }
    out->push_back('}');
  } else if (const auto* list = std::get_if<std::vector<Value>>(&value.v)) {
    out->push_back('[');
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (i) out->push_back(',');
      AppendJson(out, (*list)[i]);
    }
    out->push_back(']');
  }
}

// Gives the one-line text form of a leaf value; a record or list has no such form and yields an
// empty string.
std::string Scalar(const Value& value) {
  if (std::holds_alternative<std::monostate>(value.v)) return "-";
  if (const auto* s = std::get_if<std::string>(&value.v)) return TerminalText(*s);
  if (const auto* n = std::get_if<std::int64_t>(&value.v)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&value.v)) return FormatReal(*d);
  if (const auto* b = std::get_if<bool>(&value.v)) return *b ? "true" : "false";
  return {};
}

void AppendText(std::string* out, const std::vector<std::pair<std::string, Value>>& fields, int indent) {
  using Fields = std::vector<std::pair<std::string, Value>>;
  std::size_t width = 0;
  // Width is the longest name at this level, nested and list names included, so that scalar values
  // line up: with "id" and "voltage", "id" gets 7 spaces of padding and "voltage" gets 2.
  for (const auto& field : fields) width = std::max(width, field.first.size());
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  for (const auto& [name, value] : fields) {
    if (const auto* nested = std::get_if<Fields>(&value.v)) {
      *out += pad + name + ":\n";
      // A nested record is shown under its header, indented two more spaces, and aligned to its
      // own widest name.
      AppendText(out, *nested, indent + 2);
    } else if (const auto* list = std::get_if<std::vector<Value>>(&value.v)) {
      *out += pad + name + ":" + (list->empty() ? " (none)\n" : "\n");
      for (const Value& item : *list) {
        if (const auto* itemFields = std::get_if<Fields>(&item.v)) {
          std::string line;
          // A record inside a list becomes one line of k=v pairs separated by two spaces; a nested
          // record or list inside it shows as an empty value.
          for (const auto& [k, v] : *itemFields) line += (line.empty() ? "" : "  ") + k + "=" + Scalar(v);
          *out += pad + "  " + line + "\n";
        } else {
          *out += pad + "  " + Scalar(item) + "\n";
        }
      }
    } else {
      *out += pad + name + std::string(width - name.size() + 2, ' ') + Scalar(value) + "\n";
    }
  }
}

}  // namespace

std::string ToJson(const Value& value) {
  std::string out;
  AppendJson(&out, value);
  return out;
}

std::string ToText(const Record& record) {
  std::string out;
  AppendText(&out, record.fields, 0);
  return out;
}

namespace {

// TerminalText's escapes; with keepLayout, line breaks and backslashes pass unchanged.
std::string Escape(std::string_view text, bool keepLayout) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::uint32_t cp = 0;
    const std::size_t length = DecodeUtf8(text, &cp);
    // n is at least 1, so a byte that starts no valid sequence still moves the loop forward.
    const std::size_t n = std::max<std::size_t>(length, 1);
    if (keepLayout && length == 1 && (cp == '\\' || cp == '\n')) {
      out.push_back(static_cast<char>(cp));
    } else if (length == 1 && cp == '\\') {
      out += "\\\\";
    } else if (length == 1 && (cp == '\n' || cp == '\r' || cp == '\t')) {
      out += cp == '\n' ? "\\n" : cp == '\r' ? "\\r" : "\\t";
    } else if (length == 0 || IsControl(cp)) {
      // A stray byte alone, or each byte of a control character.
      for (std::size_t i = 0; i < n; ++i) AppendHex(&out, "\\x", static_cast<unsigned char>(text[i]), 2);
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace

std::string TerminalText(std::string_view text) { return Escape(text, false); }

std::string TerminalLines(std::string_view text) { return Escape(text, true); }

std::string StatusHex(long long code) {
  char buf[16];
  // The cast keeps the low 32 bits, so a negative status such as -1 is shown as 0xFFFFFFFF.
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(code));
  return buf;
}

// Tries precisions 6 to 15 and keeps the first text that parses back to exactly d; if none does,
// the 15-digit text stays.
std::string FormatReal(double d) {
  char buf[40];
  for (int precision = 6; precision <= 15; ++precision) {
    // For 1234567.5, precision 6 gives 1.23457e+06 and 7 gives 1234568, and neither matches; 8
    // gives 1234567.5, which does.
    std::snprintf(buf, sizeof buf, "%.*g", precision, d);
    if (std::strtod(buf, nullptr) == d) break;
  }
  return buf;
}

}  // namespace halvx::cli
