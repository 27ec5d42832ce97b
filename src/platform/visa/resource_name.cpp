// The resource-name grammar table and the parser driven by it.
#include "platform/visa/resource_name.h"

#include <charconv>
#include <vector>

#include "platform/visa/visa_status.h"

namespace halvx::visa {
namespace {

// Both SOCKET fields lack a default, so both are required: "TCPIP::h::SOCKET" fails with "too few
// fields".
constexpr FieldRule kSocketFields[] = {
    {FieldId::kHost, "host", ""},
    {FieldId::kPort, "port", ""},
};
// The device name defaults to "inst0", so "tcpip::h" and "TCPIP0::h::inst0::INSTR" give the same
// canonical form.
constexpr FieldRule kInstrFields[] = {
    {FieldId::kHost, "host", ""},
    {FieldId::kLanDeviceName, "lan device name", "inst0"},
};

// The HiSLIP row is taken only when exactly two field tokens come before the class and the second
// one starts with the row's device prefix.
constexpr FieldRule kHislipFields[] = {
    {FieldId::kHost, "[[id]@]host", ""},
    {FieldId::kHislipDevice, "hislipN[,port]", ""},
};

// Row order matters because the selection loops in ParseResourceName keep the last match. The
// HiSLIP row comes last and shares TCPIP and INSTR with the plain INSTR row. Only its device
// prefix sets it apart, and the other rows have no prefix.
constexpr GrammarRow kGrammar[] = {
    {ResourceKind::kTcpipSocket, InterfaceType::kTcpip, "TCPIP", "SOCKET", false, false, kSocketFields},
    {ResourceKind::kTcpipInstr, InterfaceType::kTcpip, "TCPIP", "INSTR", true, false, kInstrFields},
    {ResourceKind::kAsrlInstr, InterfaceType::kAsrl, "ASRL", "INSTR", true, true, {}},
    {ResourceKind::kTcpipHislip, InterfaceType::kTcpip, "TCPIP", "INSTR", true, false, kHislipFields, "hislip"},
};

// This port is used when the HiSLIP device token has no ",port". AppendField leaves it out of the
// canonical form again.
constexpr std::uint16_t kHislipDefaultPort = 4880;

// Interfaces VISA names but this layer does not offer: a well-formed name for them is
// "resource not found" rather than "invalid name". Longer keywords first.
constexpr std::string_view kAbsentInterfaces[] = {"GPIB-VXI", "GPIB", "VXI", "USB", "PXI"};

// Case folding covers ASCII only: only 'a' to 'z' are raised, other bytes compare as they are, and
// a difference in length fails at once.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The length check comes first, so substr never cuts a shorter text. For example, "tcpip0" starts
// with "TCPIP".
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Splits at "::" outside square brackets (an IPv6 host is "[::1]"). False on an open bracket.
bool SplitTokens(std::string_view text, std::vector<std::string_view>* tokens) {
  // depth counts open '[' characters. A ']' with no open '[' is kept as an ordinary character.
  // "TCPIP::[::1]::INSTR" splits into "TCPIP", "[::1]" and "INSTR".
  std::size_t start = 0, depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[')
      ++depth;
    else if (text[i] == ']' && depth > 0)
      --depth;
    else if (depth == 0 && text[i] == ':' && i + 1 < text.size() && text[i + 1] == ':') {
      // Empty tokens, as in "TCPIP::::INSTR", are kept here and later refused by the field rules.
      tokens->push_back(text.substr(start, i - start));
      start = i + 2;
      // Both colons are consumed, so "a:::b" splits into "a" and ":b". The caller then rejects the
      // ':' at the edge of a token.
      ++i;
    }
  }
  if (depth != 0) return false;
  // The last piece is always pushed, so tokens is never empty after a true result, and the caller
  // reads tokens.front() without a check.
  tokens->push_back(text.substr(start));
  return true;
}

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A stored-credentials name: a letter, then letters, digits and '-' (empty: anonymous).
bool ValidCredentialId(std::string_view id) {
  if (id.empty()) return true;
  // The first character must be a letter: IsAlnum excludes punctuation and the digit test excludes
  // digits. "lab-1" passes; "1lab" and "-x" do not.
  if (!IsAlnum(id.front()) || (id.front() >= '0' && id.front() <= '9')) return false;
  for (char c : id)
    if (!IsAlnum(c) && c != '-') return false;
  return true;
}

template <class T>
bool ParseNumber(std::string_view s, T* out) {
  // Only ASCII digits get through, so an empty string, a sign or a space is refused before
  // from_chars runs.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  // from_chars fails on a value too large for T, so "70000" read into a std::uint16_t board fails.
  // Trailing characters also fail, because p must reach the end.
  return ec == std::errc() && p == s.data() + s.size();
}

// Optional parts are bracketed. The INSTR row, for example, gives "TCPIP[board]::host[::lan device
// name][::INSTR]".
std::string Usage(const GrammarRow& row) {
  std::string u(row.interfaceKeyword);
  u += row.boardMayBePath ? "[board or /dev/path]" : "[board]";
  for (const FieldRule& f : row.fields) {
    u += f.defaultValue.empty() ? "::" : "[::";
    u += f.name;
    if (!f.defaultValue.empty()) u += "]";
  }
  u += row.classOptional ? "[::" : "::";
  u += row.classKeyword;
  if (row.classOptional) u += "]";
  return u;
}

// Whether or not error is null, the status is returned. row is null before a row is chosen, and
// the message then carries no usage text.
[[nodiscard]] HRESULT Invalid(std::string_view text, const GrammarRow* row, std::string_view why, std::string* error) {
  if (error) {
    *error = "'" + std::string(text) + "': " + std::string(why);
    if (row) *error += " (expected " + Usage(*row) + ")";
  }
  return VI_ERROR_INV_RSRC_NAME;
}

// Fills one field of out from its token; false when the token does not fit the field.
bool StoreField(const FieldRule& rule, std::string_view token, ResourceName* out) {
  switch (rule.id) {
    case FieldId::kHost:
      // Only HiSLIP names split off an '@'. For the other kinds, '@' is not among the refused
      // characters, so "a@b" stays whole as the host.
      if (out->kind == ResourceKind::kTcpipHislip) {
        // "[id]@host": a secure connection, anonymous or with the stored credentials "id".
        if (const std::size_t at = token.find('@'); at != std::string_view::npos) {
          // "@host" gives an empty id, meaning a secure anonymous connection. "lab@host" gives the
          // credentials "lab".
          const std::string_view id = token.substr(0, at);
          if (!ValidCredentialId(id)) return false;
          out->secureSyntax = true;
          out->credentialId = id;
          token.remove_prefix(at + 1);
        }
      }
      // "[fe80::1]" is stored as "fe80::1". Any bracket that is still left over is refused by the
      // next check.
      if (token.size() >= 2 && token.front() == '[' && token.back() == ']') token = token.substr(1, token.size() - 2);
      if (token.empty() || token.find_first_of(" \t[]") != std::string_view::npos) return false;
      out->host = token;
      return true;
    case FieldId::kPort: {
      unsigned port = 0;
      // Zero and values above 65535 are refused. "5025" is stored as 5025.
      if (!ParseNumber(token, &port) || port == 0 || port > 65535) return false;
      out->port = static_cast<std::uint16_t>(port);
      return true;
    }
    case FieldId::kLanDeviceName:
      if (token.empty() || token.find_first_of(" \t[]") != std::string_view::npos) return false;
      out->lanDeviceName = token;
      return true;
    case FieldId::kHislipDevice: {
      // "hislip" and letters or digits, then an optional ",port".
      std::string_view device = token;
      unsigned port = kHislipDefaultPort;
      if (const std::size_t comma = token.find(','); comma != std::string_view::npos) {
        device = token.substr(0, comma);
        // "hislip0," (an empty port) and "hislip0,0" are both refused.
        if (!ParseNumber(token.substr(comma + 1), &port) || port == 0 || port > 65535) return false;
      }
      // The "hislip" start itself is not checked here; row selection in ParseResourceName has
      // already checked it.
      for (char c : device)
        if (!IsAlnum(c)) return false;
      out->lanDeviceName = device;
      out->hislipPort = static_cast<std::uint16_t>(port);
      return true;
    }
  }
  // This line is reached only by a FieldId value outside the listed enumerators.
  return false;
}

// AppendField writes each field back in the form StoreField accepts, so parsing the canonical text
// gives the same fields.
void AppendField(const FieldRule& rule, const ResourceName& r, std::string* s) {
  *s += "::";
  switch (rule.id) {
    case FieldId::kHost:
      // An anonymous secure name keeps its bare '@' prefix: "@host".
      if (r.secureSyntax) *s += r.credentialId + "@";
      *s += r.host.find(':') != std::string::npos ? "[" + r.host + "]" : r.host;
      break;
    case FieldId::kPort: *s += std::to_string(r.port); break;
    case FieldId::kLanDeviceName: *s += r.lanDeviceName; break;
    case FieldId::kHislipDevice:
      *s += r.lanDeviceName;
      if (r.hislipPort != kHislipDefaultPort) *s += "," + std::to_string(r.hislipPort);
      break;
  }
}

}  // namespace

std::span<const GrammarRow> ResourceGrammar() { return kGrammar; }

// Board 1 maps to "/dev/ttyS0" and board 3 to "/dev/ttyS2". Board 0 maps to an empty path.
std::string SerialPathForBoard(std::uint16_t board) {
  return board == 0 ? std::string() : "/dev/ttyS" + std::to_string(board - 1);
}

HRESULT ParseResourceName(std::string_view text, ResourceName* out, std::string* error) {
  if (!out) return E_POINTER;
  *out = ResourceName{};
  if (text.empty()) return Invalid(text, nullptr, "the name is empty", error);
  std::vector<std::string_view> tokens;
  if (!SplitTokens(text, &tokens)) return Invalid(text, nullptr, "unbalanced '[' in the host", error);
  // ":::" has no single reading (and the canonical form would read back differently).
  for (std::string_view t : tokens)
    if (!t.empty() && (t.front() == ':' || t.back() == ':'))
      return Invalid(text, nullptr, "a ':' next to a '::' separator", error);

  // The interface keyword starts the first token; the rows sharing it differ by class.
  const std::string_view head = tokens.front();
  // keyword takes the row's upper-case spelling, so later row matches can use ==. For example,
  // "asrl2" gives keyword "ASRL" and board text "2".
  std::string_view keyword;
  for (const GrammarRow& row : kGrammar)
    if (StartsWithNoCase(head, row.interfaceKeyword)) keyword = row.interfaceKeyword;
  // A known but absent interface reports "not found" instead of "invalid". "GPIB-VXI" is tested
  // before "GPIB" so that the message names the longer keyword.
  if (keyword.empty()) {
    for (std::string_view absent : kAbsentInterfaces)
      if (StartsWithNoCase(head, absent)) {
        if (error)
          *error = "'" + std::string(text) + "': the " + std::string(absent) + " interface is not available here";
        return VI_ERROR_RSRC_NFOUND;
      }
    return Invalid(text, nullptr, "unknown interface (expected TCPIP or ASRL)", error);
  }

  const GrammarRow* row = nullptr;
  // fieldEnd is one past the last field token. Without a class token it is tokens.size().
  std::size_t fieldEnd = tokens.size();
  // A lone token such as "ASRL1" holds only keyword and board, so it is never read as a class.
  if (tokens.size() > 1) {
    for (const GrammarRow& r : kGrammar)
      if (r.devicePrefix.empty() && r.interfaceKeyword == keyword && EqualsNoCase(tokens.back(), r.classKeyword))
        row = &r;
    if (row) fieldEnd = tokens.size() - 1;
  }
  // With no class token, the row whose class may be omitted is used. SOCKET is not such a row, so
  // "TCPIP::h::5025" reads as INSTR with device "5025".
  if (!row) {
    for (const GrammarRow& r : kGrammar)
      if (r.devicePrefix.empty() && r.interfaceKeyword == keyword && r.classOptional) row = &r;
    if (!row) return Invalid(text, nullptr, "missing resource class", error);
  }
  // A row with the same keywords whose device name starts with its prefix takes over.
  if (fieldEnd > 2)
    for (const GrammarRow& r : kGrammar)
      if (!r.devicePrefix.empty() && r.interfaceKeyword == row->interfaceKeyword &&
          r.classKeyword == row->classKeyword && fieldEnd - 1 == r.fields.size() &&
          StartsWithNoCase(tokens[fieldEnd - 1], r.devicePrefix))
        row = &r;
  // kind is set before the fields are stored because StoreField reads it for the HiSLIP '@' host
  // rule.
  out->kind = row->kind;

  // Board: digits, or a device path where the row allows it.
  const std::string_view board = head.substr(keyword.size());
  if (!board.empty()) {
    // Only rows that allow a path take a leading '/'. For TCPIP, "TCPIP/x" goes to ParseNumber and
    // fails.
    if (row->boardMayBePath && board.front() == '/') {
      out->serialPath = board;
    } else if (!ParseNumber(board, &out->board)) {
      return Invalid(text, row, "the board must be a number", error);
    }
  }
  // For ASRL2 the path is derived as "/dev/ttyS1". A bare "ASRL" has board 0 and gets an empty
  // path.
  if (row->kind == ResourceKind::kAsrlInstr && out->serialPath.empty())
    out->serialPath = SerialPathForBoard(out->board);

  // given counts the field tokens between the head and fieldEnd. For "TCPIP::h::INSTR": 3 tokens,
  // fieldEnd 2, given 1, required 1, and the device takes "inst0".
  const std::size_t given = fieldEnd - 1;
  std::size_t required = 0;
  for (const FieldRule& f : row->fields) required += f.defaultValue.empty() ? 1 : 0;
  if (given < required) return Invalid(text, row, "too few fields", error);
  if (given > row->fields.size()) return Invalid(text, row, "too many fields", error);
  for (std::size_t i = 0; i < row->fields.size(); ++i) {
    const FieldRule& rule = row->fields[i];
    // Only trailing fields can be left out, and each one left out takes its default value.
    const std::string_view token = i < given ? tokens[1 + i] : rule.defaultValue;
    if (!StoreField(rule, token, out))
      return Invalid(text, row, "invalid " + std::string(rule.name) + " '" + std::string(token) + "'", error);
  }

  out->row = row;
  out->kind = row->kind;
  out->interfaceType = row->interfaceType;
  out->canonical = row->interfaceKeyword;
  // A board number is always written, even when it was omitted, while a path is written as given.
  // For example, "tcpip::h" gives "TCPIP0::h::inst0::INSTR".
  out->canonical += board.empty() || board.front() != '/' ? std::to_string(out->board) : std::string(board);
  for (const FieldRule& f : row->fields) AppendField(f, *out, &out->canonical);
  out->canonical += "::";
  out->canonical += row->classKeyword;
  return S_OK;
}

}  // namespace halvx::visa
