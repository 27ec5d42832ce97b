// One registry hive held in memory: a tree of keys with string and DWORD values, read from and
// written to a text file.
//
// File format (UTF-8, one item a line; blank lines and lines starting with ';' or '#' ignored):
//
//   ; halvx registry hive 1
//   [SOFTWARE\IVI]
//   "IviStandardRootDir"=sz:"/opt/ivi"
//   "Path"=expand_sz:"$HOME/ivi"
//   "Count"=dword:0000000a
//   @=sz:"the key's default (unnamed) value"
//
// A "[path]" line opens a key (path components joined with '\'); the value lines below it belong
// to that key. Value names and string data are quoted; inside quotes '\\', '\"', '\n', '\r',
// '\t' and '\xHH' are escapes. A DWORD is one to eight hex digits. A key with neither values nor
// subkeys is written as its own "[path]" line so that it survives a round trip.
//
// Key and value names are compared ignoring ASCII case and keep the case they were created with.
// A key name is 1 to 255 bytes without '\' or control characters; at most 512 levels.
// Not thread-safe: one hive object per thread, or a lock of the caller's.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "halvx/com/hresult.h"

namespace halvx::registry {

enum class ValueType : DWORD { kString = 1, kExpandString = 2, kDword = 4 };

struct RegistryValue {
  std::string name;  // empty: the key's default value
  ValueType type = ValueType::kString;
  std::string text;  // String and ExpandString (kept unexpanded)
  DWORD dword = 0;   // Dword
};

inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;
inline constexpr std::size_t kMaxKeyDepth = 512;
// Hive files are small; anything larger is refused unread.
inline constexpr std::size_t kMaxHiveFileBytes = 8u * 1024u * 1024u;

struct HiveKey;  // the key tree; defined with the hive's code

class RegistryHive {
 public:
  RegistryHive();
  ~RegistryHive();
  RegistryHive(const RegistryHive&);
  RegistryHive& operator=(const RegistryHive&);
  RegistryHive(RegistryHive&&) noexcept;
  RegistryHive& operator=(RegistryHive&&) noexcept;

  // Replaces the contents with the parsed text. A broken text gives kErrorBrokenFile, a
  // sentence naming the line in *error, and leaves the hive empty.
  [[nodiscard]] HRESULT Parse(std::string_view text, std::string* error);
  std::string Format() const;

  // A missing file is an empty hive and gives S_FALSE.
  [[nodiscard]] HRESULT Load(const std::string& path, std::string* error);
  // Atomic: readers see the old or the new file, never a partial one.
  [[nodiscard]] HRESULT Save(const std::string& path, std::string* error) const;

  void Clear();

  // Keys. The empty path is the hive's root: it always exists and holds no values.
  [[nodiscard]] HRESULT CreateKey(std::string_view path);  // creates missing parents too
  bool KeyExists(std::string_view path) const;
  // Fails with kErrorKeyHasSubkeys when the key has subkeys; DeleteTree removes them too.
  [[nodiscard]] HRESULT DeleteKey(std::string_view path);
  [[nodiscard]] HRESULT DeleteTree(std::string_view path);
  // Names of the direct subkeys, in case-insensitive order.
  [[nodiscard]] HRESULT EnumSubkeys(std::string_view path, std::vector<std::string>* names) const;

  // Values. Setting a value creates the key when missing and replaces a value of that name.
  [[nodiscard]] HRESULT SetString(std::string_view key, std::string_view name, std::string_view text,
                                  ValueType type = ValueType::kString);
  [[nodiscard]] HRESULT SetDword(std::string_view key, std::string_view name, DWORD value);
  [[nodiscard]] HRESULT GetValue(std::string_view key, std::string_view name, RegistryValue* out) const;
  // String types only; a DWORD gives kErrorTypeMismatch.
  [[nodiscard]] HRESULT GetString(std::string_view key, std::string_view name, std::string* out) const;
  [[nodiscard]] HRESULT GetDword(std::string_view key, std::string_view name, DWORD* out) const;
  [[nodiscard]] HRESULT DeleteValue(std::string_view key, std::string_view name);
  // Values of the key in the order they were first set.
  [[nodiscard]] HRESULT EnumValues(std::string_view key, std::vector<RegistryValue>* values) const;

 private:
  std::unique_ptr<HiveKey> root_;
};

}  // namespace halvx::registry
