// hvx_get_safety_limit, hvx_set_safety_limit, hvx_clear_safety_limit and hvx_enter_safe_state:
// the driver object's IHalvexSafety for C.
#include "halvx/extensions.h"
#include "halvx/safety.h"
#include "ivic/ivic_session.h"

namespace {

using halvx::ivic::DriverCall;
using halvx::ivic::Guard;

}  // namespace

// Outputs are cleared before Guard, so any failure leaves value 0 and source NONE. Either pointer
// may be null, and both are written only when GetSafetyLimit succeeds.
ViStatus hvx_get_safety_limit(ViSession vi, ViInt32 which, ViReal64* value, ViInt32* source) {
  if (value) *value = 0.0;
  if (source) *source = HVX_SAFETY_SOURCE_NONE;
  return Guard(vi, [&] {
    return DriverCall<IHalvexSafety>(vi, {"hvx_get_safety_limit"}, [&](IHalvexSafety* s) {
      double v = 0.0;
      LONG from = 0;
      // The values land in locals first, so a failing call cannot leave partial values in the
      // caller's outputs.
      const HRESULT hr = s->GetSafetyLimit(which, &v, &from);
      if (SUCCEEDED(hr)) {
        if (value) *value = v;
        if (source) *source = static_cast<ViInt32>(from);
      }
      return hr;
    });
  });
}

// which and value go to the driver unchecked; its HRESULT is what DriverCall gets back.
ViStatus hvx_set_safety_limit(ViSession vi, ViInt32 which, ViReal64 value) {
  return Guard(vi, [&] {
    return DriverCall<IHalvexSafety>(vi, {"hvx_set_safety_limit"},
                                     [&](IHalvexSafety* s) { return s->SetSafetyLimit(which, value); });
  });
}

// which goes to the driver unchecked, as in hvx_set_safety_limit.
ViStatus hvx_clear_safety_limit(ViSession vi, ViInt32 which) {
  return Guard(vi, [&] {
    return DriverCall<IHalvexSafety>(vi, {"hvx_clear_safety_limit"},
                                     [&](IHalvexSafety* s) { return s->ClearSafetyLimit(which); });
  });
}

// Same pattern as hvx_get_safety_limit: enabled is false and ramp_rate 0 unless GetSafeState
// succeeds.
ViStatus hvx_get_safe_state(ViSession vi, ViBoolean* enabled, ViReal64* ramp_rate) {
  if (enabled) *enabled = VI_FALSE;
  if (ramp_rate) *ramp_rate = 0.0;
  return Guard(vi, [&] {
    return DriverCall<IHalvexSafety>(vi, {"hvx_get_safe_state"}, [&](IHalvexSafety* s) {
      VARIANT_BOOL on = VARIANT_FALSE;
      double rate = 0.0;
      const HRESULT hr = s->GetSafeState(&on, &rate);
      if (SUCCEEDED(hr)) {
        // The COM VARIANT_BOOL is converted to VI_TRUE or VI_FALSE.
        if (enabled) *enabled = halvx::ivic::ToViBoolean(on);
        if (ramp_rate) *ramp_rate = rate;
      }
      return hr;
    });
  });
}

ViStatus hvx_enter_safe_state(ViSession vi) {
  return Guard(vi, [&] {
    return DriverCall<IHalvexSafety>(vi, {"hvx_enter_safe_state"},
                                     [](IHalvexSafety* s) { return s->EnterSafeState(); });
  });
}
