// IHalvexSafety: the safety envelope and the safe state of a driver object for C++ clients, the
// same operations as extensions.h's hvx_get_safety_limit, hvx_set_safety_limit,
// hvx_clear_safety_limit and hvx_enter_safe_state (which, source and values as documented there).
// Reached with QueryInterface on the driver object; failures publish their text as the thread's
// error information like every member of the driver.
#pragma once

#include "halvx/com/unknown.h"

struct IHalvexSafety : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{6C1E0B7D-4F2A-4E9B-9D35-7A8C2F41B6E3}");
  // *value: the active value (0, or 1 for the output switch, when unset); *source: where it was
  // set (0 none, 1 store, 2 option string, 3 program). E_IVI_INVALID_VALUE for an unknown which.
  virtual HRESULT GetSafetyLimit(LONG which, double* value, LONG* source) = 0;
  // The program's value; it applies when it is the tightest. E_IVI_INVALID_VALUE for an unknown
  // which, a value that is not finite, or one other than 0 and 1 for the output switch.
  virtual HRESULT SetSafetyLimit(LONG which, double value) = 0;
  virtual HRESULT ClearSafetyLimit(LONG which) = 0;
  // Ramps the voltage level to 0 V at the session's ramp rate, then switches the output off.
  virtual HRESULT EnterSafeState() = 0;
  // Whether the session takes the safe state when the program ends without Close, and its rate.
  virtual HRESULT GetSafeState(VARIANT_BOOL* enabled, double* rampRateVoltsPerSecond) = 0;
};
