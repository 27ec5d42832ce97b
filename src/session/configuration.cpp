// CDriver's configuration step: the IVI configuration store (driver sessions, logical names,
// virtual names, Configurable Initial Settings, physical names), then the option string.
#include <cmath>

#include "errors/message_ids.h"
#include "halvx/result_codes.h"
#include "platform/config/config_store.h"
#include "session/driver.h"

namespace halvx::session {
namespace {

// Text of the cannot-recover report when the resource name is no driver session and the store
// holds no software module under the driver's IVI-C prefix.
constexpr std::string_view kNoSoftwareModule = "Software module could not be loaded from the IVI Configuration Store.";

// Flattens the physical-name tree depth first into name-to-rcName entries; a nested name is added
// after its parent, so a repeated name keeps the entry met last.
void AddPhysicalNames(const std::vector<config::PhysicalName>& names,
                      std::unordered_map<std::string, std::string>* map) {
  for (const config::PhysicalName& n : names) {
    (*map)[n.name] = n.rcName;
    AddPhysicalNames(n.physicalNames, map);
  }
}

}  // namespace

// Every setting a previous load may have left is reset first, so the options, maps, I/O timeout
// and safety limits of an earlier Initialize do not carry over; the state of the configuration
// store then picks one of three paths.
HRESULT CDriver::LoadConfiguration(std::string_view resourceName, BSTR optionString) {
  optionString_ = com::Utf8FromBstr(optionString);
  resourceDescriptor_.clear();
  logicalName_.clear();
  optionMap_.clear();
  driverSetupMap_.clear();
  initialSettingsMap_.clear();
  virtualToPhysicalMap_.clear();
  options_ = SessionOptions{};
  ioTimeoutMs_.reset();
  safety_.Reset();
  safeState_ = SafeStateSettings{};

  config::ConfigStore store;
  std::string why;
  const HRESULT opened = config::OpenConfigStore(&store, nullptr, &why);
  HRESULT hr = S_OK;
  if (FAILED(opened)) {
    // A store the user named and that cannot be read is reported, not passed over.
    hr = reporter_->ReportInvalidFileFormat(why);
  } else if (opened == config::kStoreAbsent) {
    // Without a store the resource name can only be an I/O resource descriptor, and the option
    // string is the only source of settings.
    resourceDescriptor_ = std::string(resourceName);
    hr = ParseOptionString(optionString_);
  } else {
    hr = LoadFromStore(store, resourceName);
  }

  // model_ may already hold a model from the "model" initial setting or a DriverSetup "Model";
  // only when neither gave one does a simulated session, which queries no identity, take the
  // driver's default model.
  if (options_.simulate && model_.empty()) model_ = identity_.defaultModel;
  // The options as loaded are kept apart from options_, and are copied even when loading failed.
  initialOptions_ = options_;
  return hr;
}

// The resource name is first looked up as a driver-session name; failing that it is taken as the
// resource descriptor, and the driver's own software module supplies the settings. In both paths
// the option string is parsed after the store's settings, so its flags and DriverSetup "Model"
// override what the store gave.
HRESULT CDriver::LoadFromStore(const config::ConfigStore& store, std::string_view resourceName) {
  const config::DriverSession* session = nullptr;
  if (FAILED(store.GetDriverSession(resourceName, &session)) || !session) {
    resourceDescriptor_ = std::string(resourceName);
    const config::SoftwareModule* module = store.FindSoftwareModule(identity_.iviCPrefix);
    if (!module) return reporter_->ReportCannotRecover(kNoSoftwareModule);
    HX_RETURN_IF_FAILED(LoadConfigurableInitialSettings(
        config::FindDataComponent(module->dataComponents, config::kConfigurableInitialSettings)));
    HX_RETURN_IF_FAILED(ParseOptionString(optionString_));
    LoadPhysicalNames(module);
    return S_OK;
  }
  logicalName_ = std::string(resourceName);
  HX_RETURN_IF_FAILED(LoadDriverConfiguration(store, session));
  HX_RETURN_IF_FAILED(ParseOptionString(optionString_));
  // The session's software module may be missing; LoadPhysicalNames then adds nothing.
  LoadPhysicalNames(store.FindSoftwareModule(session->softwareModuleName));
  return S_OK;
}

// Virtual names are expanded and stored under lower-cased keys; the resource descriptor comes from
// the named hardware asset and is empty when none is named or found.
HRESULT CDriver::LoadDriverConfiguration(const config::ConfigStore& store, const config::DriverSession* session) {
  if (!session) return reporter_->ReportNullPointer("LoadDriverConfiguration", "pDriverSession", "");
  std::vector<config::VirtualNamePair> pairs;
  std::string why;
  if (FAILED(config::ExpandVirtualNames(session->virtualNames, &pairs, &why)))
    return reporter_->ReportInvalidFileFormat(why);
  for (const config::VirtualNamePair& p : pairs) {
    virtualToPhysicalMap_[ToLowerAscii(p.virtualName)] = p.physicalName;
  }
  const config::HardwareAsset* asset =
      session->hardwareAssetName.empty() ? nullptr : store.FindHardwareAsset(session->hardwareAssetName);
  resourceDescriptor_ = asset ? asset->ioResourceDescriptor : std::string();
  options_.cache = session->cache;
  options_.interchangeCheck = session->interchangeCheck;
  options_.queryInstrumentStatus = session->queryInstrStatus;
  options_.rangeCheck = session->rangeCheck;
  options_.recordCoercions = session->recordCoercions;
  options_.simulate = session->simulate;
  // driverSetupSource_ is kStore only while the session's DriverSetup is parsed, so safety limits
  // set there are recorded as store values; it is set back before the result is checked, so a
  // failed parse does not leave it at kStore.
  safety_.SetStoreSession(session->name);
  driverSetupSource_ = SafetySource::kStore;
  const HRESULT setup = ParseDriverSetup(session->driverSetup);
  driverSetupSource_ = SafetySource::kOptionString;
  HX_RETURN_IF_FAILED(setup);
  HX_RETURN_IF_FAILED(LoadSafetyEnvelope(*session));
  return LoadConfigurableInitialSettings(
      config::FindDataComponent(session->dataComponents, config::kConfigurableInitialSettings));
}

// Children are keyed by trimmed, lower-cased name with the type the store gives; a child whose
// value cannot be read is skipped, a repeated name keeps its last readable value, and structures
// and API references are ignored.
HRESULT CDriver::LoadConfigurableInitialSettings(const config::DataComponent* settings) {
  // A session or module without initial settings simply has none.
  if (!settings) return S_OK;
  if (settings->type != config::DataComponentType::kStructure)
    return reporter_->ReportInvalidFileFormat("\"Configurable Initial Settings\" is not a structure.");
  for (const config::DataComponent& c : settings->dataComponents) {
    const std::string name = ToLowerAscii(TrimWhitespace(c.name));
    switch (c.type) {
      case config::DataComponentType::kString: {
        std::string v;
        if (SUCCEEDED(c.GetString(&v))) initialSettingsMap_[name] = std::move(v);
        break;
      }
      case config::DataComponentType::kInteger: {
        std::int32_t v = 0;
        if (SUCCEEDED(c.GetInteger(&v))) initialSettingsMap_[name] = v;
        break;
      }
      case config::DataComponentType::kReal: {
        double v = 0;
        if (SUCCEEDED(c.GetReal(&v))) initialSettingsMap_[name] = v;
        break;
      }
      case config::DataComponentType::kBoolean: {
        bool v = false;
        if (SUCCEEDED(c.GetBoolean(&v))) initialSettingsMap_[name] = v;
        break;
      }
      case config::DataComponentType::kStructure:
      case config::DataComponentType::kApiReference: break;
    }
  }
  // A "model" setting of a type other than String fails ReadSetting's type check and leaves model_
  // unchanged.
  std::string model;
  if (GetInitialSettingString("model", &model)) model_ = std::move(model);
  return S_OK;
}

HRESULT CDriver::LoadSafetyEnvelope(const config::DriverSession& session) {
  const config::DataComponent* envelope = config::FindDataComponent(session.dataComponents, kSafetyEnvelopeComponent);
  if (!envelope) return S_OK;
  // A store that means to limit the session but cannot be read must not open it unlimited.
  const std::string where =
      "\"" + std::string(kSafetyEnvelopeComponent) + "\" of driver session '" + session.name + "'";
  if (envelope->type != config::DataComponentType::kStructure)
    return reporter_->ReportInvalidFileFormat(where + " is not a structure.");
  for (const config::DataComponent& c : envelope->dataComponents) {
    const std::string_view name = TrimWhitespace(c.name);
    bool known = false;
    for (int n = 1; n <= kSafetyLimitCount; ++n) {
      const SafetyLimit limit = static_cast<SafetyLimit>(n);
      if (!EqualsIgnoreCase(name, NamesOf(limit).storeName)) continue;
      known = true;
      double value = 0.0;
      bool flag = false;
      std::int32_t whole = 0;
      // OutputAllowed takes only a Boolean, stored as 1.0 or 0.0. Other limits try a Real first
      // (the empty branch keeps the value GetReal wrote) and then an Integer, so an Integer 30
      // becomes 30.0; anything else, including an infinite or NaN Real that is no Integer either,
      // fails the load.
      if (limit == SafetyLimit::kOutputAllowed && SUCCEEDED(c.GetBoolean(&flag))) {
        value = flag ? 1.0 : 0.0;
      } else if (limit != SafetyLimit::kOutputAllowed && SUCCEEDED(c.GetReal(&value)) && std::isfinite(value)) {
      } else if (limit != SafetyLimit::kOutputAllowed && SUCCEEDED(c.GetInteger(&whole))) {
        value = whole;
      } else {
        return reporter_->ReportInvalidFileFormat(
            where + ": \"" + std::string(name) + "\" takes " +
            (limit == SafetyLimit::kOutputAllowed ? "a Boolean." : "a finite Real."));
      }
      safety_.Set(limit, SafetySource::kStore, value);
    }
    // A name matched as a limit skips the SafeState checks; SafeStateRampRate must be finite and
    // above 0, so 0 or -2 is an invalid-file-format error.
    if (known) continue;
    bool on = false;
    double rate = 0.0;
    if (EqualsIgnoreCase(name, safety::kSafeStateKey)) {
      if (FAILED(c.GetBoolean(&on)))
        return reporter_->ReportInvalidFileFormat(where + ": \"SafeState\" takes a Boolean.");
      safeState_.enabled = on;
    } else if (EqualsIgnoreCase(name, safety::kSafeStateRampRateKey)) {
      if (FAILED(c.GetReal(&rate)) || !std::isfinite(rate) || rate <= 0.0)
        return reporter_->ReportInvalidFileFormat(where + ": \"SafeStateRampRate\" takes a Real above 0 (V/s).");
      safeState_.rampRateVoltsPerSecond = rate;
    }
    // Other children are kept in the store and not read here.
  }
  return S_OK;
}

// Names are added into qualifiedNameMap_ without clearing it; a null module adds nothing.
void CDriver::LoadPhysicalNames(const config::SoftwareModule* module) {
  if (module) AddPhysicalNames(module->physicalNames, &qualifiedNameMap_);
}

namespace {
// The stored alternative must be exactly T: an Integer setting 5 is not returned by the Real
// getter. value may be null to test presence only; names are looked up lower-cased, as
// LoadConfigurableInitialSettings stores them.
template <class T>
bool ReadSetting(const std::unordered_map<std::string, InitialSetting>& map, std::string_view name, T* value) {
  auto it = map.find(ToLowerAscii(name));
  if (it == map.end() || !std::holds_alternative<T>(it->second)) return false;
  if (value) *value = std::get<T>(it->second);
  return true;
}
}  // namespace

bool CDriver::GetInitialSettingBool(std::string_view name, bool* value) const {
  return ReadSetting(initialSettingsMap_, name, value);
}
bool CDriver::GetInitialSettingReal(std::string_view name, double* value) const {
  return ReadSetting(initialSettingsMap_, name, value);
}
bool CDriver::GetInitialSettingInteger(std::string_view name, std::int32_t* value) const {
  return ReadSetting(initialSettingsMap_, name, value);
}
bool CDriver::GetInitialSettingString(std::string_view name, std::string* value) const {
  return ReadSetting(initialSettingsMap_, name, value);
}

// The name must already be lower-case, as the map's keys are; this lookup lowers nothing.
bool CDriver::FindPhysicalName(std::string_view lowerVirtualName, std::string* physicalName) const {
  auto it = virtualToPhysicalMap_.find(std::string(lowerVirtualName));
  if (it == virtualToPhysicalMap_.end()) return false;
  if (physicalName) *physicalName = it->second;
  return true;
}

// An exact, case-sensitive lookup among the physical names loaded from the store.
bool CDriver::HasQualifiedName(std::string_view qualifiedName) const {
  return qualifiedNameMap_.count(std::string(qualifiedName)) != 0;
}

}  // namespace halvx::session
