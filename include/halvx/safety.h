// IHalvexSafety: the safety envelope and the safe state of a driver object for C++ clients, the
// same operations as extensions.h's hvx_get_safety_limit, hvx_set_safety_limit,
// hvx_clear_safety_limit and hvx_enter_safe_state (which, source and values as documented there).
// Reached with QueryInterface on the driver object; failures publish their text as the thread's
// error information like every member of the driver.
#pragma once

#include <string_view>

#include "halvx/com/unknown.h"

namespace halvx::safety {

// Where a session's envelope and safe state live in the configuration store: a Structure data
// component of the driver session named kStoreComponent, with Real children for the maximums,
// Boolean children for the output switch and the safe state, and a Real ramp rate (V/s). Other
// children are kept and ignored. The DriverSetup keys of the option string carry the same.
inline constexpr std::string_view kStoreComponent = "Safety Envelope";
struct LimitKeys {
  long which;  // extensions.h HVX_SAFETY_*
  std::string_view driverSetupKey;
  std::string_view storeName;
  bool boolean;  // the output switch; the others are Real
};
inline constexpr LimitKeys kLimitKeys[] = {
    {1, "SafetyMaxVoltage", "MaxVoltage", false},
    {2, "SafetyMaxCurrent", "MaxCurrent", false},
    {3, "SafetyMaxOvp", "MaxOvp", false},
    {4, "SafetyMaxOcp", "MaxOcp", false},
    {5, "SafetyOutputAllowed", "OutputAllowed", true},
};
inline constexpr std::string_view kSafeStateKey = "SafeState";                  // Boolean, both places
inline constexpr std::string_view kSafeStateRampRateKey = "SafeStateRampRate";  // Real, V/s, both places

}  // namespace halvx::safety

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
