// `halvx status`, `protection` and `errors`: the status registers decoded, the tripped
// protections, the instrument's error queue.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "status_bits.h"

namespace halvx::cli {
namespace {

// One register to read: the key it is printed under, the driver attribute that holds it, and the
// names used to decode its bits.
struct Register {
  const char* name;
  ViAttr attribute;
  BitNames bits;
};

}  // namespace

int RunStatus(Context& context, bool clear) {
  // As found: the event registers read here are what an earlier program left.
  if (const int rc = context.Open(OpenMode::kAsFound)) return rc;
  // This order is also the order of the printed record, and each group lists its condition or
  // event register before its enable register.
  const Register registers[] = {
      {"status_byte", HALVX_ATTR_STATUS_BYTE_CONDITION, StatusByteBits()},
      {"service_request_enable", HALVX_ATTR_STATUS_BYTE_ENABLE, StatusByteBits()},
      {"standard_event", HALVX_ATTR_STATUS_STANDARD_EVENT_EVENT, StandardEventBits()},
      {"standard_event_enable", HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE, StandardEventBits()},
      {"operation_condition", HALVX_ATTR_STATUS_OPERATION_CONDITION, OperationBits()},
      {"operation_event", HALVX_ATTR_STATUS_OPERATION_EVENT, OperationBits()},
      {"operation_enable", HALVX_ATTR_STATUS_OPERATION_ENABLE, OperationBits()},
      {"questionable_condition", HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION, QuestionableBits()},
      {"questionable_event", HALVX_ATTR_STATUS_QUESTIONABLE_EVENT, QuestionableBits()},
      {"questionable_enable", HALVX_ATTR_STATUS_QUESTIONABLE_ENABLE, QuestionableBits()},
  };
  Record result;
  for (const Register& r : registers) {
    ViInt32 value = 0;
    // A failed read returns at once, before Print, so no partial record is shown.
    if (!context.Check(halvx_GetAttributeViInt32(context.vi(), "", r.attribute, &value),
                       std::string("reading ") + r.name))
      return kExitDriver;
    std::vector<Value> bits;
    std::string text = std::to_string(value);
    for (const SetBit& b : DecodeBits(value, r.bits)) {
      // Each set bit carries both its number and its weight, for example bit 5 with value 32.
      bits.push_back(Record().Add("bit", b.bit).Add("value", 1 << b.bit).Add("name", b.name));
      // The text form puts two spaces before the first "=" and " | " between later names, for
      // example "40  = QUES questionable summary | ESB event summary".
      text += (bits.size() == 1 ? "  = " : " | ") + b.name;
    }
    if (context.globals().json)
      result.Add(r.name, Record().Add("value", static_cast<std::int64_t>(value)).Add("bits", bits));
    else
      result.Add(r.name, text);
  }
  // The clear runs only after every register has been read, so the values printed are the ones
  // from before the clear.
  if (clear && !context.Check(halvx_Clear(context.vi()), "clearing the status")) return kExitDriver;
  context.Print(result);
  return kExitOk;
}

int RunProtection(Context& context, bool clear) {
  if (const int rc = context.Open()) return rc;
  // The protection is reset before the condition register is read, so the result shows whether it
  // is still tripped after the reset.
  if (clear && !context.Check(halvx_ResetOutputProtection(context.vi(), ""), "clearing the protection"))
    return kExitDriver;
  // A tripped protection stays in the questionable condition register until it is cleared.
  ViInt32 questionable = 0;
  if (!context.Check(
          halvx_GetAttributeViInt32(context.vi(), "", HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION, &questionable),
          "reading the questionable condition"))
    return kExitDriver;
  Record result;
  if (clear) result.Add("cleared", true);
  // Bit 0 is named OV and bit 1 OC in the questionable bit table.
  result.Add("over_voltage_tripped", (questionable & 1) != 0).Add("over_current_tripped", (questionable & 2) != 0);
  context.Print(result);
  return kExitOk;
}

int RunErrors(Context& context) {
  // As found: the queue holds what an earlier program left.
  if (const int rc = context.Open(OpenMode::kAsFound)) return rc;
  std::vector<std::pair<int, std::string>> errors;
  // When the read fails, the command returns kExitDriver and prints nothing.
  if (!context.ReadInstrumentErrors(&errors)) return kExitDriver;
  std::vector<Value> list;
  for (const auto& [code, message] : errors) list.push_back(Record().Add("code", code).Add("message", message));
  // JSON output always prints the list, even when it is empty, while text output prints "no
  // errors" in that case.
  if (context.globals().json) {
    context.Print(Record().Add("errors", list));
  } else if (errors.empty()) {
    std::printf("no errors\n");
  } else {
    // Instrument messages go through TerminalText before they are printed.
    for (const auto& [code, message] : errors) std::printf("%d  %s\n", code, TerminalText(message).c_str());
  }
  return kExitOk;
}

}  // namespace halvx::cli
