// The settings `halvx get` and `halvx set` know by short name: the driver attribute behind each,
// its type, quantity (unit and resolution), access, the model rating that bounds it, and for
// enumerations the words it accepts.
#pragma once

#include <span>
#include <string_view>

#include "halvx.h"
#include "quantities.h"

namespace halvx::cli {

enum class Kind { Real, Integer, Boolean, Enum, Text };

struct Choice {
  std::string_view word;
  ViInt32 value;
};

// The rating of the connected model that bounds a setting: 0 to the rated voltage or current,
// or to the highest over-voltage or over-current protection level.
enum class Rating { kNone, kVoltage, kCurrent, kOvp, kOcp };

struct Setting {
  std::string_view name;
  ViAttr attribute;
  Kind kind;
  bool writable;
  Quantity quantity;                // kNone when the value has no unit
  std::span<const Choice> choices;  // Enum only
  std::string_view help;
  Rating rating = Rating::kNone;
};

std::span<const Setting> Settings();
// Exact short name, any letter case; null when unknown.
const Setting* FindSetting(std::string_view name);
std::string_view KindName(Kind kind);

}  // namespace halvx::cli
