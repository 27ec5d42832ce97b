// The configuration store's data model: logical names, driver sessions, hardware assets,
// software modules with physical names, virtual names with ranges and typed data components.
//
// Global items (logical names, driver sessions, hardware assets, software modules, published
// APIs) are unique by name and refer to each other by name; everything else is contained in its
// owner. Names are compared exactly (case matters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "halvx/com/hresult.h"

namespace halvx::config {

enum class DataComponentType { kStructure, kBoolean, kReal, kInteger, kString, kApiReference };

// "Structure", "Boolean", "Real", "Integer", "String", "APIReference".
std::string_view DataComponentTypeName(DataComponentType type);
// The names above, ignoring case; false for any other text.
bool ParseDataComponentType(std::string_view text, DataComponentType* type);

struct DataComponent {
  std::string name;
  std::string description;
  DataComponentType type = DataComponentType::kString;
  bool readOnly = false;
  std::string usedInSession;  // "Required", "Optional", "None" or empty
  std::string softwareModuleKey;
  std::string helpFilePath;
  std::int32_t helpContextId = 0;
  std::string units;  // Real and Integer
  // Boolean: bool; Integer: int32; Real: double; String and APIReference: string; Structure:
  // monostate. The reader always stores the alternative that matches type.
  std::variant<std::monostate, bool, std::int32_t, double, std::string> value;
  std::string publishedApiName;               // APIReference
  std::vector<DataComponent> dataComponents;  // Structure

  // Typed reads: kStoreErrorTypeMismatch when the component has another type.
  [[nodiscard]] HRESULT GetBoolean(bool* out) const;
  [[nodiscard]] HRESULT GetInteger(std::int32_t* out) const;
  [[nodiscard]] HRESULT GetReal(double* out) const;
  [[nodiscard]] HRESULT GetString(std::string* out) const;  // String and APIReference

  static DataComponent MakeBoolean(std::string name, bool value);
  static DataComponent MakeInteger(std::string name, std::int32_t value);
  static DataComponent MakeReal(std::string name, double value);
  static DataComponent MakeString(std::string name, std::string value);
  static DataComponent MakeStructure(std::string name, std::vector<DataComponent> children);
};

// The data component a driver session or software module holds its initial settings in.
inline constexpr std::string_view kConfigurableInitialSettings = "Configurable Initial Settings";

// The first component of that name, or null.
const DataComponent* FindDataComponent(const std::vector<DataComponent>& components, std::string_view name);

struct VirtualRange {
  std::string name;  // only a key
  std::int32_t min = 0;
  std::int32_t max = 0;
  std::int32_t startingPhysicalIndex = 0;
};

struct VirtualName {
  std::string name;   // an alias, or a prefix when ranges exist
  std::string mapTo;  // a physical name, or a prefix when ranges exist
  std::vector<VirtualRange> ranges;
};

// One virtual name and the physical name it stands for, both as stored (not lower-cased).
struct VirtualNamePair {
  std::string virtualName;
  std::string physicalName;
  bool operator==(const VirtualNamePair&) const = default;
};

// Indices one range may span, and pairs one session's virtual names may give; larger ranges are
// refused rather than expanded, so that a hostile store cannot exhaust memory.
inline constexpr std::int64_t kMaxVirtualRangeSpan = 4096;
inline constexpr std::size_t kMaxVirtualNamePairs = 65536;

// The pairs of the virtual names in order. A name without ranges gives (Name, MapTo). A range
// gives, for every n from Min to Max, (Name + n, MapTo + (StartingPhysicalIndex + n - Min)), all
// numbers in decimal: the physical series starts at StartingPhysicalIndex. Min 1, Max 2,
// StartingPhysicalIndex 0 on PS -> OutputChannel gives PS1 -> OutputChannel0 and
// PS2 -> OutputChannel1. A range with Max < Min, one wider than kMaxVirtualRangeSpan, or more
// than kMaxVirtualNamePairs pairs in all gives kStoreErrorRangeTooLarge, *out empty and a sentence
// in *error.
[[nodiscard]] HRESULT ExpandVirtualNames(const std::vector<VirtualName>& names, std::vector<VirtualNamePair>* out,
                                         std::string* error);

struct PhysicalRange {
  std::string name;
  std::int32_t min = 0;
  std::int32_t max = 0;
};

struct PhysicalName {
  std::string name;                         // a physical identifier, or a prefix when ranges exist
  std::string rcName;                       // the repeated capability it belongs to
  std::vector<PhysicalName> physicalNames;  // nested
  std::vector<PhysicalRange> physicalRanges;
};

struct PublishedApi {
  std::string name;  // "IviDCPwr"
  std::string type;  // "IVI-C", "IVI-COM", "IVI.NET"
  std::int32_t majorVersion = 0;
  std::int32_t minorVersion = 0;
};

struct SoftwareModule {
  std::string name;
  std::string description;
  std::vector<DataComponent> dataComponents;
  std::string prefix;
  std::string modulePath;
  std::string modulePath32;
  std::string modulePath64;
  std::string progId;
  std::string assemblyQualifiedClassName;
  std::string supportedInstrumentModels;  // comma list
  std::vector<PublishedApi> publishedApis;
  std::vector<PhysicalName> physicalNames;
};

struct HardwareAsset {
  std::string name;
  std::string description;
  std::vector<DataComponent> dataComponents;
  std::string ioResourceDescriptor;
};

struct DriverSession {
  std::string name;
  std::string description;
  std::vector<DataComponent> dataComponents;
  std::string softwareModuleName;  // empty: none; may name a module the store no longer holds
  std::string hardwareAssetName;   // empty: none
  std::vector<VirtualName> virtualNames;
  // The store's own defaults are all false.
  bool cache = false;
  bool interchangeCheck = false;
  bool queryInstrStatus = false;
  bool rangeCheck = false;
  bool recordCoercions = false;
  bool simulate = false;
  std::string driverSetup;
};

struct LogicalName {
  std::string name;
  std::string description;
  std::string sessionName;  // empty: none
};

struct StoreModel {
  std::string name;
  std::string description;
  std::string vendor;
  std::string revision;
  std::int32_t specificationMajorVersion = 0;
  std::int32_t specificationMinorVersion = 0;
  std::vector<PublishedApi> publishedApis;
  std::vector<SoftwareModule> softwareModules;
  std::vector<HardwareAsset> hardwareAssets;
  std::vector<DriverSession> driverSessions;
  std::vector<LogicalName> logicalNames;
};

}  // namespace halvx::config
