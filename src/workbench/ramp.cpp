// Ramp: one level of an output from its present set point to a target at a rate limit.
#include <cmath>
#include <new>
#include <string>
#include <utility>

#include "halvx/result_codes.h"
#include "halvx/workbench.hpp"
#include "workbench/runner.h"
#include "workbench/workbench_error.h"

namespace halvx::workbench {
namespace {

// Unit and Name only shape the message texts.
const char* Unit(Level level) { return level == Level::kVoltage ? "V" : "A"; }
const char* Name(Level level) { return level == Level::kVoltage ? "voltage" : "current limit"; }

}  // namespace

Ramp::Ramp(IHalvexOutputChannel* channel, Level level, RunSettings settings)
    : channel_(channel), level_(level), settings_(std::move(settings)) {}

HRESULT Ramp::Run(double target, double ratePerSecond, RampReport* report) {
  RampReport r;
  r.to = target;
  // finish copies r into report at every exit, so the caller sees whatever was known at that
  // point. For example, when reading the present level fails, from and reached stay at their
  // defaults.
  auto finish = [&](HRESULT hr) {
    if (report) *report = r;
    return hr;
  };
  try {
    if (!channel_) return finish(Fail(E_POINTER, "ramp: the output channel is null"));
    // finish also runs on success here, which is harmless because the final exit overwrites the
    // report again.
    HX_RETURN_IF_FAILED(finish(CheckSettings(settings_)));
    const std::string what = std::string(Name(level_)) + " ramp to " + NumberText(target) + " " + Unit(level_);
    if (!std::isfinite(target) || target < 0)
      return finish(Fail(E_IVI_INVALID_VALUE, what + ": the target must be a number of 0 or more"));
    RampPlan plan;
    // The rate and the period are checked before anything is asked of the instrument.
    HX_RETURN_IF_FAILED(finish(PlanRamp(0, 0, ratePerSecond, settings_.period, &plan)));
    if (settings_.checkLimits) {
      double most = 0;
      // QueryMaximum reports 0 when there is no instrument to ask, and the check below then lets
      // any target through.
      if (const HRESULT hr = QueryMaximum(channel_, level_, &most); FAILED(hr))
        return finish(WithContext(hr, what + ": reading the instrument's maximum"));
      if (most > 0 && target > most)
        return finish(Fail(E_IVI_INVALID_VALUE,
                           what + ": above the instrument's maximum of " + NumberText(most) + " " + Unit(level_)));
    }
    Runner runner(channel_, settings_);
    double from = 0;
    // Besides giving the start level, the read records it in the runner's progress, so a safe
    // state after a later failure knows the voltage without reading again.
    if (const HRESULT hr = runner.Read(level_, &from); FAILED(hr))
      return finish(WithContext(hr, what + ": reading the present " + Name(level_)));
    r.from = r.reached = from;
    // The ramp is planned again from the level actually read, so the step count and duration fit
    // the real distance.
    HX_RETURN_IF_FAILED(finish(PlanRamp(from, target, ratePerSecond, settings_.period, &plan)));
    r.stepsPlanned = plan.steps;
    r.planned = plan.duration;
    // The clock starts after the read, so the time the read takes is not part of the ramp's
    // timeline.
    runner.StartClock();
    std::int64_t sent = 0;
    Clock::TimePoint end = runner.start();
    HRESULT hr = runner.RunRamp(level_, plan, runner.start(), &sent, &end);
    r.stepsSent = sent;
    // This is the last level that was sent, or the level read when no step was sent.
    r.reached = level_ == Level::kVoltage ? runner.progress().voltage : runner.progress().current;
    r.actual = end - runner.start();
    r.endDrift = r.actual - r.planned;
    r.maxLateness = runner.maxLateness();
    if (FAILED(hr)) {
      // aborted is decided from the step result before EndEarly replaces hr with its own result.
      r.aborted = hr == E_ABORT;
      hr = runner.EndEarly(hr, what.c_str(), &r.safeState);
    }
    return finish(hr);
  } catch (const std::bad_alloc&) {
    return finish(E_OUTOFMEMORY);
  }
}

}  // namespace halvx::workbench
