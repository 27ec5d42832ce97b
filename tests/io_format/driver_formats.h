// Every format string the driver's API members use: command templates (output side) and
// response formats (input side). sim_driver_templates_test checks that these lists hold every
// template and response format of the driver's member table (api/member_commands.h).
#pragma once

#include <array>
#include <string_view>

namespace halvx::io::testing {

// Output-side templates: literal command text with directives such as '%0.15lg' (zero flag,
// precision 15, long general), '%hd' and '%bd' for short and byte integers, and '%{Name}s' for an
// enumerated value sent as text. The declared size must equal the number of strings, because a
// std::array given fewer initializers pads the rest with empty views.
inline constexpr std::array<std::string_view, 78> kDriverCommandFormats = {
    "CURR %0.15lg", "VOLT %0.15lg", "VOLT:PROT %0.15lg", "CURR:PROT %0.15lg", "CURR:TRIG %0.15lg",
    "VOLT:TRIG %0.15lg", "OUTP:PROT:WDOG %0.15lg", "OUTP %{VARIANT_BOOL}s",
    "TRIG:TRAN:SOUR %{IviDCPwrTriggerSourceEnum}s", "TRIG:TRAN:SOUR %{HalvexTriggerSourceEnum}s",
    "OUTP:PON %{HalvexPonStateEnum}s", "MEAS:%{IviDCPwrMeasurementTypeEnum}s?", "MEAS:%{HalvexMeasurementTypeEnum}s?",
    "MEAS:CURR?;VOLT?", "CURR?", "VOLT?", "VOLT:PROT?", "CURR:PROT?", "CURR:TRIG?", "VOLT:TRIG?", "OUTP?",
    "TRIG:TRAN:SOUR?", "OUTP:PON?", "OUTP:PROT:WDOG?", "CURR? MAX", "VOLT? MAX", "OUTP:PROT:CLE", "ABOR",
    "INIT:TRAN", "TRIG:TRAN", "*CLS", "STAT:PRES", "*IDN?", "*ESR?", "*RST",
    "STAT:OPER:ENAB %hd", "STAT:QUES:ENAB %hd", "*ESE %bd", "*SRE %bd", "MEM:REC %d", "MEM:SAVE %d",
    "MEM:REC:PREV? %d", "MEM:REC:CONF %{VARIANT_BOOL}s", "CURR:EXT:SOUR %{HalvexExternalSourceEnum}s",
    "VOLT:EXT:SOUR %{HalvexExternalSourceEnum}s", "SYST:EXT:STAT:CC:POL %{HalvexStatusLevelPolarityEnum}s",
    "SYST:EXT:STAT:CV:POL %{HalvexStatusLevelPolarityEnum}s",
    "SYST:EXT:STAT:OUTP:POL %{HalvexStatusLevelPolarityEnum}s",
    "SYST:EXT:STAT:PROT:POL %{HalvexStatusLevelPolarityEnum}s", "OUTP:EXT %{VARIANT_BOOL}s",
    "OUTP:EXT:LOG %{HalvexExternalLogicEnum}s", "SYST:CONF:ONEC %{HalvexOneControlEnum}s",
    "SYST:CONF:RSEN %{VARIANT_BOOL}s", "SYST:CONF:STAR:PRI %{HalvexStartupPriorityEnum}s", "STAT:OPER:COND?",
    "STAT:OPER?", "STAT:OPER:ENAB?", "STAT:QUES:COND?", "STAT:QUES?", "STAT:QUES:ENAB?", "*ESE?", "*STB?", "*SRE?",
    "MEM:REC:CONF?", "CURR:EXT:SOUR?", "VOLT:EXT:SOUR?", "SYST:EXT:STAT:CC:POL?", "SYST:EXT:STAT:CV:POL?",
    "SYST:EXT:STAT:OUTP:POL?", "SYST:EXT:STAT:PROT:POL?", "OUTP:EXT?", "OUTP:EXT:LOG?", "SYST:CONF:ONEC?",
    "SYST:CONF:RSEN?", "SYST:CONF:STAR:PRI?", "*RST;*OPC?", "*TST?", ":SYST:ERR?",
};

// Input-side formats parse replies: '%lf,%lf,%lf,%lf' expects four numbers between commas, and
// '%{Enum}[^\n]' reads an enum name up to the newline. '%#$Cs' takes its width from an argument
// into a std::string, and '%$Ct' takes the rest of the reply into one.
inline constexpr std::array<std::string_view, 22> kDriverResponseFormats = {
    "%lf", "%hd", "%bd", "%lf,%lf,%lf,%lf", "%lf;%lf", "%d:%d:%d:%d", "%d,%$Ct", "%#$Cs",
    "%{VARIANT_BOOL}[^\n]", "%{IviDCPwrTriggerSourceEnum}[^\n]", "%{HalvexTriggerSourceEnum}[^\n]",
    "%{HalvexPonStateEnum}[^\n]", "%{HalvexExternalSourceEnum}[^\n]", "%{HalvexStatusLevelPolarityEnum}[^\n]",
    "%{HalvexExternalLogicEnum}[^\n]", "%{HalvexOneControlEnum}[^\n]", "%{HalvexStartupPriorityEnum}[^\n]",
    "%s", "%d", "%f", "%e", "%$Ct",
};

}  // namespace halvx::io::testing
