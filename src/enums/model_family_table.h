// ModelFamilyTable: the supported instrument models, their families, and the model tests the
// driver object offers (IsModelSupported and friends) and Initialize's IdQuery check.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "errors/error_reporter.h"
#include "halvx/com/hresult.h"

namespace halvx::enums {

struct ModelFamily {
  std::string_view model;
  std::string_view family;
};

// Order matters: it is the order of the supported-models identity text.
inline constexpr std::array<ModelFamily, 6> kModelFamilies = {{
    {"HLX-110", "DefaultFamily"},
    {"HLX-120", "DefaultFamily"},
    {"HLX-130", "DefaultFamily"},
    {"HLX-140", "DefaultFamily"},
    {"HLX-150", "DefaultFamily"},
    {"HLX-160", "DefaultFamily"},
}};

inline constexpr std::string_view kSupportedInstrumentModels = "HLX-110,HLX-120,HLX-130,HLX-140,HLX-150,HLX-160";
// The model assumed when simulating without a model.
inline constexpr std::string_view kDefaultModel = "HLX-120";

// All comparisons are exact and case-sensitive. The table has six rows, so a scan is the
// cheapest "map".
class ModelFamilyTable {
 public:
  static std::span<const ModelFamily> Entries() { return kModelFamilies; }
  static bool IsKnownModel(std::string_view model);
  static bool IsKnownFamily(std::string_view family);
  // Empty when the model is unknown.
  static std::string_view FamilyOf(std::string_view model);
  static bool IsModelInFamily(std::string_view model, std::string_view family);
};

// The driver object's model tests. currentModel is the session's instrument model; every test
// answers false while the session is not initialized.
bool IsModelSupported(bool initialized, std::string_view currentModel);
bool IsCurrentModelInFamily(bool initialized, std::string_view currentModel, std::string_view family);
bool IsCurrentModel(bool initialized, std::string_view currentModel, std::string_view model);

// Initialize with IdQuery: S_OK for a supported model, otherwise the ID-query-failed error
// with "Unrecognized model: <model>." as extra text.
[[nodiscard]] HRESULT CheckIdentifiedModel(errors::IErrorReporter* reporter, std::string_view model);

}  // namespace halvx::enums
