// `halvx reset` and `halvx self-test`.
#include "commands.h"

namespace halvx::cli {

// Both commands open the session first and return Open's nonzero code unchanged, turn a failed
// driver call into kExitDriver, then print a record; reset uses the defaults variant when asked.
int RunReset(Context& context, bool defaults) {
  if (const int rc = context.Open()) return rc;
  if (!context.Check(defaults ? halvx_ResetWithDefaults(context.vi()) : halvx_reset(context.vi()), "reset"))
    return kExitDriver;
  context.Print(Record().Add("reset", true).Add("defaults", defaults));
  return kExitOk;
}

int RunSelfTest(Context& context) {
  if (const int rc = context.Open()) return rc;
  ViInt16 result = 0;
  char message[256] = "";
  if (!context.Check(halvx_self_test(context.vi(), &result, message), "self-test")) return kExitDriver;
  context.Print(Record().Add("result", static_cast<int>(result)).Add("message", message).Add("passed", result == 0));
  // A self-test that runs but reports a nonzero result still prints its record, yet exits with
  // kExitFailure.
  return result == 0 ? kExitOk : kExitFailure;
}

}  // namespace halvx::cli
