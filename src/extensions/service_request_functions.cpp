// hvx_enable_service_request, hvx_wait_service_request, hvx_disable_service_request and
// hvx_set_service_request_poll_interval: the event manager of the session's instrument for C.
#include <string>
#include <string_view>

#include "extensions/service_request_access.h"
#include "halvx/extensions.h"
#include "halvx/result_codes.h"
#include "ivic/ivic_session.h"

namespace {

using halvx::ivic::Guard;
using halvx::ivic::MapResultToStatus;
using halvx::ivic::SetSessionError;

// The session's event manager; a simulated session has none to offer.
ViStatus GetEventManager(ViSession vi, std::string_view function, ComPtr<IUnknown>* events) {
  ComPtr<IUnknown> driver;
  if (const ViStatus st = halvx::ivic::GetDriverObject(vi, &driver)) return st;
  bool simulated = false;
  const HRESULT hr =
      halvx::extensions::GetInstrumentEventManager(driver.Get(), events->ReleaseAndGetAddressOf(), &simulated);
  // A driver that is no longer initialized behind a live handle is being closed right now.
  if (hr == E_IVI_NOT_INITIALIZED)
    return SetSessionError(vi, HALVX_VISA_ERROR_INV_OBJECT, std::string(function) + ": the session is being closed");
  if (FAILED(hr)) return MapResultToStatus(vi, hr);
  if (simulated)
    return SetSessionError(
        vi, HALVX_ERROR_FUNCTION_NOT_SUPPORTED,
        std::string(function) + ": the session simulates its instrument, and a simulation raises no service requests");
  return VI_SUCCESS;
}

// The event manager's other successes (already enabled, nothing to discard ...) are plain success.
ViStatus Result(ViSession vi, HRESULT hr) { return SUCCEEDED(hr) ? VI_SUCCESS : MapResultToStatus(vi, hr); }

}  // namespace

ViStatus hvx_enable_service_request(ViSession vi) {
  return Guard(vi, [&] {
    ComPtr<IUnknown> events;
    if (const ViStatus st = GetEventManager(vi, "hvx_enable_service_request", &events)) return st;
    return Result(vi, halvx::extensions::EnableServiceRequests(events.Get()));
  });
}

ViStatus hvx_wait_service_request(ViSession vi, ViInt32 timeout_ms, ViInt16* status_byte) {
  if (status_byte) *status_byte = -1;
  return Guard(vi, [&] {
    if (timeout_ms < -1)
      return SetSessionError(
          vi, HALVX_ERROR_INVALID_VALUE,
          "hvx_wait_service_request: timeout_ms " + std::to_string(timeout_ms) + " (0 or more, or -1 for no limit)");
    ComPtr<IUnknown> events;
    if (const ViStatus st = GetEventManager(vi, "hvx_wait_service_request", &events)) return st;
    // No lock of the session is held from here on: the wait is the event manager's alone.
    SHORT stb = -1;
    const HRESULT hr = halvx::extensions::WaitServiceRequest(events.Get(), timeout_ms, &stb);
    if (FAILED(hr)) return MapResultToStatus(vi, hr);
    if (status_byte) *status_byte = stb;
    return VI_SUCCESS;
  });
}

ViStatus hvx_disable_service_request(ViSession vi) {
  return Guard(vi, [&] {
    ComPtr<IUnknown> events;
    if (const ViStatus st = GetEventManager(vi, "hvx_disable_service_request", &events)) return st;
    return Result(vi, halvx::extensions::DisableServiceRequests(events.Get()));
  });
}

ViStatus hvx_set_service_request_poll_interval(ViSession vi, ViInt32 milliseconds) {
  return Guard(vi, [&] {
    const ULONG most = halvx::extensions::MaxServiceRequestPollIntervalMs();
    if (milliseconds < 1 || static_cast<ULONG>(milliseconds) > most)
      return SetSessionError(vi, HALVX_ERROR_INVALID_VALUE,
                             "hvx_set_service_request_poll_interval: " + std::to_string(milliseconds) + " ms (1 to " +
                                 std::to_string(most) + ")");
    ComPtr<IUnknown> events;
    if (const ViStatus st = GetEventManager(vi, "hvx_set_service_request_poll_interval", &events)) return st;
    return Result(vi, halvx::extensions::SetServiceRequestPollInterval(events.Get(), static_cast<ULONG>(milliseconds)));
  });
}
