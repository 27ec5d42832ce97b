// Every command and query the driver sends to the instrument, with the reply format it reads and
// the member that sends it: each member with its row of member_specs.h, and the session's own
// commands. The texts are those rows; this list adds what the tests need to try them (the types
// of arguments and replies). Read-only; tests walk it against the emulator and the format engine,
// and tests/sim/check_member_commands.py fails when a row or a member definition is missing here,
// or when src/api or src/session spells out a command that no row holds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "api/member_specs.h"
#include "session/session_commands.h"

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
    // A member with a fixed command sends its row, taking argument; a query reads reply.
    auto command = [&c](std::string_view member, const session::CommandSpec& spec, ValueType argument = kNone) {
      c.push_back(CommandRow(member, spec.text, argument));
    };
    auto query = [&c](std::string_view member, const session::CommandSpec& spec, ValueType argument,
                      std::array<ValueType, 4> reply) {
      c.push_back(QueryRow(member, spec.text, argument, spec.responseFormat, reply));
    };
    property("IIviDCPwrOutput.CurrentLimit", specs::kCurrentLimit);
    property("IIviDCPwrOutput.CurrentLimitBehavior", specs::kDcCurrentLimitBehavior);
    property("IIviDCPwrOutput.Enabled", specs::kEnabled);
    property("IIviDCPwrOutput.OVPEnabled", specs::kDcOVPEnabled);
    property("IIviDCPwrOutput.OVPLimit", specs::kOVP);
    property("IIviDCPwrOutput.TriggerSource", specs::kDcTriggerSource);
    property("IIviDCPwrOutput.TriggeredCurrentLimit", specs::kTriggeredCurrentLimit);
    property("IIviDCPwrOutput.TriggeredVoltageLevel", specs::kTriggeredVoltageLevel);
    property("IIviDCPwrOutput.VoltageLevel", specs::kVoltageLevel);
    property("IHalvexOutputChannel.CurrentLimit", specs::kCurrentLimit);
    property("IHalvexOutputChannel.Enabled", specs::kEnabled);
    property("IHalvexOutputChannel.OCP", specs::kChOCP);
    property("IHalvexOutputChannel.OVP", specs::kOVP);
    property("IHalvexOutputChannel.PonState", specs::kChPonState);
    property("IHalvexOutputChannel.TriggerSource", specs::kChTriggerSource);
    property("IHalvexOutputChannel.TriggeredCurrentLimit", specs::kTriggeredCurrentLimit);
    property("IHalvexOutputChannel.TriggeredVoltageLevel", specs::kTriggeredVoltageLevel);
    property("IHalvexOutputChannel.VoltageLevel", specs::kVoltageLevel);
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

    // The hand-written members and the one-line command members, with the rows they send.
    c.push_back(CommandRow("IIviDCPwrOutput.ConfigureCurrentLimit", specs::kCurrentLimit.writeTemplate, kReal));
    query("IIviDCPwrOutput.Measure", specs::kDcMeasure, kEnum, {kReal});
    query("IIviDCPwrOutput.QueryCurrentLimitMax", specs::kCurrentLimitMax, kNone, {kReal});
    query("IIviDCPwrOutput.QueryVoltageLevelMax", specs::kVoltageLevelMax, kNone, {kReal});
    command("IIviDCPwrOutput.ResetOutputProtection", specs::kResetOutputProtection);
    query("IHalvexOutputChannel.Measure", specs::kChMeasure, kEnum, {kReal});
    query("IHalvexOutputChannel.QueryCurrentLimitMax", specs::kCurrentLimitMax, kNone, {kReal});
    query("IHalvexOutputChannel.QueryVoltageLevelMax", specs::kVoltageLevelMax, kNone, {kReal});
    command("IHalvexOutputChannel.ResetOutputProtection", specs::kResetOutputProtection);
    query("IHalvexOutputChannel.MeasureAll", specs::kChMeasureAll, kNone, {kReal, kReal});
    command("IHalvexStatus.Clear", specs::kStatusClear);
    command("IHalvexStatus.Preset", specs::kStatusPreset);
    command("IHalvexTrigger.Abort", specs::kTriggerAbort);
    command("IHalvexTrigger.Initiate", specs::kTriggerInitiate);
    command("IHalvexTrigger.SendSoftwareTrigger", specs::kSendSoftwareTrigger);
    command("IIviDCPwrTrigger.Abort", specs::kTriggerAbort);
    command("IIviDCPwrTrigger.Initiate", specs::kTriggerInitiate);
    command("IIviDCPwrTrigger.SendSoftwareTrigger", specs::kSendSoftwareTrigger);
    command("IHalvexSystem.RecallMemory", specs::kRecallMemory, kLong);
    command("IHalvexSystem.SaveMemory", specs::kSaveMemory, kLong);
    query("IHalvexSystem.PreviewMemory", specs::kPreviewMemory, kLong, {kReal, kReal, kReal, kReal});
    query("IIviDriverUtility.Reset", specs::kReset, kNone, {kLong});
    query("IIviDriverUtility.ResetWithDefaults", specs::kReset, kNone, {kLong});
    query("IIviDriverUtility.Disable", specs::kReset, kNone, {kLong});
    query("IIviDriverUtility.SelfTest", specs::kSelfTest, kNone, {kLong});
    query("IIviDriverUtility.ErrorQuery", specs::kErrorQuery, kNone, {kLong, kText});

    // The session's own (session/session_commands.h); their replies are read as plain text.
    c.push_back(QueryRow("", session::kIdentityQuery, kNone, "", {kText}));
    c.push_back(CommandRow("", session::kClearStatusCommand));
    // The safe state's last command: sent by the driver itself (hvx_enter_safe_state, the program's
    // end), not by a member of the type library.
    c.push_back(CommandRow("", specs::kOutputOff.text));
    c.push_back(QueryRow("", session::kEventStatusQuery, kNone, "", {kText}));
    return c;
  }();
  return commands;
}

}  // namespace halvx::api
