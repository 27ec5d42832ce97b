// Exported IVI-C session, error and utility functions.
#include "halvx.h"
#include "halvx/interfaces.h"
#include "ivic/ivic_session.h"
#include "platform/ivicshared/ivi_session.h"

using halvx::ivic::CopyStringResult;
using halvx::ivic::DriverCall;
using halvx::ivic::Guard;
using halvx::ivic::SetSessionError;

namespace {

// The utility functions' string outputs are fixed-size buffers.
constexpr ViInt32 kFixedBufferSize = 256;

// A driver-frame call of an operation without parameters.
template <class I>
[[nodiscard]] ViStatus Plain(ViSession vi, const char* function, HRESULT (I::*operation)()) {
  // Guard wraps the whole call, and DriverCall supplies the interface I. The status of the member
  // call passes back through both unchanged.
  return Guard(vi, [&] { return DriverCall<I>(vi, {function}, [&](I* itf) { return (itf->*operation)(); }); });
}

// A call that yields one BSTR; the text is copied when the call did not fail.
template <class I, class Call>
[[nodiscard]] ViStatus StringResult(ViSession vi, const char* function, ViInt32 bufferSize, ViChar* buffer, Call call) {
  halvx::com::Bstr text;
  HRESULT hr = E_FAIL;  // stays so when the frame fails before the call
  const ViStatus st = DriverCall<I>(vi, {function}, [&](I* itf) { return hr = call(itf, text.Receive()); });
  // When the call failed, or never ran, the buffer is left untouched and the frame's status is
  // returned.
  if (FAILED(hr)) return st;
  const ViStatus copied = CopyStringResult(text.Get(), buffer, bufferSize);
  // A non-success status from the call, such as a warning, takes precedence; otherwise the status
  // of the copy is returned.
  return st != VI_SUCCESS ? st : copied;
}

}  // namespace

ViStatus halvx_init(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViSession* vi) {
  // A null vi is rejected here, outside Guard. The call then continues with an empty option
  // string.
  if (!vi) return halvx::ivic::kStatusNullPointer;
  return halvx_InitWithOptions(resourceName, idQuery, reset, "", vi);
}

ViStatus halvx_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViConstString optionString,
                               ViSession* vi) {
  // No session yet: a failure is the calling thread's error.
  return Guard(0, [&] { return halvx::ivic::OpenSession(resourceName, idQuery, reset, optionString, vi); });
}

ViStatus halvx_close(ViSession vi) {
  return Guard(vi, [&] { return halvx::ivic::CloseSession(vi); });
}

// Locking and the error calls go straight to the shared session layer without Guard.
ViStatus halvx_LockSession(ViSession vi, ViBoolean* callerHasLock) { return IviSession_Lock(vi, callerHasLock); }

ViStatus halvx_UnlockSession(ViSession vi, ViBoolean* callerHasLock) { return IviSession_Unlock(vi, callerHasLock); }

ViStatus halvx_GetError(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize, ViChar description[]) {
  // The shared layer takes bufferSize before errorCode, the reverse of this function's parameter
  // order.
  return IviSession_GetError(vi, bufferSize, errorCode, description);
}

ViStatus halvx_ClearError(ViSession vi) { return IviSession_ClearError(vi); }

ViStatus halvx_error_message(ViSession vi, ViStatus errorCode, ViChar errorMessage[]) {
  // The message comes from the table, or from the VISA layer for its own statuses; an unknown code
  // copies empty text. The caller's buffer is assumed to hold kFixedBufferSize characters.
  return Guard(
      vi, [&] { return CopyStringResult(halvx::ivic::IviCMessageText(errorCode), errorMessage, kFixedBufferSize); });
}

ViStatus halvx_error_query(ViSession vi, ViInt32* errorCode, ViChar errorMessage[]) {
  return Guard(vi, [&]() -> ViStatus {
    // The null check is stored as the session's error, so halvx_GetError reports it afterwards.
    if (!errorCode) return SetSessionError(vi, halvx::ivic::kStatusNullPointer, "Parameter ErrorCode is VI_NULL.");
    LONG code = 0;
    halvx::com::Bstr message;
    HRESULT hr = E_FAIL;
    const ViStatus st = DriverCall<IIviDriverUtility>(vi, {"halvx_error_query"}, [&](IIviDriverUtility* itf) {
      return hr = itf->ErrorQuery(&code, message.Receive());
    });
    // On a failed query, *errorCode and the message buffer are both left as the caller passed
    // them.
    if (FAILED(hr)) return st;
    *errorCode = code;
    const ViStatus copied = CopyStringResult(message.Get(), errorMessage, kFixedBufferSize);
    return st != VI_SUCCESS ? st : copied;
  });
}

ViStatus halvx_self_test(ViSession vi, ViInt16* testResult, ViChar testMessage[]) {
  return Guard(vi, [&]() -> ViStatus {
    if (!testResult) return SetSessionError(vi, halvx::ivic::kStatusNullPointer, "Parameter TestResult is VI_NULL.");
    LONG result = 0;
    halvx::com::Bstr message;
    HRESULT hr = E_FAIL;
    const ViStatus st = DriverCall<IIviDriverUtility>(vi, {"halvx_self_test"}, [&](IIviDriverUtility* itf) {
      return hr = itf->SelfTest(&result, message.Receive());
    });
    // On failure, testResult and testMessage are left unwritten.
    if (FAILED(hr)) return st;
    *testResult = static_cast<ViInt16>(result);
    const ViStatus copied = CopyStringResult(message.Get(), testMessage, kFixedBufferSize);
    return st != VI_SUCCESS ? st : copied;
  });
}

// The two revisions are fetched by separate driver calls. If the first call fails, the function
// returns before either buffer is written.
ViStatus halvx_revision_query(ViSession vi, ViChar driverRev[], ViChar instrRev[]) {
  return Guard(vi, [&]() -> ViStatus {
    halvx::com::Bstr text;
    HRESULT hr = E_FAIL;
    ViStatus st = DriverCall<IIviDriverIdentity>(
        vi, {"halvx_revision_query"}, [&](IIviDriverIdentity* itf) { return hr = itf->get_Revision(text.Receive()); });
    if (FAILED(hr)) return st;
    // Only the instrument's copy decides the status: the driver's revision is a short text of ours
    // that always fits the fixed buffer.
    (void)CopyStringResult(text.Get(), driverRev, kFixedBufferSize);
    // Resetting hr keeps a frame that fails before the second call from being read as success
    // carried over from the first call.
    hr = E_FAIL;
    st = DriverCall<IIviDriverIdentity>(vi, {"halvx_revision_query"}, [&](IIviDriverIdentity* itf) {
      return hr = itf->get_InstrumentFirmwareRevision(text.Receive());
    });
    // In that case driverRev is already filled, but instrRev is left unwritten.
    if (FAILED(hr)) return st;
    const ViStatus copied = CopyStringResult(text.Get(), instrRev, kFixedBufferSize);
    return st != VI_SUCCESS ? st : copied;
  });
}

ViStatus halvx_reset(ViSession vi) { return Plain(vi, "halvx_reset", &IIviDriverUtility::Reset); }
ViStatus halvx_ResetWithDefaults(ViSession vi) {
  return Plain(vi, "halvx_ResetWithDefaults", &IIviDriverUtility::ResetWithDefaults);
}
ViStatus halvx_Disable(ViSession vi) { return Plain(vi, "halvx_Disable", &IIviDriverUtility::Disable); }
ViStatus halvx_InvalidateAllAttributes(ViSession vi) {
  return Plain(vi, "halvx_InvalidateAllAttributes", &IIviDriverOperation::InvalidateAllAttributes);
}
ViStatus halvx_ClearInterchangeWarnings(ViSession vi) {
  return Plain(vi, "halvx_ClearInterchangeWarnings", &IIviDriverOperation::ClearInterchangeWarnings);
}
ViStatus halvx_ResetInterchangeCheck(ViSession vi) {
  return Plain(vi, "halvx_ResetInterchangeCheck", &IIviDriverOperation::ResetInterchangeCheck);
}

// Unlike the fixed-buffer functions, this one copies into a buffer of the caller's own bufferSize.
ViStatus halvx_GetNextCoercionRecord(ViSession vi, ViInt32 bufferSize, ViChar record[]) {
  return Guard(vi, [&] {
    return StringResult<IIviDriverOperation>(
        vi, "halvx_GetNextCoercionRecord", bufferSize, record,
        [](IIviDriverOperation* itf, BSTR* out) { return itf->GetNextCoercionRecord(out); });
  });
}

// This works the same way as halvx_GetNextCoercionRecord, but reads the interchange-warning queue.
ViStatus halvx_GetNextInterchangeWarning(ViSession vi, ViInt32 bufferSize, ViChar warning[]) {
  return Guard(vi, [&] {
    return StringResult<IIviDriverOperation>(
        vi, "halvx_GetNextInterchangeWarning", bufferSize, warning,
        [](IIviDriverOperation* itf, BSTR* out) { return itf->GetNextInterchangeWarning(out); });
  });
}
