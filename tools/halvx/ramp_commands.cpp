// `halvx ramp [--current] TARGET --rate R`: a set point ramped to its target at a rate limit.
#include "commands.h"
#include "run_progress.h"

namespace halvx::cli {

int RunRamp(Context& context, const RampArgs& args) {
  if (const int rc = context.Open()) return rc;
  const StopSignal stop;
  RunDisplay display(context, stop, false);
  const hvx_run_options options = display.Options(args.run);
  hvx_ramp_report report{};
  const ViStatus status = args.current
                              ? hvx_ramp_current_limit(context.vi(), "", args.target, args.rate, &options, &report)
                              : hvx_ramp_voltage(context.vi(), "", args.target, args.rate, &options, &report);
  return EndRun(context, display, status, report.safe_state != VI_FALSE,
                report.steps_sent > 0 || report.aborted != VI_FALSE,
                args.current ? "ramping the current limit" : "ramping the voltage",
                RampReportRecord(context.globals().json, report, args.current), false);
}

}  // namespace halvx::cli
