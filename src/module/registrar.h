// The module's registrar: parses a registration script into a key tree and applies it to a
// registry hive, registering or unregistering.
//
// Script language (one item after another; '#' starts a comment that runs to the line's end):
//   key "<name>" [keep | replace] [= "<default value>"] [{ <items> }]
//   value "<name>" = "<text>"          named string value of the enclosing key
//   value "<name>" = dword <number>    named DWORD value, decimal or 0x hex
// Strings are in double quotes with \" and \\ as escapes. In names and texts %NAME% is replaced
// by the replacement of NAME (an unknown NAME fails the parse) and %% by '%'.
//
// Registration creates every key and sets every value; a "replace" key is deleted with its
// subtree first. Unregistration walks the same tree: a "replace" key goes with its subtree, a
// plain key goes once it has no subkeys left (subkeys of others keep it, minus the values the
// script names), a "keep" key is never removed. Keys the script names that are missing are
// skipped, so unregistering twice succeeds.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "halvx/com/hresult.h"
#include "platform/registry/registry_hive.h"

namespace halvx::module {

// A script that does not parse, or a replacement that is not defined.
inline constexpr HRESULT kErrorBadScript = MakeHResult(0x80049301u);

// Nesting deeper than this is refused: the scripts are small, and a deep one must not exhaust
// the stack of the recursive parser.
inline constexpr std::size_t kMaxScriptDepth = 32;

enum class KeyRemoval { WithLastSubkey, Never, WholeTree };

struct ScriptValue {
  std::string name;
  registry::ValueType type = registry::ValueType::kString;
  std::string text;
  DWORD dword = 0;
};

struct ScriptKey {
  std::string name;
  KeyRemoval removal = KeyRemoval::WithLastSubkey;
  bool hasDefault = false;
  std::string defaultText;
  std::vector<ScriptValue> values;
  std::vector<ScriptKey> subkeys;
};

// Replacement names are compared exactly ("APPID", "MODULE" ...).
using Replacements = std::map<std::string, std::string, std::less<>>;

// Parses script into its top-level keys. kErrorBadScript with a sentence naming the line in
// *error (when given) on any fault; *keys is then empty.
[[nodiscard]] HRESULT ParseScript(std::string_view script, const Replacements& replacements,
                                  std::vector<ScriptKey>* keys, std::string* error);

// Applies the keys below root ("SOFTWARE\\Classes"); root itself is created but never removed.
// Stops at the first failure of the hive and returns it.
[[nodiscard]] HRESULT RegisterKeys(registry::RegistryHive& hive, std::string_view root,
                                   const std::vector<ScriptKey>& keys);
[[nodiscard]] HRESULT UnregisterKeys(registry::RegistryHive& hive, std::string_view root,
                                     const std::vector<ScriptKey>& keys);

}  // namespace halvx::module
