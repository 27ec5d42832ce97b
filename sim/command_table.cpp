// The command table assembled from its subsystems, its look-up, and the shared row builders.
#include "sim/command_table.h"

#include <optional>

namespace halvx::sim {

// A linear scan in insertion order that returns the first matching row. Where two patterns accept
// the same nodes, the row added earlier wins, so the order of the Add calls in Commands matters.
const Command* CommandTable::Find(bool isCommon, const std::vector<std::string>& nodes) const {
  for (const Command& c : isCommon ? common : subsystem) {
    if (c.pattern.Matches(nodes)) return &c;
  }
  return nullptr;
}

const CommandTable& Commands() {
  // A function-local static, so the table is built once and its initialisation is thread-safe in
  // C++. A malformed pattern throws from HeaderPattern on that first call.
  static const CommandTable table = [] {
    CommandTable t;
    AddSourceCommands(t);
    AddMeasureCommands(t);
    AddOutputCommands(t);
    AddTriggerCommands(t);
    AddStatusCommands(t);
    AddSystemCommands(t);
    AddMemoryCommands(t);
    AddSimulationCommands(t);
    return t;
  }();
  return table;
}

Command RealSetting(std::string_view pattern, RangeOf range, double InstrumentState::*field,
                    Unit unit) {
  return Command{HeaderPattern(pattern),
                 [range, field, unit](Supply& s, const Args& a) {
                   // The count is checked before parsing. The range is computed from the supply on
                   // each call, so a limit that depends on the model is read fresh every time.
                   a.Expect(1, 1);
                   s.State().*field = a.Real(0, range(s), unit);
                 },
                 [range, field](Supply& s, const Args& a) {
                   // "VOLT? MAX" answers the limit; a plain "VOLT?" answers the stored field.
                   std::optional<double> limit = a.LimitQuery(range(s));
                   return FormatReal(limit ? *limit : s.State().*field);
                 }};
}

Command BoolSetting(std::string_view pattern, bool InstrumentState::*field) {
  return Command{HeaderPattern(pattern),
                 [field](Supply& s, const Args& a) {
                   a.Expect(1, 1);
                   s.State().*field = a.Bool(0);
                 },
                 [field](Supply& s, const Args& a) {
                   // Unlike RealSetting's query, this one accepts no MIN or MAX parameter.
                   a.Expect(0, 0);
                   return FormatBool(s.State().*field);
                 }};
}

// The query handler is null, so the header has no query form, and the body runs only once no
// parameters are confirmed.
Command Action(std::string_view pattern, std::function<void(Supply&)> body) {
  return Command{HeaderPattern(pattern),
                 [body = std::move(body)](Supply& s, const Args& a) {
                   a.Expect(0, 0);
                   body(s);
                 },
                 nullptr};
}

// The mirror of Action: the command handler is null, so only the query form exists.
Command QueryOnly(std::string_view pattern, std::function<std::string(Supply&)> body) {
  return Command{HeaderPattern(pattern), nullptr,
                 [body = std::move(body)](Supply& s, const Args& a) {
                   a.Expect(0, 0);
                   return body(s);
                 }};
}

}  // namespace halvx::sim
