// Ramps and sequences over one output of the driver: a level taken to a target at a rate limit,
// and a list of (voltage, current limit, dwell[, ramp rate]) steps, timed on the steady clock,
// abortable into the safe state (0 V, output off). Built on the public IHalvexOutputChannel only.
//
// Like the driver's interfaces, every operation returns an HRESULT and leaves its reason as the
// thread's error information (GetErrorInfo); nothing throws. The std:: types in these signatures
// tie a client to the compiler and standard library the library was built with (g++, libstdc++).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halvx/export.h"
#include "halvx/interfaces.h"

namespace halvx::workbench {

using Seconds = std::chrono::duration<double>;

// The set point a ramp moves.
enum class Level { kVoltage, kCurrentLimit };

// The clock a run reads and sleeps on. The steady clock unless a test injects its own: a run
// never reads another clock, so a fake one checks planning and drift without real waiting.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint Now() = 0;
  // Returns at when or later, never earlier.
  virtual void SleepUntil(TimePoint when) = 0;
};

// std::chrono::steady_clock and std::this_thread::sleep_until.
HALVX_EXPORT Clock& SteadyClock();

// Limits of what a run takes.
inline constexpr Seconds kDefaultPeriod{0.02};
inline constexpr Seconds kMinPeriod{0.001};
inline constexpr Seconds kMaxPeriod{10.0};
inline constexpr double kDefaultSafeRate = 10.0;  // volts per second
inline constexpr Seconds kMaxRampDuration{1e6};   // a longer ramp is a typing mistake in its rate

// A ramp cut into steps: the level moves by stepSize (rate x period) each period and the last
// step lands exactly on `to`, at `duration` = |to - from| / rate (so the last interval may be
// shorter than a period, and the rate is never exceeded). No steps when from == to.
struct RampPlan {
  double from = 0;
  double to = 0;
  double rate = 0;      // per second, > 0
  double stepSize = 0;  // rate x period
  std::int64_t steps = 0;
  Seconds period{};
  Seconds duration{};

  // The level of step k (1 to steps); step `steps` is exactly `to`.
  HALVX_EXPORT double LevelAt(std::int64_t k) const;
  // When step k is due, from the ramp's start: k x period, the last one at duration.
  HALVX_EXPORT Seconds InstantOf(std::int64_t k) const;
  // The latest step due at elapsed (0 before the first), for a run that fell behind.
  HALVX_EXPORT std::int64_t StepDueAt(Seconds elapsed) const;
};

// Plans a ramp. E_IVI_INVALID_VALUE when from or to is not finite, rate is not a finite number
// above 0, period lies outside kMinPeriod to kMaxPeriod, or the ramp would take longer than
// kMaxRampDuration.
[[nodiscard]] HALVX_EXPORT HRESULT PlanRamp(double from, double to, double ratePerSecond, Seconds period,
                                            RampPlan* plan);

// One step of a sequence: the current limit and the voltage are set (the voltage ramped at
// `ramp` volts per second when ramp > 0, else at once), then the levels are held for dwell.
struct Step {
  double voltage = 0;  // volts, >= 0
  double current = 0;  // amperes, >= 0
  double dwell = 0;    // seconds, >= 0
  double ramp = 0;     // volts per second; 0: no ramp
};

enum class Phase {
  kRamp,       // a level is moving (also a sequence's step that sets its levels at once)
  kDwell,      // a sequence's step holds its levels
  kSafeState,  // after an abort or a failure: ramping to 0 V, then the output off
};

// What a run reports to its progress callback: at every step of a ramp, at least once a period
// while it dwells, and at the start of each sequence step.
struct Progress {
  Phase phase = Phase::kRamp;
  bool stepStarted = false;  // the first report of a sequence step
  std::int64_t step = 0;     // sequence: 1 to steps; a ramp: the ramp's step
  std::int64_t steps = 0;    // sequence: steps per pass; a ramp: its planned steps
  std::int64_t pass = 0;     // sequence: 1-based; a ramp: 0
  std::int64_t passes = 0;   // sequence: the passes asked for, 0 for "until aborted"; a ramp: 0
  double voltage = 0;        // the voltage set point last sent
  double current = 0;        // the current limit last sent
  double target = 0;         // where the level is going: the ramp's target, the step's voltage
  Seconds dwell{};           // sequence: the step's dwell
  Seconds elapsed{};         // since the run started
  Seconds lateness{};        // how late the last setting went out against its plan
  Seconds maxLateness{};     // the largest lateness so far
};

// Returns false to abort the run (like the abort flag). Runs on the thread of the run, without
// any lock of the driver held: it may call the driver.
using ProgressCallback = std::function<bool(const Progress&)>;

struct RunSettings {
  Seconds period = kDefaultPeriod;     // between ramp steps; also how often an abort is looked for
  double safeRate = kDefaultSafeRate;  // volts per second of the ramp to 0 V of the safe state
  // Before anything is sent, every level is checked against the instrument's maxima ("VOLT? MAX",
  // "CURR? MAX"); a maximum of 0 or less, or none to read (a simulated session answers
  // E_IVI_NOT_INITIALIZED), checks nothing.
  bool checkLimits = true;
  std::stop_token stop;                          // a stop request aborts
  const std::atomic<bool>* abortFlag = nullptr;  // true aborts; may be set from a signal handler
  ProgressCallback progress;
  Clock* clock = nullptr;  // null: SteadyClock()
};

// How a ramp went. Times are from the ramp's start (after its present level was read).
struct RampReport {
  double from = 0;                // the level the ramp started from
  double to = 0;                  // its target
  double reached = 0;             // the level last set (the target when it completed)
  std::int64_t stepsPlanned = 0;  // the plan's steps
  std::int64_t stepsSent = 0;     // fewer than planned when the run fell behind and skipped steps
  Seconds planned{};              // |to - from| / rate
  Seconds actual{};               // until the last setting returned
  Seconds endDrift{};             // actual - planned
  Seconds maxLateness{};          // the latest a step went out after its planned instant
  bool aborted = false;
  bool safeState = false;  // the safe state was reached (0 V, output off) after an abort or failure
};

struct SequenceReport {
  std::int64_t stepsPerPass = 0;
  std::int64_t stepsDone = 0;   // steps whose dwell ended, over all passes
  std::int64_t passesDone = 0;  // whole passes
  std::int64_t step = 0;        // where the run was when it ended (1-based; 0 before the first)
  std::int64_t pass = 0;
  Seconds planned{};      // the planned length of what ran (ramps and dwells up to the end)
  Seconds actual{};       // the time it took
  Seconds endDrift{};     // actual - planned
  Seconds maxLateness{};  // the latest a step or ramp step started after its planned instant
  bool aborted = false;
  bool safeState = false;
};

// Takes a level of one output from its present set point to a target at a rate limit.
class HALVX_EXPORT Ramp {
 public:
  Ramp(IHalvexOutputChannel* channel, Level level, RunSettings settings = {});

  // Reads the present set point and ramps it to target at ratePerSecond (volts or amperes per
  // second). S_OK when the target was reached; E_ABORT after an abort (the output is then in the
  // safe state when report->safeState); E_IVI_INVALID_VALUE for a target below 0 or not finite,
  // a bad rate or period, or a target above the instrument's maximum; E_POINTER for a null
  // channel; a driver failure as the driver returned it (the safe state then attempted, see
  // report->safeState). report may be null.
  [[nodiscard]] HRESULT Run(double target, double ratePerSecond, RampReport* report = nullptr);

 private:
  IHalvexOutputChannel* channel_;
  Level level_;
  RunSettings settings_;
};

// A list of steps, run once, N times or until aborted.
class HALVX_EXPORT Sequence {
 public:
  Sequence() = default;
  explicit Sequence(std::vector<Step> steps) : steps_(std::move(steps)) {}

  // CSV text: a header "voltage,current,dwell" or "voltage,current,dwell,ramp" (names in that
  // order, case and blanks around them ignored), then one step a line. Blank lines and lines
  // starting with '#' are skipped; CRLF line ends and a UTF-8 byte-order mark are accepted.
  // Numbers are plain decimals ("12", "0.5", "1e-3"; no "+", hex, inf or nan); an empty ramp
  // field means no ramp. E_IVI_INVALID_FILE_FORMAT with "line N: ..." in the error information
  // for an empty file, a wrong header, a missing or extra column, a bad number, or a negative
  // value; *sequence is unchanged then. sourceName prefixes the message ("steps.csv:3: ...").
  [[nodiscard]] static HRESULT FromCsvText(std::string_view text, Sequence* sequence,
                                           std::string_view sourceName = "sequence");
  // Reads and parses a file (at most 16 MiB). E_IVI_FILE_NOT_FOUND, E_IVI_CANNOT_OPEN_FILE,
  // E_IVI_READING_FILE, or FromCsvText's failure.
  [[nodiscard]] static HRESULT FromCsvFile(const std::string& path, Sequence* sequence);

  const std::vector<Step>& Steps() const { return steps_; }

  // E_IVI_INVALID_VALUE naming the first step with a level, dwell or ramp below 0 or not finite;
  // for no steps at all; or for a dwell or a ramp longer than kMaxRampDuration.
  [[nodiscard]] HRESULT Validate() const;

  // Runs the steps `passes` times (0: until aborted). When the output is off at the start, the
  // voltage is put at 0 V and the output switched on first, so that the first step starts from
  // 0 V. Each step sets the current limit, then the voltage (ramped at its rate), then holds for
  // its dwell; the steps are planned on one timeline from the start, so that a late step does not
  // delay the ones after it. At the end the last step's levels stay, with the output on. S_OK
  // when every pass ran; E_ABORT after an abort; Validate()'s and the limit check's failures
  // before anything is sent; a driver failure as returned (the safe state then attempted).
  [[nodiscard]] HRESULT Run(IHalvexOutputChannel* channel, std::int64_t passes, const RunSettings& settings,
                            SequenceReport* report = nullptr) const;

 private:
  std::vector<Step> steps_;
};

// Takes the output to the safe state: the voltage from its present set point to 0 V at
// settings.safeRate, then the output off. The output is switched off even when the ramp fails.
// Not abortable (it is what an abort does); settings.progress is called with kSafeState.
[[nodiscard]] HALVX_EXPORT HRESULT EnterSafeState(IHalvexOutputChannel* channel, const RunSettings& settings);

}  // namespace halvx::workbench
