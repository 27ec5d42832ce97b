// Every command and query the driver sends to the instrument, with the reply format it reads and
// the member that sends it: the property rows of member_specs.h, the fixed commands of the
// hand-written members and those of the session. Read-only; tests walk it against the emulator
// and the format engine, and tests/sim/check_member_commands.py fails when a row, a member
// definition or a command literal of src/api or src/session is missing here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "api/member_specs.h"

namespace halvx::api {

// What a template's directive takes, or what one directive of a reply format fills.
enum class ValueType : std::uint8_t {
  kNone,
  kReal,   // double
  kShort,  // 16-bit register
  kByte,   // 8-bit register
  kLong,   // 32-bit integer: a memory number, a result code
  kBool,   // VARIANT_BOOL, through its tokens
  kEnum,   // 32-bit enumeration named in the directive, through its tokens
  kText,   // the rest of the reply
};

struct MemberCommand {
  // Qualified name of the sending member ("IHalvexOutputChannel.PonState"): it selects the
  // enumeration tokens. Empty for the session's own commands.
  std::string_view member;
  std::string_view text;  // the command template
  ValueType argument = ValueType::kNone;
  // The reply's format; empty with a reply: the session reads the reply as plain text.
  std::string_view responseFormat;
  // The values the reply fills, in order, up to the first kNone; all kNone: no reply.
  std::array<ValueType, 4> reply{};

  bool IsQuery() const { return reply[0] != ValueType::kNone; }
};

// A command row and a query row of the table.
constexpr MemberCommand CommandRow(std::string_view member, std::string_view text,
                                   ValueType argument = ValueType::kNone) {
  MemberCommand c;
  c.member = member;
  c.text = text;
  c.argument = argument;
  return c;
}
constexpr MemberCommand QueryRow(std::string_view member, std::string_view text, ValueType argument,
                                 std::string_view responseFormat, std::array<ValueType, 4> reply) {
  MemberCommand c = CommandRow(member, text, argument);
  c.responseFormat = responseFormat;
  c.reply = reply;
  return c;
}

namespace detail {

template <class T>
constexpr ValueType ValueTypeOf(const session::PropertySpec<T>& spec) {
  if (spec.traceKind == trace::ParamKind::kBool) return ValueType::kBool;
  if constexpr (std::is_enum_v<T>) {
    return ValueType::kEnum;
  } else if constexpr (std::is_same_v<T, double>) {
    return ValueType::kReal;
  } else if constexpr (std::is_same_v<T, SHORT>) {
    return ValueType::kShort;
  } else {
    static_assert(std::is_same_v<T, BYTE>, "a property type without a ValueType");
    return ValueType::kByte;
  }
}

}  // namespace detail

inline std::span<const MemberCommand> MemberCommands() {
  using enum ValueType;
  static const std::vector<MemberCommand> commands = [] {
    std::vector<MemberCommand> c;
    // A property member sends its query and its write template, when it has them.
    auto property = [&c](std::string_view member, const auto& spec) {
      const ValueType type = detail::ValueTypeOf(spec);
      if (!spec.query.empty()) c.push_back(QueryRow(member, spec.query, kNone, spec.responseFormat, {type}));
      if (!spec.writeTemplate.empty()) c.push_back(CommandRow(member, spec.writeTemplate, type));
    };
    property("IIviDCPwrOutput.CurrentLimit", specs::kDcCurrentLimit);
    property("IIviDCPwrOutput.CurrentLimitBehavior", specs::kDcCurrentLimitBehavior);
    property("IIviDCPwrOutput.Enabled", specs::kDcEnabled);
    property("IIviDCPwrOutput.OVPEnabled", specs::kDcOVPEnabled);
    property("IIviDCPwrOutput.OVPLimit", specs::kDcOVPLimit);
    property("IIviDCPwrOutput.TriggerSource", specs::kDcTriggerSource);
    property("IIviDCPwrOutput.TriggeredCurrentLimit", specs::kDcTriggeredCurrentLimit);
    property("IIviDCPwrOutput.TriggeredVoltageLevel", specs::kDcTriggeredVoltageLevel);
    property("IIviDCPwrOutput.VoltageLevel", specs::kDcVoltageLevel);
    property("IHalvexOutputChannel.CurrentLimit", specs::kChCurrentLimit);
    property("IHalvexOutputChannel.Enabled", specs::kChEnabled);
    property("IHalvexOutputChannel.OCP", specs::kChOCP);
    property("IHalvexOutputChannel.OVP", specs::kChOVP);
    property("IHalvexOutputChannel.PonState", specs::kChPonState);
    property("IHalvexOutputChannel.TriggerSource", specs::kChTriggerSource);
    property("IHalvexOutputChannel.TriggeredCurrentLimit", specs::kChTriggeredCurrentLimit);
    property("IHalvexOutputChannel.TriggeredVoltageLevel", specs::kChTriggeredVoltageLevel);
    property("IHalvexOutputChannel.VoltageLevel", specs::kChVoltageLevel);
    property("IHalvexOutputChannel.WatchDogDelay", specs::kChWatchDogDelay);
    property("IHalvexStatusOperation.Condition", specs::kOperationCondition);
    property("IHalvexStatusOperation.Event", specs::kOperationEvent);
    property("IHalvexStatusOperation.Enable", specs::kOperationEnable);
    property("IHalvexOutputChannelStatusOperation.Condition", specs::kOperationCondition);
    property("IHalvexOutputChannelStatusOperation.Event", specs::kOperationEvent);
    property("IHalvexOutputChannelStatusOperation.Enable", specs::kOperationEnable);
    property("IHalvexStatusQuestionable.Condition", specs::kQuestionableCondition);
    property("IHalvexStatusQuestionable.Event", specs::kQuestionableEvent);
    property("IHalvexStatusQuestionable.Enable", specs::kQuestionableEnable);
    property("IHalvexOutputChannelStatusQuestionable.Condition", specs::kQuestionableCondition);
    property("IHalvexOutputChannelStatusQuestionable.Event", specs::kQuestionableEvent);
    property("IHalvexOutputChannelStatusQuestionable.Enable", specs::kQuestionableEnable);
    property("IHalvexStatusStandardEvent.Enable", specs::kStandardEventEnable);
    property("IHalvexStatusStandardEvent.Event", specs::kStandardEventEvent);
    property("IHalvexStatusStatusByte.Condition", specs::kStatusByteCondition);
    property("IHalvexStatusStatusByte.Enable", specs::kStatusByteEnable);
    property("IHalvexSystem.RecallConfirmation", specs::kRecallConfirmation);
    property("IHalvexSystemExternalControl.CCControl", specs::kCCControl);
    property("IHalvexSystemExternalControl.CVControl", specs::kCVControl);
    property("IHalvexSystemExternalControl.CCStatusPolarity", specs::kCCStatusPolarity);
    property("IHalvexSystemExternalControl.CVStatusPolarity", specs::kCVStatusPolarity);
    property("IHalvexSystemExternalControl.OutputStatusPolarity", specs::kOutputStatusPolarity);
    property("IHalvexSystemExternalControl.ProtectionStatusPolarity", specs::kProtectionStatusPolarity);
    property("IHalvexSystemExternalControl.OutputControlEnabled", specs::kOutputControlEnabled);
    property("IHalvexSystemExternalControl.OutputControlLogic", specs::kOutputControlLogic);
    property("IHalvexSystemCONFigure.OneControl", specs::kOneControl);
    property("IHalvexSystemCONFigure.RemoteSensing", specs::kRemoteSensing);
    property("IHalvexSystemCONFigure.StartupPriority", specs::kStartupPriority);

    // The hand-written members: their texts as halvex_output_channel.cpp, halvex_status.cpp,
    // halvex_system.cpp and halvex_utility.cpp send them.
    c.push_back(CommandRow("IIviDCPwrOutput.ConfigureCurrentLimit", specs::kDcCurrentLimit.writeTemplate, kReal));
    c.push_back(QueryRow("IIviDCPwrOutput.Measure", "MEAS:%{IviDCPwrMeasurementTypeEnum}s?", kEnum, "%lf", {kReal}));
    c.push_back(QueryRow("IIviDCPwrOutput.QueryCurrentLimitMax", "CURR? MAX", kNone, "%lf", {kReal}));
    c.push_back(QueryRow("IIviDCPwrOutput.QueryVoltageLevelMax", "VOLT? MAX", kNone, "%lf", {kReal}));
    c.push_back(CommandRow("IIviDCPwrOutput.ResetOutputProtection", "OUTP:PROT:CLE"));
    c.push_back(QueryRow("IHalvexOutputChannel.Measure", "MEAS:%{HalvexMeasurementTypeEnum}s?", kEnum, "%lf", {kReal}));
    c.push_back(QueryRow("IHalvexOutputChannel.QueryCurrentLimitMax", "CURR? MAX", kNone, "%lf", {kReal}));
    c.push_back(QueryRow("IHalvexOutputChannel.QueryVoltageLevelMax", "VOLT? MAX", kNone, "%lf", {kReal}));
    c.push_back(CommandRow("IHalvexOutputChannel.ResetOutputProtection", "OUTP:PROT:CLE"));
    c.push_back(QueryRow("IHalvexOutputChannel.MeasureAll", "MEAS:CURR?;VOLT?", kNone, "%lf;%lf", {kReal, kReal}));
    c.push_back(CommandRow("IHalvexStatus.Clear", "*CLS"));
    c.push_back(CommandRow("IHalvexStatus.Preset", "STAT:PRES"));
    c.push_back(CommandRow("IHalvexTrigger.Abort", "ABOR"));
    c.push_back(CommandRow("IHalvexTrigger.Initiate", "INIT:TRAN"));
    c.push_back(CommandRow("IHalvexTrigger.SendSoftwareTrigger", "TRIG:TRAN"));
    c.push_back(CommandRow("IIviDCPwrTrigger.Abort", "ABOR"));
    c.push_back(CommandRow("IIviDCPwrTrigger.Initiate", "INIT:TRAN"));
    c.push_back(CommandRow("IIviDCPwrTrigger.SendSoftwareTrigger", "TRIG:TRAN"));
    c.push_back(CommandRow("IHalvexSystem.RecallMemory", "MEM:REC %d", kLong));
    c.push_back(CommandRow("IHalvexSystem.SaveMemory", "MEM:SAVE %d", kLong));
    c.push_back(QueryRow("IHalvexSystem.PreviewMemory", "MEM:REC:PREV? %d", kLong, "%lf,%lf,%lf,%lf",
                         {kReal, kReal, kReal, kReal}));
    c.push_back(QueryRow("IIviDriverUtility.Reset", "*RST;*OPC?", kNone, "%d", {kLong}));
    c.push_back(QueryRow("IIviDriverUtility.ResetWithDefaults", "*RST;*OPC?", kNone, "%d", {kLong}));
    c.push_back(QueryRow("IIviDriverUtility.Disable", "*RST;*OPC?", kNone, "%d", {kLong}));
    c.push_back(QueryRow("IIviDriverUtility.SelfTest", "*TST?", kNone, "%d", {kLong}));
    c.push_back(QueryRow("IIviDriverUtility.ErrorQuery", ":SYST:ERR?", kNone, "%d,%$Ct", {kLong, kText}));

    // The session's own (session/driver.cpp): identification and status clearing when a session
    // opens, and the status poll after each call; their replies are read as plain text.
    c.push_back(QueryRow("", "*IDN?", kNone, "", {kText}));
    c.push_back(CommandRow("", "*CLS"));
    c.push_back(QueryRow("", "*ESR?", kNone, "", {kText}));
    return c;
  }();
  return commands;
}

}  // namespace halvx::api
