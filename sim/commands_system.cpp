// SYSTem subsystem: the error queue, the SCPI version, the polarities of the external status
// signals, and the configuration settings (one-control mode, remote sensing, startup priority).
#include "sim/command_table.h"

#include <string>

namespace halvx::sim {
namespace {

// The mnemonics accepted by the four SYSTem:EXTernal:STATus polarity settings below.
constexpr std::array<std::string_view, 2> kPolarities = {"NEGative", "POSitive"};
// The mnemonics accepted by SYSTem:CONFigure:ONEControl.
constexpr std::array<std::string_view, 3> kOneControls = {"MASTer", "PARAllel", "SERIes"};
// The mnemonics accepted by SYSTem:CONFigure:STARtup:PRIority.
constexpr std::array<std::string_view, 2> kPriorities = {"CV", "CC"};

}  // namespace

void AddSystemCommands(CommandTable& table) {
  std::vector<Command>& c = table.subsystem;
  // Each query pops one entry, so repeated queries walk through the queue; FormatErrorEntry
  // formats whatever Pop returns.
  c.push_back(QueryOnly("SYSTem:ERRor[:NEXT]",
                        [](Supply& s) { return FormatErrorEntry(s.Status().errors.Pop()); }));
  // Only counts the entries; unlike ERRor:NEXT it removes none of them.
  c.push_back(QueryOnly("SYSTem:ERRor:COUNt",
                        [](Supply& s) { return std::to_string(s.Status().errors.Count()); }));
  // A fixed string that does not depend on the Supply.
  c.push_back(QueryOnly("SYSTem:VERSion", [](Supply&) { return std::string("1999.0"); }));

  c.push_back(ChoiceSetting("SYSTem:EXTernal:STATus:CC:POLarity", &InstrumentState::ccPolarity,
                            kPolarities));
  c.push_back(ChoiceSetting("SYSTem:EXTernal:STATus:CV:POLarity", &InstrumentState::cvPolarity,
                            kPolarities));
  c.push_back(ChoiceSetting("SYSTem:EXTernal:STATus:OUTPut:POLarity",
                            &InstrumentState::outputPolarity, kPolarities));
  c.push_back(ChoiceSetting("SYSTem:EXTernal:STATus:PROTection:POLarity",
                            &InstrumentState::protectionPolarity, kPolarities));

  c.push_back(
      ChoiceSetting("SYSTem:CONFigure:ONEControl", &InstrumentState::oneControl, kOneControls));
  // The only boolean setting in this subsystem; the others choose among mnemonics.
  c.push_back(BoolSetting("SYSTem:CONFigure:RSENse", &InstrumentState::remoteSensing));
  c.push_back(ChoiceSetting("SYSTem:CONFigure:STARtup:PRIority", &InstrumentState::startupPriority,
                            kPriorities));
}

}  // namespace halvx::sim
