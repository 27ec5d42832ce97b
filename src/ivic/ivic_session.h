// The IVI-C session layer over the COM driver object: per-thread COM start, the driver object
// behind a session (through the global interface table), result mapping with the COM error
// description copied into the session, the string-result convention, and the call frames.
#pragma once

#include <new>
#include <string_view>

#include "halvx.h"
#include "halvx/com/bstr.h"
#include "halvx/com/com_ptr.h"
#include "halvx/com/unknown.h"
#include "halvx/interfaces.h"
#include "ivic/ivic_status.h"

namespace halvx::ivic {

inline constexpr ViStatus kStatusCannotRecover = HALVX_ERROR_CANNOT_RECOVER;
inline constexpr ViStatus kStatusNullPointer = HALVX_ERROR_NULL_POINTER;
inline constexpr ViStatus kStatusOutOfMemory = HALVX_ERROR_OUT_OF_MEMORY;
inline constexpr ViStatus kStatusInvalidValue = HALVX_ERROR_INVALID_VALUE;

// Starts COM for the multithreaded apartment on the calling thread once; never stops it.
[[nodiscard]] HRESULT EnsureComInitialized();

// A counted reference on the session's driver object; the session is locked while it is fetched.
[[nodiscard]] ViStatus GetDriverObject(ViSession vi, ComPtr<IUnknown>* driver);

// The output the name selects (IIviDCPwrOutputs.Item), queried for iid: *output holds that
// interface's pointer. The session keeps its output collection and the last name's output, so
// repeating a name with the same interface costs no driver call.
[[nodiscard]] ViStatus GetSessionOutput(ViSession vi, std::string_view name, REFIID iid, ComPtr<IUnknown>* output);

// The output the session remembers for selector (a C string, null as ""), when selector is
// exactly the last name resolved and iid its interface: 0 with *output set. 0 with *output null
// when it is not remembered; a failing status for a session that is not there.
[[nodiscard]] ViStatus GetRememberedOutput(ViSession vi, ViConstString selector, REFIID iid, ComPtr<IUnknown>* output);

// 0 for 0; otherwise the mapped status, stored with the thread's COM error description (when
// there is one, which is then consumed) as the session's error.
[[nodiscard]] ViStatus MapResultToStatus(ViSession vi, HRESULT hr);

// Stores status and text as the session's error and returns status, whatever the store did.
[[nodiscard]] ViStatus SetSessionError(ViSession vi, ViStatus status, std::string_view text);

// Where a call came from, for the report of a member the driver does not support (E_NOTIMPL,
// which the COM side returns without error information): the exported function, and where one
// of its values is the reason, that value and its parameter.
struct CallSite {
  std::string_view function;
  std::string_view parameter = {};  // set where the value of this parameter is the reason
  long long value = 0;              // written out only when it is reported
};

// MapResultToStatus, except that E_NOTIMPL becomes HALVX_ERROR_FUNCTION_NOT_SUPPORTED naming the
// function, or HALVX_ERROR_VALUE_NOT_SUPPORTED naming value, parameter and function.
[[nodiscard]] ViStatus MapCallResult(ViSession vi, HRESULT hr, const CallSite& site);

// MapResultToStatus, except that E_NOTIMPL becomes HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED naming
// the attribute (its ID's name, e.g. "IVIDCPWR_ATTR_OVP_ENABLED").
[[nodiscard]] ViStatus MapAttributeResult(ViSession vi, HRESULT hr, std::string_view attribute);

// The IVI-C string convention (see halvx.h). A null BSTR is an absent string: "" when there is
// a buffer with a size other than 0 (returns 0), else returns 1.
[[nodiscard]] ViStatus CopyStringResult(BSTR text, ViChar* buffer, ViInt32 bufferSize);
[[nodiscard]] ViStatus CopyStringResult(std::string_view text, ViChar* buffer, ViInt32 bufferSize);

// A new, uninitialized driver object, for the reads that work without a session.
[[nodiscard]] HRESULT CreateDriverObject(REFIID riid, void** ppv);

// halvx_InitWithOptions and halvx_close.
[[nodiscard]] ViStatus OpenSession(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViConstString optionString,
                                   ViSession* vi);
[[nodiscard]] ViStatus CloseSession(ViSession vi);

inline VARIANT_BOOL ToVariantBool(ViBoolean value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }
inline ViBoolean ToViBoolean(VARIANT_BOOL value) { return value ? VI_TRUE : VI_FALSE; }

// The session's driver object queried for I; a failing query is mapped like any COM result.
template <class I>
[[nodiscard]] ViStatus GetDriverInterface(ViSession vi, ComPtr<I>* out) {
  ComPtr<IUnknown> driver;
  if (const ViStatus st = GetDriverObject(vi, &driver); st != VI_SUCCESS) return st;
  return MapResultToStatus(vi, driver.As(out));
}

// The driver frame: fetch, query, call, map. call(I*) returns the COM result and stores its
// outputs only when that result is not negative.
template <class I, class Call>
[[nodiscard]] ViStatus DriverCall(ViSession vi, const CallSite& site, Call call) {
  ComPtr<I> itf;
  if (const ViStatus st = GetDriverInterface(vi, &itf); st != VI_SUCCESS) return st;
  return MapCallResult(vi, call(itf.Get()), site);
}

// Stores the out-of-memory status with its text as the session's error (vi 0: the thread's) and
// returns it; it allocates nothing that could fail the same way.
[[nodiscard]] ViStatus ReportOutOfMemory(ViSession vi) noexcept;

// Every exported function runs inside this: nothing thrown leaves the library, and an allocation
// failure leaves its message in the session's error like every other failure.
template <class Body>
[[nodiscard]] ViStatus Guard(ViSession vi, Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory(vi);
  } catch (...) {
    return kStatusFailure;
  }
}

}  // namespace halvx::ivic
