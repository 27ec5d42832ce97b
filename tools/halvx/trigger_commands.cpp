// `halvx trigger initiate|send|abort`: the transient trigger.
#include <string>

#include "commands.h"

namespace halvx::cli {

int RunTrigger(Context& context, const std::string& action) {
  if (const int rc = context.Open()) return rc;
  ViStatus status = 0;
  if (action == "initiate")
    status = halvx_Initiate(context.vi());
  else if (action == "send")
    status = halvx_SendSoftwareTrigger(context.vi());
  else
    status = halvx_Abort(context.vi());
  if (!context.Check(status, "trigger " + action)) return kExitDriver;
  context.Print(Record().Add("trigger", action));
  return kExitOk;
}

}  // namespace halvx::cli
