// What each property member of the driver and the output channel sends and reads: its query,
// reply format, write template and simulated default. One row per member; the generic
// procedures of the session do the rest.
#pragma once

#include "halvx/interfaces.h"
#include "session/property_procedures.h"

namespace halvx::api::specs {

using session::PropertySpec;
using trace::ParamKind;

inline constexpr ParamKind kBool = ParamKind::kBool;

// IIviDCPwrOutput
inline constexpr PropertySpec<double> kDcCurrentLimit{"CURR?", "%lf", "CURR %0.15lg", 0.0};
inline constexpr PropertySpec<VARIANT_BOOL> kDcEnabled{"OUTP?", "%{VARIANT_BOOL}[^\n]", "OUTP %{VARIANT_BOOL}s",
                                                       VARIANT_TRUE, kBool};
inline constexpr PropertySpec<double> kDcOVPLimit{"VOLT:PROT?", "%lf", "VOLT:PROT %0.15lg", 0.0};
inline constexpr PropertySpec<IviDCPwrTriggerSourceEnum> kDcTriggerSource{
    "TRIG:TRAN:SOUR?", "%{IviDCPwrTriggerSourceEnum}[^\n]", "TRIG:TRAN:SOUR %{IviDCPwrTriggerSourceEnum}s",
    IviDCPwrTriggerSourceImmediate, ParamKind::kI4};
inline constexpr PropertySpec<double> kDcTriggeredCurrentLimit{"CURR:TRIG?", "%lf", "CURR:TRIG %0.15lg", 0.0};
inline constexpr PropertySpec<double> kDcTriggeredVoltageLevel{"VOLT:TRIG?", "%lf", "VOLT:TRIG %0.15lg", 0.0};
inline constexpr PropertySpec<double> kDcVoltageLevel{"VOLT?", "%lf", "VOLT %0.15lg", 0.0};
// Unsupported live: only the simulated cache answers.
inline constexpr PropertySpec<IviDCPwrCurrentLimitBehaviorEnum> kDcCurrentLimitBehavior{
    "", "", "", IviDCPwrCurrentLimitRegulate, ParamKind::kI4, /*supportedLive=*/false};
inline constexpr PropertySpec<VARIANT_BOOL> kDcOVPEnabled{"", "", "", VARIANT_TRUE, kBool, /*supportedLive=*/false};

// IHalvexOutputChannel
inline constexpr PropertySpec<double> kChCurrentLimit{"CURR?", "%lf", "CURR %0.15lg", 0.0};
inline constexpr PropertySpec<VARIANT_BOOL> kChEnabled{"OUTP?", "%{VARIANT_BOOL}[^\n]", "OUTP %{VARIANT_BOOL}s",
                                                       VARIANT_TRUE, kBool};
inline constexpr PropertySpec<double> kChOCP{"CURR:PROT?", "%lf", "CURR:PROT %0.15lg", 0.0};
inline constexpr PropertySpec<double> kChOVP{"VOLT:PROT?", "%lf", "VOLT:PROT %0.15lg", 0.0};
inline constexpr PropertySpec<double> kChTriggeredCurrentLimit{"CURR:TRIG?", "%lf", "CURR:TRIG %0.15lg", 0.0};
inline constexpr PropertySpec<double> kChTriggeredVoltageLevel{"VOLT:TRIG?", "%lf", "VOLT:TRIG %0.15lg", 0.0};
inline constexpr PropertySpec<HalvexTriggerSourceEnum> kChTriggerSource{
    "TRIG:TRAN:SOUR?", "%{HalvexTriggerSourceEnum}[^\n]", "TRIG:TRAN:SOUR %{HalvexTriggerSourceEnum}s",
    HalvexTriggerSourceImmediate, ParamKind::kI4};
inline constexpr PropertySpec<double> kChVoltageLevel{"VOLT?", "%lf", "VOLT %0.15lg", 0.0};
inline constexpr PropertySpec<double> kChWatchDogDelay{"OUTP:PROT:WDOG?", "%lf", "OUTP:PROT:WDOG %0.15lg", 0.0};
inline constexpr PropertySpec<HalvexPonStateEnum> kChPonState{"OUTP:PON?", "%{HalvexPonStateEnum}[^\n]",
                                                              "OUTP:PON %{HalvexPonStateEnum}s", HalvexPonStateSafe,
                                                              ParamKind::kI4};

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
inline constexpr PropertySpec<HalvexExternalSourceEnum> kCCControl{
    "CURR:EXT:SOUR?", "%{HalvexExternalSourceEnum}[^\n]", "CURR:EXT:SOUR %{HalvexExternalSourceEnum}s",
    HalvexExternalSourceNone, ParamKind::kI4};
inline constexpr PropertySpec<HalvexExternalSourceEnum> kCVControl{
    "VOLT:EXT:SOUR?", "%{HalvexExternalSourceEnum}[^\n]", "VOLT:EXT:SOUR %{HalvexExternalSourceEnum}s",
    HalvexExternalSourceNone, ParamKind::kI4};
inline constexpr PropertySpec<HalvexStatusLevelPolarityEnum> kCCStatusPolarity{
    "SYST:EXT:STAT:CC:POL?", "%{HalvexStatusLevelPolarityEnum}[^\n]",
    "SYST:EXT:STAT:CC:POL %{HalvexStatusLevelPolarityEnum}s", HalvexStatusLevelPolarityNegative, ParamKind::kI4};
inline constexpr PropertySpec<HalvexStatusLevelPolarityEnum> kCVStatusPolarity{
    "SYST:EXT:STAT:CV:POL?", "%{HalvexStatusLevelPolarityEnum}[^\n]",
    "SYST:EXT:STAT:CV:POL %{HalvexStatusLevelPolarityEnum}s", HalvexStatusLevelPolarityNegative, ParamKind::kI4};
inline constexpr PropertySpec<HalvexStatusLevelPolarityEnum> kOutputStatusPolarity{
    "SYST:EXT:STAT:OUTP:POL?", "%{HalvexStatusLevelPolarityEnum}[^\n]",
    "SYST:EXT:STAT:OUTP:POL %{HalvexStatusLevelPolarityEnum}s", HalvexStatusLevelPolarityNegative, ParamKind::kI4};
inline constexpr PropertySpec<HalvexStatusLevelPolarityEnum> kProtectionStatusPolarity{
    "SYST:EXT:STAT:PROT:POL?", "%{HalvexStatusLevelPolarityEnum}[^\n]",
    "SYST:EXT:STAT:PROT:POL %{HalvexStatusLevelPolarityEnum}s", HalvexStatusLevelPolarityNegative, ParamKind::kI4};
inline constexpr PropertySpec<VARIANT_BOOL> kOutputControlEnabled{"OUTP:EXT?", "%{VARIANT_BOOL}[^\n]",
                                                                  "OUTP:EXT %{VARIANT_BOOL}s", VARIANT_TRUE, kBool};
inline constexpr PropertySpec<HalvexExternalLogicEnum> kOutputControlLogic{
    "OUTP:EXT:LOG?", "%{HalvexExternalLogicEnum}[^\n]", "OUTP:EXT:LOG %{HalvexExternalLogicEnum}s",
    HalvexExternalLogicLow, ParamKind::kI4};
inline constexpr PropertySpec<HalvexOneControlEnum> kOneControl{
    "SYST:CONF:ONEC?", "%{HalvexOneControlEnum}[^\n]", "SYST:CONF:ONEC %{HalvexOneControlEnum}s",
    HalvexOneControlMaster, ParamKind::kI4};
inline constexpr PropertySpec<VARIANT_BOOL> kRemoteSensing{"SYST:CONF:RSEN?", "%{VARIANT_BOOL}[^\n]",
                                                           "SYST:CONF:RSEN %{VARIANT_BOOL}s", VARIANT_TRUE, kBool};
inline constexpr PropertySpec<HalvexStartupPriorityEnum> kStartupPriority{
    "SYST:CONF:STAR:PRI?", "%{HalvexStartupPriorityEnum}[^\n]",
    "SYST:CONF:STAR:PRI %{HalvexStartupPriorityEnum}s", HalvexStartupPriorityCV, ParamKind::kI4};

}  // namespace halvx::api::specs
