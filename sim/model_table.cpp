// The model table: six 180 W supplies from 18 V / 10 A to 300 V / 0.6 A.
#include "sim/model_table.h"

#include <array>

#include "sim/scpi_parser.h"

namespace halvx::sim {
namespace {

constexpr std::array<ModelRating, 6> kModels = {{
    {"HLX-110", 18.0, 10.0, 19.8, 11.0, "TA110"},
    {"HLX-120", 36.0, 5.0, 39.6, 5.5, "TA120"},
    {"HLX-130", 60.0, 3.0, 66.0, 3.3, "TA130"},
    {"HLX-140", 80.0, 2.25, 88.0, 2.475, "TA140"},
    {"HLX-150", 150.0, 1.2, 165.0, 1.32, "TA150"},
    {"HLX-160", 300.0, 0.6, 330.0, 0.66, "TA160"},
}};

}  // namespace

std::span<const ModelRating> AllModels() { return kModels; }

const ModelRating* FindModel(std::string_view name) {
  for (const ModelRating& m : kModels) {
    if (EqualsIgnoreCase(m.name, name)) return &m;
  }
  return nullptr;
}

}  // namespace halvx::sim
