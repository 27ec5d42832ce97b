// CDriver: the session. Options, instrument strings and identity, the I/O session, the error
// reporter, the trace settings and the call-context stack; Initialize and Close.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "enums/enum_formatter.h"
#include "halvx/com/bstr.h"
#include "session/call_context_stack.h"
#include "session/coercion_queue.h"
#include "session/driver_identity.h"
#include "session/node.h"
#include "session/option_text.h"
#include "session/safe_state.h"
#include "session/safety_envelope.h"

namespace halvx::config {
class ConfigStore;
struct DataComponent;
struct DriverSession;
struct SoftwareModule;
}  // namespace halvx::config

namespace halvx::session {

// The safe state a session takes when its program ends without Close: opt-in, off by default.
struct SafeStateSettings {
  bool enabled = false;
  double rampRateVoltsPerSecond = 1.0;
};
inline constexpr double kDefaultSafeStateRampRate = 1.0;

// A Configurable Initial Setting's value.
using InitialSetting = std::variant<std::string, std::int32_t, double, bool>;

class CDriver : public CNode, public enums::IEnumFormatter {
 public:
  ~CDriver() override;

  const DriverIdentity& Identity() const { return identity_; }
  CallContextStack& CallContexts() { return callContexts_; }
  trace::TraceSettings& Trace() { return traceSettings_; }
  io::IIoSession* Io() const { return ioSession_.get(); }
  // A reference for whoever must keep the I/O session past a Close in the same call (the frame).
  const std::shared_ptr<io::IIoSession>& IoShared() const { return ioSession_; }
  errors::IErrorReporter& Reporter() const { return *reporter_; }
  SessionOptions& MutableOptions() { return options_; }
  const SessionOptions& InitialOptions() const { return initialOptions_; }
  bool IsInitialized() const { return initialized_; }

  // The safety envelope every limited setting passes (session/safety_envelope.h), and the
  // refusal of a value outside it: the safety-envelope error naming limit and source, or S_OK.
  SafetyEnvelope& Safety() { return safety_; }
  const SafetyEnvelope& Safety() const { return safety_; }
  [[nodiscard]] HRESULT CheckSafety(SafetySetting setting, double value);
  SafeStateSettings& SafeState() { return safeState_; }
  const SafeStateSettings& SafeState() const { return safeState_; }
  // The safe state when the program ends without Close (the atexit hook, the signal watcher):
  // under the session lock, the concrete driver's EnterSafeStateCore for a live session.
  [[nodiscard]] HRESULT RunSafeStateAtEnd();
  // Ramps every output's voltage level to 0 V at the session's rate, then switches the output
  // off; a simulated session stores those values. The concrete driver knows its outputs.
  [[nodiscard]] virtual HRESULT EnterSafeStateCore() { return E_NOTIMPL; }

  // Instrument strings.
  const std::string& OptionString() const { return optionString_; }
  const std::string& LogicalName() const { return logicalName_; }
  const std::string& ResourceDescriptor() const { return resourceDescriptor_; }
  const std::string& DriverSetup() const { return driverSetup_; }
  const std::string& InstrumentManufacturer() const { return manufacturer_; }
  const std::string& InstrumentModel() const { return model_; }
  const std::string& SerialNumber() const { return serialNumber_; }
  const std::string& FirmwareRevision() const { return firmwareRevision_; }
  const std::string& IdentityReply() const { return identityReply_; }

  // Value lookups by name (lower-cased first); false when absent.
  bool GetOptionValue(std::string_view name, std::string* out) const;
  bool GetDriverSetupValue(std::string_view name, std::string* out) const;

  // Configurable Initial Settings by name (lower-cased first); false when absent or of another kind.
  bool GetInitialSettingBool(std::string_view name, bool* value) const;
  bool GetInitialSettingReal(std::string_view name, double* value) const;
  bool GetInitialSettingInteger(std::string_view name, std::int32_t* value) const;
  bool GetInitialSettingString(std::string_view name, std::string* value) const;

  // The session's virtual names (key lower-cased) and the software module's qualified names.
  bool FindPhysicalName(std::string_view lowerVirtualName, std::string* physicalName) const;
  bool HasQualifiedName(std::string_view qualifiedName) const;

  // Model tests against the supported-model table; false while not initialized.
  bool IsModelSupported() const;
  bool IsCurrentModelInFamily(std::string_view family) const;
  bool IsCurrentModel(std::string_view model) const;
  static bool IsModelInFamily(std::string_view model, std::string_view family);

  // IEnumFormatter: tokens chosen by the running member and the current model.
  HRESULT FormatEnum(std::string_view name, LONG value, std::string_view* token) override;
  HRESULT ParseEnum(std::string_view name, std::string_view text, LONG* value) override;
  HRESULT GetMaxEnumLength(std::string_view name, LONG* length) override;

  // The cores that run inside the method frame.
  [[nodiscard]] HRESULT InitializeCore(BSTR resourceName, VARIANT_BOOL idQuery, VARIANT_BOOL reset, BSTR optionString);
  [[nodiscard]] HRESULT CloseCore();
  [[nodiscard]] HRESULT LoadConfiguration(std::string_view resourceName, BSTR optionString);
  // The store's part of LoadConfiguration; null store: the name is a resource descriptor.
  [[nodiscard]] HRESULT LoadFromStore(const config::ConfigStore& store, std::string_view resourceName);
  [[nodiscard]] HRESULT LoadDriverConfiguration(const config::ConfigStore& store, const config::DriverSession* session);
  [[nodiscard]] HRESULT LoadConfigurableInitialSettings(const config::DataComponent* settings);
  [[nodiscard]] HRESULT LoadSafetyEnvelope(const config::DriverSession& session);
  // A DriverSetup key of the envelope or the safe state: true when name is one (handled, *hr its
  // result), false for any other key.
  bool ProcessSafetyOption(std::string_view name, std::string_view value, HRESULT* hr);
  void LoadPhysicalNames(const config::SoftwareModule* module);
  [[nodiscard]] HRESULT ParseOptionString(std::string_view optionString);
  [[nodiscard]] HRESULT ProcessInitOption(std::string_view name, std::string_view value);
  [[nodiscard]] HRESULT ParseDriverSetup(std::string_view text);
  [[nodiscard]] HRESULT ProcessDriverSetupOption(std::string_view name, std::string_view value);
  [[nodiscard]] HRESULT ApplyIoTimeoutOption(std::string_view value);

  [[nodiscard]] HRESULT OpenIoSession();
  void CloseIoSession();
  [[nodiscard]] HRESULT ClearInstrumentStatus();
  [[nodiscard]] HRESULT QueryInstrumentIdentity();
  void InvalidateAllAttributes() { InvalidateNodeAndChildren(); }
  // Attaching to a session of a C driver is not offered; there is no native C handle either.
  [[nodiscard]] HRESULT AttachToExistingCSession();
  [[nodiscard]] HRESULT GetNativeCHandle(LONG* handle);
  std::string TakeNextCoercionRecord() { return coercions_.TakeNext(); }

  // Where live sessions come from; the transports install theirs, tests a fake.
  void SetIoSessionOpener(io::IoSessionOpener opener) { opener_ = std::move(opener); }
  static void SetDefaultIoSessionOpener(io::IoSessionOpener opener);
  static bool HasDefaultIoSessionOpener();

  // IInstrErrorPoller of the session: "*ESR?" when QueryInstrumentStatus is on. A reply that is
  // not a whole number is an instrument status error naming the reply, never "no error".
  HRESULT PollInstrumentErrors() override;
  HRESULT GetCurrentCallContext(const errors::MethodDescriptor** out) override;

 protected:
  CDriver(const DriverIdentity& identity, std::unique_ptr<errors::IErrorReporter> reporter);

  // For the concrete class, as its last reference goes and before any part of it is destroyed:
  // under the session lock, the channels (which clients may still hold) are cut off from the
  // session, so a call running on one finishes first and every later one finds no session.
  void DetachFromSession();

  // Reset through the driver's own utility interface, so that it runs its full frame.
  [[nodiscard]] virtual HRESULT CallOwnReset() = 0;
  // Creates the repeated-capability instances and links them below the session.
  [[nodiscard]] virtual HRESULT CreateRepCapInstances() { return S_OK; }
  virtual void DestroyRepCapInstances() {}

 private:
  [[nodiscard]] HRESULT InitializeChildren();
  [[nodiscard]] HRESULT RunOnInitialize(CNode& node);
  [[nodiscard]] HRESULT RunOnClose(CNode& node);

  const DriverIdentity& identity_;
  std::unique_ptr<errors::IErrorReporter> reporter_;
  trace::TraceSettings traceSettings_;
  CallContextStack callContexts_;
  CoercionQueue coercions_;
  // Shared only with the frame of a call that closes it, which unlocks it afterwards.
  std::shared_ptr<io::IIoSession> ioSession_;
  io::IoSessionOpener opener_;

  SessionOptions options_;
  SessionOptions initialOptions_;
  SafetyEnvelope safety_;
  SafeStateSettings safeState_;
  // Set while a live session with the safe state on is registered for the end of the program.
  SafeStateEntryPtr safeStateEntry_;
  void RetireSafeState();
  // Which layer of the envelope the DriverSetup being parsed belongs to: the store's session or
  // the option string.
  SafetySource driverSetupSource_ = SafetySource::kOptionString;
  bool reset_ = false;
  bool idQuery_ = false;
  bool initialized_ = false;
  std::string optionString_;
  std::string logicalName_;
  std::string resourceDescriptor_;
  std::string driverSetup_;
  // "IoTimeout" of the option string or DriverSetup: the open's time-out and the session's first
  // I/O time-out. Absent: the open takes io::kDefaultOpenTimeoutMs, the session its own default.
  std::optional<LONG> ioTimeoutMs_;
  std::string manufacturer_, model_, serialNumber_, firmwareRevision_, identityReply_;
  std::unordered_map<std::string, std::string> optionMap_;
  std::unordered_map<std::string, std::string> driverSetupMap_;
  std::unordered_map<std::string, InitialSetting> initialSettingsMap_;
  std::unordered_map<std::string, std::string> virtualToPhysicalMap_;
  // Kept across sessions of one object: only added to.
  std::unordered_map<std::string, std::string> qualifiedNameMap_;
};

}  // namespace halvx::session
