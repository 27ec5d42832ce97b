// Sequence: steps of (voltage, current limit, dwell[, ramp]) run on one timeline, N times or
// until aborted, and the safe state when a run ends early.
#include <cmath>
#include <new>
#include <string>

#include "halvx/result_codes.h"
#include "halvx/workbench.hpp"
#include "workbench/runner.h"
#include "workbench/workbench_error.h"

namespace halvx::workbench {
namespace {

// Step numbers in messages count from one, so index 0 is named "step 1".
std::string StepName(std::size_t index) { return "step " + std::to_string(index + 1); }

// Every ramp the run will make, from the level before it: each must be one PlanRamp takes.
HRESULT CheckRamps(const std::vector<Step>& steps, double startVolts, std::int64_t passes, Seconds period) {
  // volts follows the level the run would be at before each step. It is set to every step's
  // voltage, ramped or not, so each PlanRamp check starts from the level that ramp would really
  // start from.
  double volts = startVolts;
  // The first pass, and the way back from the last step to the first when there is another.
  const int rounds = passes == 1 ? 1 : 2;
  // Later passes repeat the same ramps, so two rounds cover every one. The second round starts at
  // the last step's voltage and checks the way back to the first step. It is made for passes 0
  // (until aborted) and for 2 or more. Example: start 0 V, steps 10 V with a ramp and then 20 V.
  // Round one checks 0→10 and round two checks 20→10.
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].ramp > 0) {
        RampPlan plan;
        // Only steps with a ramp are planned. WithContext puts the step's name in front of
        // PlanRamp's own description, which is kept.
        if (const HRESULT hr = PlanRamp(volts, steps[i].voltage, steps[i].ramp, period, &plan); FAILED(hr))
          return WithContext(hr, StepName(i));
      }
      // volts is updated for steps without a ramp too, because the next ramp starts from whatever
      // voltage was set last.
      volts = steps[i].voltage;
    }
  }
  return S_OK;
}

}  // namespace

// Checks only the steps themselves and never touches an instrument. The first bad value found is
// the one reported.
HRESULT Sequence::Validate() const {
  try {
    // An empty sequence is refused here, so Run never starts a timeline with no steps.
    if (steps_.empty()) return Fail(E_IVI_INVALID_VALUE, "the sequence has no steps");
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      const Step& s = steps_[i];
      // Pairing each value with its name lets one loop and one message cover all four fields.
      const struct {
        const char* name;
        double value;
      } fields[] = {{"voltage", s.voltage}, {"current", s.current}, {"dwell", s.dwell}, {"ramp", s.ramp}};
      for (const auto& f : fields) {
        // NaN and infinity fail isfinite, and negative values fail the second test. Zero is
        // allowed, so a step may have no dwell or no ramp.
        if (!std::isfinite(f.value) || f.value < 0)
          return Fail(E_IVI_INVALID_VALUE,
                      StepName(i) + ": " + f.name + " " + NumberText(f.value) + " must be a number of 0 or more");
      }
      // Dwell has the same ceiling as a ramp's duration. Seconds{s.dwell} reads the double as a
      // count of seconds.
      if (Seconds{s.dwell} > kMaxRampDuration)
        return Fail(E_IVI_INVALID_VALUE, StepName(i) + ": dwell " + NumberText(s.dwell) + " s is longer than " +
                                             NumberText(kMaxRampDuration.count()) + " s");
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    // Building the message strings can throw bad_alloc, which is returned as E_OUTOFMEMORY instead
    // of escaping.
    return E_OUTOFMEMORY;
  }
}

HRESULT Sequence::Run(IHalvexOutputChannel* channel, std::int64_t passes, const RunSettings& settings,
                      SequenceReport* report) const {
  // r fills in as the run goes. finish copies it out on every return, so the caller sees how far a
  // failed or aborted run got.
  SequenceReport r;
  r.stepsPerPass = static_cast<std::int64_t>(steps_.size());
  auto finish = [&](HRESULT hr) {
    if (report) *report = r;
    return hr;
  };
  try {
    if (!channel) return finish(Fail(E_POINTER, "sequence: the output channel is null"));
    // finish runs for both outcomes, so the report is copied before any early return.
    HX_RETURN_IF_FAILED(finish(Validate()));
    HX_RETURN_IF_FAILED(finish(CheckSettings(settings)));
    // 0 passes means run until aborted. Only negative counts are refused.
    if (passes < 0)
      return finish(Fail(E_IVI_INVALID_VALUE,
                         "sequence: " + std::to_string(passes) + " passes (1 or more, or 0 for until aborted)"));

    // Reads first: nothing is sent until every step is known to be one the run can make.
    Runner runner(channel, settings);
    // These reads come before anything is sent. A failure here returns at once without the safe
    // state, because nothing has been changed yet.
    bool enabled = false;
    double volts = 0, amps = 0;
    if (const HRESULT hr = ReadOutput(channel, &enabled); FAILED(hr))
      return finish(WithContext(hr, "sequence: reading whether the output is on"));
    if (const HRESULT hr = runner.Read(Level::kVoltage, &volts); FAILED(hr))
      return finish(WithContext(hr, "sequence: reading the voltage set point"));
    if (const HRESULT hr = runner.Read(Level::kCurrentLimit, &amps); FAILED(hr))
      return finish(WithContext(hr, "sequence: reading the current limit"));
    // QueryMaximum gives 0 or less when the maximum is unknown. The `> 0` tests then skip that
    // check instead of refusing every step.
    if (settings.checkLimits) {
      double mostVolts = 0, mostAmps = 0;
      if (const HRESULT hr = QueryMaximum(channel, Level::kVoltage, &mostVolts); FAILED(hr))
        return finish(WithContext(hr, "sequence: reading the instrument's maximum voltage"));
      if (const HRESULT hr = QueryMaximum(channel, Level::kCurrentLimit, &mostAmps); FAILED(hr))
        return finish(WithContext(hr, "sequence: reading the instrument's maximum current"));
      for (std::size_t i = 0; i < steps_.size(); ++i) {
        if (mostVolts > 0 && steps_[i].voltage > mostVolts)
          return finish(
              Fail(E_IVI_INVALID_VALUE, "sequence " + StepName(i) + ": voltage " + NumberText(steps_[i].voltage) +
                                            " V is above the instrument's maximum of " + NumberText(mostVolts) + " V"));
        if (mostAmps > 0 && steps_[i].current > mostAmps)
          return finish(
              Fail(E_IVI_INVALID_VALUE, "sequence " + StepName(i) + ": current " + NumberText(steps_[i].current) +
                                            " A is above the instrument's maximum of " + NumberText(mostAmps) + " A"));
      }
    }
    // An output that is off will be set to 0 V and switched on before the first step, so the ramps
    // are checked from 0 V and not from the present set point.
    if (const HRESULT hr = CheckRamps(steps_, enabled ? volts : 0, passes, settings.period); FAILED(hr))
      return finish(WithContext(hr, "sequence"));

    // The pass and step counts are fixed for the whole run. The per-step fields are set at the top
    // of each step.
    Progress& p = runner.progress();
    p.steps = r.stepsPerPass;
    p.passes = passes;
    // From here on, every failure or abort goes through EndEarly and the safe state. r.planned
    // still holds the end of the last finished step, so endDrift compares the actual time with
    // that point.
    auto endEarly = [&](HRESULT hr) {
      r.aborted = hr == E_ABORT;
      r.actual = runner.clock().Now() - runner.start();
      r.endDrift = r.actual - r.planned;
      r.maxLateness = runner.maxLateness();
      return finish(runner.EndEarly(hr, "sequence", &r.safeState));
    };
    // An output that is off comes on at 0 V, so that the first step starts from there.
    if (!enabled) {
      // 0 V goes out before OUTP comes on, so an output that was off never comes on at an old set
      // point.
      if (const HRESULT hr = runner.Send(Level::kVoltage, 0); FAILED(hr))
        return endEarly(WithContext(hr, "setting 0 V before switching the output on"));
      if (const HRESULT hr = SwitchOutput(channel, true); FAILED(hr))
        return endEarly(WithContext(hr, "switching the output on"));
    }

    // The clock starts after the set-up and switch-on, so their time does not count as lateness.
    runner.StartClock();
    // planned moves on by each step's planned ramp and dwell, not by the time taken. A late step
    // therefore shortens its own wait instead of pushing back every later step.
    Clock::TimePoint planned = runner.start();  // where the timeline is: the next step's start
    // With passes 0 this loop only ends through an abort or a failure, both of which return
    // through endEarly.
    for (std::int64_t pass = 1; passes == 0 || pass <= passes; ++pass) {
      for (std::size_t i = 0; i < steps_.size(); ++i) {
        const Step& s = steps_[i];
        p.pass = r.pass = pass;
        p.step = r.step = static_cast<std::int64_t>(i) + 1;
        p.phase = Phase::kRamp;
        p.target = s.voltage;
        p.dwell = Seconds{s.dwell};
        // An abort is looked for at the start of each step, before anything for that step is sent.
        if (runner.AbortRequested()) return endEarly(E_ABORT);
        runner.NoteLateness(planned);
        // The current limit is sent before the voltage in both branches.
        if (const HRESULT hr = runner.Send(Level::kCurrentLimit, s.current); FAILED(hr))
          return endEarly(WithContext(hr, "setting the current limit to " + NumberText(s.current) + " A"));
        Seconds rampTime{0};
        // A ramp is run only when the step has one and the target differs from the voltage held in
        // progress. Otherwise the voltage is sent in one setting.
        if (s.ramp > 0 && s.voltage != p.voltage) {
          // stepStarted is true only for the single Report that announces the step.
          p.stepStarted = true;
          runner.Report();
          p.stepStarted = false;
          RampPlan plan;
          // The plan starts at the present voltage. RunRamp times it from `planned` on the
          // timeline, not from now, so a late start is made up by skipping settings.
          HRESULT hr = PlanRamp(p.voltage, s.voltage, s.ramp, settings.period, &plan);
          std::int64_t sent = 0;
          Clock::TimePoint end;
          if (SUCCEEDED(hr)) hr = runner.RunRamp(Level::kVoltage, plan, planned, &sent, &end);
          // RunRamp's failures already carry their place, so they are passed on without a prefix.
          if (FAILED(hr)) return endEarly(hr);
          // The planned duration, not the time the ramp took, moves the timeline on.
          rampTime = plan.duration;
        } else {
          if (const HRESULT hr = runner.Send(Level::kVoltage, s.voltage); FAILED(hr))
            return endEarly(WithContext(hr, "setting the voltage to " + NumberText(s.voltage) + " V"));
          p.stepStarted = true;
          runner.Report();
          p.stepStarted = false;
        }
        // Example: a step planned at 5 s with a 2 s ramp and a 3 s dwell holds until 10 s. A step
        // without a ramp adds only its dwell.
        const Clock::TimePoint dwellEnd = planned + Ticks(rampTime + Seconds{s.dwell});
        if (const HRESULT hr = runner.HoldUntil(dwellEnd); FAILED(hr)) return endEarly(hr);
        planned = dwellEnd;
        r.planned = planned - runner.start();
        ++r.stepsDone;
      }
      ++r.passesDone;
    }
    // A normal end has no safe state. The output stays on at the last step's levels.
    r.actual = runner.clock().Now() - runner.start();
    r.endDrift = r.actual - r.planned;
    r.maxLateness = runner.maxLateness();
    return finish(S_OK);
  } catch (const std::bad_alloc&) {
    return finish(E_OUTOFMEMORY);
  }
}

// Goes to the safe state with nothing else run. The settings are still checked, and the clock is
// started because the ramp down to 0 V is timed from it.
HRESULT EnterSafeState(IHalvexOutputChannel* channel, const RunSettings& settings) {
  try {
    if (!channel) return Fail(E_POINTER, "safe state: the output channel is null");
    HX_RETURN_IF_FAILED(CheckSettings(settings));
    Runner runner(channel, settings);
    runner.StartClock();
    return runner.EnterSafeState();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace halvx::workbench
