// hvx_ramp_voltage, hvx_ramp_current_limit, hvx_sequence_run, hvx_sequence_run_csv,
// hvx_sequence_read_csv and hvx_sequence_abort: the workbench's ramps and sequences for C, on the
// output an IVI-C session's channel name selects.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "extensions/run_registry.h"
#include "halvx/com/error_info.h"
#include "halvx/extensions.h"
#include "halvx/workbench.hpp"
#include "ivic/ivic_session.h"
#include "ivic/resolve_selector.h"

namespace {

namespace wb = halvx::workbench;
using halvx::extensions::RunClaim;
using halvx::ivic::Guard;
using halvx::ivic::MapResultToStatus;
using halvx::ivic::SetSessionError;

// The message reads, for example, "hvx_sequence_run: steps is VI_NULL".
ViStatus NullPointer(ViSession vi, const char* function, const char* parameter) {
  return SetSessionError(vi, HALVX_ERROR_NULL_POINTER, std::string(function) + ": " + parameter + " is VI_NULL");
}

// The thread's error description, taken.
std::string TakeDescription() {
  ComPtr<IErrorInfo> info;
  // GetErrorInfo(0, ...) takes the record off the thread, so the description is used once.
  // S_FALSE, meaning no record, gives an empty text.
  if (GetErrorInfo(0, info.GetAddressOf()) != S_OK || !info) return {};
  halvx::com::Bstr text;
  (void)info->GetDescription(text.Receive());
  return text.Utf8();
}

// A workbench result as the C caller gets it.
ViStatus Status(ViSession vi, HRESULT hr) {
  // Order matters: abort and out of memory get their own statuses before the generic mapping.
  if (SUCCEEDED(hr)) return VI_SUCCESS;
  // An abort keeps the workbench's own description as the session's message.
  if (hr == E_ABORT) return SetSessionError(vi, HALVX_ERROR_ABORTED, TakeDescription());
  if (hr == E_OUTOFMEMORY) return halvx::ivic::ReportOutOfMemory(vi);
  return MapResultToStatus(vi, hr);
}

// The selector must name exactly one output. One naming two gives "... names 2", and a null
// channel is shown as ''.
ViStatus Output(ViSession vi, ViConstString channel, ComPtr<IHalvexOutputChannel>* output) {
  std::vector<ComPtr<IHalvexOutputChannel>> refs;
  if (const ViStatus st = halvx::ivic::ResolveSelector(vi, channel, false, &refs); st != VI_SUCCESS) return st;
  // This checks the count only; ResolveSelector's own errors are returned above unchanged.
  if (refs.size() != 1)
    return SetSessionError(vi, HALVX_ERROR_BADLY_FORMED_SELECTOR,
                           "a ramp or sequence runs on one output; '" + std::string(channel ? channel : "") +
                               "' names " + std::to_string(refs.size()));
  *output = std::move(refs.front());
  return VI_SUCCESS;
}

// Any phase other than ramp or dwell becomes HVX_PHASE_SAFE_STATE. Durations are passed as their
// counts.
hvx_progress ToC(const wb::Progress& p) {
  hvx_progress c{};
  c.phase = p.phase == wb::Phase::kRamp    ? HVX_PHASE_RAMP
            : p.phase == wb::Phase::kDwell ? HVX_PHASE_DWELL
                                           : HVX_PHASE_SAFE_STATE;
  c.step_started = p.stepStarted ? VI_TRUE : VI_FALSE;
  c.step = p.step;
  c.steps = p.steps;
  c.pass = p.pass;
  c.passes = p.passes;
  c.voltage = p.voltage;
  c.current = p.current;
  c.target = p.target;
  c.dwell = p.dwell.count();
  c.elapsed = p.elapsed.count();
  c.lateness = p.lateness.count();
  c.max_lateness = p.maxLateness.count();
  return c;
}

// The run's settings from the C options; the progress hook also carries hvx_sequence_abort's
// request, looked at as often as the run reports.
wb::RunSettings Settings(const hvx_run_options* options, const RunClaim& claim) {
  wb::RunSettings s;
  // A zero period or safe_rate, or null options, keeps the RunSettings defaults.
  if (options && options->period != 0) s.period = wb::Seconds{options->period};
  if (options && options->safe_rate != 0) s.safeRate = options->safe_rate;
  const hvx_progress_callback callback = options ? options->progress : nullptr;
  void* const user = options ? options->user : nullptr;
  // The hook holds claim by reference, so the settings must not outlive it; in both callers the
  // claim is a local that lasts through Run.
  s.progress = [&claim, callback, user](const wb::Progress& p) {
    // The abort request is checked before the caller's callback, so an abort stops the run even
    // without a callback.
    if (claim.AbortRequested()) return false;
    if (!callback) return true;
    const hvx_progress c = ToC(p);
    // A callback returning non-zero stops the run, just as an abort does.
    return callback(user, &c) == 0;
  };
  return s;
}

// kBusy means this session already runs something; kFull means every slot of the run table is
// taken.
ViStatus Busy(ViSession vi, RunClaim::Result result, const char* function) {
  return SetSessionError(
      vi, HALVX_ERROR_OPERATION_PENDING,
      std::string(function) + (result == RunClaim::Result::kBusy ? ": a ramp or sequence already runs in this session"
                                                                 : ": too many ramps and sequences run at once"));
}

ViStatus Ramp(ViSession vi, ViConstString channel, wb::Level level, ViReal64 target, ViReal64 rate,
              const hvx_run_options* options, hvx_ramp_report* report, const char* function) {
  // The report is zeroed before Guard, so a call that fails before running leaves an all-zero
  // report.
  if (report) *report = hvx_ramp_report{};
  return Guard(vi, [&] {
    ComPtr<IHalvexOutputChannel> output;
    // The selector is resolved before the claim, so a bad channel never occupies a slot.
    if (const ViStatus st = Output(vi, channel, &output); st != VI_SUCCESS) return st;
    // The claim is released when the lambda returns, after Run and the report copy.
    const RunClaim claim(vi);
    if (claim.result() != RunClaim::Result::kClaimed) return Busy(vi, claim.result(), function);
    wb::RampReport r;
    const HRESULT hr = wb::Ramp(output.Get(), level, Settings(options, claim)).Run(target, rate, &r);
    // The report is filled even when Run fails, so an aborted ramp still tells how far it got and
    // whether it reached safe state.
    if (report) {
      report->from = r.from;
      report->to = r.to;
      report->reached = r.reached;
      report->steps_planned = r.stepsPlanned;
      report->steps_sent = r.stepsSent;
      report->planned = r.planned.count();
      report->actual = r.actual.count();
      report->end_drift = r.endDrift.count();
      report->max_lateness = r.maxLateness.count();
      report->aborted = r.aborted ? VI_TRUE : VI_FALSE;
      report->safe_state = r.safeState ? VI_TRUE : VI_FALSE;
    }
    return Status(vi, hr);
  });
}

ViStatus RunSequence(ViSession vi, ViConstString channel, const wb::Sequence& sequence, ViInt32 repeat,
                     const hvx_run_options* options, hvx_sequence_report* report, const char* function) {
  // A repeat of 0 runs until aborted, and a negative one is refused before any lookup.
  if (repeat < 0)
    return SetSessionError(
        vi, HALVX_ERROR_INVALID_VALUE,
        std::string(function) + ": repeat " + std::to_string(repeat) + " (1 or more, or 0 for until aborted)");
  ComPtr<IHalvexOutputChannel> output;
  if (const ViStatus st = Output(vi, channel, &output); st != VI_SUCCESS) return st;
  const RunClaim claim(vi);
  if (claim.result() != RunClaim::Result::kClaimed) return Busy(vi, claim.result(), function);
  wb::SequenceReport r;
  // As in Ramp, the claim outlives Run, and the report below is filled whatever hr is.
  const HRESULT hr = sequence.Run(output.Get(), repeat, Settings(options, claim), &r);
  if (report) {
    report->steps_per_pass = r.stepsPerPass;
    report->steps_done = r.stepsDone;
    report->passes_done = r.passesDone;
    report->step = r.step;
    report->pass = r.pass;
    report->planned = r.planned.count();
    report->actual = r.actual.count();
    report->end_drift = r.endDrift.count();
    report->max_lateness = r.maxLateness.count();
    report->aborted = r.aborted ? VI_TRUE : VI_FALSE;
    report->safe_state = r.safeState ? VI_TRUE : VI_FALSE;
  }
  return Status(vi, hr);
}

}  // namespace

ViStatus hvx_ramp_voltage(ViSession vi, ViConstString channel, ViReal64 target, ViReal64 rate_per_s,
                          const hvx_run_options* options, hvx_ramp_report* report) {
  // Both ramps share Ramp; only the level and the function name in messages differ.
  return Ramp(vi, channel, wb::Level::kVoltage, target, rate_per_s, options, report, "hvx_ramp_voltage");
}

ViStatus hvx_ramp_current_limit(ViSession vi, ViConstString channel, ViReal64 target, ViReal64 rate_per_s,
                                const hvx_run_options* options, hvx_ramp_report* report) {
  return Ramp(vi, channel, wb::Level::kCurrentLimit, target, rate_per_s, options, report, "hvx_ramp_current_limit");
}

ViStatus hvx_sequence_run(ViSession vi, ViConstString channel, const hvx_step* steps, ViInt32 count, ViInt32 repeat,
                          const hvx_run_options* options, hvx_sequence_report* report) {
  if (report) *report = hvx_sequence_report{};
  return Guard(vi, [&] {
    // The steps pointer and count are checked before any steps are read.
    if (!steps) return NullPointer(vi, "hvx_sequence_run", "steps");
    if (count < 1)
      return SetSessionError(vi, HALVX_ERROR_INVALID_VALUE,
                             "hvx_sequence_run: count " + std::to_string(count) + " (1 or more steps)");
    std::vector<wb::Step> list;
    list.reserve(static_cast<std::size_t>(count));
    // Reads exactly count entries from the caller's array, copying voltage, current, dwell and
    // ramp in that order.
    for (ViInt32 i = 0; i < count; ++i)
      list.push_back(wb::Step{steps[i].voltage, steps[i].current, steps[i].dwell, steps[i].ramp});
    return RunSequence(vi, channel, wb::Sequence(std::move(list)), repeat, options, report, "hvx_sequence_run");
  });
}

ViStatus hvx_sequence_run_csv(ViSession vi, ViConstString channel, ViConstString path, ViInt32 repeat,
                              const hvx_run_options* options, hvx_sequence_report* report) {
  if (report) *report = hvx_sequence_report{};
  return Guard(vi, [&] {
    if (!path) return NullPointer(vi, "hvx_sequence_run_csv", "path");
    // The session must be one before its file is read, as for every other argument.
    ComPtr<IUnknown> driver;
    if (const ViStatus st = halvx::ivic::GetDriverObject(vi, &driver); st != VI_SUCCESS) return st;
    wb::Sequence sequence;
    // CSV parse and file errors go through Status like run results.
    if (const HRESULT hr = wb::Sequence::FromCsvFile(path, &sequence); FAILED(hr)) return Status(vi, hr);
    return RunSequence(vi, channel, sequence, repeat, options, report, "hvx_sequence_run_csv");
  });
}

ViStatus hvx_sequence_read_csv(ViConstString path, hvx_step* steps, ViInt32 capacity, ViInt32* count) {
  if (count) *count = 0;
  // Runs without a session, so errors are reported against VI_NULL.
  return Guard(VI_NULL, [&] {
    if (!path) return NullPointer(VI_NULL, "hvx_sequence_read_csv", "path");
    if (capacity < 0)
      return SetSessionError(VI_NULL, HALVX_ERROR_INVALID_VALUE,
                             "hvx_sequence_read_csv: capacity " + std::to_string(capacity) + " (0 or more)");
    // Capacity 0 with null steps is allowed: that call only asks for the count.
    if (capacity > 0 && !steps) return NullPointer(VI_NULL, "hvx_sequence_read_csv", "steps");
    wb::Sequence sequence;
    if (const HRESULT hr = wb::Sequence::FromCsvFile(path, &sequence); FAILED(hr)) return Status(VI_NULL, hr);
    const std::vector<wb::Step>& list = sequence.Steps();
    // For example, a file of 10 steps read with capacity 4 copies 4 and sets *count to 10, so
    // count above capacity tells the caller to retry with a larger buffer.
    const std::size_t copied = std::min(list.size(), static_cast<std::size_t>(capacity));
    for (std::size_t i = 0; i < copied; ++i)
      steps[i] = hvx_step{list[i].voltage, list[i].current, list[i].dwell, list[i].ramp};
    // The full step count is clamped to the largest ViInt32.
    if (count) *count = static_cast<ViInt32>(std::min<std::size_t>(list.size(), 0x7FFFFFFF));
    return VI_SUCCESS;
  });
}

ViStatus hvx_sequence_abort(ViSession vi) {
  // No Guard and no session check: RequestAbort returns at once for 0, and otherwise marks only a
  // slot this session holds. The call succeeds even with nothing running, and the run sees the
  // request at its next progress report.
  halvx::extensions::RequestAbort(vi);
  return VI_SUCCESS;
}
