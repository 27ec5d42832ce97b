// Halvex: IIviDriverUtility (reset, disable, self-test, error query, locking).
#include <cerrno>
#include <cstdlib>

#include "api/api_values.h"
#include "api/halvex.h"
#include "api/method_macros.h"
#include "session/method_frame.h"
#include "session/option_text.h"

namespace halvx::api {

using session::MethodFrame;
using trace::Out;

namespace {

// An integer reply: optional white space, a decimal integer, optional white space.
bool ParseIntegerReply(std::string_view reply, LONG* out) {
  const std::string text(session::TrimWhitespace(reply));
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size() || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<LONG>(v);
  return true;
}

// One query with an integer reply, with a timeout for this exchange only, then the status poll.
HRESULT QueryInteger(session::CDriver& driver, std::string_view command, LONG timeoutMs, LONG* value) {
  io::IIoSession* io = driver.Io();
  if (!io) return driver.Reporter().ReportNotInitialized("");
  LONG saved = 0;
  HX_RETURN_IF_FAILED(io->GetTimeout(&saved));
  HX_RETURN_IF_FAILED(io->SetTimeout(timeoutMs));
  std::string reply;
  HRESULT hr = io->FlushRead(io::kCurrentTimeout);
  if (SUCCEEDED(hr)) hr = io->WriteText(command, true, io::kCurrentTimeout);
  if (SUCCEEDED(hr)) hr = io->ReadToEnd(&reply, io::kCurrentTimeout);
  io->SetTimeout(saved);
  HX_RETURN_IF_FAILED(hr);
  if (!ParseIntegerReply(reply, value)) return driver.Reporter().ReportUnexpectedResponse("");
  return driver.PollInstrumentErrors();
}

}  // namespace

HRESULT Halvex::ResetCore(bool* instrumentFailed) {
  HRESULT hr = S_OK;
  if (!Simulate()) {
    LONG opc = 0;
    hr = QueryInteger(*this, "*RST;*OPC?", Identity().resetTimeoutMs, &opc);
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
  return f.Return(QueryInteger(*this, "*RST;*OPC?", Identity().disableTimeoutMs, &opc));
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
  if (!Simulate()) HX_RETURN_IF_FAILED(f.Return(QueryInteger(*this, "*TST?", Identity().selfTestTimeoutMs, TestResult)));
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
  std::string reply;
  io::IIoSession* io = Io();
  HRESULT hr = io ? io->FlushRead(io::kCurrentTimeout) : E_FAIL;
  if (SUCCEEDED(hr)) hr = io->WriteText(":SYST:ERR?", true, io::kCurrentTimeout);
  if (SUCCEEDED(hr)) hr = io->ReadToEnd(&reply, io::kCurrentTimeout);
  const std::size_t comma = reply.find(',');
  if (SUCCEEDED(hr) && (comma == std::string::npos || !ParseIntegerReply(std::string_view(reply).substr(0, comma), ErrorCode)))
    hr = E_FAIL;
  if (FAILED(hr)) {
    hr = Reporter().ReportUnexpectedResponse("");
  } else {
    std::string_view text = session::TrimWhitespace(std::string_view(reply).substr(comma + 1));
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    hr = ReturnString(session::TrimWhitespace(text), ErrorMessage);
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
