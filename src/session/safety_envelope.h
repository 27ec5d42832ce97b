// SafetyEnvelope: a session's limits on the settings that can harm a device under test (voltage,
// current limit, OVP, OCP, output on), where each was set, and the check every such setting
// passes before its command is formatted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halvx/safety.h"

namespace halvx::session {

// The limits, numbered as the C functions number them (extensions.h HVX_SAFETY_*).
enum class SafetyLimit : std::uint8_t {
  kMaxVoltage = 1,
  kMaxCurrent = 2,
  kMaxOvp = 3,
  kMaxOcp = 4,
  kOutputAllowed = 5,
};
inline constexpr int kSafetyLimitCount = 5;
std::optional<SafetyLimit> SafetyLimitFromNumber(long number);

// Where a limit was set, numbered as extensions.h HVX_SAFETY_SOURCE_*. Each limit takes the
// tightest of the layers that set it: a layer can only narrow what another allows.
enum class SafetySource : std::uint8_t {
  kNone = 0,
  kStore = 1,
  kOptionString = 2,
  kProgram = 3,
};

// The settings that pass the envelope, each with the limit it is judged by.
enum class SafetySetting : std::uint8_t {
  kNone,
  kVoltageLevel,
  kTriggeredVoltageLevel,
  kCurrentLimit,
  kTriggeredCurrentLimit,
  kOvpLevel,
  kOcpLevel,
  kOutputEnabled,    // value: non-zero switches the output on
  kPowerOnState,     // value: the power-on state; only 0 (safe: output off at power-on) passes a closed output
  kRecalledVoltage,  // a preset memory's values, seen before the recall
  kRecalledCurrent,
  kRecalledOvp,
  kRecalledOcp,
};

// The DriverSetup keys and the store's child names of "Safety Envelope", one row per limit.
struct SafetyLimitNames {
  SafetyLimit limit;
  std::string_view driverSetupKey;  // "SafetyMaxVoltage"
  std::string_view storeName;       // "MaxVoltage"
  std::string_view text;            // "maximum voltage"
  std::string_view unit;            // "V", or empty for the output switch
};
const SafetyLimitNames& NamesOf(SafetyLimit limit);
inline constexpr std::string_view kSafetyEnvelopeComponent = safety::kStoreComponent;

class SafetyEnvelope {
 public:
  struct Active {
    SafetySource source = SafetySource::kNone;
    double value = 0.0;
  };

  // One test for the common case: nothing set, nothing to judge.
  bool Any() const { return any_; }

  // Sets or clears one layer's value of a limit. The output switch takes 1 (allowed) or 0.
  void Set(SafetyLimit limit, SafetySource layer, double value);
  void Clear(SafetyLimit limit, SafetySource layer);
  void ClearLayer(SafetySource layer);
  void Reset();
  // The store's driver session, named in refusals of its limits.
  void SetStoreSession(std::string name) { storeSession_ = std::move(name); }

  // The tightest value of the limit and its layer; kNone when no layer sets it.
  Active Get(SafetyLimit limit) const;

  // Empty when setting may take value; otherwise the refusal's sentence ("Voltage level 15 V is
  // above the safety envelope's maximum voltage 12 V (set by ...)"). A value that is no number
  // is refused by every numeric limit.
  std::string Check(SafetySetting setting, double value) const;

  // "DriverSetup of the option string", "the configuration store, driver session 'bench1'" ...
  std::string SourceText(SafetySource source) const;

 private:
  static constexpr int kLayers = 3;
  struct Layer {
    bool set = false;
    double value = 0.0;
  };
  std::array<std::array<Layer, kLayers>, kSafetyLimitCount> layers_{};
  std::string storeSession_;
  bool any_ = false;

  void Recount();
};

// The value a DriverSetup key or the store gives a limit: a finite number, or for the output a
// boolean word (1.0 or 0.0); nothing for anything else.
std::optional<double> ParseSafetyValue(SafetyLimit limit, std::string_view text);

}  // namespace halvx::session
