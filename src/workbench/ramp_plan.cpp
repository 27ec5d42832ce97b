// PlanRamp and the plan's arithmetic: the steps of a ramp, when each is due and its level.
#include <algorithm>
#include <cmath>

#include "halvx/result_codes.h"
#include "halvx/workbench.hpp"
#include "workbench/workbench_error.h"

namespace halvx::workbench {
namespace {

// duration / period is rarely a whole number in binary: 0.2 / 0.02 is 10.000000000000002, and a
// ramp of exactly ten periods must not get an eleventh step a femtosecond long.
constexpr double kStepCountSlack = 1e-9;

}  // namespace

HRESULT PlanRamp(double from, double to, double ratePerSecond, Seconds period, RampPlan* plan) {
  if (!plan) return Fail(E_POINTER, "PlanRamp: plan is null");
  if (!std::isfinite(from) || !std::isfinite(to))
    return Fail(E_IVI_INVALID_VALUE,
                "ramp from " + NumberText(from) + " to " + NumberText(to) + ": both levels must be finite numbers");
  if (!std::isfinite(ratePerSecond) || ratePerSecond <= 0)
    return Fail(E_IVI_INVALID_VALUE,
                "ramp rate " + NumberText(ratePerSecond) + " per second: the rate must be a number above 0");
  if (!(period >= kMinPeriod && period <= kMaxPeriod))
    return Fail(E_IVI_INVALID_VALUE, "ramp period " + NumberText(period.count()) + " s: the period must lie in " +
                                         NumberText(kMinPeriod.count()) + " to " + NumberText(kMaxPeriod.count()) +
                                         " s");
  const double distance = std::fabs(to - from);
  const Seconds duration{distance / ratePerSecond};
  if (duration > kMaxRampDuration)
    return Fail(E_IVI_INVALID_VALUE, "ramp from " + NumberText(from) + " to " + NumberText(to) + " at " +
                                         NumberText(ratePerSecond) + " per second would take " +
                                         NumberText(duration.count()) + " s; the longest ramp is " +
                                         NumberText(kMaxRampDuration.count()) + " s");
  RampPlan p;
  p.from = from;
  p.to = to;
  p.rate = ratePerSecond;
  p.period = period;
  p.duration = duration;
  p.stepSize = ratePerSecond * period.count();
  if (distance > 0)
    p.steps = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(duration / period - kStepCountSlack)));
  *plan = p;
  return S_OK;
}

double RampPlan::LevelAt(std::int64_t k) const {
  if (k >= steps) return to;
  if (k <= 0) return from;
  const double moved = stepSize * static_cast<double>(k);
  return to >= from ? from + moved : from - moved;
}

Seconds RampPlan::InstantOf(std::int64_t k) const {
  if (k >= steps) return duration;
  if (k <= 0) return Seconds{0};
  return period * static_cast<double>(k);
}

std::int64_t RampPlan::StepDueAt(Seconds elapsed) const {
  if (steps == 0 || elapsed < period) return elapsed >= duration ? steps : 0;
  if (elapsed >= duration) return steps;
  // Before the end, the last step is never due yet. The quotient may be an ulp off: the answer
  // agrees with InstantOf, which decides when a step is due.
  std::int64_t k = std::min(steps - 1, static_cast<std::int64_t>(std::floor(elapsed / period)));
  if (k + 1 < steps && InstantOf(k + 1) <= elapsed) ++k;
  if (k > 0 && InstantOf(k) > elapsed) --k;
  return k;
}

}  // namespace halvx::workbench
