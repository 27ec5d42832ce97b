// The registry of enumeration converters: fourteen rows of names, each with converters bound to
// the API members that use them.
#include "enums/enum_registry.h"

#include <array>
#include <span>

#include "halvx/com/hresult.h"

namespace halvx::enums {
namespace {

// Folds only the ASCII letters A to Z, so bytes outside ASCII must match exactly. For example
// "imm" equals "IMM", but a UTF-8 "Ä" never equals "ä". Strings of different lengths fail before
// any byte is compared.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

using BoolConverter = CEnumCommandConverter<VARIANT_BOOL>;
using LongConverter = CEnumCommandConverter<LONG>;

// Wraps one entry list as the only table of a spec, with an empty first field. Every converter
// here is built from a single table.
std::vector<EnumTableSpec> OneTable(std::vector<EnumCommandEntry> entries) {
  std::vector<EnumTableSpec> tables;
  tables.push_back(EnumTableSpec{"", std::move(entries)});
  return tables;
}

// "1" appears twice so that both 1 and -1 format as "1" while "1" reads back as VARIANT_TRUE.
std::vector<EnumTableSpec> BooleanTables() { return OneTable({{1, {"1"}}, {-1, {"1"}}, {0, {"0"}}}); }

// Lists values 20 down to 3 first, then 2, 1 and 0, so the entries run in descending order. That
// gives 21 entries in all. Only 2 ("BUS") and 0 ("IMM") carry command text. Values 1 and 3 to 20
// are present with an empty name list.
std::vector<EnumTableSpec> ClassTriggerSourceTables() {
  std::vector<EnumCommandEntry> entries;
  // LONG counts down, and the loop ends once v drops below 3. Its last pass pushes 3.
  for (LONG v = 20; v >= 3; --v) entries.push_back({v, {}});
  entries.push_back({2, {"BUS"}});
  entries.push_back({1, {}});
  entries.push_back({0, {"IMM"}});
  return OneTable(std::move(entries));
}

// Ties an API member's qualified name to the converter it uses. The pointer refers to a field of
// the Registry's Converters and is not owned.
struct KeyedConverter {
  std::string_view key;
  const IEnumCommandConverter* converter;
};

// A row matches when any entry of names equals the enumeration name. The first keyed converter
// also serves an empty key. otherKeys serves a non-empty key that matches no entry, and it may be
// null.
struct RegistryRow {
  std::span<const std::string_view> names;
  std::span<const KeyedConverter> converters;
  const IEnumCommandConverter* otherKeys;  // for a key not listed
};

// Every converter, built once. Members that share a table still get converters of their own.
struct Converters {
  BoolConverter boolOutputEnabled{BooleanTables()};
  BoolConverter boolRecallConfirmation{BooleanTables()};
  BoolConverter boolExternalOutputControl{BooleanTables()};
  BoolConverter boolRemoteSensing{BooleanTables()};
  BoolConverter boolClassOutputEnabled{BooleanTables()};
  // Serves VARIANT_BOOL for any non-empty key not listed in boolKeys.
  BoolConverter boolOther{BooleanTables()};
  // Only 0 and 2 have entries here. Contrast classTriggerSource, which also lists 1 and 3 to 20
  // without text.
  LongConverter triggerSource{OneTable({{0, {"IMM"}}, {2, {"BUS"}}})};
  LongConverter measurementType{OneTable({{0, {"CURR"}}, {1, {"VOLT"}}})};
  LongConverter ponState{OneTable({{0, {"SAFE"}}, {1, {"AUTO"}}, {2, {"FORC"}}})};
  LongConverter startupPriority{OneTable({{0, {"CV"}}, {1, {"CC"}}})};
  LongConverter oneControl{OneTable({{0, {"MAST"}}, {1, {"PARA"}}, {2, {"SERI"}}})};
  LongConverter polarityCc{OneTable({{0, {"NEG"}}, {1, {"POS"}}})};
  LongConverter polarityCv{OneTable({{0, {"NEG"}}, {1, {"POS"}}})};
  LongConverter polarityOutput{OneTable({{0, {"NEG"}}, {1, {"POS"}}})};
  LongConverter polarityProtection{OneTable({{0, {"NEG"}}, {1, {"POS"}}})};
  LongConverter externalLogic{OneTable({{0, {"LOW"}}, {1, {"HIGH"}}})};
  LongConverter externalSourceCc{OneTable({{0, {"NONE"}}, {1, {"VOLT"}}, {2, {"RESP"}}, {3, {"RESN"}}})};
  LongConverter externalSourceCv{OneTable({{0, {"NONE"}}, {1, {"VOLT"}}, {2, {"RESP"}}, {3, {"RESN"}}})};
  LongConverter classMeasurementType{OneTable({{0, {"CURR"}}, {1, {"VOLT"}}})};
  LongConverter classTriggerSource{ClassTriggerSourceTables()};
};

// A fixed-size array of names converts implicitly to the span a RegistryRow holds. The arrays are
// constexpr, so the rows view static storage.
template <std::size_t N>
using Names = std::array<std::string_view, N>;

constexpr Names<1> kBoolNames = {"VARIANT_BOOL"};
constexpr Names<4> kTriggerSourceNames = {"TriggerSource", "HalvexTriggerSourceEnum", "HalvexTriggerSource",
                                          "TriggerSourceEnum"};
constexpr Names<4> kMeasurementTypeNames = {"MeasurementType", "HalvexMeasurementTypeEnum", "HalvexMeasurementType",
                                            "MeasurementTypeEnum"};
constexpr Names<4> kPonStateNames = {"PonState", "HalvexPonStateEnum", "HalvexPonState", "PonStateEnum"};
constexpr Names<4> kStartupPriorityNames = {"StartupPriority", "HalvexStartupPriorityEnum", "HalvexStartupPriority",
                                            "StartupPriorityEnum"};
constexpr Names<4> kOneControlNames = {"OneControl", "HalvexOneControlEnum", "HalvexOneControl", "OneControlEnum"};
constexpr Names<4> kPolarityNames = {"StatusLevelPolarity", "HalvexStatusLevelPolarityEnum",
                                     "HalvexStatusLevelPolarity", "StatusLevelPolarityEnum"};
constexpr Names<4> kExternalLogicNames = {"ExternalLogic", "HalvexExternalLogicEnum", "HalvexExternalLogic",
                                          "ExternalLogicEnum"};
constexpr Names<4> kExternalSourceNames = {"ExternalSource", "HalvexExternalSourceEnum", "HalvexExternalSource",
                                           "ExternalSourceEnum"};
// Its row has no converters. Any of these names therefore stops the lookup with null instead of
// reaching a later row.
constexpr Names<8> kUnsupportedClassNames = {"CurrentLimitBehavior",
                                             "IviDCPwrCurrentLimitBehaviorEnum",
                                             "IviDCPwrCurrentLimitBehavior",
                                             "CurrentLimitBehaviorEnum",
                                             "RangeType",
                                             "IviDCPwrRangeTypeEnum",
                                             "IviDCPwrRangeType",
                                             "RangeTypeEnum"};
constexpr Names<2> kClassMeasurementTypeNames = {"IviDCPwrMeasurementTypeEnum", "IviDCPwrMeasurementType"};
constexpr Names<4> kOutputStateNames = {"OutputState", "IviDCPwrOutputStateEnum", "IviDCPwrOutputState",
                                        "OutputStateEnum"};
constexpr Names<2> kClassTriggerSourceNames = {"IviDCPwrTriggerSourceEnum", "IviDCPwrTriggerSource"};

// Fields initialize in declaration order. c must come first because every key array takes
// addresses of c's members, and rows then views those arrays. Since these pointers and spans refer
// into the same object, it is reached only through the single static instance.
struct Registry {
  Converters c;
  std::array<KeyedConverter, 5> boolKeys{{
      {"IHalvexOutputChannel.Enabled", &c.boolOutputEnabled},
      {"IHalvexSystem.RecallConfirmation", &c.boolRecallConfirmation},
      {"IHalvexSystemExternalControl.OutputControlEnabled", &c.boolExternalOutputControl},
      {"IHalvexSystemCONFigure.RemoteSensing", &c.boolRemoteSensing},
      {"IIviDCPwrOutput.Enabled", &c.boolClassOutputEnabled},
  }};
  std::array<KeyedConverter, 1> triggerSourceKeys{{{"IHalvexOutputChannel.TriggerSource", &c.triggerSource}}};
  std::array<KeyedConverter, 1> measurementTypeKeys{{{"IHalvexOutputChannel.Measure", &c.measurementType}}};
  std::array<KeyedConverter, 1> ponStateKeys{{{"IHalvexOutputChannel.PonState", &c.ponState}}};
  std::array<KeyedConverter, 1> startupPriorityKeys{{{"IHalvexSystemCONFigure.StartupPriority", &c.startupPriority}}};
  std::array<KeyedConverter, 1> oneControlKeys{{{"IHalvexSystemCONFigure.OneControl", &c.oneControl}}};
  std::array<KeyedConverter, 4> polarityKeys{{
      {"IHalvexSystemExternalControl.CCStatusPolarity", &c.polarityCc},
      {"IHalvexSystemExternalControl.CVStatusPolarity", &c.polarityCv},
      {"IHalvexSystemExternalControl.OutputStatusPolarity", &c.polarityOutput},
      {"IHalvexSystemExternalControl.ProtectionStatusPolarity", &c.polarityProtection},
  }};
  std::array<KeyedConverter, 1> externalLogicKeys{
      {{"IHalvexSystemExternalControl.OutputControlLogic", &c.externalLogic}}};
  std::array<KeyedConverter, 2> externalSourceKeys{{
      {"IHalvexSystemExternalControl.CCControl", &c.externalSourceCc},
      {"IHalvexSystemExternalControl.CVControl", &c.externalSourceCv},
  }};
  std::array<KeyedConverter, 1> classMeasurementTypeKeys{{{"IIviDCPwrOutput.Measure", &c.classMeasurementType}}};
  std::array<KeyedConverter, 1> classTriggerSourceKeys{{{"IIviDCPwrOutput.TriggerSource", &c.classTriggerSource}}};

  // Rows in lookup order: the first row naming the enumeration decides. Every name not listed
  // (the I/O library's enumerations among them) has no converter.
  std::array<RegistryRow, 13> rows{{
      {kBoolNames, boolKeys, &c.boolOther},
      {kTriggerSourceNames, triggerSourceKeys, nullptr},
      {kMeasurementTypeNames, measurementTypeKeys, nullptr},
      {kPonStateNames, ponStateKeys, nullptr},
      {kStartupPriorityNames, startupPriorityKeys, nullptr},
      {kOneControlNames, oneControlKeys, nullptr},
      {kPolarityNames, polarityKeys, nullptr},
      {kExternalLogicNames, externalLogicKeys, nullptr},
      {kExternalSourceNames, externalSourceKeys, nullptr},
      {kUnsupportedClassNames, {}, nullptr},
      {kClassMeasurementTypeNames, classMeasurementTypeKeys, nullptr},
      {kOutputStateNames, {}, nullptr},
      {kClassTriggerSourceNames, classTriggerSourceKeys, nullptr},
  }};
};

// The function-local static is built on the first call, with initialization that C++ makes
// thread-safe. It then lives until the process ends, which keeps every returned converter pointer
// valid.
const Registry& TheRegistry() {
  static const Registry registry;
  return registry;
}

}  // namespace

// Walks the rows in order and stops at the first row that names the enumeration. For example,
// ("variant_bool", "IIviDCPwrOutput.Enabled") yields boolClassOutputEnabled. ("VARIANT_BOOL",
// "IFoo.Bar") falls through to boolOther, and ("TriggerSource", "IFoo.Bar") yields null.
const IEnumCommandConverter* GetEnumCommandConverter(std::string_view name, std::string_view key) {
  for (const RegistryRow& row : TheRegistry().rows) {
    bool named = false;
    for (std::string_view candidate : row.names) {
      if (EqualsIgnoreCase(candidate, name)) {
        named = true;
        break;
      }
    }
    // A row that does not name the enumeration is skipped. A later row may still name it.
    if (!named) continue;
    // A named row without converters ends the search with null. No later row is consulted.
    if (row.converters.empty()) return nullptr;
    // With no call running, the first converter of the row serves. For VARIANT_BOOL that is
    // boolOutputEnabled, not boolOther.
    if (key.empty()) return row.converters.front().converter;
    for (const KeyedConverter& keyed : row.converters) {
      if (EqualsIgnoreCase(keyed.key, key)) return keyed.converter;
    }
    // This is null for every row except the VARIANT_BOOL one.
    return row.otherKeys;
  }
  // No row names the enumeration, so no converter is returned.
  return nullptr;
}

}  // namespace halvx::enums
