// Halvex: IIviDriverUtility (reset, disable, self-test, error query, locking).
#include "api/api_values.h"
#include "api/halvex.h"
#include "api/method_macros.h"
#include "io/format/format_args.h"
#include "session/method_frame.h"
#include "session/option_text.h"

namespace halvx::api {

using session::MethodFrame;
using trace::Out;

namespace {

// One query whose reply is parsed with format into args, with a timeout for this exchange only
// (restored afterwards, also on failure); the read ends with the status poll. A reply the format
// does not describe whole is the unexpected-response error.
template <class... Args>
HRESULT QueryWithTimeout(session::CDriver& driver, std::string_view command, LONG timeoutMs, std::string_view format,
                         Args*... outputs) {
  io::IIoSession* io = driver.Io();
  if (!io) return driver.Reporter().ReportNotInitialized("");
  LONG saved = 0;
  HX_RETURN_IF_FAILED(io->GetTimeout(&saved));
  HX_RETURN_IF_FAILED(io->SetTimeout(timeoutMs));
  const auto values = io::MakeArgs(outputs...);
  io::ArgList args(values);
  HRESULT hr = io->FlushRead(io::kCurrentTimeout);
  if (SUCCEEDED(hr)) hr = io->WriteText(command, true, io::kCurrentTimeout);
  if (SUCCEEDED(hr)) hr = io->VScanfWhole(format, args, io::kCurrentTimeout);
  const HRESULT restored = io->SetTimeout(saved);
  if (hr == E_UNEXPECTED) return driver.Reporter().ReportUnexpectedResponse("");
  return FAILED(hr) ? hr : restored;
}

}  // namespace

HRESULT Halvex::ResetCore(bool* instrumentFailed) {
  HRESULT hr = S_OK;
  if (!Simulate()) {
    LONG opc = 0;
    hr = QueryWithTimeout(*this, "*RST;*OPC?", Identity().resetTimeoutMs, "%d", &opc);
  }
  *instrumentFailed = FAILED(hr);
  // The settings the instrument had are gone whether or not it answered.
  OnReset();
  std::vector<CNode*> children;
  AppendChildNodes(&children);
  for (CNode* child : children) child->OnReset();
  CDriver::InvalidateAllAttributes();
  return hr;
}

HRESULT Halvex::Reset() {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverUtility, Reset);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({});
  bool failed = false;
  return f.Return(ResetCore(&failed));
  HX_API_GUARD_END
}

HRESULT Halvex::ResetWithDefaults() {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverUtility, ResetWithDefaults);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({});
  bool failed = false;
  const HRESULT hr = ResetCore(&failed);
  if (failed) return f.Return(hr);
  // Through the interface, so that each put runs its own frame and rules.
  const session::SessionOptions initial = InitialOptions();
  IIviDriverOperation* op = this;
  HRESULT (IIviDriverOperation::*const puts[])(VARIANT_BOOL) = {
      &IIviDriverOperation::put_Cache,           &IIviDriverOperation::put_InterchangeCheck,
      &IIviDriverOperation::put_QueryInstrumentStatus, &IIviDriverOperation::put_RangeCheck,
      &IIviDriverOperation::put_RecordCoercions, &IIviDriverOperation::put_Simulate,
  };
  const bool values[] = {initial.cache,      initial.interchangeCheck, initial.queryInstrumentStatus,
                         initial.rangeCheck, initial.recordCoercions,  initial.simulate};
  for (std::size_t i = 0; i < std::size(puts); ++i) {
    const HRESULT put = (op->*puts[i])(ToVariantBool(values[i]));
    if (FAILED(put)) return f.Return(put);
  }
  return f.Return(S_OK);
  HX_API_GUARD_END
}

HRESULT Halvex::Disable() {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverUtility, Disable);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({});
  if (Simulate()) return f.Return(S_OK);
  LONG opc = 0;
  return f.Return(QueryWithTimeout(*this, "*RST;*OPC?", Identity().disableTimeoutMs, "%d", &opc));
  HX_API_GUARD_END
}

HRESULT Halvex::SelfTest(LONG* TestResult, BSTR* TestMessage) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverUtility, SelfTest);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(TestResult, "TestResult"));
  HX_RETURN_IF_FAILED(f.ClearOutput(TestMessage, "TestMessage"));
  f.StartTrace({Out("TestResult", TestResult), Out("TestMessage", TestMessage)});
  if (!Simulate())
    HX_RETURN_IF_FAILED(f.Return(QueryWithTimeout(*this, "*TST?", Identity().selfTestTimeoutMs, "%d", TestResult)));
  return f.Return(ReturnString(*TestResult == 0 ? "Selftest passed" : "Selftest failed", TestMessage));
  HX_API_GUARD_END
}

HRESULT Halvex::ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverUtility, ErrorQuery);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(ErrorCode, "ErrorCode"));
  HX_RETURN_IF_FAILED(f.ClearOutput(ErrorMessage, "ErrorMessage"));
  f.StartTrace({Out("ErrorCode", ErrorCode), Out("ErrorMessage", ErrorMessage)});
  if (Simulate()) return f.Return(ReturnString("No error.", ErrorMessage));

  // The error query must not be followed by a status poll of its own.
  session::SessionOptions& options = MutableOptions();
  const bool savedPoll = options.queryInstrumentStatus;
  options.queryInstrumentStatus = false;
  std::string text;
  LONG timeout = 0;
  io::IIoSession* io = Io();
  HRESULT hr = io ? io->GetTimeout(&timeout) : E_FAIL;
  if (SUCCEEDED(hr)) hr = QueryWithTimeout(*this, ":SYST:ERR?", timeout, "%d,%$Ct", ErrorCode, &text);
  if (FAILED(hr)) {
    hr = Reporter().ReportUnexpectedResponse("");
  } else {
    std::string_view cleaned = session::TrimWhitespace(text);
    while (!cleaned.empty() && cleaned.back() == '"') cleaned.remove_suffix(1);
    while (!cleaned.empty() && cleaned.front() == '"') cleaned.remove_prefix(1);
    hr = ReturnString(session::TrimWhitespace(cleaned), ErrorMessage);
  }
  options.queryInstrumentStatus = savedPoll;
  return f.Return(hr);
  HX_API_GUARD_END
}

HRESULT Halvex::LockObject() {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverUtility, LockObject);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({});
  return f.Return(Reporter().ReportFunctionNotSupported("LockObject", ""));
  HX_API_GUARD_END
}

HRESULT Halvex::UnlockObject() {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverUtility, UnlockObject);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({});
  return f.Return(Reporter().ReportFunctionNotSupported("UnlockObject", ""));
  HX_API_GUARD_END
}

}  // namespace halvx::api
