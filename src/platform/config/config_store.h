// The configuration store the driver consults at Initialize: where the store file lives, how it
// is opened (with the "no store" rules), the look-ups the driver relies on, and the edits the
// configuration command makes.
//
// Location, first match wins:
//   1. IVI_CONFIG_STORE, when set and not empty (a file the user names explicitly);
//   2. the process default location, SetProcessDefaultLocation(), empty unless a program sets it
//      (also a file named explicitly);
//   3. the master location <IVIROOTDIR>/Data/IviConfigurationStore.xml, with IVIROOTDIR
//      defaulting to /opt/ivi.
// Opening: a missing file is "no store". A file that cannot be read or is malformed, unsafe or
// too large is "no store" too, unless it was named explicitly (1 or 2): then it is an error
// with its own code, so that a user's typing mistake in a store they chose does not pass
// silently.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "halvx/com/hresult.h"
#include "platform/config/config_status.h"
#include "platform/config/store_model.h"

namespace halvx::config {

inline constexpr std::string_view kStoreFileName = "IviConfigurationStore.xml";
inline constexpr std::string_view kDefaultIviRootDir = "/opt/ivi";

enum class StoreLocationSource { kEnvironment, kProcessDefault, kMaster };

struct StoreLocation {
  std::string path;
  StoreLocationSource source = StoreLocationSource::kMaster;
  bool explicitlyNamed = false;
};

// Process-wide and thread-safe; an empty path clears it.
void SetProcessDefaultLocation(std::string path);
std::string ProcessDefaultLocation();
std::string MasterLocation();
StoreLocation LocateStore();

class ConfigStore {
 public:
  ConfigStore() = default;

  // Reads the file into the store, replacing what it held. A missing file gives kStoreAbsent
  // (S_FALSE) and an empty store; a failure leaves the store as it was. *error gets a sentence
  // naming the file for every result but S_OK.
  [[nodiscard]] HRESULT Deserialize(const std::string& path, std::string* error);
  [[nodiscard]] HRESULT DeserializeText(std::string_view xml, std::string* error);
  // Writes the store atomically (temporary file, then rename); creates missing folders.
  [[nodiscard]] HRESULT Serialize(const std::string& path, std::string* error) const;
  std::string SerializeText() const;

  // The file last deserialized; empty for a store built in memory.
  const std::string& ActualLocation() const { return actualLocation_; }

  // The driver session for name: a logical name of that name first (following its session),
  // else a driver session of that name. kStoreErrorSessionNotFound when neither, or when the
  // logical name has no session or names one the store does not hold. *out points into the
  // store and is valid until the store changes.
  [[nodiscard]] HRESULT GetDriverSession(std::string_view name, const DriverSession** out) const;

  // Look-ups by exact name; null when absent.
  const LogicalName* FindLogicalName(std::string_view name) const;
  const DriverSession* FindDriverSession(std::string_view name) const;
  const HardwareAsset* FindHardwareAsset(std::string_view name) const;
  const SoftwareModule* FindSoftwareModule(std::string_view name) const;

  const std::vector<LogicalName>& LogicalNames() const { return model_.logicalNames; }
  const std::vector<DriverSession>& DriverSessions() const { return model_.driverSessions; }
  const std::vector<HardwareAsset>& HardwareAssets() const { return model_.hardwareAssets; }
  const std::vector<SoftwareModule>& SoftwareModules() const { return model_.softwareModules; }
  const StoreModel& Model() const { return model_; }
  // Direct access for edits the helpers below do not cover; the caller keeps names unique.
  StoreModel& MutableModel() { return model_; }

  // Edits. Names must be non-empty (kStoreErrorInvalidName) and unique in their collection
  // (kStoreErrorDuplicateName); a reference must name an item the store holds
  // (kStoreErrorNotFound), except a session's software module, which may be absent.
  [[nodiscard]] HRESULT AddHardwareAsset(HardwareAsset asset);
  [[nodiscard]] HRESULT AddSoftwareModule(SoftwareModule module);
  [[nodiscard]] HRESULT AddDriverSession(DriverSession session);
  [[nodiscard]] HRESULT AddLogicalName(LogicalName name);
  // kStoreErrorNotFound when absent. With removeUnusedTargets, the logical name's driver session
  // goes too when no other logical name refers to it, and then that session's hardware asset
  // when no other session refers to it.
  [[nodiscard]] HRESULT RemoveLogicalName(std::string_view name, bool removeUnusedTargets);
  // kStoreErrorInUse while a logical name (for a session) or a session (for an asset) refers to it.
  [[nodiscard]] HRESULT RemoveDriverSession(std::string_view name);
  [[nodiscard]] HRESULT RemoveHardwareAsset(std::string_view name);

 private:
  StoreModel model_;
  std::string actualLocation_;
};

// Creates and fills the store from LocateStore()'s file with the rules above: S_OK with the
// store filled; kStoreAbsent (S_FALSE) for "no store", with the reason in *error; a failure
// code for a broken file that was named explicitly. *where (optional) gets the location used.
[[nodiscard]] HRESULT OpenConfigStore(ConfigStore* store, StoreLocation* where, std::string* error);

}  // namespace halvx::config
