// The progress of a ramp or sequence at a terminal or in a log, its Ctrl-C, and its report.
#include "run_progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "quantities.h"

namespace halvx::cli {
namespace {

// An updating line is redrawn at most this often (a step start always shows).
constexpr auto kRedraw = std::chrono::milliseconds(100);

// Any phase other than ramp or dwell is shown as "safe state".
const char* PhaseName(ViInt32 phase) {
  switch (phase) {
    case HVX_PHASE_RAMP: return "ramp";
    case HVX_PHASE_DWELL: return "dwell";
    default: return "safe state";
  }
}

// JSON gets the number rounded to the quantity's resolution, and text gets the number with its
// unit: 12.34567 V becomes 12.346 or "12.346 V".
Value Shown(bool json, double value, Quantity quantity) {
  return json ? Value(Rounded(value, quantity)) : Value(WithUnit(value, quantity));
}

// Lateness in milliseconds with a tenth: what a person compares with the period.
Value Late(bool json, double seconds) {
  const double ms = seconds * 1000;
  // JSON keeps seconds rounded to the microsecond: 0.0123456 s becomes 0.012346 in JSON and "12.3
  // ms" in text.
  if (json) return Value(std::round(seconds * 1e6) / 1e6);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", ms);
  return Value(std::string(text));
}

}  // namespace

// The updating line is used only for text output when stdout is a terminal; otherwise progress is
// written as whole lines for logs and pipes.
RunDisplay::RunDisplay(Context& context, const StopSignal& stop, bool sequence)
    : context_(context), stop_(stop), sequence_(sequence), live_(!context.globals().json && ::isatty(STDOUT_FILENO)) {}

hvx_run_options RunDisplay::Options(const RunOptions& args) {
  hvx_run_options options{};
  options.period = args.period;
  options.safe_rate = args.safeRate;
  options.progress = &RunDisplay::OnProgress;
  // The callback recovers the display from user, so this object must outlive the driver call that
  // gets these options.
  options.user = this;
  return options;
}

ViInt32 RunDisplay::OnProgress(void* user, const hvx_progress* progress) {
  auto* self = static_cast<RunDisplay*>(user);
  // Only on the first progress report after a stop request, the live line is ended so that the
  // stderr message starts on a line of its own; from then on every call returns 1.
  if (self->stop_.Requested() && !self->stopSeen_) {
    self->stopSeen_ = true;
    self->Finish();
    std::fprintf(stderr, "halvx: stopping: to 0 V, then the output off (Ctrl-C again quits at once, as it is)\n");
  }
  self->Show(*progress);
  return self->stopSeen_ ? 1 : 0;
}

void RunDisplay::Show(const hvx_progress& p) {
  const bool json = context_.globals().json;
  if (live_) {
    const auto now = std::chrono::steady_clock::now();
    last_ = p;
    pending_ = true;
    // The last report is still remembered as pending, so Finish can draw it even if it is skipped
    // here.
    if (!p.step_started && now - lastShown_ < kRedraw) return;
    lastShown_ = now;
    pending_ = false;
    char where[96] = "";
    if (sequence_)
      std::snprintf(where, sizeof where, "step %lld/%lld  pass %lld/%s  ", static_cast<long long>(p.step),
                    static_cast<long long>(p.steps), static_cast<long long>(p.pass),
                    p.passes ? std::to_string(p.passes).c_str() : "-");
    else
      std::snprintf(where, sizeof where, "step %lld/%lld  ", static_cast<long long>(p.step),
                    static_cast<long long>(p.steps));
    // "\r" redraws over the same line, and the trailing spaces cover what is left of a longer
    // previous line.
    std::printf("\r%s%-10s %10s %10s  %9s  late %5.1f ms   ", where, PhaseName(p.phase),
                WithUnit(p.voltage, Quantity::kVoltage).c_str(), WithUnit(p.current, Quantity::kCurrent).c_str(),
                WithUnit(p.elapsed, Quantity::kSeconds).c_str(), p.lateness * 1000);
    std::fflush(stdout);
    // This flag tells Finish that a newline is needed to close the line.
    lineShown_ = true;
    return;
  }
  if (sequence_) {
    // Without a live line, a sequence prints one line or one JSON object per step start.
    if (!p.step_started) return;
    Record line;
    line.Add("step", static_cast<std::int64_t>(p.step))
        .Add("steps", static_cast<std::int64_t>(p.steps))
        .Add("pass", static_cast<std::int64_t>(p.pass))
        .Add("passes", p.passes ? Value(static_cast<std::int64_t>(p.passes)) : Value())
        .Add("voltage", Shown(json, p.target, Quantity::kVoltage))
        .Add("current", Shown(json, p.current, Quantity::kCurrent))
        .Add("dwell", Shown(json, p.dwell, Quantity::kSeconds))
        .Add("elapsed", Shown(json, p.elapsed, Quantity::kSeconds))
        .Add("late", Late(json, p.lateness));
    if (json) {
      // Each step is wrapped as {"step": ...}, which is how EndRun's {"report": ...} can be told
      // apart.
      context_.Print(Record().Add("step", line));
    } else {
      std::printf("step %lld/%lld pass %lld%s: %s, %s for %s, at %s (%.1f ms late)\n", static_cast<long long>(p.step),
                  static_cast<long long>(p.steps), static_cast<long long>(p.pass),
                  p.passes ? ("/" + std::to_string(p.passes)).c_str() : "",
                  WithUnit(p.target, Quantity::kVoltage).c_str(), WithUnit(p.current, Quantity::kCurrent).c_str(),
                  WithUnit(p.dwell, Quantity::kSeconds).c_str(), WithUnit(p.elapsed, Quantity::kSeconds).c_str(),
                  p.lateness * 1000);
      std::fflush(stdout);
    }
    return;
  }
  // A ramp in plain output: a line a second, so that a log shows it moving.
  if (!json && p.phase == HVX_PHASE_RAMP && p.elapsed >= lastPlainSecond_ + 1) {
    // Elapsed time is rounded down to the whole second, so 2.37 s stores 2 and the next line comes
    // once elapsed reaches 3 s; a JSON ramp prints nothing while it runs.
    lastPlainSecond_ = static_cast<double>(static_cast<long long>(p.elapsed));
    std::printf("step %lld/%lld: %s %s at %s\n", static_cast<long long>(p.step), static_cast<long long>(p.steps),
                WithUnit(p.voltage, Quantity::kVoltage).c_str(), WithUnit(p.current, Quantity::kCurrent).c_str(),
                WithUnit(p.elapsed, Quantity::kSeconds).c_str());
    std::fflush(stdout);
  }
}

void RunDisplay::Finish() {
  // The line ends showing where the run ended, also when that report came too soon to be drawn.
  if (pending_) {
    // Clearing the time of the last draw makes the 100 ms check pass, so the pending report is
    // drawn.
    lastShown_ = {};
    Show(last_);
  }
  if (!lineShown_) return;
  std::printf("\n");
  std::fflush(stdout);
  lineShown_ = false;
}

int EndRun(Context& context, RunDisplay& display, ViStatus status, bool safeState, bool started,
           const std::string& what, const Record& report, bool sequence) {
  // A sequence's JSON lines are {"step": ...} objects; its report is one of them.
  const Record shown = context.globals().json && sequence ? Record().Add("report", report) : report;
  // The live line is closed before anything else is printed.
  display.Finish();
  // An aborted run still prints its report before the failure message; the exit code is
  // kExitAborted only when the run reached its safe state, and kExitDriver otherwise.
  if (status == HALVX_ERROR_ABORTED) {
    ViStatus code = 0;
    char text[2048] = "";
    (void)halvx_GetError(context.vi(), &code, sizeof text, text);
    context.Print(shown);
    context.Fail("aborted", TerminalText(text), status);
    return safeState ? kExitAborted : kExitDriver;
  }
  if (!context.Check(status, what)) {
    // Where a run that had started stopped, on stderr: stdout is for a run that completed.
    if (started && !context.globals().json) std::fputs(ToText(report).c_str(), stderr);
    return kExitDriver;
  }
  context.Print(shown);
  return kExitOk;
}

// From, to and reached use the current or voltage resolution to match the ramped quantity;
// end_drift is null when the ramp was aborted.
Record RampReportRecord(bool json, const hvx_ramp_report& r, bool current) {
  const Quantity level = current ? Quantity::kCurrent : Quantity::kVoltage;
  return Record()
      .Add("from", Shown(json, r.from, level))
      .Add("to", Shown(json, r.to, level))
      .Add("reached", Shown(json, r.reached, level))
      .Add("steps", static_cast<std::int64_t>(r.steps_sent))
      .Add("steps_planned", static_cast<std::int64_t>(r.steps_planned))
      .Add("planned", Shown(json, r.planned, Quantity::kSeconds))
      .Add("actual", Shown(json, r.actual, Quantity::kSeconds))
      .Add("end_drift", r.aborted ? Value() : Late(json, r.end_drift))
      .Add("max_lateness", Late(json, r.max_lateness))
      .Add("aborted", r.aborted != VI_FALSE)
      .Add("safe_state", r.safe_state != VI_FALSE);
}

// Step and pass give where the sequence stood, and steps_done and passes_done give how much of it
// was completed.
Record SequenceReportRecord(bool json, const hvx_sequence_report& r) {
  return Record()
      .Add("steps_done", static_cast<std::int64_t>(r.steps_done))
      .Add("passes_done", static_cast<std::int64_t>(r.passes_done))
      .Add("step", static_cast<std::int64_t>(r.step))
      .Add("pass", static_cast<std::int64_t>(r.pass))
      .Add("planned", Shown(json, r.planned, Quantity::kSeconds))
      .Add("actual", Shown(json, r.actual, Quantity::kSeconds))
      // The end's drift says something of a run that reached its end only.
      .Add("end_drift", r.aborted ? Value() : Late(json, r.end_drift))
      .Add("max_lateness", Late(json, r.max_lateness))
      .Add("aborted", r.aborted != VI_FALSE)
      .Add("safe_state", r.safe_state != VI_FALSE);
}

}  // namespace halvx::cli
