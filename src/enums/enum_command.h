// Enumeration token tables (CEnumCommand<T>), their model map (CModelBasedMap) and the
// converter that owns them (CEnumCommandConverter<T>, behind IEnumCommandConverter).
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "enums/model_family_table.h"
#include "halvx/com/hresult.h"

namespace halvx::enums {

// Hash and equality that let maps keyed by std::string be searched with a string_view.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
struct StringEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// One value and the tokens that stand for it (the first one is written; all are read).
// Temporary: a table copies what it needs.
struct EnumCommandEntry {
  EnumCommandEntry(LONG v, std::initializer_list<std::string_view> t) : value(v), tokens(t) {}
  LONG value;
  std::vector<std::string_view> tokens;
};

// Base of every token table: the model or family the table is restricted to (empty: all).
class CModelBasedType {
 public:
  explicit CModelBasedType(std::string_view restriction) : restriction_(restriction) {}
  virtual ~CModelBasedType() = default;
  // Asked when a model this table claimed is claimed again by a later family table: the
  // earlier claim stands.
  virtual bool KeepsEarlierClaim() const { return true; }
  const std::string& Restriction() const { return restriction_; }

 private:
  std::string restriction_;
};

// The tokens of one enumeration for the models of one restriction. T is the enumeration's
// storage type: LONG, or the 16-bit VARIANT_BOOL.
template <class T>
class CEnumCommand : public CModelBasedType {
  static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(LONG));

 public:
  CEnumCommand(std::string_view restriction, const std::vector<EnumCommandEntry>& entries)
      : CModelBasedType(restriction) {
    for (const EnumCommandEntry& entry : entries) {
      const T value = static_cast<T>(entry.value);
      valueToToken_[value] = entry.tokens.empty() ? std::string() : std::string(entry.tokens.front());
      for (std::string_view token : entry.tokens) tokenToValue_.insert_or_assign(std::string(token), value);
    }
  }

  bool Find(T value, std::string_view* token) const {
    const auto it = valueToToken_.find(value);
    if (it == valueToToken_.end()) return false;
    *token = it->second;
    return true;
  }
  bool Find(std::string_view token, T* value) const {
    const auto it = tokenToValue_.find(token);
    if (it == tokenToValue_.end()) return false;
    *value = it->second;
    return true;
  }
  std::size_t MaxTokenLength() const {
    std::size_t longest = 0;
    for (const auto& [token, value] : tokenToValue_) longest = std::max(longest, token.size());
    for (const auto& [value, token] : valueToToken_) longest = std::max(longest, token.size());
    return longest;
  }

 private:
  std::unordered_map<T, std::string> valueToToken_;
  std::unordered_map<std::string, T, StringHash, StringEqual> tokenToValue_;
};

// Model name (or the empty name, meaning every other model) to the table that serves it.
template <class TTable>
class CModelBasedMap {
 public:
  // Registers by the table's restriction: empty or a model name replaces an earlier table of
  // that name; a family name claims every model of the family not yet claimed; anything else
  // registers nothing.
  void Register(const TTable* table) {
    const std::string& name = table->Restriction();
    if (name.empty() || ModelFamilyTable::IsKnownModel(name)) {
      map_.insert_or_assign(name, table);
      return;
    }
    for (const ModelFamily& row : ModelFamilyTable::Entries()) {
      if (row.family != name) continue;
      const auto it = map_.find(row.model);
      if (it != map_.end() && it->second->KeepsEarlierClaim()) continue;
      map_.insert_or_assign(std::string(row.model), table);
    }
  }
  // The model's own table, else the one registered under the empty name, else null.
  const TTable* Select(std::string_view model) const {
    auto it = map_.find(model);
    if (it == map_.end()) it = map_.find(std::string_view());
    return it == map_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::string, const TTable*, StringHash, StringEqual> map_;
};

class IEnumCommandConverter {
 public:
  // The token of value for model; false when no table applies or the value has no entry.
  virtual bool ValueToCommand(std::string_view model, LONG value, std::string_view* token) const = 0;
  // The value of text (trimmed of white space) for model; false when it is no token. A
  // VARIANT_BOOL converter yields 16-bit values.
  virtual bool CommandToValue(std::string_view model, std::string_view text, LONG* value) const = 0;
  virtual LONG GetMaxCommandLength() const = 0;

  virtual ~IEnumCommandConverter() = default;
};

// White space as the C library's isspace sees it in the "C" locale.
inline std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Restriction name and entry list of one table, as given to a converter.
struct EnumTableSpec {
  std::string_view restriction;
  std::vector<EnumCommandEntry> entries;
};

template <class T>
class CEnumCommandConverter final : public IEnumCommandConverter {
 public:
  explicit CEnumCommandConverter(const std::vector<EnumTableSpec>& tables) {
    tables_.reserve(tables.size());
    for (const EnumTableSpec& spec : tables) {
      tables_.push_back(std::make_unique<CEnumCommand<T>>(spec.restriction, spec.entries));
      models_.Register(tables_.back().get());
    }
    std::size_t longest = 0;
    for (const auto& table : tables_) longest = std::max(longest, table->MaxTokenLength());
    maxLength_ = static_cast<LONG>(longest);
  }

  bool ValueToCommand(std::string_view model, LONG value, std::string_view* token) const override {
    const CEnumCommand<T>* table = models_.Select(model);
    if (table == nullptr || value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
      return false;
    }
    return table->Find(static_cast<T>(value), token);
  }

  bool CommandToValue(std::string_view model, std::string_view text, LONG* value) const override {
    const CEnumCommand<T>* table = models_.Select(model);
    T found{};
    if (table == nullptr || !table->Find(TrimBlanks(text), &found)) return false;
    *value = found;
    return true;
  }

  LONG GetMaxCommandLength() const override { return maxLength_; }

 private:
  std::vector<std::unique_ptr<CEnumCommand<T>>> tables_;
  CModelBasedMap<CEnumCommand<T>> models_;
  LONG maxLength_ = 0;
};

}  // namespace halvx::enums
