// Halvex: IIviDriverUtility (reset, disable, self-test, error query, locking).
#include "api/api_values.h"
#include "api/halvex.h"
#include "api/member_specs.h"
#include "api/method_macros.h"
#include "io/format/format_args.h"
#include "session/option_text.h"

namespace halvx::api {

using session::RunMember;
using trace::Out;

namespace {

// One query whose reply is parsed with its format into outputs, with a timeout for this exchange
// only (restored afterwards, also on failure); the read ends with the status poll. A reply the
// format does not describe whole is the unexpected-response error.
template <class... Args>
[[nodiscard]] HRESULT QueryWithTimeout(session::CDriver& driver, const session::CommandSpec& query, LONG timeoutMs,
                                       Args*... outputs) {
  io::IIoSession* io = driver.Io();
  if (!io) return driver.Reporter().ReportNotInitialized("");
  LONG saved = 0;
  HX_RETURN_IF_FAILED(io->GetTimeout(&saved));
  HX_RETURN_IF_FAILED(io->SetTimeout(timeoutMs));
  HRESULT hr = E_FAIL;
  try {
    const auto values = io::MakeArgs(outputs...);
    io::ArgList args(values);
    hr = io->FlushRead(io::kCurrentTimeout);
    if (SUCCEEDED(hr)) hr = io->WriteText(query.text, true, io::kCurrentTimeout);
    if (SUCCEEDED(hr)) hr = io->VScanfWhole(query.responseFormat, args, io::kCurrentTimeout);
  } catch (...) {
    // The member's guard reports it; the session keeps its own timeout all the same. Its
    // restoring result gives way to the failure that is passed on.
    (void)io->SetTimeout(saved);
    throw;
  }
  const HRESULT restored = io->SetTimeout(saved);
  if (hr == E_UNEXPECTED) return driver.Reporter().ReportUnexpectedResponse("");
  return FAILED(hr) ? hr : restored;
}

// Turns the status poll off while it lives, and back to what it was however the scope ends.
class StatusPollPause {
 public:
  explicit StatusPollPause(session::SessionOptions& options)
      : options_(options), saved_(options.queryInstrumentStatus) {
    options_.queryInstrumentStatus = false;
  }
  ~StatusPollPause() { options_.queryInstrumentStatus = saved_; }
  StatusPollPause(const StatusPollPause&) = delete;
  StatusPollPause& operator=(const StatusPollPause&) = delete;

 private:
  session::SessionOptions& options_;
  bool saved_;
};

}  // namespace

HRESULT Halvex::ResetCore(bool* instrumentFailed) {
  HRESULT hr = S_OK;
  if (!Simulate()) {
    LONG opc = 0;
    hr = QueryWithTimeout(*this, specs::kReset, Identity().resetTimeoutMs, &opc);
  }
  *instrumentFailed = FAILED(hr);
  // The settings the instrument had are gone whether or not it answered.
  OnReset();
  std::vector<CNode*> children;
  AppendChildNodes(&children);
  for (CNode* child : children) child->OnReset();
  CDriver::InvalidateAllAttributes();
  if (SUCCEEDED(hr)) hr = KeepWithinEnvelopeAfterReset();
  return hr;
}

HRESULT Halvex::Reset() {
  return RunMember(*this, HX_METHOD(IIviDriverUtility, Reset), {}, [&] {
    bool failed = false;
    return ResetCore(&failed);
  });
}

HRESULT Halvex::ResetWithDefaults() {
  return RunMember(*this, HX_METHOD(IIviDriverUtility, ResetWithDefaults), {}, [&] {
    bool failed = false;
    const HRESULT hr = ResetCore(&failed);
    if (failed || FAILED(hr)) return hr;
    // Through the interface, so that each put runs its own frame and rules.
    const session::SessionOptions initial = InitialOptions();
    IIviDriverOperation* op = this;
    using OptionPut = HRESULT (IIviDriverOperation::*)(VARIANT_BOOL);
    const OptionPut puts[] = {
        &IIviDriverOperation::put_Cache,
        &IIviDriverOperation::put_InterchangeCheck,
        &IIviDriverOperation::put_QueryInstrumentStatus,
        &IIviDriverOperation::put_RangeCheck,
        &IIviDriverOperation::put_RecordCoercions,
        &IIviDriverOperation::put_Simulate,
    };
    const bool values[] = {initial.cache,      initial.interchangeCheck, initial.queryInstrumentStatus,
                           initial.rangeCheck, initial.recordCoercions,  initial.simulate};
    for (std::size_t i = 0; i < std::size(puts); ++i) HX_RETURN_IF_FAILED((op->*puts[i])(ToVariantBool(values[i])));
    return S_OK;
  });
}

HRESULT Halvex::Disable() {
  return RunMember(*this, HX_METHOD(IIviDriverUtility, Disable), {}, [&]() -> HRESULT {
    if (Simulate()) return S_OK;
    LONG opc = 0;
    HX_RETURN_IF_FAILED(QueryWithTimeout(*this, specs::kReset, Identity().disableTimeoutMs, &opc));
    return KeepWithinEnvelopeAfterReset();
  });
}

HRESULT Halvex::SelfTest(LONG* TestResult, BSTR* TestMessage) {
  return RunMember(
      *this, HX_METHOD(IIviDriverUtility, SelfTest), {Out("TestResult", TestResult), Out("TestMessage", TestMessage)},
      [&] {
        if (!Simulate())
          HX_RETURN_IF_FAILED(QueryWithTimeout(*this, specs::kSelfTest, Identity().selfTestTimeoutMs, TestResult));
        return ReturnString(*TestResult == 0 ? "Selftest passed" : "Selftest failed", TestMessage);
      });
}

HRESULT Halvex::ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage) {
  return RunMember(*this, HX_METHOD(IIviDriverUtility, ErrorQuery),
                   {Out("ErrorCode", ErrorCode), Out("ErrorMessage", ErrorMessage)}, [&]() -> HRESULT {
                     if (Simulate()) return ReturnString("No error.", ErrorMessage);
                     // The error query must not be followed by a status poll of its own; the poll
                     // comes back however the query ends.
                     const StatusPollPause pause(MutableOptions());
                     std::string text;
                     LONG timeout = 0;
                     io::IIoSession* io = Io();
                     HRESULT hr = io ? io->GetTimeout(&timeout) : E_FAIL;
                     if (SUCCEEDED(hr)) hr = QueryWithTimeout(*this, specs::kErrorQuery, timeout, ErrorCode, &text);
                     if (FAILED(hr)) return Reporter().ReportUnexpectedResponse("");
                     std::string_view cleaned = session::TrimWhitespace(text);
                     while (!cleaned.empty() && cleaned.back() == '"') cleaned.remove_suffix(1);
                     while (!cleaned.empty() && cleaned.front() == '"') cleaned.remove_prefix(1);
                     return ReturnString(session::TrimWhitespace(cleaned), ErrorMessage);
                   });
}

// A lock across calls is not offered: a client serializes its calls itself.
HRESULT Halvex::LockObject() {
  return RunMember(*this, HX_METHOD(IIviDriverUtility, LockObject), {},
                   [&] { return Reporter().ReportFunctionNotSupported("LockObject", ""); });
}

HRESULT Halvex::UnlockObject() {
  return RunMember(*this, HX_METHOD(IIviDriverUtility, UnlockObject), {},
                   [&] { return Reporter().ReportFunctionNotSupported("UnlockObject", ""); });
}

}  // namespace halvx::api
