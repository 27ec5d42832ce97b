// What `ramp` and `sequence run` share: the run's options with a progress hook that shows where
// the run is (one updating line on a terminal, plain lines otherwise) and aborts it on Ctrl-C or
// SIGTERM, the report as a result, and the end of a run as an exit code.
#pragma once

#include <chrono>
#include <string>

#include "commands.h"
#include "context.h"
#include "halvx/extensions.h"
#include "stop_signal.h"

namespace halvx::cli {

class RunDisplay {
 public:
  // sequence: a line per step (plain output) and {"step": ...} lines (JSON); a ramp shows its
  // line on a terminal and, in plain output, a line a second.
  RunDisplay(Context& context, const StopSignal& stop, bool sequence);
  // The options of the run, with this display as its progress hook.
  hvx_run_options Options(const RunOptions& args);
  // Ends the updating line, if one is shown.
  void Finish();

 private:
  static ViInt32 OnProgress(void* user, const hvx_progress* progress);
  void Show(const hvx_progress& p);

  Context& context_;
  const StopSignal& stop_;
  bool sequence_;
  bool live_;  // an updating line on a terminal
  bool lineShown_ = false;
  hvx_progress last_{};   // the last report, drawn or not
  bool pending_ = false;  // last_ was not drawn yet
  bool stopSeen_ = false;
  std::chrono::steady_clock::time_point lastShown_{};
  double lastPlainSecond_ = 0;
};

// The end of a run: the report printed (also for an abort; on stderr for a failure once the run
// had started), the failure or abort reported on stderr, and the exit code: 0, kExitAborted (the
// safe state reached), kExitDriver otherwise.
int EndRun(Context& context, RunDisplay& display, ViStatus status, bool safeState, bool started,
           const std::string& what, const Record& report, bool sequence);

Record RampReportRecord(bool json, const hvx_ramp_report& report, bool current);
Record SequenceReportRecord(bool json, const hvx_sequence_report& report);

}  // namespace halvx::cli
