// `halvx config`: the configuration store's logical names, driver sessions and hardware assets.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "commands.h"
#include "halvx/safety.h"
#include "platform/config/config_status.h"
#include "platform/config/config_store.h"

namespace halvx::cli {
namespace {

using config::ConfigStore;
using config::StoreLocation;

// The label printed as "location"; a value outside the three known sources prints as an empty
// string.
const char* SourceName(config::StoreLocationSource source) {
  switch (source) {
    case config::StoreLocationSource::kEnvironment: return "IVI_CONFIG_STORE";
    case config::StoreLocationSource::kProcessDefault: return "process default";
    case config::StoreLocationSource::kMaster: return "master";
  }
  return "";
}

// Opens the store; *present says whether the file held one. False (with the error printed) when
// the store cannot be used.
bool Load(Context& context, ConfigStore* store, StoreLocation* where, bool* present) {
  std::string error;
  const HRESULT hr = config::OpenConfigStore(store, where, &error);
  // Only a failure code stops the command; any success code other than S_OK still loads, but marks
  // the store as not present in the file.
  if (FAILED(hr)) {
    context.Fail("configuration store",
                 "configuration store " + where->path + ": " + error + " (" + StatusHex(hr) + ")", hr);
    return false;
  }
  *present = hr == S_OK;
  return true;
}

// Turns a store error code into the message shown after the item's name; any code not listed falls
// back to the generic refusal.
std::string EditError(HRESULT hr, const std::string& what) {
  if (hr == config::kStoreErrorDuplicateName) return what + " already exists in the configuration store";
  if (hr == config::kStoreErrorInvalidName) return what + ": the name is empty";
  if (hr == config::kStoreErrorNotFound) return what + " is not in the configuration store";
  if (hr == config::kStoreErrorInUse) return what + " is still in use";
  return what + ": the configuration store refused the change";
}

// A session reaches its resource only through its hardware asset; the resource is empty when no
// asset has that name.
std::string ResourceOf(const ConfigStore& store, const config::DriverSession& session) {
  const config::HardwareAsset* asset = store.FindHardwareAsset(session.hardwareAssetName);
  return asset ? asset->ioResourceDescriptor : "";
}

// Writes the whole in-memory store back to the path it was opened from, so edits made before a
// failed write are lost.
bool Save(Context& context, const ConfigStore& store, const StoreLocation& where) {
  std::string error;
  const HRESULT hr = store.Serialize(where.path, &error);
  if (FAILED(hr)) {
    context.Fail("configuration store",
                 "cannot write the configuration store " + where.path + ": " + error + " (" + StatusHex(hr) + ")", hr);
    return false;
  }
  return true;
}

}  // namespace

// Lists even when no store was present, then with both lists empty; a logical name whose session
// is missing shows an empty resource.
int RunConfigList(Context& context) {
  ConfigStore store;
  StoreLocation where;
  bool present = false;
  if (!Load(context, &store, &where, &present)) return kExitFailure;
  Record result;
  result.Add("store", where.path).Add("location", SourceName(where.source)).Add("present", present);
  std::vector<Value> names, sessions;
  for (const config::LogicalName& name : store.LogicalNames()) {
    const config::DriverSession* session = store.FindDriverSession(name.sessionName);
    names.push_back(Record()
                        .Add("name", name.name)
                        .Add("session", name.sessionName)
                        .Add("resource", session ? ResourceOf(store, *session) : ""));
  }
  for (const config::DriverSession& session : store.DriverSessions())
    sessions.push_back(Record()
                           .Add("name", session.name)
                           .Add("resource", ResourceOf(store, session))
                           .Add("module", session.softwareModuleName)
                           .Add("simulate", session.simulate));
  result.Add("logical_names", names).Add("sessions", sessions);
  context.Print(result);
  return kExitOk;
}

// The name is looked up as a driver session first; logical_name is left empty when the name given
// is not itself a logical name.
int RunConfigShow(Context& context, const std::string& name) {
  ConfigStore store;
  StoreLocation where;
  bool present = false;
  if (!Load(context, &store, &where, &present)) return kExitFailure;
  const config::DriverSession* session = nullptr;
  if (FAILED(store.GetDriverSession(name, &session)) || !session) {
    context.Fail("configuration store",
                 "'" + name + "' is neither a logical name nor a driver session in " + where.path,
                 config::kStoreErrorSessionNotFound);
    return kExitFailure;
  }
  const config::LogicalName* logical = store.FindLogicalName(name);
  std::vector<Value> virtualNames;
  for (const config::VirtualName& v : session->virtualNames)
    virtualNames.push_back(Record().Add("name", v.name).Add("map_to", v.mapTo));
  Record result;
  result.Add("logical_name", logical ? logical->name : "")
      .Add("session", session->name)
      .Add("description", session->description)
      .Add("resource", ResourceOf(store, *session))
      .Add("hardware_asset", session->hardwareAssetName)
      .Add("module", session->softwareModuleName)
      .Add("simulate", session->simulate)
      .Add("cache", session->cache)
      .Add("range_check", session->rangeCheck)
      .Add("query_instrument_status", session->queryInstrStatus)
      .Add("record_coercions", session->recordCoercions)
      .Add("interchange_check", session->interchangeCheck)
      .Add("driver_setup", session->driverSetup)
      .Add("virtual_names", virtualNames);
  context.Print(result);
  return kExitOk;
}

// Adds, in order, the software module if it is missing, a hardware asset, a driver session and a
// logical name, and saves only after all of them succeeded, so a failure at any step leaves the
// file unchanged.
int RunConfigAdd(Context& context, const ConfigAddArgs& args) {
  ConfigStore store;
  StoreLocation where;
  bool present = false;
  if (!Load(context, &store, &where, &present)) return kExitFailure;
  struct stat info {};
  // A file that exists but did not load as a store is left alone rather than replaced by a new
  // one.
  if (!present && ::stat(where.path.c_str(), &info) == 0) {
    // A master store the driver cannot read is not ours to replace.
    context.Fail("configuration store",
                 "the configuration store " + where.path + " exists but cannot be read; not overwritten");
    return kExitFailure;
  }
  // Asset and session share one name: `config add bench` with no session name gives an asset, a
  // session and a logical name all called "bench".
  const std::string sessionName = args.session.empty() ? args.name : args.session;

  // Initialize refuses a store without the driver's software module.
  if (!store.FindSoftwareModule("halvx")) {
    config::SoftwareModule module;
    module.name = "halvx";
    module.description = "Halvex HLX-110 to HLX-160 DC power supply driver";
    module.prefix = "halvx";
    module.modulePath = "libhalvx.so";
    module.supportedInstrumentModels = "HLX-110,HLX-120,HLX-130,HLX-140,HLX-150,HLX-160";
    module.publishedApis.push_back({"IviDCPwr", "IVI-C", 3, 0});
    module.dataComponents.push_back(
        config::DataComponent::MakeStructure(std::string(config::kConfigurableInitialSettings), {}));
    if (HRESULT hr = store.AddSoftwareModule(std::move(module)); FAILED(hr)) {
      context.Fail("configuration store", EditError(hr, "software module 'halvx'"), hr);
      return kExitFailure;
    }
  }
  // A duplicate logical name is rejected before the asset and session are added, so none of them
  // are created for it.
  if (store.FindLogicalName(args.name)) {
    context.Fail("configuration store", EditError(config::kStoreErrorDuplicateName, "logical name '" + args.name + "'"),
                 config::kStoreErrorDuplicateName);
    return kExitFailure;
  }
  config::HardwareAsset asset;
  asset.name = sessionName;
  asset.description = args.description;
  asset.ioResourceDescriptor = args.resource;
  if (HRESULT hr = store.AddHardwareAsset(std::move(asset)); FAILED(hr)) {
    context.Fail("configuration store", EditError(hr, "hardware asset '" + sessionName + "'"), hr);
    return kExitFailure;
  }
  config::DriverSession session;
  session.name = sessionName;
  session.description = args.description;
  session.softwareModuleName = "halvx";
  session.hardwareAssetName = sessionName;
  session.simulate = args.simulate;
  session.driverSetup = args.driverSetup;
  // A default the driver's own defaults would give anyway: checked values and a cache.
  session.rangeCheck = true;
  session.cache = true;
  session.dataComponents.push_back(
      config::DataComponent::MakeStructure(std::string(config::kConfigurableInitialSettings), {}));
  if (HRESULT hr = store.AddDriverSession(std::move(session)); FAILED(hr)) {
    context.Fail("configuration store", EditError(hr, "driver session '" + sessionName + "'"), hr);
    return kExitFailure;
  }
  config::LogicalName logical;
  logical.name = args.name;
  logical.description = args.description;
  logical.sessionName = sessionName;
  if (HRESULT hr = store.AddLogicalName(std::move(logical)); FAILED(hr)) {
    context.Fail("configuration store", EditError(hr, "logical name '" + args.name + "'"), hr);
    return kExitFailure;
  }
  // The single write for all the additions above.
  if (!Save(context, store, where)) return kExitFailure;
  context.Print(Record()
                    .Add("added", args.name)
                    .Add("session", sessionName)
                    .Add("resource", args.resource)
                    .Add("store", where.path));
  return kExitOk;
}

int RunConfigRemove(Context& context, const std::string& name, bool keepSession) {
  ConfigStore store;
  StoreLocation where;
  bool present = false;
  if (!Load(context, &store, &where, &present)) return kExitFailure;
  // RemoveLogicalName gets the inverse of keepSession.
  if (HRESULT hr = store.RemoveLogicalName(name, !keepSession); FAILED(hr)) {
    context.Fail("configuration store", EditError(hr, "logical name '" + name + "'"), hr);
    return kExitFailure;
  }
  if (!Save(context, store, where)) return kExitFailure;
  context.Print(Record().Add("removed", name).Add("store", where.path));
  return kExitOk;
}

namespace {

// A finite number, or "true"/"false" for a switch; the reason in *why otherwise.
bool ParseEnvelopeValue(const std::string& option, const std::string& text, bool boolean, config::DataComponent* out,
                        const std::string& name, std::string* why) {
  // A switch takes true, 1, false or 0; any other text, such as "yes", is a usage error.
  if (boolean) {
    if (text == "true" || text == "1") {
      *out = config::DataComponent::MakeBoolean(name, true);
    } else if (text == "false" || text == "0") {
      *out = config::DataComponent::MakeBoolean(name, false);
    } else {
      *why = option + " takes true or false, not '" + text + "'";
      return false;
    }
    return true;
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed and finite: "12V" stops parsing at the V, and "inf" or "nan"
  // parse but fail std::isfinite.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    *why = option + " takes a number, not '" + text + "'";
    return false;
  }
  *out = config::DataComponent::MakeReal(name, value);
  return true;
}

// Tries boolean, then real, then integer, then string, and returns the first that succeeds; a
// component of none of these kinds shows as an empty Value.
Value EnvelopeValue(const config::DataComponent& c) {
  bool flag = false;
  double real = 0.0;
  std::int32_t whole = 0;
  std::string text;
  if (SUCCEEDED(c.GetBoolean(&flag))) return flag;
  if (SUCCEEDED(c.GetReal(&real))) return real;
  if (SUCCEEDED(c.GetInteger(&whole))) return static_cast<std::int64_t>(whole);
  if (SUCCEEDED(c.GetString(&text))) return text;
  return Value();
}

}  // namespace

// Parses every given value, then opens the store, finds the session and either removes its
// envelope component or merges the changes into it, then saves and prints the resulting envelope.
int RunConfigEnvelope(Context& context, const ConfigEnvelopeArgs& args) {
  struct Edit {
    const char* option;
    const std::string* text;
    std::string_view storeName;
    bool boolean;
  };
  // Each option is paired with its store key; the first five are the limit keys at indices 0 to 4.
  const Edit edits[] = {
      {"--max-voltage", &args.maxVoltage, safety::kLimitKeys[0].storeName, false},
      {"--max-current", &args.maxCurrent, safety::kLimitKeys[1].storeName, false},
      {"--max-ovp", &args.maxOvp, safety::kLimitKeys[2].storeName, false},
      {"--max-ocp", &args.maxOcp, safety::kLimitKeys[3].storeName, false},
      {"--output-allowed", &args.outputAllowed, safety::kLimitKeys[4].storeName, true},
      {"--safe-state", &args.safeState, safety::kSafeStateKey, true},
      {"--ramp-rate", &args.rampRate, safety::kSafeStateRampRateKey, false},
  };
  // Every value is checked before the store is touched.
  std::vector<config::DataComponent> changes;
  for (const Edit& e : edits) {
    // An empty option means that key is left as it is.
    if (e.text->empty()) continue;
    config::DataComponent c;
    std::string why;
    if (!ParseEnvelopeValue(e.option, *e.text, e.boolean, &c, std::string(e.storeName), &why)) {
      context.Fail("usage error", "config envelope: " + why);
      return kExitUsage;
    }
    double rate = 0.0;
    // A ramp rate of 0 or below, such as "0" or "-2", passes the number check but is rejected
    // here.
    if (e.storeName == safety::kSafeStateRampRateKey && SUCCEEDED(c.GetReal(&rate)) && !(rate > 0.0)) {
      context.Fail("usage error", "config envelope: --ramp-rate takes a number of volts per second above 0");
      return kExitUsage;
    }
    changes.push_back(std::move(c));
  }
  // Checked before the store is opened, so a usage error never reads or writes the file.
  if (args.clear && !changes.empty()) {
    context.Fail("usage error", "config envelope: --clear takes no values");
    return kExitUsage;
  }
  ConfigStore store;
  StoreLocation where;
  bool present = false;
  if (!Load(context, &store, &where, &present)) return kExitFailure;
  const config::DriverSession* found = nullptr;
  if (FAILED(store.GetDriverSession(args.name, &found)) || !found) {
    context.Fail("configuration store",
                 "'" + args.name + "' is neither a logical name nor a driver session in " + where.path,
                 config::kStoreErrorSessionNotFound);
    return kExitFailure;
  }
  // GetDriverSession yields a read-only session, so the same-named session is looked up in the
  // mutable model to edit it; if several share the name, the last one is used.
  config::DriverSession* session = nullptr;
  for (config::DriverSession& s : store.MutableModel().driverSessions)
    if (s.name == found->name) session = &s;
  if (!session) return kExitFailure;
  std::vector<config::DataComponent>& components = session->dataComponents;
  auto envelope = std::find_if(components.begin(), components.end(),
                               [](const config::DataComponent& c) { return c.name == safety::kStoreComponent; });
  // Clearing removes the whole envelope component and saves even when there was none to remove.
  if (args.clear) {
    if (envelope != components.end()) components.erase(envelope);
    if (!Save(context, store, where)) return kExitFailure;
    context.Print(Record().Add("session", session->name).Add("cleared", true).Add("store", where.path));
    return kExitOk;
  }
  // With no changes and no --clear, nothing is written and the current envelope is only shown.
  if (!changes.empty()) {
    if (envelope == components.end()) {
      components.push_back(config::DataComponent::MakeStructure(std::string(safety::kStoreComponent), {}));
      // Points at the component just appended, since push_back can invalidate the earlier
      // iterator.
      envelope = components.end() - 1;
    } else if (envelope->type != config::DataComponentType::kStructure) {
      context.Fail("configuration store", "\"" + std::string(safety::kStoreComponent) + "\" of session '" +
                                              session->name + "' is not a structure; clear it first");
      return kExitFailure;
    }
    for (config::DataComponent& change : changes) {
      std::vector<config::DataComponent>& children = envelope->dataComponents;
      auto same = std::find_if(children.begin(), children.end(),
                               [&](const config::DataComponent& c) { return c.name == change.name; });
      // A key already in the envelope is replaced in place, so setting one value twice keeps a
      // single entry holding the newer value.
      if (same != children.end()) {
        *same = std::move(change);
      } else {
        children.push_back(std::move(change));
      }
    }
    if (!Save(context, store, where)) return kExitFailure;
  }
  Record shown;
  // Shows an empty envelope when the session has none.
  if (envelope != components.end())
    for (const config::DataComponent& c : envelope->dataComponents) shown.Add(c.name, EnvelopeValue(c));
  context.Print(Record().Add("session", session->name).Add("envelope", shown).Add("store", where.path));
  return kExitOk;
}

}  // namespace halvx::cli
