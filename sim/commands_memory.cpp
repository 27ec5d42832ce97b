// Preset memories: MEMory save, recall, preview and recall confirmation, and *SAV / *RCL.
#include "sim/command_table.h"

namespace halvx::sim {
namespace {

// The memory a command names: its only parameter, 1 to 3.
PresetMemory& NamedMemory(Supply& s, const Args& a) {
  // The upper bound is the size of the state's memory array. MIN and MAX therefore name 1 and that
  // size, and the 1-based number is passed to Memory unchanged.
  a.Expect(1, 1);
  return s.Memory(a.Integer(0, 1, static_cast<long>(s.State().memories.size())));
}

Command Save(std::string_view pattern) {
  // Overwrites the named slot with a snapshot of the present settings; there is no query form.
  return Command{HeaderPattern(pattern),
                 [](Supply& s, const Args& a) { NamedMemory(s, a) = s.CaptureMemory(); }, nullptr};
}

Command Recall(std::string_view pattern) {
  return Command{HeaderPattern(pattern),
                 [](Supply& s, const Args& a) { s.ApplyMemory(NamedMemory(s, a)); }, nullptr};
}

}  // namespace

void AddMemoryCommands(CommandTable& table) {
  std::vector<Command>& c = table.subsystem;
  c.push_back(Save("MEMory:SAVE"));
  c.push_back(Recall("MEMory:RECall[:IMMediate]"));
  c.push_back(
      Command{HeaderPattern("MEMory:RECall:PREView"), nullptr, [](Supply& s, const Args& a) {
                // Takes the memory number as a query parameter and answers current, voltage, OCP
                // and OVP, comma-separated in that order.
                const PresetMemory& m = NamedMemory(s, a);
                return FormatReal(m.current) + "," + FormatReal(m.voltage) + "," +
                       FormatReal(m.ocp) + "," + FormatReal(m.ovp);
              }});
  c.push_back(BoolSetting("MEMory:RECall:CONFirmation", &InstrumentState::recallConfirmation));
  // Common rows are stored without the '*', so "SAV" here answers *SAV.
  table.common.push_back(Save("SAV"));
  table.common.push_back(Recall("RCL"));
}

}  // namespace halvx::sim
