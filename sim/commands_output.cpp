// OUTPut subsystem and the protections: output state, power-on state, external output control,
// over-voltage and over-current protection (levels, switches, trips) and the watchdog.
#include "sim/command_table.h"

#include <algorithm>
#include <optional>

#include "sim/scpi_errors.h"

namespace halvx::sim {
namespace {

// The order must stay in step with the enumeration: ChoiceSetting casts the matched index straight
// to the enum, and the query indexes this array with the stored value.
constexpr std::array<std::string_view, 3> kPonStates = {"SAFE", "AUTO", "FORCe"};
constexpr std::array<std::string_view, 2> kLogics = {"LOW", "HIGH"};
// The watchdog delays the supply offers, in seconds; 0 is off.
constexpr std::array<double, 9> kWatchdogDelays = {0, 1, 3, 10, 30, 100, 300, 1000, 3000};
// Bounds only the numeric parse and the MIN, MAX and DEF answers; the values accepted are the ones
// listed in kWatchdogDelays.
constexpr Range kWatchdogRange{0.0, 3000.0, 0.0};

// *RST sets the protections to their maximum, 110 % of the rating.
Range OvpRange(const Supply& s) { return Range{0.0, s.Rating().ovpMax, s.Rating().ovpMax}; }
// Maximum and default are the same rated value, so MAX and DEF answer alike.
Range OcpRange(const Supply& s) { return Range{0.0, s.Rating().ocpMax, s.Rating().ocpMax}; }

// A single trip is enough; both the overall TRIPped query and the output-on check rely on this.
bool AnyTrip(const InstrumentState& s) { return s.ovpTripped || s.ocpTripped || s.watchdogTripped; }

void ClearProtection(Supply& s) { s.ClearProtection(); }

Command OutputState() {
  return Command{HeaderPattern("OUTPut#[:STATe]"),
                 [](Supply& s, const Args& a) {
                   a.Expect(1, 1);
                   bool on = a.Bool(0);
                   // Only turning on is refused while a trip stands; turning off always passes.
                   if (on && AnyTrip(s.State())) Fail(ScpiError::kSettingsConflict);  // clear first
                   s.State().output = on;
                 },
                 [](Supply& s, const Args& a) {
                   a.Expect(0, 0);
                   return FormatBool(s.State().output);
                 }};
}

Command WatchdogDelay() {
  return Command{HeaderPattern("OUTPut#:PROTection:WDOG[:DELay]"),
                 [](Supply& s, const Args& a) {
                   a.Expect(1, 1);
                   // OFF is tested first because Real would refuse it as invalid character data;
                   // it stands for 0 s.
                   double value =
                       a.IsMnemonic(0, "OFF") ? 0.0 : a.Real(0, kWatchdogRange, Unit::kSecond);
                   // An exact comparison against the list. Real has already clamped values within
                   // kEpsilon of 0 or 3000 to those ends, so "10" and "1E1" are accepted but "2.5"
                   // is refused as an illegal value.
                   if (std::find(kWatchdogDelays.begin(), kWatchdogDelays.end(), value) ==
                       kWatchdogDelays.end()) {
                     Fail(ScpiError::kIllegalParameterValue);
                   }
                   s.State().watchdogDelay = value;
                 },
                 [](Supply& s, const Args& a) {
                   std::optional<double> limit = a.LimitQuery(kWatchdogRange);
                   return FormatReal(limit ? *limit : s.State().watchdogDelay);
                 }};
}

}  // namespace

void AddOutputCommands(CommandTable& table) {
  std::vector<Command>& c = table.subsystem;
  c.push_back(OutputState());
  // Like every OUTPut# row, this one also accepts "OUTP1".
  c.push_back(ChoiceSetting("OUTPut#:PON[:STATe]", &InstrumentState::ponState, kPonStates));
  c.push_back(BoolSetting("OUTPut#:EXTernal[:STATe]", &InstrumentState::externalOutputControl));
  c.push_back(ChoiceSetting("OUTPut#:EXTernal:LOGic", &InstrumentState::externalLogic, kLogics));

  // Over-voltage protection.
  c.push_back(RealSetting("[SOURce#:]VOLTage:PROTection[:LEVel]", OvpRange, &InstrumentState::ovp,
                          Unit::kVolt));
  c.push_back(BoolSetting("[SOURce#:]VOLTage:PROTection:STATe", &InstrumentState::ovpEnabled));
  c.push_back(QueryOnly("[SOURce#:]VOLTage:PROTection:TRIPped",
                        [](Supply& s) { return FormatBool(s.State().ovpTripped); }));
  // The three CLEar headers share this one body, so clearing by the voltage or the current header
  // does the same as OUTPut:PROTection:CLEar.
  c.push_back(Action("[SOURce#:]VOLTage:PROTection:CLEar", ClearProtection));

  // Over-current protection.
  c.push_back(RealSetting("[SOURce#:]CURRent:PROTection[:LEVel]", OcpRange, &InstrumentState::ocp,
                          Unit::kAmp));
  c.push_back(BoolSetting("[SOURce#:]CURRent:PROTection:STATe", &InstrumentState::ocpEnabled));
  c.push_back(QueryOnly("[SOURce#:]CURRent:PROTection:TRIPped",
                        [](Supply& s) { return FormatBool(s.State().ocpTripped); }));
  c.push_back(Action("[SOURce#:]CURRent:PROTection:CLEar", ClearProtection));

  // Every protection together, and the watchdog.
  c.push_back(Action("OUTPut#:PROTection:CLEar", ClearProtection));
  // Answers 1 when any of the over-voltage, over-current or watchdog trips is set.
  c.push_back(QueryOnly("OUTPut#:PROTection:TRIPped",
                        [](Supply& s) { return FormatBool(AnyTrip(s.State())); }));
  c.push_back(WatchdogDelay());
}

}  // namespace halvx::sim
