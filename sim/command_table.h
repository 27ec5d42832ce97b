// The emulator's command table: one row per SCPI header pattern with its command and query
// handlers. Each subsystem adds its rows from its own file (commands_*.cpp); the builders here
// make the usual shapes of row (a real, boolean or choice setting, an action, a query).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sim/command_args.h"
#include "sim/command_tree.h"
#include "sim/supply.h"

namespace halvx::sim {

struct Command {
  HeaderPattern pattern;
  std::function<void(Supply&, const Args&)> set;           // null: no command form
  std::function<std::string(Supply&, const Args&)> query;  // null: no query form
  bool control = false;  // SIMulation subsystem: exempt from fault injection
};

struct CommandTable {
  std::vector<Command> subsystem;  // headers of the SCPI tree, after the path rules
  std::vector<Command> common;     // IEEE 488.2 common commands ("*IDN?"), without the '*'

  // The row whose pattern names the nodes; null when none.
  const Command* Find(bool isCommon, const std::vector<std::string>& nodes) const;
};

// Every command the emulator knows, built once.
const CommandTable& Commands();

// One registration function per subsystem.
void AddSourceCommands(CommandTable& table);      // set points, triggered levels, external sources
void AddMeasureCommands(CommandTable& table);     // MEASure
void AddOutputCommands(CommandTable& table);      // OUTPut, power-on state and every protection
void AddTriggerCommands(CommandTable& table);     // TRIGger, INITiate, ABORt, *TRG
void AddStatusCommands(CommandTable& table);      // STATus and the IEEE 488.2 common commands
void AddSystemCommands(CommandTable& table);      // SYSTem errors, external control, configuration
void AddMemoryCommands(CommandTable& table);      // MEMory, *SAV, *RCL
void AddSimulationCommands(CommandTable& table);  // SIMulation: the emulator's own controls

// Builders of the usual rows. Ranges may depend on the model, so they are functions of the supply.
using RangeOf = Range (*)(const Supply&);

// A real setting whose query also answers MIN, MAX and DEF.
Command RealSetting(std::string_view pattern, RangeOf range, double InstrumentState::*field,
                    Unit unit);
Command BoolSetting(std::string_view pattern, bool InstrumentState::*field);
// A command without parameters, and a query without parameters.
Command Action(std::string_view pattern, std::function<void(Supply&)> body);
Command QueryOnly(std::string_view pattern, std::function<std::string(Supply&)> body);

// A setting among mnemonics ("SAFE", "AUTO", "FORCe") stored as the enumeration of the same
// order; the query answers the short form. `choices` must outlive the table (a constant).
template <class Enum, std::size_t N>
requires std::is_enum_v<Enum> Command
ChoiceSetting(std::string_view pattern, Enum InstrumentState::*field,
              const std::array<std::string_view, N>& choices) {
  std::span<const std::string_view> names(choices);
  return Command{HeaderPattern(pattern),
                 [field, names](Supply& s, const Args& a) {
                   a.Expect(1, 1);
                   s.State().*field = static_cast<Enum>(a.Choice(0, names));
                 },
                 [field, names](Supply& s, const Args& a) {
                   a.Expect(0, 0);
                   return ShortForm(names[static_cast<std::size_t>(s.State().*field)]);
                 }};
}

}  // namespace halvx::sim
