// `halvx memory save|recall|preview N`: the preset memories.
#include <string>

#include "commands.h"
#include "quantities.h"

namespace halvx::cli {

// A nonzero result from Open is returned as the exit status before anything is sent. Any action
// other than save or recall takes the preview branch.
int RunMemory(Context& context, const std::string& action, int memory) {
  if (const int rc = context.Open()) return rc;
  Record result;
  result.Add("memory", memory);
  if (action == "save") {
    if (!context.Check(halvx_SaveMemory(context.vi(), memory), "saving memory " + std::to_string(memory)))
      return kExitDriver;
    result.Add("saved", true);
  } else if (action == "recall") {
    if (!context.Check(halvx_RecallMemory(context.vi(), memory), "recalling memory " + std::to_string(memory)))
      return kExitDriver;
    result.Add("recalled", true);
  } else {
    // The driver fills the four levels in the order current, voltage, OCP, OVP; the record lists
    // voltage first.
    ViReal64 current = 0, voltage = 0, ocp = 0, ovp = 0;
    if (!context.Check(halvx_PreviewMemory(context.vi(), memory, &current, &voltage, &ocp, &ovp),
                       "previewing memory " + std::to_string(memory)))
      return kExitDriver;
    const bool json = context.globals().json;
    // JSON gets rounded numbers and text gets strings with units. Both are wrapped in Value so the
    // lambda has one return type.
    const auto shown = [json](double value, Quantity quantity) {
      return json ? Value(Rounded(value, quantity)) : Value(WithUnit(value, quantity));
    };
    result.Add("voltage", shown(voltage, Quantity::kVoltage))
        .Add("current", shown(current, Quantity::kCurrent))
        .Add("ovp", shown(ovp, Quantity::kVoltage))
        .Add("ocp", shown(ocp, Quantity::kCurrent));
  }
  // Reached only after the driver call has succeeded; each failure above returns kExitDriver
  // without printing the record.
  context.Print(result);
  return kExitOk;
}

}  // namespace halvx::cli
