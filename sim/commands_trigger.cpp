// The transient trigger system: TRIGger source and software trigger, INITiate, ABORt and *TRG.
#include "sim/command_table.h"

namespace halvx::sim {
namespace {

constexpr std::array<std::string_view, 2> kTriggerSources = {"IMMediate", "BUS"};

}  // namespace

void AddTriggerCommands(CommandTable& table) {
  table.subsystem.push_back(ChoiceSetting("TRIGger[:TRANsient]:SOURce",
                                          &InstrumentState::triggerSource, kTriggerSources));
  table.subsystem.push_back(
      Action("TRIGger[:TRANsient][:IMMediate]", [](Supply& s) { s.Trigger(); }));
  table.subsystem.push_back(
      Action("INITiate[:IMMediate][:TRANsient]", [](Supply& s) { s.Initiate(); }));
  table.subsystem.push_back(Action("ABORt[:TRANsient]", [](Supply& s) { s.Abort(); }));
  table.common.push_back(Action("TRG", [](Supply& s) { s.Trigger(); }));
}

}  // namespace halvx::sim
