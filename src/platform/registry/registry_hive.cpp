// The in-memory key tree of a registry hive, its text format and its file load and save.
#include "platform/registry/registry_hive.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "platform/registry/file_io.h"
#include "platform/registry/registry_status.h"

namespace halvx::registry {

// One node of the key tree. The hive's root is a HiveKey with an empty name that never carries
// values, because the value setters reject the empty key path.
struct HiveKey {
  std::string name;
  std::vector<HiveKey> children;  // sorted by FoldedLess on name
  // Kept in the order their names were first set. Lookups in it are linear, comparing names
  // without regard to ASCII case.
  std::vector<RegistryValue> values;
};

namespace {

using Key = HiveKey;

// Only ASCII letters are folded. All other bytes, including those of multi-byte UTF-8 characters,
// compare as they are.
char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

// Compares folded characters as unsigned bytes, so the order does not depend on whether char is
// signed. It agrees with EqualsFolded, which lets the binary searches find a name in any case.
bool FoldedLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(FoldChar(x)) < static_cast<unsigned char>(FoldChar(y));
  });
}

// Bytes below 0x20 and DEL (0x7f). Such bytes are never allowed in names and are escaped when
// written.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// '\' is the path separator, so it cannot occur inside one component.
bool ValidKeyName(std::string_view name) {
  if (name.empty() || name.size() > kMaxKeyNameLength) return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return c == '\\' || IsControl(c); });
}

// The empty name is valid here: it is the key's default value.
bool ValidValueName(std::string_view name) {
  return name.size() <= kMaxValueNameLength && std::none_of(name.begin(), name.end(), IsControl);
}

// Splits "A\B\C" into its components; the empty path has none. Fails on an empty or invalid
// component and on more than kMaxKeyDepth levels.
bool SplitPath(std::string_view path, std::vector<std::string_view>* parts) {
  parts->clear();
  if (path.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('\\', start);
    const std::string_view part =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A doubled, leading or trailing '\' yields an empty component and fails. The depth test runs
    // before the push, so at most kMaxKeyDepth components are accepted.
    if (!ValidKeyName(part) || parts->size() >= kMaxKeyDepth) return false;
    parts->push_back(part);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Finds the first child that is not folded-less than name. An equal child sits there, or a new
// child must be inserted there to keep the order.
std::vector<Key>::iterator ChildPosition(Key& key, std::string_view name) {
  return std::lower_bound(key.children.begin(), key.children.end(), name,
                          [](const Key& k, std::string_view n) { return FoldedLess(k.name, n); });
}

// Children stay sorted, so a lookup is a binary search even in a key with many subkeys.
Key* FindChild(Key& key, std::string_view name) {
  const auto at = ChildPosition(key, name);
  return at != key.children.end() && EqualsFolded(at->name, name) ? &*at : nullptr;
}

const Key* FindChild(const Key& key, std::string_view name) { return FindChild(const_cast<Key&>(key), name); }

Key* CreateChild(Key& key, std::string_view name) {
  auto at = ChildPosition(key, name);
  if (at != key.children.end() && EqualsFolded(at->name, name)) return &*at;
  // Inserting at the lower_bound position keeps the children sorted. Pointers into this children
  // vector, including ones returned earlier, are invalid after the insert.
  at = key.children.insert(at, Key{std::string(name), {}, {}});
  return &*at;
}

const Key* FindKey(const Key& root, std::string_view path) {
  std::vector<std::string_view> parts;
  if (!SplitPath(path, &parts)) return nullptr;
  const Key* key = &root;
  for (std::string_view part : parts) {
    key = FindChild(*key, part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

Key* FindKey(Key& root, std::string_view path) {
  return const_cast<Key*>(FindKey(static_cast<const Key&>(root), path));
}

// The key for path, or the failure code: an invalid path is kErrorInvalidName, a missing key
// kErrorKeyNotFound.
[[nodiscard]] HRESULT LookUp(const Key& root, std::string_view path, const Key** out) {
  std::vector<std::string_view> parts;
  // The path is split first only to tell an invalid name from a missing key, because FindKey gives
  // nullptr for both.
  if (!SplitPath(path, &parts)) return kErrorInvalidName;
  *out = FindKey(root, path);
  return *out == nullptr ? kErrorKeyNotFound : S_OK;
}

RegistryValue* FindValue(Key& key, std::string_view name) {
  for (RegistryValue& value : key.values) {
    if (EqualsFolded(value.name, name)) return &value;
  }
  return nullptr;
}

// ---- text format ----

void AppendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Other control bytes become \x and two lowercase hex digits, so byte 0x01 is written
        // \x01. Bytes from 0x80 up pass through unescaped.
        if (IsControl(c)) {
          const auto byte = static_cast<unsigned char>(c);
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void AppendKey(std::string& out, const Key& key, std::string& path) {
  const std::size_t pathSize = path.size();
  if (!path.empty()) path += '\\';
  path += key.name;
  // A key gets its own "[path]" line only when it has values or is a leaf. A key that holds only
  // subkeys is implied by its children's lines, and CreatePath recreates it on load. For example,
  // SOFTWARE\IVI with one value writes only "[SOFTWARE\IVI]", with no "[SOFTWARE]" line.
  if (!key.values.empty() || key.children.empty()) {
    out += '[';
    out += path;
    out += "]\n";
  }
  for (const RegistryValue& value : key.values) {
    if (value.name.empty()) {
      out += '@';
    } else {
      AppendQuoted(out, value.name);
    }
    switch (value.type) {
      case ValueType::kDword: {
        char digits[9] = {};
        // to_chars writes lowercase hex without leading zeros. The padding below brings it to
        // eight digits, so 10 comes out as "0000000a".
        auto [end, ec] = std::to_chars(digits, digits + 8, value.dword, 16);
        (void)ec;
        const std::string hex(digits, end);
        out += "=dword:";
        out.append(8 - hex.size(), '0');
        out += hex;
        break;
      }
      case ValueType::kExpandString:
        out += "=expand_sz:";
        AppendQuoted(out, value.text);
        break;
      case ValueType::kString:
        out += "=sz:";
        AppendQuoted(out, value.text);
        break;
    }
    out += '\n';
  }
  for (const Key& child : key.children) AppendKey(out, child, path);
  // Cuts path back to the parent's prefix, so the next sibling starts from it.
  path.resize(pathSize);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string at text[*pos] (which must be '"'); advances past the closing quote.
bool ReadQuoted(std::string_view text, std::size_t* pos, std::string* out, std::string* why) {
  out->clear();
  std::size_t i = *pos + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c != '\\') {
      out->push_back(c);
      ++i;
      continue;
    }
    // A backslash as the last character leaves the loop and is reported as unterminated text.
    if (i + 1 >= text.size()) break;
    const char e = text[i + 1];
    switch (e) {
      case '\\':
        out->push_back('\\');
        i += 2;
        break;
      case '"':
        out->push_back('"');
        i += 2;
        break;
      case 'n':
        out->push_back('\n');
        i += 2;
        break;
      case 'r':
        out->push_back('\r');
        i += 2;
        break;
      case 't':
        out->push_back('\t');
        i += 2;
        break;
      case 'x': {
        const int hi = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        const int lo = i + 3 < text.size() ? HexDigit(text[i + 3]) : -1;
        if (hi < 0 || lo < 0) {
          *why = "'\\x' needs two hex digits";
          return false;
        }
        // For example, "\x4A" gives 4*16 + 10 = 74. Any byte can be produced this way, including a
        // quote, which then does not end the text.
        out->push_back(static_cast<char>(hi * 16 + lo));
        i += 4;
        break;
      }
      default: *why = std::string("unknown escape '\\") + e + "'"; return false;
    }
  }
  *why = "unterminated quoted text";
  return false;
}

bool ParseValueLine(std::string_view line, RegistryValue* value, std::string* why) {
  std::size_t pos = 0;
  // The line is never empty here, because Parse skips empty lines before calling this.
  if (line[0] == '@') {
    value->name.clear();
    pos = 1;
  } else if (line[0] == '"') {
    if (!ReadQuoted(line, &pos, &value->name, why)) return false;
    // Only '@' names the default value, so a quoted "" is rejected and the default value keeps a
    // single spelling.
    if (value->name.empty()) {
      *why = "an empty value name is written '@'";
      return false;
    }
    if (!ValidValueName(value->name)) {
      *why = "invalid value name";
      return false;
    }
  } else {
    *why = "expected '[key]', '\"name\"=' or '@='";
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') {
    *why = "expected '=' after the value name";
    return false;
  }
  const std::string_view rest = line.substr(pos + 1);
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) {
    *why = "expected 'type:data'";
    return false;
  }
  const std::string_view type = rest.substr(0, colon);
  const std::string_view data = rest.substr(colon + 1);
  if (type == "dword") {
    value->type = ValueType::kDword;
    value->text.clear();
    if (data.empty() || data.size() > 8) {
      *why = "a dword is one to eight hex digits";
      return false;
    }
    DWORD parsed = 0;
    // The length check keeps the text to eight hex digits, and from_chars must then consume every
    // character. A sign, a "0x" prefix or a stray letter therefore fails.
    const auto [end, ec] = std::from_chars(data.data(), data.data() + data.size(), parsed, 16);
    if (ec != std::errc() || end != data.data() + data.size()) {
      *why = "a dword is one to eight hex digits";
      return false;
    }
    value->dword = parsed;
    return true;
  }
  if (type == "sz" || type == "expand_sz") {
    value->type = type == "sz" ? ValueType::kString : ValueType::kExpandString;
    value->dword = 0;
    std::size_t at = 0;
    if (data.empty() || data[0] != '"') {
      *why = "string data must be quoted";
      return false;
    }
    if (!ReadQuoted(data, &at, &value->text, why)) return false;
    // Anything after the closing quote, even a space, is rejected.
    if (at != data.size()) {
      *why = "text after the closing quote";
      return false;
    }
    return true;
  }
  *why = "unknown value type '" + std::string(type) + "' (sz, expand_sz or dword)";
  return false;
}

// An existing value gets its type, text and dword replaced in place, so it keeps its position in
// the enumeration order. A new name is appended.
void PutValue(Key& key, RegistryValue value) {
  if (RegistryValue* existing = FindValue(key, value.name)) {
    // Keep the case the value was created with, as the platform does.
    value.name = existing->name;
    *existing = std::move(value);
  } else {
    key.values.push_back(std::move(value));
  }
}

std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = FoldChar(c);
  return out;
}

// Parse appends values unchecked (a linear search per line would be quadratic in a hostile
// file); this keeps each name once, at its first position, with its last data.
void MergeRepeatedValues(Key& key) {
  if (key.values.size() > 1) {
    std::unordered_map<std::string, std::size_t> position;
    std::vector<RegistryValue> merged;
    merged.reserve(key.values.size());
    for (RegistryValue& value : key.values) {
      // Names are keyed in folded form. Lines "A"=1, "b"=2, "a"=3 in that order give "A"=3 then
      // "b"=2: the first spelling and position survive, and the data comes from the last line.
      const auto [it, added] = position.emplace(Folded(value.name), merged.size());
      if (added) {
        merged.push_back(std::move(value));
      } else {
        std::string name = std::move(merged[it->second].name);
        merged[it->second] = std::move(value);
        merged[it->second].name = std::move(name);
      }
    }
    key.values = std::move(merged);
  }
  // The recursion covers every key, since Parse may have appended values to any of them.
  for (Key& child : key.children) MergeRepeatedValues(child);
}

Key* CreatePath(Key& root, const std::vector<std::string_view>& parts) {
  Key* key = &root;
  for (std::string_view part : parts) key = CreateChild(*key, part);
  return key;
}

}  // namespace

RegistryHive::RegistryHive() : root_(std::make_unique<HiveKey>()) {}
RegistryHive::~RegistryHive() = default;
// Copies duplicate the whole key tree. Copy assignment copies into the existing root, so root_ is
// never null.
RegistryHive::RegistryHive(const RegistryHive& other) : root_(std::make_unique<HiveKey>(*other.root_)) {}
RegistryHive& RegistryHive::operator=(const RegistryHive& other) {
  if (this != &other) *root_ = *other.root_;
  return *this;
}
RegistryHive::RegistryHive(RegistryHive&& other) noexcept : root_(std::move(other.root_)) {
  // The moved-from hive gets a fresh empty root, so every method stays usable on it.
  other.root_ = std::make_unique<HiveKey>();
}
RegistryHive& RegistryHive::operator=(RegistryHive&& other) noexcept {
  // Swapping hands the old tree to other, which frees it when destroyed; both sides keep a root.
  std::swap(root_, other.root_);
  return *this;
}

void RegistryHive::Clear() { *root_ = HiveKey{}; }

HRESULT RegistryHive::Parse(std::string_view text, std::string* error) {
  Clear();
  // A leading UTF-8 byte order mark is skipped.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Key* current = nullptr;
  std::size_t lineNumber = 0;
  std::vector<std::string_view> parts;
  std::string why;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    // The last line need not end in a newline. A trailing '\r' is stripped, so files with CRLF
    // endings read the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    bool ok = true;
    if (line[0] == '[') {
      // "[]" fails the length check, making "[A]" the shortest key line. A key line repeated later
      // in the file reopens the same key, because CreateChild returns an existing child.
      if (line.size() < 3 || line.back() != ']' || !SplitPath(line.substr(1, line.size() - 2), &parts)) {
        why = "invalid key line";
        ok = false;
      } else {
        current = CreatePath(*root_, parts);
      }
    } else if (current == nullptr) {
      why = "a value before the first '[key]' line";
      ok = false;
    } else {
      RegistryValue value;
      ok = ParseValueLine(line, &value, &why);
      // Values are appended unchecked here; repeated names are merged once, after the whole text
      // is read.
      if (ok) current->values.push_back(std::move(value));
    }
    if (!ok) {
      // Any broken line discards everything parsed so far, so a half-read hive is never returned.
      // Lines are counted from 1, blank and comment lines included.
      Clear();
      if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + why;
      return kErrorBrokenFile;
    }
  }
  MergeRepeatedValues(*root_);
  return S_OK;
}

std::string RegistryHive::Format() const {
  // This first line starts with ';', so Parse reads it back as a comment.
  std::string out = "; halvx registry hive 1\n";
  std::string path;
  for (const Key& child : root_->children) AppendKey(out, child, path);
  return out;
}

HRESULT RegistryHive::Load(const std::string& path, std::string* error) {
  Clear();
  std::string contents;
  // For these read outcomes ReadFileCapped's error text is passed on unchanged, while parse errors
  // get the path prefixed below.
  switch (ReadFileCapped(path, kMaxHiveFileBytes, &contents, error)) {
    case ReadFileResult::kMissing: return S_FALSE;
    case ReadFileResult::kTooLarge: return kErrorFileTooLarge;
    case ReadFileResult::kFailed: return kErrorReadFailed;
    case ReadFileResult::kOk: break;
  }
  const HRESULT hr = Parse(contents, error);
  if (FAILED(hr) && error != nullptr) *error = path + ": " + *error;
  return hr;
}

HRESULT RegistryHive::Save(const std::string& path, std::string* error) const {
  // Any failing write result is reported as kErrorWriteFailed, with WriteFileAtomically's sentence
  // left in *error.
  return FAILED(WriteFileAtomically(path, Format(), error)) ? kErrorWriteFailed : S_OK;
}

HRESULT RegistryHive::CreateKey(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!SplitPath(path, &parts)) return kErrorInvalidName;
  // The empty path splits into no parts and names the root, which always exists, so it succeeds
  // without change.
  CreatePath(*root_, parts);
  return S_OK;
}

bool RegistryHive::KeyExists(std::string_view path) const { return FindKey(*root_, path) != nullptr; }

HRESULT RegistryHive::DeleteKey(std::string_view path) {
  const Key* key = nullptr;
  HX_RETURN_IF_FAILED(LookUp(*root_, path, &key));
  // DeleteTree walks the path again. LookUp is needed first to separate an invalid name from a
  // missing key, and the subkey test needs the key itself.
  if (!key->children.empty()) return kErrorKeyHasSubkeys;
  return DeleteTree(path);
}

HRESULT RegistryHive::DeleteTree(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!SplitPath(path, &parts) || parts.empty()) return kErrorInvalidName;  // the root stays
  const std::string_view leaf = parts.back();
  parts.pop_back();
  Key* parent = root_.get();
  for (std::string_view part : parts) {
    // The walk stops at the parent because the leaf must be erased from its parent's children
    // vector. Erasing it removes its whole subtree with it.
    parent = FindChild(*parent, part);
    if (parent == nullptr) return kErrorKeyNotFound;
  }
  const auto at = ChildPosition(*parent, leaf);
  if (at == parent->children.end() || !EqualsFolded(at->name, leaf)) return kErrorKeyNotFound;
  parent->children.erase(at);
  return S_OK;
}

HRESULT RegistryHive::EnumSubkeys(std::string_view path, std::vector<std::string>* names) const {
  names->clear();
  const Key* key = nullptr;
  HX_RETURN_IF_FAILED(LookUp(*root_, path, &key));
  // Children are kept sorted, so names come out in case-insensitive order with their stored case.
  for (const Key& child : key->children) names->push_back(child.name);
  return S_OK;
}

HRESULT RegistryHive::SetString(std::string_view key, std::string_view name, std::string_view text, ValueType type) {
  // A DWORD can only be stored through SetDword.
  if (type == ValueType::kDword) return kErrorTypeMismatch;
  std::vector<std::string_view> parts;
  // An empty key path is refused, which keeps values off the root.
  if (!SplitPath(key, &parts) || parts.empty() || !ValidValueName(name)) return kErrorInvalidName;
  PutValue(*CreatePath(*root_, parts), RegistryValue{std::string(name), type, std::string(text), 0});
  return S_OK;
}

HRESULT RegistryHive::SetDword(std::string_view key, std::string_view name, DWORD value) {
  std::vector<std::string_view> parts;
  if (!SplitPath(key, &parts) || parts.empty() || !ValidValueName(name)) return kErrorInvalidName;
  PutValue(*CreatePath(*root_, parts), RegistryValue{std::string(name), ValueType::kDword, {}, value});
  return S_OK;
}

HRESULT RegistryHive::GetValue(std::string_view key, std::string_view name, RegistryValue* out) const {
  const Key* found = nullptr;
  HX_RETURN_IF_FAILED(LookUp(*root_, key, &found));
  // The const_cast only lets the non-const FindValue be reused; the value is copied out, not
  // changed.
  const RegistryValue* value = FindValue(const_cast<Key&>(*found), name);
  if (value == nullptr) return kErrorValueNotFound;
  *out = *value;
  return S_OK;
}

HRESULT RegistryHive::GetString(std::string_view key, std::string_view name, std::string* out) const {
  RegistryValue value;
  HX_RETURN_IF_FAILED(GetValue(key, name, &value));
  // Both string types pass, so expand_sz text comes back unexpanded.
  if (value.type == ValueType::kDword) return kErrorTypeMismatch;
  *out = std::move(value.text);
  return S_OK;
}

HRESULT RegistryHive::GetDword(std::string_view key, std::string_view name, DWORD* out) const {
  RegistryValue value;
  HX_RETURN_IF_FAILED(GetValue(key, name, &value));
  if (value.type != ValueType::kDword) return kErrorTypeMismatch;
  *out = value.dword;
  return S_OK;
}

HRESULT RegistryHive::DeleteValue(std::string_view key, std::string_view name) {
  Key* found = FindKey(*root_, key);
  std::vector<std::string_view> parts;
  if (!SplitPath(key, &parts)) return kErrorInvalidName;
  // FindKey also gives nullptr for an invalid path, so the split above decides between
  // kErrorInvalidName and kErrorKeyNotFound.
  if (found == nullptr) return kErrorKeyNotFound;
  auto& values = found->values;
  const auto it =
      std::find_if(values.begin(), values.end(), [&](const RegistryValue& v) { return EqualsFolded(v.name, name); });
  if (it == values.end()) return kErrorValueNotFound;
  // Erasing from the vector keeps the remaining values in their order.
  values.erase(it);
  return S_OK;
}

HRESULT RegistryHive::EnumValues(std::string_view key, std::vector<RegistryValue>* values) const {
  // The list is cleared first, so it is empty on failure. On success every value is copied out,
  // and the list stays valid after later edits to the hive.
  values->clear();
  const Key* found = nullptr;
  HX_RETURN_IF_FAILED(LookUp(*root_, key, &found));
  *values = found->values;
  return S_OK;
}

}  // namespace halvx::registry
