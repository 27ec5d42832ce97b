// Store location, opening with the "no store" rules, look-ups and edits of the configuration store.
#include "platform/config/config_store.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/config/store_xml.h"
#include "platform/registry/file_io.h"

namespace halvx::config {
namespace {

// Function-local statics are built on first use, so the mutex and the path exist before any caller
// locks them.
std::mutex& ProcessDefaultMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& ProcessDefaultPath() {
  static std::string path;
  return path;
}

// An unset variable and an empty one both give the empty string, which callers treat as not set.
std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

template <typename T>
auto FindByName(std::vector<T>& items, std::string_view name) {
  return std::find_if(items.begin(), items.end(), [&](const T& item) { return item.name == name; });
}

template <typename T>
const T* FindPointer(const std::vector<T>& items, std::string_view name) {
  const auto it = std::find_if(items.begin(), items.end(), [&](const T& item) { return item.name == name; });
  return it == items.end() ? nullptr : &*it;
}

template <typename T>
[[nodiscard]] HRESULT AddUnique(std::vector<T>& items, T item) {
  // Empty names are refused before duplicates are checked. The item is moved in only when both
  // checks pass, so a refused add leaves the list unchanged.
  if (item.name.empty()) return kStoreErrorInvalidName;
  if (FindPointer(items, item.name) != nullptr) return kStoreErrorDuplicateName;
  items.push_back(std::move(item));
  return S_OK;
}

}  // namespace

std::string_view StoreStatusText(HRESULT hr) {
  switch (hr) {
    case S_OK: return "success";
    case kStoreAbsent: return "no configuration store";
    case kStoreErrorMalformed: return "the configuration store file is malformed";
    case kStoreErrorUnsafe: return "the configuration store file declares a document type";
    case kStoreErrorTooLarge: return "the configuration store file is too large";
    case kStoreErrorReadFailed: return "the configuration store file cannot be read";
    case kStoreErrorWriteFailed: return "the configuration store file cannot be written";
    case kStoreErrorSessionNotFound: return "no logical name or driver session of that name";
    case kStoreErrorNotFound: return "no item of that name in the configuration store";
    case kStoreErrorTypeMismatch: return "the data component has another type";
    case kStoreErrorDuplicateName: return "an item of that name already exists";
    case kStoreErrorInUse: return "another item refers to this item";
    case kStoreErrorRangeTooLarge: return "a virtual range is empty or too large";
    case kStoreErrorInvalidName: return "invalid name";
    // Any other code, including failures from other layers, gets this generic text.
    default: return "unknown configuration store result";
  }
}

void SetProcessDefaultLocation(std::string path) {
  std::lock_guard lock(ProcessDefaultMutex());
  ProcessDefaultPath() = std::move(path);
}

std::string ProcessDefaultLocation() {
  std::lock_guard lock(ProcessDefaultMutex());
  // A copy is returned under the lock, so a later SetProcessDefaultLocation cannot change the
  // caller's string.
  return ProcessDefaultPath();
}

std::string MasterLocation() {
  std::string root = EnvOrEmpty("IVIROOTDIR");
  if (root.empty()) root = kDefaultIviRootDir;
  // A slash is added when missing: "/opt/ivi" gives "/opt/ivi/Data/" followed by the store file
  // name.
  if (root.back() != '/') root += '/';
  return root + "Data/" + std::string(kStoreFileName);
}

StoreLocation LocateStore() {
  // The order is environment, then process default, then master. Only the first two count as
  // explicitly named, and OpenConfigStore uses that to decide whether a broken store is an error.
  if (std::string path = EnvOrEmpty("IVI_CONFIG_STORE"); !path.empty()) {
    return {std::move(path), StoreLocationSource::kEnvironment, true};
  }
  if (std::string path = ProcessDefaultLocation(); !path.empty()) {
    return {std::move(path), StoreLocationSource::kProcessDefault, true};
  }
  return {MasterLocation(), StoreLocationSource::kMaster, false};
}

HRESULT ConfigStore::Deserialize(const std::string& path, std::string* error) {
  std::string contents;
  std::string why;
  switch (registry::ReadFileCapped(path, kMaxStoreFileBytes, &contents, &why)) {
    case registry::ReadFileResult::kMissing:
      // A missing file empties the model and the location and reports the success code
      // kStoreAbsent.
      model_ = StoreModel{};
      actualLocation_.clear();
      if (error != nullptr) *error = "no configuration store at '" + path + "'";
      return kStoreAbsent;
    case registry::ReadFileResult::kTooLarge:
      // A file that is too large or unreadable leaves model_ and actualLocation_ untouched.
      if (error != nullptr) *error = "configuration store " + why;
      return kStoreErrorTooLarge;
    case registry::ReadFileResult::kFailed:
      if (error != nullptr) *error = "configuration store: " + why;
      return kStoreErrorReadFailed;
    case registry::ReadFileResult::kOk: break;
  }
  const HRESULT hr = ParseStoreXml(contents, &model_, &why);
  if (FAILED(hr)) {
    if (error != nullptr) *error = "configuration store '" + path + "': " + why;
    return hr;
  }
  // The location is recorded only after a successful parse.
  actualLocation_ = path;
  return S_OK;
}

HRESULT ConfigStore::DeserializeText(std::string_view xml, std::string* error) {
  HX_RETURN_IF_FAILED(ParseStoreXml(xml, &model_, error));
  // Text loaded from memory has no file, so no location is kept.
  actualLocation_.clear();
  return S_OK;
}

HRESULT ConfigStore::Serialize(const std::string& path, std::string* error) const {
  // Any write failure is reported as kStoreErrorWriteFailed, and the code WriteFileAtomically
  // returned is dropped.
  return FAILED(registry::WriteFileAtomically(path, SerializeText(), error)) ? kStoreErrorWriteFailed : S_OK;
}

std::string ConfigStore::SerializeText() const { return FormatStoreXml(model_); }

HRESULT ConfigStore::GetDriverSession(std::string_view name, const DriverSession** out) const {
  *out = nullptr;
  // A logical name wins over a driver session of the same name.
  if (const LogicalName* logical = FindLogicalName(name)) {
    *out = logical->sessionName.empty() ? nullptr : FindDriverSession(logical->sessionName);
  } else {
    *out = FindDriverSession(name);
  }
  // A logical name with no session, or one naming a missing session, gives
  // kStoreErrorSessionNotFound. A logical name "scope" pointing at "dmm1" returns dmm1 even when a
  // session called "scope" exists.
  return *out != nullptr ? S_OK : kStoreErrorSessionNotFound;
}

const LogicalName* ConfigStore::FindLogicalName(std::string_view name) const {
  return FindPointer(model_.logicalNames, name);
}
const DriverSession* ConfigStore::FindDriverSession(std::string_view name) const {
  return FindPointer(model_.driverSessions, name);
}
const HardwareAsset* ConfigStore::FindHardwareAsset(std::string_view name) const {
  return FindPointer(model_.hardwareAssets, name);
}
const SoftwareModule* ConfigStore::FindSoftwareModule(std::string_view name) const {
  return FindPointer(model_.softwareModules, name);
}

HRESULT ConfigStore::AddHardwareAsset(HardwareAsset asset) {
  return AddUnique(model_.hardwareAssets, std::move(asset));
}

HRESULT ConfigStore::AddSoftwareModule(SoftwareModule module) {
  return AddUnique(model_.softwareModules, std::move(module));
}

HRESULT ConfigStore::AddDriverSession(DriverSession session) {
  // The referenced hardware asset must already exist; an empty asset name means the session refers
  // to none.
  if (!session.hardwareAssetName.empty() && FindHardwareAsset(session.hardwareAssetName) == nullptr) {
    return kStoreErrorNotFound;
  }
  return AddUnique(model_.driverSessions, std::move(session));
}

HRESULT ConfigStore::AddLogicalName(LogicalName name) {
  // The referenced driver session must already exist; an empty session name means the logical name
  // refers to none.
  if (!name.sessionName.empty() && FindDriverSession(name.sessionName) == nullptr) {
    return kStoreErrorNotFound;
  }
  return AddUnique(model_.logicalNames, std::move(name));
}

HRESULT ConfigStore::RemoveLogicalName(std::string_view name, bool removeUnusedTargets) {
  const auto it = FindByName(model_.logicalNames, name);
  if (it == model_.logicalNames.end()) return kStoreErrorNotFound;
  // The session name is copied because the item is gone once erased.
  const std::string sessionName = it->sessionName;
  model_.logicalNames.erase(it);
  if (!removeUnusedTargets || sessionName.empty()) return S_OK;
  const DriverSession* session = FindDriverSession(sessionName);
  if (session == nullptr) return S_OK;
  const std::string assetName = session->hardwareAssetName;
  // The session is removed only if no other logical name still uses it, since RemoveDriverSession
  // then refuses with kStoreErrorInUse. Once the logical name is erased, S_OK is returned either
  // way.
  if (SUCCEEDED(RemoveDriverSession(sessionName)) && !assetName.empty()) {
    (void)RemoveHardwareAsset(assetName);  // kept while another session uses it
  }
  return S_OK;
}

HRESULT ConfigStore::RemoveDriverSession(std::string_view name) {
  const auto it = FindByName(model_.driverSessions, name);
  if (it == model_.driverSessions.end()) return kStoreErrorNotFound;
  // A session still named by any logical name is refused.
  const bool used = std::any_of(model_.logicalNames.begin(), model_.logicalNames.end(),
                                [&](const LogicalName& l) { return l.sessionName == name; });
  if (used) return kStoreErrorInUse;
  model_.driverSessions.erase(it);
  return S_OK;
}

HRESULT ConfigStore::RemoveHardwareAsset(std::string_view name) {
  const auto it = FindByName(model_.hardwareAssets, name);
  if (it == model_.hardwareAssets.end()) return kStoreErrorNotFound;
  // An asset still named by any driver session is refused.
  const bool used = std::any_of(model_.driverSessions.begin(), model_.driverSessions.end(),
                                [&](const DriverSession& s) { return s.hardwareAssetName == name; });
  if (used) return kStoreErrorInUse;
  model_.hardwareAssets.erase(it);
  return S_OK;
}

HRESULT OpenConfigStore(ConfigStore* store, StoreLocation* where, std::string* error) {
  const StoreLocation location = LocateStore();
  // where is filled before loading, so callers see the path even when the load fails.
  if (where != nullptr) *where = location;
  const HRESULT hr = store->Deserialize(location.path, error);
  // S_OK and kStoreAbsent both count as success here, so a missing file is never an error, however
  // the store was located.
  if (SUCCEEDED(hr)) return hr;
  // A store nobody chose explicitly that happens to be broken must not stop the driver: the
  // name is then taken as a resource descriptor, as on a machine without a store.
  if (!location.explicitlyNamed) {
    *store = ConfigStore{};
    return kStoreAbsent;
  }
  // An explicitly chosen store that fails to load reports its own error code.
  return hr;
}

}  // namespace halvx::config
