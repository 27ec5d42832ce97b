// Ramp on a fake clock and a fake output: the settings and their instants, drift and lateness
// reported without accumulating, steps skipped when the output is slow, refusals before anything
// is sent, and every way of aborting ending in the safe state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <stop_token>

#include "halvx/result_codes.h"
#include "support/error_info_reader.h"
#include "workbench/fake_output.h"

namespace halvx::testing {
namespace {

using namespace std::chrono_literals;
using workbench::Level;
using workbench::Phase;
using workbench::Progress;
using workbench::Ramp;
using workbench::RampReport;
using workbench::RunSettings;
using workbench::Seconds;
using What = Setting::What;

class RampTest : public ::testing::Test {
 protected:
  RunSettings Settings() {
    RunSettings s;
    s.clock = &clock_;
    s.period = Seconds{0.02};
    s.safeRate = 50;
    s.progress = [this](const Progress& p) {
      reports_.push_back(p);
      return true;
    };
    return s;
  }

  FakeClock clock_;
  FakeOutput output_{&clock_};
  std::vector<Progress> reports_;
};

TEST_F(RampTest, StepsGoOutAtTheirInstantsAndTheLastLandsOnTheTarget) {
  RampReport report;
  ASSERT_EQ(Ramp(&output_, Level::kVoltage, Settings()).Run(2, 10, &report), S_OK);
  ASSERT_EQ(output_.log.size(), 10u);
  for (std::size_t k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(output_.log[k - 1].what, What::kVoltage);
    EXPECT_NEAR(output_.log[k - 1].value, 0.2 * static_cast<double>(k), 1e-12);
    EXPECT_NEAR(output_.log[k - 1].at, 0.02 * static_cast<double>(k), 1e-9);
  }
  EXPECT_EQ(output_.volts, 2.0);
  EXPECT_EQ(report.from, 0);
  EXPECT_EQ(report.reached, 2.0);
  EXPECT_EQ(report.stepsPlanned, 10);
  EXPECT_EQ(report.stepsSent, 10);
  EXPECT_NEAR(report.planned.count(), 0.2, 1e-12);
  EXPECT_NEAR(report.actual.count(), 0.2, 1e-9);
  EXPECT_NEAR(report.endDrift.count(), 0, 1e-9);
  EXPECT_FALSE(report.aborted);
  ASSERT_EQ(reports_.size(), 10u);
  EXPECT_EQ(reports_.back().step, 10);
  EXPECT_EQ(reports_.back().steps, 10);
  EXPECT_EQ(reports_.back().voltage, 2.0);
  EXPECT_EQ(reports_.back().phase, Phase::kRamp);
}

TEST_F(RampTest, LateWakeUpsAreReportedButDoNotAccumulate) {
  // Every sleep ends 3 ms late and every call takes 1 ms: each step is 3 ms late, the end too.
  clock_.SetOversleep([](int) { return std::chrono::nanoseconds(3ms); });
  output_.callCost = Seconds{0.001};
  output_.volts = 10;
  RampReport report;
  ASSERT_EQ(Ramp(&output_, Level::kVoltage, Settings()).Run(4, 5, &report), S_OK);  // 6 V down at 5 V/s: 1.2 s
  EXPECT_EQ(report.stepsSent, 60);
  EXPECT_NEAR(report.maxLateness.count(), 0.003, 1e-9);
  EXPECT_NEAR(report.endDrift.count(), 0.004, 1e-9);  // 3 ms late plus the last call's 1 ms
  EXPECT_EQ(output_.volts, 4.0);
}

TEST_F(RampTest, ASlowOutputSkipsStepsAndNeverRunsAheadOfThePlan) {
  output_.callCost = Seconds{0.05};  // two and a half periods a call
  RampReport report;
  ASSERT_EQ(Ramp(&output_, Level::kVoltage, Settings()).Run(2, 10, &report), S_OK);
  EXPECT_LT(report.stepsSent, report.stepsPlanned);
  EXPECT_EQ(report.stepsSent, static_cast<std::int64_t>(output_.log.size()));
  EXPECT_EQ(output_.log.back().value, 2.0);
  // The reads before the start took 0.1 s (maximum, present level); each setting is at most the
  // planned line's level at the moment it went out.
  const double start = 0.1;
  for (const Setting& s : output_.log) EXPECT_LE(s.value, 10 * (s.at - start) + 1e-9) << "at " << s.at;
  // The last step goes out less than one call after the planned end, and takes one call.
  EXPECT_LT(report.endDrift.count(), 2 * 0.05 + 1e-9);
}

TEST_F(RampTest, CurrentLimitRampsDownAndZeroDistanceSendsNothing) {
  output_.amps = 1;
  RampReport report;
  ASSERT_EQ(Ramp(&output_, Level::kCurrentLimit, Settings()).Run(0.2, 0.4, &report), S_OK);
  EXPECT_EQ(report.stepsSent, 100);
  for (const Setting& s : output_.log) EXPECT_EQ(s.what, What::kCurrent);
  EXPECT_EQ(output_.amps, 0.2);
  EXPECT_NEAR(output_.log[0].value, 0.992, 1e-12);

  output_.log.clear();
  ASSERT_EQ(Ramp(&output_, Level::kCurrentLimit, Settings()).Run(0.2, 0.4, &report), S_OK);
  EXPECT_TRUE(output_.log.empty());
  EXPECT_EQ(report.stepsPlanned, 0);
  EXPECT_EQ(report.actual.count(), 0);
}

TEST_F(RampTest, RefusesBeforeSendingAnything) {
  const double nan = std::nan("");
  output_.maxVolts = 60;
  const struct {
    const char* label;
    double target, rate, period, safeRate;
    HRESULT result;
    const char* says;
  } cases[] = {
      {"negative target", -1, 10, 0.02, 50, E_IVI_INVALID_VALUE, "voltage ramp to -1 V: the target must be"},
      {"target not a number", nan, 10, 0.02, 50, E_IVI_INVALID_VALUE, "the target must be a number of 0 or more"},
      {"zero rate", 5, 0, 0.02, 50, E_IVI_INVALID_VALUE, "ramp rate 0 per second"},
      {"rate too small for the distance", 5, 1e-9, 0.02, 50, E_IVI_INVALID_VALUE, "the longest ramp is 1000000 s"},
      {"above the instrument's maximum", 70, 10, 0.02, 50, E_IVI_INVALID_VALUE,
       "voltage ramp to 70 V: above the instrument's maximum of 60 V"},
      {"period too short", 5, 10, 0.0005, 50, E_IVI_INVALID_VALUE, "period 0.0005 s"},
      {"safe rate not a number", 5, 10, 0.02, nan, E_IVI_INVALID_VALUE, "safe-state rate nan V/s"},
      {"safe rate zero", 5, 10, 0.02, 0, E_IVI_INVALID_VALUE, "safe-state rate 0 V/s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RunSettings settings = Settings();
    settings.period = Seconds{c.period};
    settings.safeRate = c.safeRate;
    RampReport report;
    EXPECT_EQ(Ramp(&output_, Level::kVoltage, settings).Run(c.target, c.rate, &report), c.result);
    const std::string description = TakeErrorInfo().description;
    EXPECT_NE(description.find(c.says), std::string::npos) << description;
    EXPECT_EQ(output_.Puts(), 0);
    EXPECT_FALSE(report.aborted);
  }
  EXPECT_EQ(Ramp(nullptr, Level::kVoltage, Settings()).Run(1, 1), E_POINTER);
  // A maximum read as 0, or none to read (a simulated session), checks nothing.
  output_.maxVolts = 0;
  EXPECT_EQ(Ramp(&output_, Level::kVoltage, Settings()).Run(70, 1000), S_OK);
  EXPECT_EQ(output_.volts, 70);
  output_.maxVolts = 60;
  output_.maxResult = E_IVI_NOT_INITIALIZED;
  EXPECT_EQ(Ramp(&output_, Level::kVoltage, Settings()).Run(80, 1000), S_OK);
  EXPECT_EQ(output_.volts, 80);
  // Any other failure to read it is the ramp's failure, before anything is sent.
  output_.maxResult = E_HALVEX_IO_TIMEOUT;
  const int puts = output_.Puts();
  EXPECT_EQ(Ramp(&output_, Level::kVoltage, Settings()).Run(10, 1000), E_HALVEX_IO_TIMEOUT);
  EXPECT_EQ(TakeErrorInfo().description, "voltage ramp to 10 V: reading the instrument's maximum");
  EXPECT_EQ(output_.Puts(), puts);
}

// Every way to abort: each stops the ramp after its third step, ramps to 0 V at the safe rate
// and switches the output off.
TEST_F(RampTest, EveryAbortEndsInTheSafeState) {
  enum class How { kFlag, kStopToken, kCallbackFalse, kCallbackThrows };
  const struct {
    const char* label;
    How how;
  } cases[] = {{"abort flag", How::kFlag},
               {"stop token", How::kStopToken},
               {"progress returns false", How::kCallbackFalse},
               {"progress throws", How::kCallbackThrows}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeClock clock;
    FakeOutput output(&clock);
    output.enabled = true;
    std::atomic<bool> flag{false};
    std::stop_source source;
    std::vector<Progress> seen;
    RunSettings settings;
    settings.clock = &clock;
    settings.safeRate = 50;
    settings.abortFlag = &flag;
    settings.stop = source.get_token();
    settings.progress = [&](const Progress& p) {
      seen.push_back(p);
      if (p.phase != Phase::kRamp || p.step != 3) return true;
      switch (c.how) {
        case How::kFlag: flag = true; break;
        case How::kStopToken: source.request_stop(); break;
        case How::kCallbackFalse: return false;
        case How::kCallbackThrows: throw std::runtime_error("stop");
      }
      return true;
    };
    RampReport report;
    EXPECT_EQ(Ramp(&output, Level::kVoltage, settings).Run(10, 20, &report), E_ABORT);  // 0.4 V a step
    EXPECT_EQ(TakeErrorInfo().description,
              "voltage ramp to 10 V aborted; the output is in the safe state (0 V, output off)");
    EXPECT_TRUE(report.aborted);
    EXPECT_TRUE(report.safeState);
    EXPECT_EQ(report.stepsSent, 3);
    EXPECT_NEAR(report.reached, 1.2, 1e-12);
    // Three steps up, then down from 1.2 V at 50 V/s (1 V a period): 0.2 V, 0 V; then off.
    const std::vector<double> volts = output.Voltages();
    ASSERT_EQ(volts.size(), 5u);
    EXPECT_NEAR(volts[3], 0.2, 1e-12);
    EXPECT_EQ(volts[4], 0.0);
    EXPECT_EQ(output.log.back().what, What::kEnabled);
    EXPECT_FALSE(output.enabled);
    EXPECT_EQ(seen.back().phase, Phase::kSafeState);
  }
}

TEST_F(RampTest, AFailureMidwayIsReturnedAfterTheSafeState) {
  output_.enabled = true;
  output_.failAt = 4;
  output_.failWith = E_HALVEX_IO_TIMEOUT;
  RampReport report;
  EXPECT_EQ(Ramp(&output_, Level::kVoltage, Settings()).Run(2, 10, &report), E_HALVEX_IO_TIMEOUT);
  EXPECT_EQ(TakeErrorInfo().description,
            "voltage ramp to 2 V: ramp step 4 of 10 to 0.8 V; the output was taken to the safe state (0 V, output "
            "off)");
  EXPECT_FALSE(report.aborted);
  EXPECT_TRUE(report.safeState);
  EXPECT_EQ(report.stepsSent, 3);
  EXPECT_EQ(output_.volts, 0);
  EXPECT_FALSE(output_.enabled);
}

TEST_F(RampTest, ALinkThatWentDownCostsTwoMoreCallsAndSaysTheSafeStateFailed) {
  output_.enabled = true;
  output_.failAt = 2;
  output_.failOnward = true;
  RampReport report;
  EXPECT_EQ(Ramp(&output_, Level::kVoltage, Settings()).Run(2, 10, &report), E_FAIL);
  EXPECT_EQ(TakeErrorInfo().description,
            "voltage ramp to 2 V: ramp step 2 of 10 to 0.4 V; the safe state failed too: safe state: ramp step 1 of 1 "
            "to 0 V");
  EXPECT_FALSE(report.safeState);
  EXPECT_EQ(output_.Puts(), 4);  // the failed step, one step of the ramp down, the output off
}

TEST_F(RampTest, SafeStateOnItsOwn) {
  output_.volts = 5;
  output_.enabled = true;
  RunSettings settings = Settings();
  ASSERT_EQ(workbench::EnterSafeState(&output_, settings), S_OK);
  const std::vector<double> volts = output_.Voltages();
  ASSERT_EQ(volts.size(), 5u);  // 5 V at 50 V/s: 0.1 s, five periods
  EXPECT_EQ(volts.back(), 0);
  EXPECT_NEAR(output_.log.back().at, 0.1, 1e-9);
  EXPECT_FALSE(output_.enabled);
  EXPECT_EQ(reports_.back().phase, Phase::kSafeState);
}

}  // namespace
}  // namespace halvx::testing
