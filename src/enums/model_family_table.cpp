// The supported-model table's look-ups and the model tests built on them.
#include "enums/model_family_table.h"

#include <string>

namespace halvx::enums {

// Treats an empty family as "unknown". This holds only because every row's family is non-empty.
bool ModelFamilyTable::IsKnownModel(std::string_view model) { return !FamilyOf(model).empty(); }

bool ModelFamilyTable::IsKnownFamily(std::string_view family) {
  for (const ModelFamily& row : kModelFamilies) {
    if (row.family == family) return true;
  }
  return false;
}

// Returns the family of the first row whose model matches exactly. "hlx-120" therefore finds
// nothing.
std::string_view ModelFamilyTable::FamilyOf(std::string_view model) {
  for (const ModelFamily& row : kModelFamilies) {
    if (row.model == model) return row.family;
  }
  return {};
}

// Both model and family must sit in the same row. A known model paired with another family answers
// false.
bool ModelFamilyTable::IsModelInFamily(std::string_view model, std::string_view family) {
  for (const ModelFamily& row : kModelFamilies) {
    if (row.model == model && row.family == family) return true;
  }
  return false;
}

bool IsModelSupported(bool initialized, std::string_view currentModel) {
  return initialized && ModelFamilyTable::IsKnownModel(currentModel);
}

bool IsCurrentModelInFamily(bool initialized, std::string_view currentModel, std::string_view family) {
  return initialized && ModelFamilyTable::IsModelInFamily(currentModel, family);
}

// Compares strings directly without consulting the table, so an unlisted model can still match
// itself.
bool IsCurrentModel(bool initialized, std::string_view currentModel, std::string_view model) {
  return initialized && currentModel == model;
}

// A known model returns S_OK without touching the reporter. For "HLX-999", the extra text is
// "Unrecognized model: HLX-999." and the result is whatever ReportIdQueryFailed returns.
HRESULT CheckIdentifiedModel(errors::IErrorReporter* reporter, std::string_view model) {
  if (ModelFamilyTable::IsKnownModel(model)) return S_OK;
  if (reporter == nullptr) return E_POINTER;
  std::string extra = "Unrecognized model: ";
  extra.append(model);
  extra.push_back('.');
  return reporter->ReportIdQueryFailed(extra);
}

}  // namespace halvx::enums
