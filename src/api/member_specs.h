// What each member of the driver and the output channel sends and reads: a property's query,
// reply format, write template and simulated default; a fixed command or query and its reply
// format. One row per command: members of two interfaces that send the same share it. The
// generic procedures of the session do the rest; a row that names a safety setting has its
// written values judged by the session's safety envelope first.
#pragma once

#include "halvx/interfaces.h"
#include "session/property_procedures.h"

namespace halvx::api::specs {

using session::CommandSpec;
using session::PropertySpec;
using session::SafetySetting;
using trace::ParamKind;

inline constexpr ParamKind kBool = ParamKind::kBool;

// The output: rows that serve the class interface (IIviDCPwrOutput) and the instrument-specific
// one (IHalvexOutputChannel) alike.
inline constexpr PropertySpec<double> kCurrentLimit{
    .query = "CURR?", .responseFormat = "%lf", .writeTemplate = "CURR %0.15lg", .safety = SafetySetting::kCurrentLimit};
inline constexpr PropertySpec<VARIANT_BOOL> kEnabled{.query = "OUTP?",
                                                     .responseFormat = "%{VARIANT_BOOL}[^\n]",
                                                     .writeTemplate = "OUTP %{VARIANT_BOOL}s",
                                                     .simulatedDefault = VARIANT_TRUE,
                                                     .traceKind = kBool,
                                                     .safety = SafetySetting::kOutputEnabled};
inline constexpr PropertySpec<double> kOVP{.query = "VOLT:PROT?",
                                           .responseFormat = "%lf",
                                           .writeTemplate = "VOLT:PROT %0.15lg",
                                           .safety = SafetySetting::kOvpLevel};
inline constexpr PropertySpec<double> kTriggeredCurrentLimit{.query = "CURR:TRIG?",
                                                             .responseFormat = "%lf",
                                                             .writeTemplate = "CURR:TRIG %0.15lg",
                                                             .safety = SafetySetting::kTriggeredCurrentLimit};
inline constexpr PropertySpec<double> kTriggeredVoltageLevel{.query = "VOLT:TRIG?",
                                                             .responseFormat = "%lf",
                                                             .writeTemplate = "VOLT:TRIG %0.15lg",
                                                             .safety = SafetySetting::kTriggeredVoltageLevel};
inline constexpr PropertySpec<double> kVoltageLevel{
    .query = "VOLT?", .responseFormat = "%lf", .writeTemplate = "VOLT %0.15lg", .safety = SafetySetting::kVoltageLevel};
inline constexpr CommandSpec kCurrentLimitMax{"CURR? MAX", "%lf"};
inline constexpr CommandSpec kVoltageLevelMax{"VOLT? MAX", "%lf"};
inline constexpr CommandSpec kResetOutputProtection{"OUTP:PROT:CLE"};

// IIviDCPwrOutput only.
inline constexpr PropertySpec<IviDCPwrTriggerSourceEnum> kDcTriggerSource{
    "TRIG:TRAN:SOUR?", "%{IviDCPwrTriggerSourceEnum}[^\n]", "TRIG:TRAN:SOUR %{IviDCPwrTriggerSourceEnum}s",
    IviDCPwrTriggerSourceImmediate};
inline constexpr CommandSpec kDcMeasure{"MEAS:%{IviDCPwrMeasurementTypeEnum}s?", "%lf"};
// Unsupported live: only the simulated cache answers.
inline constexpr PropertySpec<IviDCPwrCurrentLimitBehaviorEnum> kDcCurrentLimitBehavior{
    "", "", "", IviDCPwrCurrentLimitRegulate, ParamKind::kI4, /*supportedLive=*/false};
inline constexpr PropertySpec<VARIANT_BOOL> kDcOVPEnabled{"", "", "", VARIANT_TRUE, kBool, /*supportedLive=*/false};

// IHalvexOutputChannel only.
inline constexpr PropertySpec<double> kChOCP{.query = "CURR:PROT?",
                                             .responseFormat = "%lf",
                                             .writeTemplate = "CURR:PROT %0.15lg",
                                             .safety = SafetySetting::kOcpLevel};
inline constexpr PropertySpec<HalvexTriggerSourceEnum> kChTriggerSource{
    "TRIG:TRAN:SOUR?", "%{HalvexTriggerSourceEnum}[^\n]", "TRIG:TRAN:SOUR %{HalvexTriggerSourceEnum}s",
    HalvexTriggerSourceImmediate};
inline constexpr PropertySpec<double> kChWatchDogDelay{"OUTP:PROT:WDOG?", "%lf", "OUTP:PROT:WDOG %0.15lg", 0.0};
inline constexpr PropertySpec<HalvexPonStateEnum> kChPonState{.query = "OUTP:PON?",
                                                              .responseFormat = "%{HalvexPonStateEnum}[^\n]",
                                                              .writeTemplate = "OUTP:PON %{HalvexPonStateEnum}s",
                                                              .simulatedDefault = HalvexPonStateSafe,
                                                              .safety = SafetySetting::kPowerOnState};
inline constexpr CommandSpec kChMeasure{"MEAS:%{HalvexMeasurementTypeEnum}s?", "%lf"};
// Both readings in one message, so that they describe the same moment.
inline constexpr CommandSpec kChMeasureAll{"MEAS:CURR?;VOLT?", "%lf;%lf"};

// Status registers: 16-bit SCPI registers ("%hd") and 8-bit IEEE 488.2 registers ("%bd").
inline constexpr PropertySpec<SHORT> kOperationCondition{"STAT:OPER:COND?", "%hd", "", 0};
inline constexpr PropertySpec<SHORT> kOperationEvent{"STAT:OPER?", "%hd", "", 0};
inline constexpr PropertySpec<SHORT> kOperationEnable{"STAT:OPER:ENAB?", "%hd", "STAT:OPER:ENAB %hd", 0};
inline constexpr PropertySpec<SHORT> kQuestionableCondition{"STAT:QUES:COND?", "%hd", "", 0};
inline constexpr PropertySpec<SHORT> kQuestionableEvent{"STAT:QUES?", "%hd", "", 0};
inline constexpr PropertySpec<SHORT> kQuestionableEnable{"STAT:QUES:ENAB?", "%hd", "STAT:QUES:ENAB %hd", 0};
inline constexpr PropertySpec<BYTE> kStandardEventEnable{"*ESE?", "%bd", "*ESE %bd", 0};
inline constexpr PropertySpec<BYTE> kStandardEventEvent{"*ESR?", "%bd", "", 0};
inline constexpr PropertySpec<BYTE> kStatusByteCondition{"*STB?", "%bd", "", 0};
inline constexpr PropertySpec<BYTE> kStatusByteEnable{"*SRE?", "%bd", "*SRE %bd", 0};

// IHalvexSystem and its children.
inline constexpr PropertySpec<VARIANT_BOOL> kRecallConfirmation{"MEM:REC:CONF?", "%{VARIANT_BOOL}[^\n]",
                                                                "MEM:REC:CONF %{VARIANT_BOOL}s", VARIANT_TRUE, kBool};
inline constexpr PropertySpec<HalvexExternalSourceEnum> kCCControl{"CURR:EXT:SOUR?", "%{HalvexExternalSourceEnum}[^\n]",
                                                                   "CURR:EXT:SOUR %{HalvexExternalSourceEnum}s",
                                                                   HalvexExternalSourceNone};
inline constexpr PropertySpec<HalvexExternalSourceEnum> kCVControl{"VOLT:EXT:SOUR?", "%{HalvexExternalSourceEnum}[^\n]",
                                                                   "VOLT:EXT:SOUR %{HalvexExternalSourceEnum}s",
                                                                   HalvexExternalSourceNone};
inline constexpr PropertySpec<HalvexStatusLevelPolarityEnum> kCCStatusPolarity{
    "SYST:EXT:STAT:CC:POL?", "%{HalvexStatusLevelPolarityEnum}[^\n]",
    "SYST:EXT:STAT:CC:POL %{HalvexStatusLevelPolarityEnum}s", HalvexStatusLevelPolarityNegative};
inline constexpr PropertySpec<HalvexStatusLevelPolarityEnum> kCVStatusPolarity{
    "SYST:EXT:STAT:CV:POL?", "%{HalvexStatusLevelPolarityEnum}[^\n]",
    "SYST:EXT:STAT:CV:POL %{HalvexStatusLevelPolarityEnum}s", HalvexStatusLevelPolarityNegative};
inline constexpr PropertySpec<HalvexStatusLevelPolarityEnum> kOutputStatusPolarity{
    "SYST:EXT:STAT:OUTP:POL?", "%{HalvexStatusLevelPolarityEnum}[^\n]",
    "SYST:EXT:STAT:OUTP:POL %{HalvexStatusLevelPolarityEnum}s", HalvexStatusLevelPolarityNegative};
inline constexpr PropertySpec<HalvexStatusLevelPolarityEnum> kProtectionStatusPolarity{
    "SYST:EXT:STAT:PROT:POL?", "%{HalvexStatusLevelPolarityEnum}[^\n]",
    "SYST:EXT:STAT:PROT:POL %{HalvexStatusLevelPolarityEnum}s", HalvexStatusLevelPolarityNegative};
inline constexpr PropertySpec<VARIANT_BOOL> kOutputControlEnabled{"OUTP:EXT?", "%{VARIANT_BOOL}[^\n]",
                                                                  "OUTP:EXT %{VARIANT_BOOL}s", VARIANT_TRUE, kBool};
inline constexpr PropertySpec<HalvexExternalLogicEnum> kOutputControlLogic{
    "OUTP:EXT:LOG?", "%{HalvexExternalLogicEnum}[^\n]", "OUTP:EXT:LOG %{HalvexExternalLogicEnum}s",
    HalvexExternalLogicLow};
inline constexpr PropertySpec<HalvexOneControlEnum> kOneControl{"SYST:CONF:ONEC?", "%{HalvexOneControlEnum}[^\n]",
                                                                "SYST:CONF:ONEC %{HalvexOneControlEnum}s",
                                                                HalvexOneControlMaster};
inline constexpr PropertySpec<VARIANT_BOOL> kRemoteSensing{"SYST:CONF:RSEN?", "%{VARIANT_BOOL}[^\n]",
                                                           "SYST:CONF:RSEN %{VARIANT_BOOL}s", VARIANT_TRUE, kBool};
inline constexpr PropertySpec<HalvexStartupPriorityEnum> kStartupPriority{
    "SYST:CONF:STAR:PRI?", "%{HalvexStartupPriorityEnum}[^\n]", "SYST:CONF:STAR:PRI %{HalvexStartupPriorityEnum}s",
    HalvexStartupPriorityCV};

// Status registers and triggers of the driver object: the class trigger interface
// (IIviDCPwrTrigger) and the instrument-specific one (IHalvexTrigger) share their commands.
inline constexpr CommandSpec kStatusClear{"*CLS"};
inline constexpr CommandSpec kStatusPreset{"STAT:PRES"};
inline constexpr CommandSpec kTriggerAbort{"ABOR"};
inline constexpr CommandSpec kTriggerInitiate{"INIT:TRAN"};
inline constexpr CommandSpec kSendSoftwareTrigger{"TRIG:TRAN"};

// The safe state's last word, sent as it is: its ramp may run at the program's exit, when the
// enumeration tables that format "OUTP %{VARIANT_BOOL}s" may already be gone.
inline constexpr CommandSpec kOutputOff{"OUTP 0"};

// Preset memories.
inline constexpr CommandSpec kRecallMemory{"MEM:REC %d"};
inline constexpr CommandSpec kSaveMemory{"MEM:SAVE %d"};
inline constexpr CommandSpec kPreviewMemory{"MEM:REC:PREV? %d", "%lf,%lf,%lf,%lf"};

// IIviDriverUtility: Reset, ResetWithDefaults and Disable wait for the reset to complete.
inline constexpr CommandSpec kReset{"*RST;*OPC?", "%d"};
inline constexpr CommandSpec kSelfTest{"*TST?", "%d"};
inline constexpr CommandSpec kErrorQuery{":SYST:ERR?", "%d,%$Ct"};

}  // namespace halvx::api::specs
