// PlanRamp: step count, step levels and instants for ramps up and down, zero distance, tiny and
// huge rates, and the inputs it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "halvx/result_codes.h"
#include "halvx/workbench.hpp"
#include "support/error_info_reader.h"

namespace halvx::testing {
namespace {

using workbench::PlanRamp;
using workbench::RampPlan;
using workbench::Seconds;

// One row of the table: the inputs to PlanRamp and the step count and duration it must give. The
// rows follow duration = |to - from| / rate and steps = that duration divided by the period,
// rounded up. For example, "up, last step shorter" goes 1 V at 3 V/s, which takes 1/3 s; at 0.05 s
// a period that is six whole periods (0.3 s) plus a shorter seventh step.
struct PlanCase {
  const char* label;
  double from, to, rate, period;
  std::int64_t steps;
  double duration;
};

TEST(RampPlan, StepsLandExactlyOnTheTargetAtTheRampsDuration) {
  const PlanCase cases[] = {
      {"up, whole periods", 0, 2, 10, 0.02, 10, 0.2},
      {"down, whole periods", 2, 0, 10, 0.02, 10, 0.2},
      {"up, last step shorter", 0, 1, 3, 0.05, 7, 1.0 / 3},
      {"down to an odd level", 12.5, 3.3, 4, 0.02, 115, 2.3},
      {"zero distance", 5, 5, 10, 0.02, 0, 0},
      {"shorter than a period", 0, 0.1, 10, 0.05, 1, 0.01},
      {"huge rate: one jump", 0, 160, 1e12, 0.02, 1, 1.6e-10},
      {"tiny rate, tiny distance", 1, 1.0005, 0.001, 0.02, 25, 0.5},
      {"period of 1 ms", 0, 1, 100, 0.001, 10, 0.01},
      {"current limit in amperes", 0.5, 0.1, 0.2, 0.025, 80, 2},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.label);
    RampPlan plan;
    // ASSERT rather than EXPECT, so a refused case stops here instead of checking a plan that was
    // never filled.
    ASSERT_EQ(PlanRamp(c.from, c.to, c.rate, Seconds{c.period}, &plan), S_OK);
    EXPECT_EQ(plan.steps, c.steps);
    EXPECT_NEAR(plan.duration.count(), c.duration, 1e-12);
    // A zero-distance plan has no steps, so there is no last step or step sequence to check.
    if (plan.steps == 0) continue;
    // The last level must be the target itself, so that no rounding from adding up step sizes is
    // left on the output.
    EXPECT_EQ(plan.LevelAt(plan.steps), c.to);  // exactly, not nearly
    EXPECT_EQ(plan.InstantOf(plan.steps), plan.duration);
    // Every step moves toward the target by at most rate x period, never past it, and comes at
    // least as late as the rate allows.
    const double direction = c.to >= c.from ? 1 : -1;
    // These hold the previous step's level and instant, starting from the ramp's start at 0 s.
    double level = c.from;
    Seconds instant{0};
    for (std::int64_t k = 1; k <= plan.steps; ++k) {
      const double next = plan.LevelAt(k);
      const Seconds when = plan.InstantOf(k);
      // Strictly greater than zero: every step moves toward the target, so no step repeats a level
      // or turns back.
      EXPECT_GT((next - level) * direction, 0) << "step " << k;
      EXPECT_LE(std::fabs(next - c.from), std::fabs(c.to - c.from)) << "step " << k;
      // The relative slack of 1e-9 allows for rounding in rate x elapsed time; without it, a step
      // of exactly rate x period could fail by an ulp.
      EXPECT_LE(std::fabs(next - level), c.rate * (when - instant).count() * (1 + 1e-9)) << "step " << k;
      EXPECT_LE((when - instant).count(), c.period * (1 + 1e-9)) << "step " << k;
      level = next;
      instant = when;
    }
  }
}

TEST(RampPlan, StepDueAtFindsTheLatestDueStep) {
  RampPlan plan;
  // 1 V at 3 V/s and 0.05 s a period: steps 1 to 6 are due at 0.05k s, and step 7 at 1/3 s.
  ASSERT_EQ(PlanRamp(0, 1, 3, Seconds{0.05}, &plan), S_OK);  // 7 steps, the last at 1/3 s
  const struct {
    double elapsed;
    std::int64_t step;
  } cases[] = {{0, 0}, {0.049, 0}, {0.05, 1}, {0.1499, 2}, {0.3001, 6}, {0.333, 6}, {1.0 / 3, 7}, {5, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_EQ(plan.StepDueAt(Seconds{c.elapsed}), c.step);
  }
  // Due exactly at its own instant, not an ulp later (6 x 0.05 is 0.30000000000000004).
  for (std::int64_t k = 1; k <= plan.steps; ++k) {
    // Checked at each step's exact instant and 1e-12 s before it, which pins the boundary from
    // both sides.
    EXPECT_EQ(plan.StepDueAt(plan.InstantOf(k)), k);
    EXPECT_EQ(plan.StepDueAt(plan.InstantOf(k) - Seconds{1e-12}), k - 1);
  }
}

// Each row pairs bad input with a fragment of the error description. The tiny-rate row is 10 /
// 1e-9 = 1e10 s, above the 1e6 s limit the message names.
TEST(RampPlan, RefusesWhatCannotBeRamped) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const struct {
    const char* label;
    double from, to, rate, period;
    const char* says;
  } cases[] = {
      {"zero rate", 0, 1, 0, 0.02, "rate 0 per second"},
      {"negative rate", 0, 1, -5, 0.02, "rate -5 per second"},
      {"rate not a number", 0, 1, nan, 0.02, "the rate must be a number above 0"},
      {"infinite rate", 0, 1, inf, 0.02, "the rate must be a number above 0"},
      {"target not finite", 0, inf, 1, 0.02, "both levels must be finite"},
      {"start not a number", nan, 1, 1, 0.02, "both levels must be finite"},
      {"period too short", 0, 1, 1, 0.0001, "period 0.0001 s"},
      {"period too long", 0, 1, 1, 11, "must lie in 0.001 to 10 s"},
      {"period not a number", 0, 1, 1, nan, "period"},
      {"tiny rate: ramp too long", 0, 10, 1e-9, 0.02, "would take 10000000000 s; the longest ramp is 1000000 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RampPlan plan;
    // A value PlanRamp would not produce for these inputs; if it is still 42 afterwards, the
    // refusal did not write to the plan.
    plan.steps = 42;
    EXPECT_EQ(PlanRamp(c.from, c.to, c.rate, Seconds{c.period}, &plan), E_IVI_INVALID_VALUE);
    EXPECT_EQ(plan.steps, 42) << "the plan is left alone";
    // Each refusal must leave an error record, with both a description containing the row's
    // fragment and the workbench source.
    const ErrorInfoRecord error = TakeErrorInfo();
    EXPECT_NE(error.description.find(c.says), std::string::npos) << error.description;
    EXPECT_EQ(error.source, "Halvx.Workbench");
  }
}

}  // namespace
}  // namespace halvx::testing
