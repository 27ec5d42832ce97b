// MEASure subsystem: voltage, current and power at the output, from the load model.
#include "sim/command_table.h"

namespace halvx::sim {

void AddMeasureCommands(CommandTable& table) {
  std::vector<Command>& c = table.subsystem;
  c.push_back(QueryOnly("MEASure[:SCALar]:VOLTage[:DC]",
                        [](Supply& s) { return FormatReal(s.Measure().voltage); }));
  c.push_back(QueryOnly("MEASure[:SCALar]:CURRent[:DC]",
                        [](Supply& s) { return FormatReal(s.Measure().current); }));
  c.push_back(QueryOnly("MEASure[:SCALar]:POWer[:DC]", [](Supply& s) {
    Measurement m = s.Measure();
    return FormatReal(m.voltage * m.current);
  }));
}

}  // namespace halvx::sim
