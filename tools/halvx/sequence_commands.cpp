// `halvx sequence run FILE [--repeat N]`: the steps of a CSV file, checked before the session
// opens, run N times or until stopped.
#include "commands.h"
#include "run_progress.h"

namespace halvx::cli {

int RunSequence(Context& context, const SequenceArgs& args) {
  // A mistake in the file costs no connection.
  ViInt32 count = 0;
  if (const ViStatus status = hvx_sequence_read_csv(args.path.c_str(), nullptr, 0, &count); status != VI_SUCCESS) {
    ViStatus code = 0;
    char text[2048] = "";
    (void)halvx_GetError(VI_NULL, &code, sizeof text, text);
    context.Fail("file", TerminalText(text), status);
    return kExitFailure;
  }
  if (const int rc = context.Open()) return rc;
  const StopSignal stop;
  RunDisplay display(context, stop, true);
  const hvx_run_options options = display.Options(args.run);
  hvx_sequence_report report{};
  const ViStatus status = hvx_sequence_run_csv(context.vi(), "", args.path.c_str(), args.repeat, &options, &report);
  // The file may have changed since it was checked: its complaint is still the file's.
  if (status == HALVX_ERROR_INVALID_FILE_FORMAT || status == HALVX_ERROR_FILE_NOT_FOUND ||
      status == HALVX_ERROR_CANNOT_OPEN_FILE || status == HALVX_ERROR_READING_FILE) {
    ViStatus code = 0;
    char text[2048] = "";
    (void)halvx_GetError(context.vi(), &code, sizeof text, text);
    context.Fail("file", TerminalText(text), status);
    return kExitFailure;
  }
  return EndRun(context, display, status, report.safe_state != VI_FALSE, report.step > 0, "running the sequence",
                SequenceReportRecord(context.globals().json, report), true);
}

}  // namespace halvx::cli
