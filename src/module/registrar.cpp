// The registrar: a recursive-descent parser of registration scripts and the walks that apply
// the parsed key tree to a hive.
#include "module/registrar.h"

#include <charconv>

#include "platform/registry/registry_status.h"

namespace halvx::module {
namespace {

// End is what Next yields once the input is used up; Parse stops on it and ParseKey reports it as
// a missing '}'.
enum class TokenKind { End, Word, String, Number, OpenBrace, CloseBrace, Equals };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;  // Word, String (escapes resolved, replacements not yet applied), Number
  // The line the token starts on, after skipped space and comments; SetError reports it.
  int line = 0;
};

class Parser {
 public:
  Parser(std::string_view script, const Replacements& replacements) : script_(script), replacements_(replacements) {}

  // Next loads the first token, and each ParseKey consumes its key through the last token, leaving
  // token_ on whatever follows. Fail() without a message keeps the error a lower step already set.
  [[nodiscard]] HRESULT Parse(std::vector<ScriptKey>* keys) {
    if (!Next()) return Fail();
    while (token_.kind != TokenKind::End) {
      ScriptKey key;
      if (!IsWord("key")) return Fail("a script holds only keys at its top level");
      if (!ParseKey(&key, 1)) return Fail();
      keys->push_back(std::move(key));
    }
    return S_OK;
  }

  std::string Error() const { return "line " + std::to_string(errorLine_) + ": " + error_; }

 private:
  // ---- Tokens --------------------------------------------------------------------------------

  bool Next() {
    // The token is reset only after skipping, so its line is the one it starts on. Next returns
    // false only through SetError, and returns true at the end of input.
    SkipSpaceAndComments();
    token_ = Token{};
    token_.line = line_;
    if (pos_ >= script_.size()) return true;
    const char c = script_[pos_];
    switch (c) {
      case '{':
        ++pos_;
        token_.kind = TokenKind::OpenBrace;
        return true;
      case '}':
        ++pos_;
        token_.kind = TokenKind::CloseBrace;
        return true;
      case '=':
        ++pos_;
        token_.kind = TokenKind::Equals;
        return true;
      case '"': return ReadString();
      default: break;
    }
    // Words are letters only, so digits end one: "key2" lexes as the word "key" followed by the
    // number "2".
    if (IsLetter(c)) {
      token_.kind = TokenKind::Word;
      while (pos_ < script_.size() && IsLetter(script_[pos_])) token_.text += script_[pos_++];
      return true;
    }
    // After a leading digit, hex letters and 'x' are taken too, so "0x1F" and "12ab" are single
    // tokens; ParseDword decides whether the token is valid.
    if (c >= '0' && c <= '9') {
      token_.kind = TokenKind::Number;
      while (pos_ < script_.size() && IsNumberChar(script_[pos_])) token_.text += script_[pos_++];
      return true;
    }
    // Any other byte fails here, for example a '%' outside quotes or a non-ASCII byte, which
    // Printable shows as \xHH.
    return SetError(std::string("unexpected character '") + Printable(c) + "'");
  }

  bool ReadString() {
    ++pos_;  // opening quote
    token_.kind = TokenKind::String;
    while (pos_ < script_.size()) {
      const char c = script_[pos_++];
      if (c == '"') return true;
      if (c == '\n') break;
      if (c == '\\') {
        if (pos_ >= script_.size()) break;
        const char e = script_[pos_++];
        if (e != '"' && e != '\\') return SetError(std::string("unknown escape '\\") + Printable(e) + "'");
        token_.text += e;
        continue;
      }
      token_.text += c;
    }
    return SetError("string not closed on its line");
  }

  // A '#' comment stops before its newline, so the next iteration still counts that line in line_.
  void SkipSpaceAndComments() {
    while (pos_ < script_.size()) {
      const char c = script_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < script_.size() && script_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool IsNumberChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X';
  }
  // Bytes outside 0x20 to 0x7E are shown as hex, for example a tab becomes "\x09"; the unsigned
  // cast keeps bytes of 0x80 and up from indexing kHex with a negative value.
  static std::string Printable(char c) {
    if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f) return std::string(1, c);
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto u = static_cast<unsigned char>(c);
    return std::string("\\x") + kHex[u >> 4] + kHex[u & 0xf];
  }

  bool IsWord(std::string_view word) const { return token_.kind == TokenKind::Word && token_.text == word; }

  // ---- Grammar -------------------------------------------------------------------------------

  // At "key": key "<name>" [keep | replace] [= "<text>"] [{ items }]
  bool ParseKey(ScriptKey* key, std::size_t depth) {
    // Top-level keys come in at depth 1, so 32 levels of nesting pass and a 33rd is refused.
    if (depth > kMaxScriptDepth) return SetError("keys nested too deeply");
    if (!Next()) return false;
    if (!ExpectString("a key name in quotes", &key->name)) return false;
    if (key->name.empty()) return SetError("empty key name");
    // One level per key: a name cannot reach into other keys of the tree.
    if (key->name.find('\\') != std::string::npos) return SetError("key name \"" + key->name + "\" holds a '\\'");
    // Without either word the key keeps WithLastSubkey. A second word, as in "keep replace", is
    // not consumed here and fails in the caller as an unexpected token.
    if (IsWord("keep") || IsWord("replace")) {
      key->removal = IsWord("keep") ? KeyRemoval::Never : KeyRemoval::WholeTree;
      if (!Next()) return false;
    }
    if (token_.kind == TokenKind::Equals) {
      if (!Next()) return false;
      key->hasDefault = true;
      if (!ExpectString("the default value in quotes", &key->defaultText)) return false;
    }
    // A key without braces ends here, with token_ already on the following token.
    if (token_.kind != TokenKind::OpenBrace) return true;
    if (!Next()) return false;
    for (;;) {
      // Next consumes the '}' so the caller continues at the token after the block.
      if (token_.kind == TokenKind::CloseBrace) return Next();
      if (IsWord("key")) {
        ScriptKey sub;
        if (!ParseKey(&sub, depth + 1)) return false;
        key->subkeys.push_back(std::move(sub));
      } else if (IsWord("value")) {
        ScriptValue value;
        if (!ParseValue(&value)) return false;
        key->values.push_back(std::move(value));
      } else if (token_.kind == TokenKind::End) {
        return SetError("'}' missing at the end of key \"" + key->name + "\"");
      } else {
        return SetError("expected key, value or '}'");
      }
    }
  }

  // At "value": value "<name>" = "<text>" | value "<name>" = dword <number>
  bool ParseValue(ScriptValue* value) {
    if (!Next()) return false;
    if (!ExpectString("a value name in quotes", &value->name)) return false;
    // The empty name is the key's default value, which only the key's "=" form sets.
    if (value->name.empty()) return SetError("empty value name (a key's default is written key \"name\" = \"text\")");
    if (token_.kind != TokenKind::Equals) return SetError("'=' missing after value \"" + value->name + "\"");
    if (!Next()) return false;
    if (IsWord("dword")) {
      if (!Next()) return false;
      // A word or a string after dword fails here, as does a number that ParseDword rejects.
      if (token_.kind != TokenKind::Number || !ParseDword(token_.text, &value->dword))
        return SetError("a DWORD value needs a number from 0 to 0xFFFFFFFF");
      value->type = registry::ValueType::kDword;
      return Next();
    }
    // Without dword the value stays of type kString.
    return ExpectString("a value text in quotes or dword <number>", &value->text);
  }

  // The 0x prefix is taken only when digits follow, so a bare "0x" is parsed in base 10 and fails
  // at 'x'. from_chars into a DWORD fails on overflow, and the end check rejects trailing
  // characters. "0xFFFFFFFF" gives 4294967295, while "4294967296" and "12ab" fail.
  static bool ParseDword(std::string_view text, DWORD* out) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      base = 16;
      text.remove_prefix(2);
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, base);
    return ec == std::errc() && end == text.data() + text.size();
  }

  // Takes a string token (with replacements applied) and moves on.
  bool ExpectString(const char* what, std::string* out) {
    if (token_.kind != TokenKind::String) return SetError(std::string("expected ") + what);
    if (!Replace(token_.text, out)) return false;
    return Next();
  }

  // "%MODULE%.so" becomes the MODULE replacement followed by ".so", "%%" becomes '%', and a lone
  // '%' fails. The transparent comparator lets find take the string_view directly.
  bool Replace(std::string_view text, std::string* out) {
    out->clear();
    std::size_t i = 0;
    while (i < text.size()) {
      if (text[i] != '%') {
        *out += text[i++];
        continue;
      }
      const std::size_t close = text.find('%', i + 1);
      if (close == std::string_view::npos) return SetError("'%' without its closing '%' (write %% for a '%')");
      const std::string_view name = text.substr(i + 1, close - i - 1);
      if (name.empty()) {
        *out += '%';
      } else {
        const auto it = replacements_.find(name);
        if (it == replacements_.end()) return SetError("unknown replacement %" + std::string(name) + "%");
        *out += it->second;
      }
      i = close + 1;
    }
    return true;
  }

  // Only the first message is kept, so the outermost caller cannot overwrite the precise cause.
  // The line falls back to line_ only before the first token exists. The return is always false,
  // so callers can return it directly.
  bool SetError(std::string message) {
    if (error_.empty()) {
      error_ = std::move(message);
      errorLine_ = token_.line ? token_.line : line_;
    }
    return false;
  }
  // Every parse fault maps to kErrorBadScript; the details are only in Error().
  [[nodiscard]] HRESULT Fail(std::string message = {}) {
    if (!message.empty()) SetError(std::move(message));
    return kErrorBadScript;
  }

  std::string_view script_;
  // Held by reference: the map must outlive the parser, which ParseScript's local parser
  // satisfies.
  const Replacements& replacements_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Token token_;
  std::string error_;
  int errorLine_ = 0;
};

// Join("SOFTWARE\\Classes", "Halvex.Halvex") gives "SOFTWARE\\Classes\\Halvex.Halvex"; an empty
// parent gives the name alone.
std::string Join(std::string_view parent, std::string_view name) {
  std::string path(parent);
  if (!path.empty()) path += '\\';
  path += name;
  return path;
}

// Depth first, with the key created before its values and subkeys. A replace key loses values and
// subkeys left by an earlier registration. The first failure returns at once, and whatever was
// already written stays.
[[nodiscard]] HRESULT RegisterKey(registry::RegistryHive& hive, const std::string& path, const ScriptKey& key) {
  if (key.removal == KeyRemoval::WholeTree && hive.KeyExists(path)) HX_RETURN_IF_FAILED(hive.DeleteTree(path));
  HX_RETURN_IF_FAILED(hive.CreateKey(path));
  if (key.hasDefault) HX_RETURN_IF_FAILED(hive.SetString(path, "", key.defaultText));
  for (const ScriptValue& v : key.values) {
    if (v.type == registry::ValueType::kDword) {
      HX_RETURN_IF_FAILED(hive.SetDword(path, v.name, v.dword));
    } else {
      HX_RETURN_IF_FAILED(hive.SetString(path, v.name, v.text, v.type));
    }
  }
  for (const ScriptKey& sub : key.subkeys) HX_RETURN_IF_FAILED(RegisterKey(hive, Join(path, sub.name), sub));
  return S_OK;
}

// A value that is already gone counts as removed, so unregistering twice still succeeds.
[[nodiscard]] HRESULT DeleteValueIfPresent(registry::RegistryHive& hive, const std::string& path,
                                           std::string_view name) {
  const HRESULT hr = hive.DeleteValue(path, name);
  return hr == registry::kErrorValueNotFound ? S_OK : hr;
}

// Subkeys are handled first, so removing them can leave this key empty. A keep key still has its
// subkeys processed, but the key itself and its values stay.
[[nodiscard]] HRESULT UnregisterKey(registry::RegistryHive& hive, const std::string& path, const ScriptKey& key) {
  if (!hive.KeyExists(path)) return S_OK;
  if (key.removal == KeyRemoval::WholeTree) return hive.DeleteTree(path);
  for (const ScriptKey& sub : key.subkeys) HX_RETURN_IF_FAILED(UnregisterKey(hive, Join(path, sub.name), sub));
  if (key.removal == KeyRemoval::Never) return S_OK;
  std::vector<std::string> left;
  HX_RETURN_IF_FAILED(hive.EnumSubkeys(path, &left));
  // With no subkeys left, DeleteTree removes the key along with every value, including ones the
  // script did not write.
  if (left.empty()) return hive.DeleteTree(path);
  // Someone else's subkeys keep the key; only what the script put there goes.
  if (key.hasDefault) HX_RETURN_IF_FAILED(DeleteValueIfPresent(hive, path, ""));
  for (const ScriptValue& v : key.values) HX_RETURN_IF_FAILED(DeleteValueIfPresent(hive, path, v.name));
  return S_OK;
}

}  // namespace

// keys is cleared before parsing and again on failure, so the caller never sees a partial tree.
HRESULT ParseScript(std::string_view script, const Replacements& replacements, std::vector<ScriptKey>* keys,
                    std::string* error) {
  if (!keys) return E_POINTER;
  keys->clear();
  Parser parser(script, replacements);
  const HRESULT hr = parser.Parse(keys);
  if (FAILED(hr)) {
    keys->clear();
    if (error) *error = parser.Error();
  }
  return hr;
}

// The root is created even when keys is empty; the keys are applied in script order.
HRESULT RegisterKeys(registry::RegistryHive& hive, std::string_view root, const std::vector<ScriptKey>& keys) {
  HX_RETURN_IF_FAILED(hive.CreateKey(root));
  for (const ScriptKey& key : keys) HX_RETURN_IF_FAILED(RegisterKey(hive, Join(root, key.name), key));
  return S_OK;
}

// Only the named keys below root are visited; root itself is never deleted.
HRESULT UnregisterKeys(registry::RegistryHive& hive, std::string_view root, const std::vector<ScriptKey>& keys) {
  // Reverse order, so that a later key that depends on an earlier one goes first.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it)
    HX_RETURN_IF_FAILED(UnregisterKey(hive, Join(root, it->name), *it));
  return S_OK;
}

}  // namespace halvx::module
