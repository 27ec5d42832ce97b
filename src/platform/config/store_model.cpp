// Typed reads and constructors of data components, and the expansion of virtual names.
#include "platform/config/store_model.h"

#include <array>
#include <utility>

#include "platform/config/config_status.h"

namespace halvx::config {
namespace {

// Both DataComponentTypeName and ParseDataComponentType walk this one table, so a type's printed
// name and the text it is parsed from stay the same; a type missing here would print as "String"
// and could never be parsed.
constexpr std::array<std::pair<DataComponentType, std::string_view>, 6> kTypeNames = {{
    {DataComponentType::kStructure, "Structure"},
    {DataComponentType::kBoolean, "Boolean"},
    {DataComponentType::kReal, "Real"},
    {DataComponentType::kInteger, "Integer"},
    {DataComponentType::kString, "String"},
    {DataComponentType::kApiReference, "APIReference"},
}};

// Folds only ASCII 'A' to 'Z' by adding 32, so "apireference" matches "APIReference", while any
// other byte, including non-ASCII ones, must match exactly. Strings of different lengths are
// unequal before any byte is looked at.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Both the type tag and the variant alternative must agree. An Integer-typed component holding a
// string, or a Boolean-typed one holding a bool but asked for as Integer, both give
// kStoreErrorTypeMismatch. On failure *out is left as it was.
template <typename T>
[[nodiscard]] HRESULT GetAs(const DataComponent& component, DataComponentType wanted, T* out) {
  const T* value = std::get_if<T>(&component.value);
  if (component.type != wanted || value == nullptr) return kStoreErrorTypeMismatch;
  *out = *value;
  return S_OK;
}

// Sets only the name and the type and leaves value at monostate; each Make* constructor below then
// sets the matching alternative, which keeps the tag and the variant in step.
DataComponent Make(std::string name, DataComponentType type) {
  DataComponent component;
  component.name = std::move(name);
  component.type = type;
  return component;
}

}  // namespace

// Any value not in kTypeNames falls back to "String".
std::string_view DataComponentTypeName(DataComponentType type) {
  for (const auto& [t, name] : kTypeNames) {
    if (t == type) return name;
  }
  return "String";
}

// On false, *type is left unchanged.
bool ParseDataComponentType(std::string_view text, DataComponentType* type) {
  for (const auto& [t, name] : kTypeNames) {
    if (EqualsIgnoringCase(text, name)) {
      *type = t;
      return true;
    }
  }
  return false;
}

HRESULT DataComponent::GetBoolean(bool* out) const { return GetAs(*this, DataComponentType::kBoolean, out); }
HRESULT DataComponent::GetInteger(std::int32_t* out) const { return GetAs(*this, DataComponentType::kInteger, out); }
HRESULT DataComponent::GetReal(double* out) const { return GetAs(*this, DataComponentType::kReal, out); }
// Both String and APIReference hold their text in the string alternative, so either tag is
// accepted here, unlike GetAs, which accepts exactly one tag.
HRESULT DataComponent::GetString(std::string* out) const {
  const std::string* text = std::get_if<std::string>(&value);
  if ((type != DataComponentType::kString && type != DataComponentType::kApiReference) || text == nullptr) {
    return kStoreErrorTypeMismatch;
  }
  *out = *text;
  return S_OK;
}

DataComponent DataComponent::MakeBoolean(std::string name, bool value) {
  DataComponent component = Make(std::move(name), DataComponentType::kBoolean);
  component.value = value;
  return component;
}
DataComponent DataComponent::MakeInteger(std::string name, std::int32_t value) {
  DataComponent component = Make(std::move(name), DataComponentType::kInteger);
  component.value = value;
  return component;
}
DataComponent DataComponent::MakeReal(std::string name, double value) {
  DataComponent component = Make(std::move(name), DataComponentType::kReal);
  component.value = value;
  return component;
}
DataComponent DataComponent::MakeString(std::string name, std::string value) {
  DataComponent component = Make(std::move(name), DataComponentType::kString);
  component.value = std::move(value);
  return component;
}
// The value stays monostate from Make; a structure's content is only its children.
DataComponent DataComponent::MakeStructure(std::string name, std::vector<DataComponent> children) {
  DataComponent component = Make(std::move(name), DataComponentType::kStructure);
  component.dataComponents = std::move(children);
  return component;
}

// A linear scan with exact, case-sensitive names. When two components share a name, the earlier
// one is returned.
const DataComponent* FindDataComponent(const std::vector<DataComponent>& components, std::string_view name) {
  for (const DataComponent& component : components) {
    if (component.name == name) return &component;
  }
  return nullptr;
}

HRESULT ExpandVirtualNames(const std::vector<VirtualName>& names, std::vector<VirtualNamePair>* out,
                           std::string* error) {
  // Cleared before any check, so every failure returns with *out empty.
  out->clear();
  auto fail = [&](std::string text) {
    if (error != nullptr) *error = std::move(text);
    return kStoreErrorRangeTooLarge;
  };
  // Check every range and the total first, so that nothing is expanded from a hostile store.
  // 64-bit arithmetic: Min, Max and the starting index are any 32-bit values.
  std::size_t total = 0;
  for (const VirtualName& name : names) {
    // A name without ranges adds exactly one pair. A name with ranges adds only its ranged pairs,
    // never a bare (Name, MapTo).
    if (name.ranges.empty()) ++total;
    for (const VirtualRange& range : name.ranges) {
      // With Min -3 and Max 3 the span is 7. The arithmetic is 64-bit because Min INT32_MIN and
      // Max INT32_MAX would give 4294967296, which overflows 32 bits.
      const std::int64_t span = std::int64_t{range.max} - range.min + 1;
      if (span < 1) {
        return fail("virtual name '" + name.name + "': range '" + range.name + "' has Max " +
                    std::to_string(range.max) + " below Min " + std::to_string(range.min));
      }
      if (span > kMaxVirtualRangeSpan) {
        return fail("virtual name '" + name.name + "': range '" + range.name + "' spans " + std::to_string(span) +
                    " indices, more than " + std::to_string(kMaxVirtualRangeSpan));
      }
      total += static_cast<std::size_t>(span);
    }
  }
  // For example, 17 ranges of 4096 indices give 69632 pairs, which exceeds 65536 and is refused,
  // even though each range passes on its own.
  if (total > kMaxVirtualNamePairs) {
    return fail("the virtual names give " + std::to_string(total) + " names, more than " +
                std::to_string(kMaxVirtualNamePairs));
  }
  // Nothing has been added yet, so reserving exactly total means the loop below never reallocates.
  out->reserve(total);
  for (const VirtualName& name : names) {
    if (name.ranges.empty()) out->push_back({name.name, name.mapTo});
    for (const VirtualRange& range : name.ranges) {
      // n is 64-bit, so the loop can step past a Max of INT32_MAX and still end.
      for (std::int64_t n = range.min; n <= range.max; ++n) {
        // With Min 3, Max 4 and StartingPhysicalIndex 10 on CH -> Port, n = 4 gives physical 10 +
        // 1 = 11, so the pairs are CH3 -> Port10 and CH4 -> Port11.
        const std::int64_t physical = std::int64_t{range.startingPhysicalIndex} + (n - range.min);
        out->push_back({name.name + std::to_string(n), name.mapTo + std::to_string(physical)});
      }
    }
  }
  return S_OK;
}

}  // namespace halvx::config
