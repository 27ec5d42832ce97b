// The settings `halvx get` and `halvx set` know by short name: the driver attribute behind each,
// its type, unit, access, and for enumerations the words it accepts.
#pragma once

#include <span>
#include <string_view>

#include "halvx.h"

namespace halvx::cli {

enum class Kind { Real, Integer, Boolean, Enum, Text };

struct Choice {
  std::string_view word;
  ViInt32 value;
};

struct Setting {
  std::string_view name;
  ViAttr attribute;
  Kind kind;
  bool writable;
  std::string_view unit;  // "" when none
  std::span<const Choice> choices;  // Enum only
  std::string_view help;
};

std::span<const Setting> Settings();
// Exact short name, any letter case; null when unknown.
const Setting* FindSetting(std::string_view name);
std::string_view KindName(Kind kind);

}  // namespace halvx::cli
