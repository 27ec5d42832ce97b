// Sequence on a fake clock and a fake output: the settings of each step on one timeline,
// repeats, lateness that does not add up, aborts (also within a long dwell) into the safe state,
// failures, and the checks made before anything is sent.
#include <gtest/gtest.h>

#include "halvx/result_codes.h"
#include "support/error_info_reader.h"
#include "workbench/fake_output.h"

namespace halvx::testing {
namespace {

using namespace std::chrono_literals;
using workbench::Phase;
using workbench::Progress;
using workbench::RunSettings;
using workbench::Seconds;
using workbench::Sequence;
using workbench::SequenceReport;
using workbench::Step;
using What = Setting::What;

class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)TakeErrorInfo(); }  // nothing left by another test
  RunSettings Settings() {
    RunSettings s;
    s.clock = &clock_;
    s.safeRate = 100;
    s.progress = [this](const Progress& p) {
      reports_.push_back(p);
      return !abortAt_ || !abortAt_(p);
    };
    return s;
  }
  std::vector<Progress> StepStarts() const {
    std::vector<Progress> starts;
    for (const Progress& p : reports_)
      if (p.stepStarted) starts.push_back(p);
    return starts;
  }

  FakeClock clock_;
  FakeOutput output_{&clock_};
  std::vector<Progress> reports_;
  std::function<bool(const Progress&)> abortAt_;
  // 5 V at once for 0.1 s; then 2 V ramped at 30 V/s (0.1 s from 5 V), held 0.05 s.
  const Sequence twoSteps_{std::vector<Step>{{5, 1, 0.1, 0}, {2, 0.5, 0.05, 30}}};
};

TEST_F(SequenceTest, StepsRunOnOneTimelineAndRepeat) {
  output_.volts = 7;  // the output is off: it comes on at 0 V, not at 7 V
  SequenceReport report;
  ASSERT_EQ(twoSteps_.Run(&output_, 2, Settings(), &report), S_OK) << TakeErrorInfo().description;
  const struct {
    What what;
    double value, at;
  } expected[] = {
      {What::kVoltage, 0, 0},      {What::kEnabled, 1, 0},      {What::kCurrent, 1, 0},
      {What::kVoltage, 5, 0},      {What::kCurrent, 0.5, 0.1},  {What::kVoltage, 4.4, 0.12},
      {What::kVoltage, 3.8, 0.14}, {What::kVoltage, 3.2, 0.16}, {What::kVoltage, 2.6, 0.18},
      {What::kVoltage, 2, 0.2},    {What::kCurrent, 1, 0.25},   {What::kVoltage, 5, 0.25},
      {What::kCurrent, 0.5, 0.35}, {What::kVoltage, 4.4, 0.37}, {What::kVoltage, 3.8, 0.39},
      {What::kVoltage, 3.2, 0.41}, {What::kVoltage, 2.6, 0.43}, {What::kVoltage, 2, 0.45},
  };
  ASSERT_EQ(output_.log.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(output_.log[i].what, expected[i].what);
    EXPECT_NEAR(output_.log[i].value, expected[i].value, 1e-12);
    EXPECT_NEAR(output_.log[i].at, expected[i].at, 1e-9);
  }
  EXPECT_TRUE(output_.enabled);  // the last step's levels stay, with the output on
  EXPECT_EQ(report.stepsPerPass, 2);
  EXPECT_EQ(report.stepsDone, 4);
  EXPECT_EQ(report.passesDone, 2);
  EXPECT_NEAR(report.planned.count(), 0.5, 1e-9);
  EXPECT_NEAR(report.actual.count(), 0.5, 1e-9);
  EXPECT_NEAR(report.endDrift.count(), 0, 1e-9);
  EXPECT_FALSE(report.aborted);
  const std::vector<Progress> starts = StepStarts();
  ASSERT_EQ(starts.size(), 4u);
  const std::pair<int, int> where[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(starts[i].step, where[i].first);
    EXPECT_EQ(starts[i].pass, where[i].second);
    EXPECT_EQ(starts[i].passes, 2);
    EXPECT_EQ(starts[i].steps, 2);
  }
  EXPECT_EQ(starts[1].target, 2);
  EXPECT_EQ(starts[1].dwell.count(), 0.05);
  // Dwells report at least once a period.
  for (std::size_t i = 1; i < reports_.size(); ++i)
    EXPECT_LE((reports_[i].elapsed - reports_[i - 1].elapsed).count(), 0.02 + 1e-9) << i;
}

TEST_F(SequenceTest, LatenessIsReportedAndDoesNotAddUp) {
  clock_.SetOversleep([](int) { return std::chrono::nanoseconds(2ms); });
  output_.callCost = Seconds{0.001};
  output_.enabled = true;
  SequenceReport report;
  ASSERT_EQ(twoSteps_.Run(&output_, 5, Settings(), &report), S_OK);
  EXPECT_EQ(report.stepsDone, 10);
  // Each step starts within a wake-up's 2 ms and one call's 1 ms of its plan, the tenth too.
  for (const Progress& p : StepStarts()) EXPECT_LE(p.lateness.count(), 0.003 + 1e-9) << p.pass << "/" << p.step;
  EXPECT_LE(report.maxLateness.count(), 0.003 + 1e-9);
  EXPECT_GT(report.maxLateness.count(), 0.0019);
  EXPECT_NEAR(report.planned.count(), 1.25, 1e-9);
  EXPECT_LE(report.endDrift.count(), 0.003 + 1e-9);
}

TEST_F(SequenceTest, RunUntilAbortedEndsInTheSafeState) {
  abortAt_ = [](const Progress& p) { return p.pass == 3 && p.step == 2 && p.stepStarted; };
  SequenceReport report;
  EXPECT_EQ(twoSteps_.Run(&output_, 0, Settings(), &report), E_ABORT);
  EXPECT_EQ(TakeErrorInfo().description,
            "sequence at step 2 of 2, pass 3 aborted; the output is in the safe state (0 V, output off)");
  EXPECT_TRUE(report.aborted);
  EXPECT_TRUE(report.safeState);
  EXPECT_EQ(report.passesDone, 2);
  EXPECT_EQ(report.stepsDone, 5);
  EXPECT_EQ((std::pair{report.step, report.pass}), (std::pair<std::int64_t, std::int64_t>{2, 3}));
  // Aborted at the start of the ramp down from 5 V: 5 V to 0 V at 100 V/s, two volts a period.
  const std::vector<double> volts = output_.Voltages();
  const std::vector<double> tail(volts.end() - 4, volts.end());
  EXPECT_EQ(tail, (std::vector<double>{5, 3, 1, 0}));
  EXPECT_EQ(output_.log.back().what, What::kEnabled);
  EXPECT_FALSE(output_.enabled);
}

TEST_F(SequenceTest, AnAbortWithinALongDwellIsSeenWithinAPeriod) {
  std::atomic<bool> flag{false};
  const auto zero = clock_.Now();
  double flaggedAt = -1;
  // Set "from another thread" at a moment of its own: here, while the run sleeps past 1.013 s.
  clock_.SetOversleep([&](int) {
    const double now = std::chrono::duration<double>(clock_.Now() - zero).count();
    if (flaggedAt < 0 && now >= 1.013) {
      flaggedAt = 1.013;
      flag = true;
    }
    return std::chrono::nanoseconds(0);
  });
  RunSettings settings = Settings();
  settings.abortFlag = &flag;
  const Sequence longDwell(std::vector<Step>{{3, 1, 3600, 0}});
  SequenceReport report;
  EXPECT_EQ(longDwell.Run(&output_, 1, settings, &report), E_ABORT);
  ASSERT_GE(flaggedAt, 0);
  const std::vector<double> volts = output_.Voltages();
  ASSERT_GE(volts.size(), 3u);
  // The flag is seen at the next wake-up, at most a period later; the ramp down's first step
  // follows a period after that, as its rate allows.
  double firstSafe = -1;
  for (std::size_t i = 0; i < output_.log.size(); ++i)
    if (output_.log[i].what == What::kVoltage && output_.log[i].at > 0.5) {
      firstSafe = output_.log[i].at;
      break;
    }
  EXPECT_GE(firstSafe, flaggedAt);
  EXPECT_LE(firstSafe - flaggedAt, 2 * 0.02 + 1e-9);
  EXPECT_LE(report.actual.count() - flaggedAt, 0.02 + 1e-9);
  EXPECT_FALSE(output_.enabled);
  EXPECT_EQ(output_.volts, 0);
}

TEST_F(SequenceTest, AnOutputAlreadyOnIsLeftOnAndStartsFromItsLevel) {
  output_.enabled = true;
  output_.volts = 8;
  ASSERT_EQ(Sequence(std::vector<Step>{{2, 0.5, 0, 60}}).Run(&output_, 1, Settings()), S_OK);
  ASSERT_FALSE(output_.log.empty());
  EXPECT_EQ(output_.log[0].what, What::kCurrent);
  const std::vector<double> volts = output_.Voltages();  // 8 V to 2 V at 60 V/s: 1.2 V a period
  ASSERT_EQ(volts.size(), 5u);
  EXPECT_NEAR(volts[0], 6.8, 1e-12);
  EXPECT_EQ(volts.back(), 2);
}

TEST_F(SequenceTest, AFailureIsReturnedAfterTheSafeState) {
  output_.enabled = true;
  output_.failAt = 3;  // step 1: current, voltage; step 2: current
  output_.failWith = E_IVI_INSTRUMENT_STATUS;
  SequenceReport report;
  EXPECT_EQ(twoSteps_.Run(&output_, 1, Settings(), &report), E_IVI_INSTRUMENT_STATUS);
  EXPECT_EQ(TakeErrorInfo().description,
            "sequence at step 2 of 2, pass 1: setting the current limit to 0.5 A; the output was taken to the safe "
            "state (0 V, output off)");
  EXPECT_FALSE(report.aborted);
  EXPECT_TRUE(report.safeState);
  EXPECT_EQ(report.stepsDone, 1);
  EXPECT_EQ(output_.volts, 0);
  EXPECT_FALSE(output_.enabled);
}

TEST_F(SequenceTest, RefusesBeforeSendingAnything) {
  output_.maxVolts = 30;
  output_.maxAmps = 3;
  const struct {
    const char* label;
    std::vector<Step> steps;
    std::int64_t passes;
    const char* says;
  } cases[] = {
      {"voltage above the maximum",
       {{5, 1, 1, 0}, {40, 1, 1, 0}},
       1,
       "sequence step 2: voltage 40 V is above the instrument's maximum of 30 V"},
      {"current above the maximum",
       {{5, 3.5, 1, 0}},
       1,
       "sequence step 1: current 3.5 A is above the instrument's maximum of 3 A"},
      {"negative passes", {{5, 1, 1, 0}}, -1, "sequence: -1 passes (1 or more, or 0 for until aborted)"},
      {"a step that is no step", {{5, 1, -1, 0}}, 1, "step 1: dwell -1 must be a number of 0 or more"},
      {"no steps", {}, 1, "the sequence has no steps"},
      {"a ramp too slow from the start level",
       {{10, 1, 0, 1e-6}},
       1,
       "sequence: step 1: ramp from 0 to 10 at 0.000001 per second would take 10000000 s"},
      {"a ramp too slow on the way back to the first step",
       {{0, 1, 0, 5e-6}, {10, 1, 0, 0}},
       2,
       "sequence: step 1: ramp from 10 to 0 at 0.000005 per second would take 2000000 s; the longest ramp is 1000000 "
       "s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SequenceReport report;
    EXPECT_EQ(Sequence(c.steps).Run(&output_, c.passes, Settings(), &report), E_IVI_INVALID_VALUE);
    const std::string description = TakeErrorInfo().description;
    EXPECT_NE(description.find(c.says), std::string::npos) << description;
    EXPECT_EQ(output_.Puts(), 0);
  }
  // The same slow ramp back is fine when there is no way back.
  EXPECT_EQ(Sequence(std::vector<Step>{{0, 1, 0, 5e-6}, {10, 1, 0, 0}}).Run(&output_, 1, Settings()), S_OK);
  EXPECT_EQ(twoSteps_.Run(nullptr, 1, Settings()), E_POINTER);
}

}  // namespace
}  // namespace halvx::testing
