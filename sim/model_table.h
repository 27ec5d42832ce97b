// Ratings of the six emulated models (documented in the README's "Running halvx-sim").
#pragma once

#include <span>
#include <string_view>

namespace halvx::sim {

struct ModelRating {
  std::string_view name;  // "HLX-120"
  double ratedVoltage;    // V: VOLT and VOLT:TRIG range 0..ratedVoltage
  double ratedCurrent;    // A: CURR and CURR:TRIG range 0..ratedCurrent
  double ovpMax;          // V: VOLT:PROT range 0..ovpMax (110 % of the rating)
  double ocpMax;          // A: CURR:PROT range 0..ocpMax (110 % of the rating)
  std::string_view serialPrefix;
};

std::span<const ModelRating> AllModels();
// Case-insensitive look-up; nullptr for an unknown name.
const ModelRating* FindModel(std::string_view name);
inline constexpr std::string_view kDefaultModel = "HLX-120";

}  // namespace halvx::sim
