// Text helpers of option-string and DriverSetup parsing.
#include "session/option_text.h"

#include <charconv>
#include <climits>

namespace halvx::session {
namespace {

// The same six characters that `isspace` accepts in the C locale, tested directly so that no
// locale setting changes the result.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsPairDelimiter(char c) { return c == ',' || c == '='; }

}  // namespace

// Returns a narrower view into the caller's text, so it must not outlive that text; an all-blank
// input gives an empty view.
std::string_view TrimWhitespace(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::optional<bool> ParseBooleanWord(std::string_view value) {
  if (EqualsIgnoreCase(value, "true") || EqualsIgnoreCase(value, "VI_TRUE") || value == "1") return true;
  if (EqualsIgnoreCase(value, "false") || EqualsIgnoreCase(value, "VI_FALSE") || value == "0") return false;
  return std::nullopt;
}

int AtoiLike(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // Capping at INT_MAX + 1 keeps a long digit run from overflowing `long long` and still lets
    // "-2147483648" negate to exactly INT_MIN.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  // Only a positive value can exceed the range here: "2147483648" is capped to 2147483648, then
  // saturated to INT_MAX.
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<int>(v);
}

std::optional<std::int32_t> ParseIoTimeoutMs(std::string_view value) {
  value = TrimWhitespace(value);
  std::int32_t ms = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
  // The trimmed text must parse completely, so "12ms" fails the end check and "+5" fails
  // `from_chars`. "0" and negatives fail `ms < 1`, and values beyond int32 fail with a range
  // error.
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || ms < 1) return std::nullopt;
  return ms;
}

NameValuePairs ParseNameValuePairs(std::string_view text) {
  NameValuePairs pairs;
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    // A match starts at the first character that is neither "," nor "=".
    std::size_t start = pos;
    while (start < n && IsPairDelimiter(text[start])) ++start;
    if (start >= n) break;
    std::size_t eq = start;
    while (eq < n && !IsPairDelimiter(text[eq])) ++eq;
    // Every start inside this run ends at the same delimiter, so either the run starts a match
    // or no position before the delimiter does.
    if (eq >= n || text[eq] != '=' || eq + 1 >= n || IsPairDelimiter(text[eq + 1])) {
      // This skips the whole run and its delimiter. In "a,b=c" the run "a" ends at a comma, so
      // scanning resumes at "b".
      pos = eq + 1;
      continue;
    }
    std::size_t end = eq + 1;
    while (end < n && !IsPairDelimiter(text[end])) ++end;
    const std::string_view name = TrimWhitespace(text.substr(start, eq - start));
    const std::string_view value = TrimWhitespace(text.substr(eq + 1, end - eq - 1));
    // A repeated name overwrites the value in place, so the pair keeps the slot where its name
    // first appeared.
    bool replaced = false;
    for (auto& [k, v] : pairs)
      if (k == name) {
        v = std::string(value);
        replaced = true;
        break;
      }
    if (!replaced) pairs.emplace_back(std::string(name), std::string(value));
    // Resuming at the delimiter that ended the value is what makes matches non-overlapping.
    // "a=b=c" yields only a=b, because the leftover "c" has no "=" after it.
    pos = end;
  }
  return pairs;
}

OptionStringParts SplitDriverSetup(std::string_view s) {
  constexpr std::string_view kWithEquals = "DRIVERSETUP=";
  constexpr std::string_view kWithSpace = "DRIVERSETUP ";
  auto find = [&](std::string_view key) -> std::size_t {
    if (s.size() < key.size()) return std::string_view::npos;
    for (std::size_t p = 0; p + key.size() <= s.size(); ++p)
      if (EqualsIgnoreCase(s.substr(p, key.size()), key)) return p;
    return std::string_view::npos;
  };
  // The "=" form is searched across the whole string first, so it wins even when a space form
  // appears earlier.
  if (const std::size_t p = find(kWithEquals); p != std::string_view::npos)
    return {s.substr(0, p), s.substr(p + kWithEquals.size())};
  // Only the first space-form occurrence is examined. After it come blanks, then either the end
  // (empty DriverSetup text) or "=". Any other character falls through to "no DriverSetup".
  if (const std::size_t p = find(kWithSpace); p != std::string_view::npos) {
    std::size_t q = p + kWithSpace.size();
    while (q < s.size() && IsSpace(s[q])) ++q;
    if (q >= s.size()) return {s.substr(0, p), std::string_view{}};
    if (s[q] == '=') return {s.substr(0, p), s.substr(q + 1)};
  }
  // `nullopt`, unlike an empty view, means the keyword was absent.
  return {s, std::nullopt};
}

IdentityFields SplitIdentityReply(std::string_view reply) {
  IdentityFields f;
  std::string* slots[] = {&f.manufacturer, &f.model, &f.serialNumber, &f.firmwareRevision};
  std::size_t slot = 0, pos = 0;
  // Parsing stops after four fields and ignores the rest. Fields missing from a short reply stay
  // empty, and a field of only blanks still uses up its slot as an empty string.
  while (slot < 4 && pos <= reply.size()) {
    while (pos < reply.size() && reply[pos] == ',') ++pos;  // a run of commas is one separator
    if (pos >= reply.size()) break;
    std::size_t end = reply.find(',', pos);
    if (end == std::string_view::npos) end = reply.size();
    *slots[slot++] = std::string(TrimWhitespace(reply.substr(pos, end - pos)));
    pos = end;
  }
  return f;
}

}  // namespace halvx::session
