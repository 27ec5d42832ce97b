// CDriver: Initialize and Close, option and DriverSetup processing, the status poll.
#include "session/driver.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>

#include "enums/enum_formatter_impl.h"
#include "enums/model_family_table.h"
#include "errors/escaped_text.h"
#include "errors/message_ids.h"
#include "halvx/result_codes.h"
#include "platform/visa/visa_status.h"
#include "session/method_frame.h"
#include "session/session_commands.h"
#include "trace/trace_file.h"

namespace halvx::session {
namespace {

// Guards the process-wide default opener, which SetDefaultIoSessionOpener may replace while
// another session reads it in OpenIoSession.
std::mutex g_openerMutex;
// Every access to this shared opener in this file takes g_openerMutex.
io::IoSessionOpener& DefaultOpener() {
  static io::IoSessionOpener opener;
  return opener;
}

constexpr std::string_view kOpenFailedText = "Failed to open VISA resource.";
constexpr std::string_view kIoTimeoutText = "IoTimeout takes whole milliseconds from 1 to 2147483647.";

// Query, device-dependent, execution and command error bits of the Standard Event Status Register.
constexpr long long kEsrErrorBits = 0x3C;

// The register value of an "*ESR?" reply: a whole number (NR1) with an optional sign, blanks
// around it and the message terminator after it. Anything else carries no register value.
std::optional<long long> ParseEsrReply(std::string_view reply) {
  // One trailing "\n" and then one "\r" are removed, so "+32\r\n" becomes "+32" before blanks are
  // trimmed.
  if (!reply.empty() && reply.back() == '\n') reply.remove_suffix(1);
  if (!reply.empty() && reply.back() == '\r') reply.remove_suffix(1);
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!reply.empty() && blank(reply.front())) reply.remove_prefix(1);
  while (!reply.empty() && blank(reply.back())) reply.remove_suffix(1);
  bool negative = false;
  if (!reply.empty() && (reply.front() == '+' || reply.front() == '-')) {
    negative = reply.front() == '-';
    reply.remove_prefix(1);
  }
  // After the sign only digits may remain: "3.0", "1e2" and "" give nullopt, so no partial number
  // passes; from_chars can then fail only on a value beyond long long.
  if (reply.empty() || reply.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  long long value = 0;
  if (std::from_chars(reply.data(), reply.data() + reply.size(), value).ec != std::errc()) return std::nullopt;
  // from_chars read the digits without their sign: "-4" is read as 4 and becomes -4 here.
  if (negative) value = -value;
  return value;
}

}  // namespace

CDriver::CDriver(const DriverIdentity& identity, std::unique_ptr<errors::IErrorReporter> reporter)
    : identity_(identity), reporter_(std::move(reporter)), coercions_(identity.coercionQueueSize) {
  SetRoot(this);
  PrepareFrameReports();
}

// Repeated-capability instances are destroyed under the session lock, so no call holding that lock
// on another thread runs while they go.
void CDriver::DetachFromSession() {
  // Before the session lock: a walk running this session's safe state holds it, and is waited for.
  RetireSafeState();
  std::lock_guard<com::ReentrantMutex> session(SessionLock());
  DestroyRepCapInstances();
}

// The safe-state entry is retired first, so its driver pointer is cleared before this driver is
// destroyed.
CDriver::~CDriver() {
  RetireSafeState();
  // Nobody is left to tell of a failed close.
  if (ioSession_) (void)ioSession_->Close();
}

void CDriver::SetDefaultIoSessionOpener(io::IoSessionOpener opener) {
  std::lock_guard<std::mutex> g(g_openerMutex);
  DefaultOpener() = std::move(opener);
}

bool CDriver::HasDefaultIoSessionOpener() {
  std::lock_guard<std::mutex> g(g_openerMutex);
  return static_cast<bool>(DefaultOpener());
}

// ProcessInitOption stores keys lower-cased, so this lookup ignores case; out may be null to test
// presence only.
bool CDriver::GetOptionValue(std::string_view name, std::string* out) const {
  auto it = optionMap_.find(ToLowerAscii(name));
  if (it == optionMap_.end()) return false;
  if (out) *out = it->second;
  return true;
}

// The same for DriverSetup pairs, which ProcessDriverSetupOption records under lower-cased names
// whether their values were accepted or not.
bool CDriver::GetDriverSetupValue(std::string_view name, std::string* out) const {
  auto it = driverSetupMap_.find(ToLowerAscii(name));
  if (it == driverSetupMap_.end()) return false;
  if (out) *out = it->second;
  return true;
}

bool CDriver::IsModelSupported() const { return enums::IsModelSupported(initialized_, model_); }

bool CDriver::IsCurrentModelInFamily(std::string_view family) const {
  return enums::IsCurrentModelInFamily(initialized_, model_, family);
}

bool CDriver::IsCurrentModel(std::string_view model) const {
  return enums::IsCurrentModel(initialized_, model_, model);
}

bool CDriver::IsModelInFamily(std::string_view model, std::string_view family) {
  return enums::ModelFamilyTable::IsModelInFamily(model, family);
}

namespace {
// The qualified name of the innermost running call, or an empty view when no call runs.
std::string_view CurrentKey(CallContextStack& stack) {
  const errors::MethodDescriptor* d = stack.Top();
  return d ? std::string_view(d->qualifiedName) : std::string_view();
}
}  // namespace

HRESULT CDriver::FormatEnum(std::string_view name, LONG value, std::string_view* token) {
  // The model is passed only once the session is initialized; before Initialize the enum formatter
  // sees an empty model.
  const enums::EnumCallState state{CurrentKey(callContexts_), initialized_ ? model_ : std::string_view(),
                                   reporter_.get()};
  return enums::FormatEnumToken(state, name, value, token);
}

HRESULT CDriver::ParseEnum(std::string_view name, std::string_view text, LONG* value) {
  const enums::EnumCallState state{CurrentKey(callContexts_), initialized_ ? model_ : std::string_view(),
                                   reporter_.get()};
  return enums::ParseEnumToken(state, name, text, value);
}

HRESULT CDriver::GetMaxEnumLength(std::string_view name, LONG* length) {
  // A null length is E_POINTER with no report.
  if (!length) return E_POINTER;
  *length = enums::MaxEnumTokenLength(CurrentKey(callContexts_), name);
  return S_OK;
}

// The checks come before any state changes: a null resource name or a second Initialize leaves the
// open session as it is. Configuration, the interchange check, the trace file and the I/O session
// follow in that order, each returning on failure.
HRESULT CDriver::InitializeCore(BSTR resourceName, VARIANT_BOOL idQuery, VARIANT_BOOL reset, BSTR optionString) {
  if (!resourceName) return reporter_->ReportNullPointer("Initialize", "ResourceName", "");
  if (initialized_) return reporter_->ReportAlreadyInitialized("");
  idQuery_ = idQuery != 0;
  reset_ = reset != 0;

  HX_RETURN_IF_FAILED(LoadConfiguration(com::Utf8FromBstr(resourceName), optionString));

  if (options_.interchangeCheck && !identity_.interchangeCheckSupported)
    return reporter_->ReportBadOptionValue("True", "Interchange checking is not supported by the driver.");

  if (const HRESULT started = trace::StartTraceFile(traceSettings_, identity_.identifier); FAILED(started)) {
    // A trace still running is the caller's ordering mistake; a file that cannot be made is named.
    if (started == E_UNEXPECTED) return started;
    return reporter_->ReportCannotOpenFile("Trace file = " + trace::TraceFilePath(traceSettings_) + ".");
  }

  HX_RETURN_IF_FAILED(OpenIoSession());
  // The I/O session appeared inside this call, whose frame could not hold its connection yet: the
  // exchanges of the rest of Initialize hold it as every later call's frame does.
  const std::shared_ptr<io::IIoSession> opened = ioSession_;
  io::ExchangeLock exchange(opened.get());
  // Set before the instrument exchanges and child initialization below, and cleared again if any
  // of them fails.
  initialized_ = true;

  HRESULT hr = S_OK;
  bool outOfMemory = false;
  // Each step runs only if every earlier one succeeded: status clear (with status queries on),
  // identity query, model check (only with idQuery), children, then reset. A failed reset becomes
  // the reset-failed error whatever CallOwnReset returned.
  try {
    if (options_.queryInstrumentStatus) hr = ClearInstrumentStatus();
    if (SUCCEEDED(hr)) hr = QueryInstrumentIdentity();
    if (SUCCEEDED(hr) && idQuery_ && !IsModelSupported())
      hr = reporter_->ReportIdQueryFailed("Unrecognized model: " + errors::EscapeInstrumentText(model_) + ".");
    if (SUCCEEDED(hr)) hr = InitializeChildren();
    if (SUCCEEDED(hr) && reset_ && FAILED(CallOwnReset())) hr = reporter_->ReportResetFailed("");
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  // Reported once the half-open session is undone, so that a later Initialize starts clean; a
  // bare E_OUTOFMEMORY from below (an object that could not be created) is the same failure.
  if (outOfMemory || hr == E_OUTOFMEMORY) {
    outOfMemory = true;
    hr = E_IVI_OUT_OF_MEMORY;
  }
  // The failing step's status is returned as it stands; only a memory failure gets its report
  // here, after the undo.
  if (FAILED(hr)) {
    CloseIoSession();
    DestroyRepCapInstances();
    initialized_ = false;
    return outOfMemory ? reporter_->ReportOutOfMemory("") : hr;
  }
  // Only a live session has an output to take down when the program ends.
  if (safeState_.enabled && !options_.simulate) {
    // One entry is made per driver and reused when the driver is initialized again after Close;
    // its driver pointer is what RetireSafeState clears.
    if (!safeStateEntry_) {
      safeStateEntry_ = std::make_shared<SafeStateEntry>();
      safeStateEntry_->driver = this;
    }
    RegisterSafeState(safeStateEntry_);
  }
  return S_OK;
}

// A null safeStateEntry_ means nothing was ever registered. Taking the entry's lock waits for any
// holder of it to let go before the driver pointer is cleared.
void CDriver::RetireSafeState() {
  if (!safeStateEntry_) return;
  UnregisterSafeState(safeStateEntry_);
  std::lock_guard<std::mutex> g(safeStateEntry_->lock);
  safeStateEntry_->driver = nullptr;
}

// Under the session lock, only an initialized, non-simulated session with an I/O connection enters
// the safe state; any other succeeds doing nothing.
HRESULT CDriver::RunSafeStateAtEnd() {
  std::lock_guard<com::ReentrantMutex> session(SessionLock());
  if (!initialized_ || options_.simulate || !ioSession_) return S_OK;
  return EnterSafeStateCore();
}

// Close goes on after the I/O session is gone: the cache is cleared, initialized_ turns false,
// each child subtree runs OnClose with children before parents, and the driver's own OnClose comes
// last. The first failure stops the remaining OnClose calls, but repeated-capability instances are
// destroyed whatever the result.
HRESULT CDriver::CloseCore() {
  if (!initialized_) return reporter_->ReportNotInitialized("");
  // Closed: the program's end has nothing left to do for this session.
  if (safeStateEntry_) UnregisterSafeState(safeStateEntry_);
  traceSettings_.closeRequested = true;
  CloseIoSession();
  Cache().Clear();
  initialized_ = false;

  std::vector<CNode*> children;
  AppendChildNodes(&children);
  HRESULT hr = S_OK;
  for (CNode* child : children)
    if (FAILED(hr = RunOnClose(*child))) break;
  if (SUCCEEDED(hr)) hr = OnClose();
  DestroyRepCapInstances();
  return hr;
}

// driverSetup_ and optionMap_ are cleared, but driverSetupMap_ only when the option string has a
// DriverSetup part, so DriverSetup values read from the store otherwise stay visible to
// GetDriverSetupValue. The DriverSetup part is processed before the other pairs, and the first
// failing pair stops the parse.
HRESULT CDriver::ParseOptionString(std::string_view optionString) {
  driverSetup_.clear();
  optionMap_.clear();
  if (optionString.empty()) return S_OK;
  const OptionStringParts parts = SplitDriverSetup(optionString);
  if (parts.driverSetup) HX_RETURN_IF_FAILED(ParseDriverSetup(*parts.driverSetup));
  for (const auto& [name, value] : ParseNameValuePairs(parts.options))
    HX_RETURN_IF_FAILED(ProcessInitOption(name, value));
  return S_OK;
}

// IoTimeout is handled before the Boolean parse because its value is a number. Every other option
// must be a Boolean word; a name outside the table, such as "Foo=true", is still recorded in
// optionMap_ but sets no flag.
HRESULT CDriver::ProcessInitOption(std::string_view rawName, std::string_view rawValue) {
  if (rawName.empty()) return reporter_->ReportNullPointer("ProcessInitOption", "strNameIn", "");
  if (rawValue.empty()) return reporter_->ReportNullPointer("ProcessInitOption", "strValueIn", "");
  const std::string_view name = TrimWhitespace(rawName);
  const std::string_view value = TrimWhitespace(rawValue);
  if (EqualsIgnoreCase(name, kIoTimeoutOption)) {
    HX_RETURN_IF_FAILED(ApplyIoTimeoutOption(value));
    optionMap_[ToLowerAscii(name)] = std::string(value);
    return S_OK;
  }
  const std::optional<bool> flag = ParseBooleanWord(value);
  if (!flag) return reporter_->ReportBadOptionValue(value, "");

  struct OptionRow {
    std::string_view name;
    bool SessionOptions::*flag;
  };
  // Each row names a member of SessionOptions: a matching row writes the parsed flag into that
  // member of options_, so "Simulate=true" sets options_.simulate.
  static constexpr OptionRow kOptions[] = {
      {"cache", &SessionOptions::cache},
      {"interchangecheck", &SessionOptions::interchangeCheck},
      {"queryinstrstatus", &SessionOptions::queryInstrumentStatus},
      {"rangecheck", &SessionOptions::rangeCheck},
      {"recordcoercions", &SessionOptions::recordCoercions},
      {"simulate", &SessionOptions::simulate},
  };
  for (const OptionRow& row : kOptions)
    if (EqualsIgnoreCase(name, row.name)) options_.*row.flag = *flag;
  optionMap_[ToLowerAscii(name)] = std::string(value);
  return S_OK;
}

// driverSetup_ keeps the text as given; in a copy, each "NumPhases:" becomes "NumPhases=" so the
// colon form parses as a name-value pair, e.g. "NumPhases:3" reads as "NumPhases=3". The next
// search starts past the replaced text.
HRESULT CDriver::ParseDriverSetup(std::string_view text) {
  driverSetup_ = std::string(text);
  driverSetupMap_.clear();
  std::string pairsText(text);
  constexpr std::string_view kColonForm = "NumPhases:";
  for (std::size_t p = pairsText.find(kColonForm); p != std::string::npos;
       p = pairsText.find(kColonForm, p + kColonForm.size()))
    pairsText[p + kColonForm.size() - 1] = '=';
  for (const auto& [name, value] : ParseNameValuePairs(pairsText))
    HX_RETURN_IF_FAILED(ProcessDriverSetupOption(name, value));
  return S_OK;
}

// Each pair is recorded in driverSetupMap_ before it is checked, so a rejected value is still
// stored; safety keys are tried first and end the processing, and unknown names are kept without
// effect.
HRESULT CDriver::ProcessDriverSetupOption(std::string_view name, std::string_view value) {
  driverSetupMap_[ToLowerAscii(name)] = std::string(value);
  trace::TraceSettings& t = traceSettings_;
  if (HRESULT safety = S_OK; ProcessSafetyOption(name, value, &safety)) return safety;
  if (EqualsIgnoreCase(name, "Model")) {
    model_ = std::string(value);
  } else if (EqualsIgnoreCase(name, "Trace")) {
    // Trace=true only enables tracing. Trace=false on an enabled trace ends it, but on a trace
    // already ended returns E_UNEXPECTED without a report, which the caller passes on.
    const std::optional<bool> on = ParseBooleanWord(value);
    if (!on) return reporter_->ReportBadOptionValue(value, "");
    if (*on) {
      t.enabled = true;
    } else if (t.enabled) {
      if (t.state == trace::TraceState::kEnded) return E_UNEXPECTED;
      t.state = trace::TraceState::kEnded;
      t.enabled = false;
    }
  } else if (EqualsIgnoreCase(name, kIoTimeoutOption)) {
    HX_RETURN_IF_FAILED(ApplyIoTimeoutOption(value));
  } else if (EqualsIgnoreCase(name, "TraceName")) {
    t.traceName = std::string(value);
  } else if (EqualsIgnoreCase(name, "TraceSizeMax")) {
    t.sizeLimit = AtoiLike(value);
  } else if (EqualsIgnoreCase(name, "TraceArray")) {
    const std::optional<bool> on = ParseBooleanWord(value);
    if (!on) return reporter_->ReportBadOptionValue(value, "");
    t.traceArrays = *on;
  } else if (EqualsIgnoreCase(name, "TraceArraySizeMax")) {
    t.arrayElementLimit = AtoiLike(value);
  } else if (EqualsIgnoreCase(name, "TraceSaveInterval")) {
    t.saveInterval = AtoiLike(value);
  } else if (EqualsIgnoreCase(name, "TraceTransform")) {
    t.transform = std::string(value);
  }
  return S_OK;
}

// Returns true whenever name is a safety key, valid value or not, with the outcome in *hr, so the
// caller returns at once without trying the other names. The ramp rate is parsed with
// kMaxVoltage's rules and must then be above 0: "0" and "-5" are rejected.
bool CDriver::ProcessSafetyOption(std::string_view name, std::string_view value, HRESULT* hr) {
  *hr = S_OK;
  for (int n = 1; n <= kSafetyLimitCount; ++n) {
    const SafetyLimit limit = static_cast<SafetyLimit>(n);
    const SafetyLimitNames& names = NamesOf(limit);
    if (!EqualsIgnoreCase(name, names.driverSetupKey)) continue;
    const std::optional<double> parsed = ParseSafetyValue(limit, value);
    if (!parsed) {
      *hr = reporter_->ReportBadOptionValue(
          value,
          std::string(names.driverSetupKey) + (limit == SafetyLimit::kOutputAllowed
                                                   ? " takes true or false."
                                                   : " takes a finite number in " + std::string(names.unit) + "."));
    } else {
      // The source is kStore while LoadDriverConfiguration parses a store session's DriverSetup;
      // it is kOptionString once that parse is over.
      safety_.Set(limit, driverSetupSource_, *parsed);
    }
    return true;
  }
  if (EqualsIgnoreCase(name, safety::kSafeStateKey)) {
    const std::optional<bool> on = ParseBooleanWord(value);
    if (!on) {
      *hr = reporter_->ReportBadOptionValue(value, "SafeState takes true or false.");
    } else {
      safeState_.enabled = *on;
    }
    return true;
  }
  if (EqualsIgnoreCase(name, safety::kSafeStateRampRateKey)) {
    const std::optional<double> rate = ParseSafetyValue(SafetyLimit::kMaxVoltage, value);
    if (!rate || *rate <= 0.0) {
      *hr = reporter_->ReportBadOptionValue(value, "SafeStateRampRate takes a number of volts per second above 0.");
    } else {
      safeState_.rampRateVoltsPerSecond = *rate;
    }
    return true;
  }
  return false;
}

// While the safe state runs, nothing is checked; otherwise a nonempty refusal from the envelope
// becomes the safety-envelope error, with the refusal as its insert.
HRESULT CDriver::CheckSafety(SafetySetting setting, double value) {
  if (InSafeState()) return S_OK;  // the safe state's own ramp only goes down
  const std::string refusal = safety_.Check(setting, value);
  if (refusal.empty()) return S_OK;
  return reporter_->ReportErrorWithInfo(errors::kMsgSafetyEnvelope, "", {refusal});
}

// Only a valid value replaces ioTimeoutMs_; OpenIoSession uses it both as the open time-out and as
// the session's time-out.
HRESULT CDriver::ApplyIoTimeoutOption(std::string_view value) {
  const std::optional<std::int32_t> ms = ParseIoTimeoutMs(value);
  if (!ms) return reporter_->ReportBadOptionValue(value, kIoTimeoutText);
  ioTimeoutMs_ = *ms;
  return S_OK;
}

// A simulated session opens nothing and leaves ioSession_ null. The driver's own opener is
// preferred; the process default is copied under the mutex so the open itself runs unlocked; with
// neither, the resource is unknown.
HRESULT CDriver::OpenIoSession() {
  if (options_.simulate) return S_OK;
  io::IoSessionOpener opener = opener_;
  if (!opener) {
    std::lock_guard<std::mutex> g(g_openerMutex);
    opener = DefaultOpener();
  }
  std::unique_ptr<io::IIoSession> session;
  // Without IoTimeout the open uses the io layer's default time-out, and the session's own
  // time-out is left unset below.
  const io::OpenOptions open{ioTimeoutMs_.value_or(io::kDefaultOpenTimeoutMs)};
  HRESULT hr = opener ? opener(resourceDescriptor_, open, &session) : E_IVI_RESOURCE_UNKNOWN;
  if (SUCCEEDED(hr) && !session) hr = E_IVI_RESOURCE_UNKNOWN;
  // A well-formed resource that could not be opened: the I/O error (time-out) report, with the
  // transport's description of what happened (resource and reason) as its insert.
  if (FAILED(hr) && io::IsVisaError(hr))
    return hr == VI_ERROR_TMO ? reporter_->ReportIoTimeout(kOpenFailedText) : reporter_->ReportIoError(kOpenFailedText);
  // Only the opener's result is sorted as a VISA error above; failures of the steps below are
  // returned as they are, except resource-unknown.
  if (SUCCEEDED(hr)) hr = session->InitializeFormattedIo(this, reporter_.get(), this);
  if (SUCCEEDED(hr) && ioTimeoutMs_) hr = session->SetTimeout(*ioTimeoutMs_);
  // DriverSetup "MaxReplySize=<bytes>": the longest reply the session accepts (io layer default otherwise).
  std::string maxReply;
  if (SUCCEEDED(hr) && GetDriverSetupValue("MaxReplySize", &maxReply)) {
    long long bytes = 0;
    const auto [end, ec] = std::from_chars(maxReply.data(), maxReply.data() + maxReply.size(), bytes);
    // The whole value must be digits within 1 to 2147483647: "4096" is taken, while "0", "-1",
    // "64k" and "3000000000" are bad option values.
    hr = ec == std::errc() && end == maxReply.data() + maxReply.size() && bytes >= 1 && bytes <= 0x7FFFFFFF
             ? session->SetMaxReplySize(static_cast<LONG>(bytes))
             : reporter_->ReportBadOptionValue(maxReply, "");
  }
  if (hr == E_IVI_RESOURCE_UNKNOWN)
    return reporter_->ReportResourceUnknown("Resource descriptor = " + resourceDescriptor_ + ".");
  if (FAILED(hr)) {
    // The open's failure is the one to report; the close only releases the connection.
    if (session) (void)session->Close();
    return hr;
  }
  ioSession_ = std::move(session);
  return S_OK;
}

void CDriver::CloseIoSession() {
  if (!ioSession_) return;
  // The session goes whatever its close says: a connection that failed to close cleanly is
  // released all the same, and Close reports no transport errors to its caller.
  (void)ioSession_->Close();
  ioSession_.reset();
}

// InitializeCore calls this only with status queries on, so the event-register poll follows the
// clear command at once.
HRESULT CDriver::ClearInstrumentStatus() {
  if (options_.simulate) return S_OK;
  if (!ioSession_) return reporter_->ReportNotInitialized("");
  HX_RETURN_IF_FAILED(ioSession_->WriteText(kClearStatusCommand, true, io::kCurrentTimeout));
  return PollInstrumentErrors();
}

// The reply is trimmed once; the trimmed text is kept whole and also split into the four identity
// fields, and its model replaces any model set by DriverSetup or the store.
HRESULT CDriver::QueryInstrumentIdentity() {
  if (options_.simulate) return S_OK;
  if (!ioSession_) return reporter_->ReportNotInitialized("");
  std::string reply;
  HX_RETURN_IF_FAILED(ioSession_->WriteText(kIdentityQuery, true, io::kCurrentTimeout));
  HX_RETURN_IF_FAILED(ioSession_->ReadToEnd(&reply, io::kCurrentTimeout));
  const std::string_view trimmed = TrimWhitespace(reply);
  IdentityFields f = SplitIdentityReply(trimmed);
  manufacturer_ = std::move(f.manufacturer);
  model_ = std::move(f.model);
  serialNumber_ = std::move(f.serialNumber);
  firmwareRevision_ = std::move(f.firmwareRevision);
  identityReply_ = std::string(trimmed);
  return S_OK;
}

HRESULT CDriver::AttachToExistingCSession() {
  return reporter_->ReportFunctionNotSupported("AttachToExistingCSession", "");
}

// The handle is zeroed before the not-supported report, so the caller never reads an unset value.
HRESULT CDriver::GetNativeCHandle(LONG* handle) {
  if (!handle) return reporter_->ReportNullPointer("get_NativeCHandle", "val", "");
  *handle = 0;
  return reporter_->ReportAttributeNotSupported("get_NativeCHandle", "");
}

// With status queries off this succeeds without I/O; with them on but no I/O session, it reports
// an instrument-status error.
HRESULT CDriver::PollInstrumentErrors() {
  if (!options_.queryInstrumentStatus) return S_OK;
  if (!ioSession_) return reporter_->ReportInstrumentStatus("");
  std::string reply;
  // An exchange that fails is the I/O failure it is (a time-out, a lost connection), reported by the
  // I/O session: calling it the instrument's error would send the caller to an error queue that
  // cannot be read either.
  HX_RETURN_IF_FAILED(ioSession_->WriteText(kEventStatusQuery, true, io::kCurrentTimeout));
  HX_RETURN_IF_FAILED(ioSession_->ReadToEnd(&reply, io::kCurrentTimeout));
  const std::optional<long long> esr = ParseEsrReply(reply);
  // A reply that is no number says nothing about the errors: it must not pass for "none".
  if (!esr)
    return reporter_->ReportInstrumentStatus("The reply to \"*ESR?\" is not a number: \"" +
                                             errors::EscapeInstrumentText(reply) + "\".");
  // Only the error bits count: a register value of 32 (32 & 0x3C = 32) is an instrument-status
  // error, while 128 or 1 pass.
  if ((*esr & kEsrErrorBits) != 0) return reporter_->ReportInstrumentStatus("");
  return S_OK;
}

// With no running call *out is null and the result is E_FAIL, with no report.
HRESULT CDriver::GetCurrentCallContext(const errors::MethodDescriptor** out) {
  if (!out) return E_POINTER;
  *out = callContexts_.Top();
  return *out ? S_OK : E_FAIL;
}

// Instances are created first, then the driver's own OnInitialize runs, then each child subtree
// with each parent before its children; the first failure stops the rest.
HRESULT CDriver::InitializeChildren() {
  SetRoot(this);
  HX_RETURN_IF_FAILED(CreateRepCapInstances());
  HX_RETURN_IF_FAILED(OnInitialize());
  std::vector<CNode*> children;
  AppendChildNodes(&children);
  for (CNode* child : children) HX_RETURN_IF_FAILED(RunOnInitialize(*child));
  return S_OK;
}

// Each node runs OnInitialize before its children, the reverse of RunOnClose.
HRESULT CDriver::RunOnInitialize(CNode& node) {
  HX_RETURN_IF_FAILED(node.OnInitialize());
  std::vector<CNode*> children;
  node.AppendChildNodes(&children);
  for (CNode* child : children) HX_RETURN_IF_FAILED(RunOnInitialize(*child));
  return S_OK;
}

// Children close before their node; the first failing child stops the walk, and the node's own
// OnClose is skipped.
HRESULT CDriver::RunOnClose(CNode& node) {
  std::vector<CNode*> children;
  node.AppendChildNodes(&children);
  for (CNode* child : children) HX_RETURN_IF_FAILED(RunOnClose(*child));
  return node.OnClose();
}

}  // namespace halvx::session
