// The run of a ramp or a sequence: timeline, abort checks, progress and the safe state.
#include "workbench/runner.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "halvx/result_codes.h"
#include "workbench/workbench_error.h"

namespace halvx::workbench {

Runner::Runner(IHalvexOutputChannel* channel, const RunSettings& settings)
    : channel_(channel), settings_(settings), clock_(settings.clock ? *settings.clock : SteadyClock()) {}

void Runner::StartClock() { start_ = clock_.Now(); }

// Once seen, a request to stop is latched in aborted_, so later checks answer true without looking
// at the token or the flag again.
bool Runner::AbortRequested() {
  if (aborted_) return true;
  if (settings_.stop.stop_requested() || (settings_.abortFlag && settings_.abortFlag->load(std::memory_order_relaxed)))
    aborted_ = true;
  return aborted_;
}

HRESULT Runner::Read(Level level, double* value) {
  ClearErrorInfo();
  const HRESULT hr = level == Level::kVoltage ? channel_->get_VoltageLevel(value) : channel_->get_CurrentLimit(value);
  if (FAILED(hr)) return hr;
  if (level == Level::kVoltage) {
    progress_.voltage = *value;
    voltageKnown_ = true;
  } else {
    progress_.current = *value;
  }
  return hr;
}

HRESULT Runner::Send(Level level, double value) {
  ClearErrorInfo();
  const HRESULT hr = level == Level::kVoltage ? channel_->put_VoltageLevel(value) : channel_->put_CurrentLimit(value);
  if (FAILED(hr)) return hr;
  if (level == Level::kVoltage) {
    progress_.voltage = value;
    voltageKnown_ = true;
  } else {
    progress_.current = value;
  }
  return hr;
}

// Lateness is never negative. For example, a step due at 1.00 s and sent at 1.03 s records 0.03 s,
// and maxLateness keeps the largest value seen.
void Runner::NoteLateness(Clock::TimePoint planned) {
  const Seconds late = std::max(Seconds{0}, Seconds{clock_.Now() - planned});
  progress_.lateness = late;
  progress_.maxLateness = std::max(progress_.maxLateness, late);
}

// A callback that returns false only sets aborted_; the run stops at its next AbortRequested
// check.
void Runner::Report() {
  if (!settings_.progress) return;
  progress_.elapsed = clock_.Now() - start_;
  // A callback that throws asks to stop as plainly as one that says so; nothing it throws
  // leaves the run.
  try {
    if (!settings_.progress(progress_)) aborted_ = true;
  } catch (...) {
    aborted_ = true;
  }
}

// Each pass sleeps until the next step is due, then jumps to the latest step due by the clock.
// With a 0.1 s period, waking at 0.35 s instead of 0.1 s sends step 3 directly, skipping steps 1
// and 2.
HRESULT Runner::RunRamp(Level level, const RampPlan& plan, Clock::TimePoint start, std::int64_t* sent,
                        Clock::TimePoint* endedAt) {
  // The safe state's ramp runs after an abort and must not stop for it.
  const bool abortable = progress_.phase != Phase::kSafeState;
  const bool ownSteps = progress_.pass == 0;  // a ramp of its own reports its steps as the run's
  *sent = 0;
  *endedAt = clock_.Now();
  progress_.target = plan.to;
  if (ownSteps) progress_.steps = plan.steps;
  for (std::int64_t k = 0; k < plan.steps;) {
    if (abortable && AbortRequested()) return E_ABORT;
    clock_.SleepUntil(start + Ticks(plan.InstantOf(k + 1)));
    if (abortable && AbortRequested()) return E_ABORT;
    // k always moves forward by at least one, so a slow clock can never make a step repeat.
    k = std::max(k + 1, plan.StepDueAt(clock_.Now() - start));
    NoteLateness(start + Ticks(plan.InstantOf(k)));
    const double value = plan.LevelAt(k);
    // On a failed send, *sent and progress keep only the steps the channel accepted.
    if (const HRESULT hr = Send(level, value); FAILED(hr))
      return WithContext(hr, "ramp step " + std::to_string(k) + " of " + std::to_string(plan.steps) + " to " +
                                 NumberText(value) + (level == Level::kVoltage ? " V" : " A"));
    ++*sent;
    *endedAt = clock_.Now();
    if (ownSteps) progress_.step = k;
    Report();
  }
  return S_OK;
}

// HoldUntil wakes at least once per period to report progress and look for an abort, and never
// sleeps past until.
HRESULT Runner::HoldUntil(Clock::TimePoint until) {
  progress_.phase = Phase::kDwell;
  const auto period = Ticks(settings_.period);
  for (;;) {
    if (AbortRequested()) return E_ABORT;
    const auto now = clock_.Now();
    if (now >= until) return S_OK;
    Report();
    if (AbortRequested()) return E_ABORT;
    clock_.SleepUntil(std::min(until, now + period));
  }
}

// The ramp down starts from the last known voltage, or from a fresh read when the voltage was
// never seen. It is skipped when the voltage is already 0, and the first failure is the result.
HRESULT Runner::EnterSafeState() {
  progress_.phase = Phase::kSafeState;
  progress_.stepStarted = false;
  progress_.target = 0;
  HRESULT first = S_OK;
  double volts = progress_.voltage;
  if (!voltageKnown_) {
    if (const HRESULT hr = Read(Level::kVoltage, &volts); FAILED(hr))
      first = WithContext(hr, "safe state: reading the voltage set point");
  }
  if (SUCCEEDED(first) && volts != 0) {
    RampPlan plan;
    HRESULT hr = S_OK;
    if (SUCCEEDED(PlanRamp(volts, 0, settings_.safeRate, settings_.period, &plan))) {
      std::int64_t sent = 0;
      Clock::TimePoint end;
      // Because phase is now kSafeState, this ramp does not stop for the abort that may have led
      // here.
      hr = RunRamp(Level::kVoltage, plan, clock_.Now(), &sent, &end);
    } else {
      // A ramp that could not be planned (a level that is no number, a ramp longer than any
      // allowed) is no reason to leave the level where it is.
      hr = Send(Level::kVoltage, 0);
      if (FAILED(hr)) hr = WithContext(hr, "setting 0 V");
    }
    if (FAILED(hr)) first = WithContext(hr, "safe state");
  }
  // The output goes off whatever became of the ramp.
  SavedErrorInfo rampError;
  // SwitchOutput clears the error info. rampError is captured before that call and put back
  // afterwards, so a ramp failure keeps its own description. A failed switch is reported only when
  // nothing failed before it.
  if (const HRESULT hr = SwitchOutput(channel_, false); FAILED(hr)) {
    if (SUCCEEDED(first)) return WithContext(hr, "safe state: switching the output off");
  }
  if (FAILED(first)) rampError.Restore();
  Report();
  return first;
}

HRESULT Runner::EndEarly(HRESULT hr, const char* what, bool* safe) {
  const bool aborted = hr == E_ABORT;
  // This is captured before EnterSafeState, whose calls clear the error info.
  SavedErrorInfo failure;  // the failure's own description (an abort has none)
  const HRESULT safeResult = EnterSafeState();
  *safe = SUCCEEDED(safeResult);
  // Step and pass details are added only during a sequence pass, where pass is above 0.
  std::string where = std::string(what) + (progress_.pass > 0 ? " at step " + std::to_string(progress_.step) + " of " +
                                                                    std::to_string(progress_.steps) + ", pass " +
                                                                    std::to_string(progress_.pass)
                                                              : std::string());
  if (aborted) {
    if (*safe) return Fail(E_ABORT, where + " aborted; the output is in the safe state (0 V, output off)");
    return Amend(safeResult, where + " aborted, and the safe state failed", "");
  }
  // The safe state's description is taken before failure.Restore replaces it with the original
  // failure's.
  const std::string safeDescription = *safe ? std::string() : SavedErrorInfo().Description();
  failure.Restore();
  if (*safe) return Amend(hr, where, "; the output was taken to the safe state (0 V, output off)");
  return Amend(hr, where, "; the safe state failed too: " + safeDescription);
}

// The error info is cleared first, so any error info left afterwards comes from this call.
HRESULT SwitchOutput(IHalvexOutputChannel* channel, bool on) {
  ClearErrorInfo();
  return channel->put_Enabled(on ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT ReadOutput(IHalvexOutputChannel* channel, bool* on) {
  ClearErrorInfo();
  VARIANT_BOOL enabled = VARIANT_FALSE;
  const HRESULT hr = channel->get_Enabled(&enabled);
  *on = enabled != VARIANT_FALSE;
  return hr;
}

// The period range is the same one PlanRamp enforces. The safe-state rate is checked here so that
// a later safe state can plan its ramp down.
HRESULT CheckSettings(const RunSettings& settings) {
  if (!(settings.period >= kMinPeriod && settings.period <= kMaxPeriod))
    return Fail(E_IVI_INVALID_VALUE, "period " + NumberText(settings.period.count()) + " s: it must lie in " +
                                         NumberText(kMinPeriod.count()) + " to " + NumberText(kMaxPeriod.count()) +
                                         " s");
  if (!std::isfinite(settings.safeRate) || settings.safeRate <= 0)
    return Fail(E_IVI_INVALID_VALUE,
                "safe-state rate " + NumberText(settings.safeRate) + " V/s: it must be a number above 0");
  return S_OK;
}

HRESULT QueryMaximum(IHalvexOutputChannel* channel, Level level, double* maximum) {
  *maximum = 0;
  ClearErrorInfo();
  // A result of 0 means no maximum is known; Ramp::Run skips its limit check in that case.
  const HRESULT hr =
      level == Level::kVoltage ? channel->QueryVoltageLevelMax(maximum) : channel->QueryCurrentLimitMax(maximum);
  // A simulated session has no instrument to ask: nothing to check against.
  if (hr == E_IVI_NOT_INITIALIZED) {
    ClearErrorInfo();
    *maximum = 0;
    return S_OK;
  }
  return hr;
}

}  // namespace halvx::workbench
