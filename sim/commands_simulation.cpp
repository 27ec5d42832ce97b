// SIMulation subsystem: the emulator's own controls (fault injection, HiSLIP's included, the load
// on the output, a forced protection trip, the self-test result, a power cycle). These rows are
// exempt from fault injection.
#include "sim/command_table.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace halvx::sim {
namespace {

// SCPI's representation of infinity in replies ("SIM:LOAD?" of an open circuit).
constexpr double kScpiInfinity = 9.9e37;
// Load stores this for OPEN, or for a number at or above kScpiInfinity, so the model sees a truly
// infinite resistance; the query turns it back into kScpiInfinity.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Upper bounds handed to Args::Integer: kMaxFaultCount for the optional count, kMaxFaultBytes for
// every value parsed by BytesOrOff (message counts included), kMaxDelayMs for milliseconds.
constexpr long kMaxFaultCount = 1000000;
constexpr long kMaxFaultBytes = 4 * 1024 * 1024;
constexpr long kMaxDelayMs = 600000;
// SIM:TRIP's choices, in the order of Supply::Trip.
constexpr std::array<std::string_view, 3> kTrips = {"OVP", "OCP", "WDOG"};

// Takes the command by value and returns the flagged copy, so it can wrap a Command literal, an
// Action or a QueryOnly; every SIM row passes through it, either directly or through Fault.
Command Control(Command command) {
  command.control = true;
  return command;
}

// The optional second parameter of a fault: how many replies it lasts (0: until cleared).
long FaultCount(const Args& a) { return a.Count() > 1 ? a.Integer(1, 0, kMaxFaultCount) : 0L; }
// A byte count, or OFF for 0.
long BytesOrOff(const Args& a) {
  // OFF is checked before the number, so "OFF" and "0" both give 0, and FaultInjector::Set leaves
  // a fault with value 0 inactive.
  return a.IsMnemonic(0, "OFF") ? 0L : a.Integer(0, 0, kMaxFaultBytes);
}

// A fault set by "SIM:FAULT:<name> <value>[,<count>]".
Command Fault(std::string_view pattern, std::function<void(FaultInjector&, const Args&)> set) {
  // Only a setter is built (the query slot is nullptr); Expect(1, 2) admits the value and the
  // optional count before `set` runs, so each setter reads positions 0 and 1 only.
  return Control(Command{HeaderPattern(pattern),
                         [set = std::move(set)](Supply& s, const Args& a) {
                           a.Expect(1, 2);
                           set(s.Faults(), a);
                         },
                         nullptr});
}

Command Load() {
  return Command{HeaderPattern("SIMulation:LOAD"),
                 [](Supply& s, const Args& a) {
                   a.Expect(1, 1);
                   // A reference into the state, so each branch below assigns the load directly.
                   double& ohms = s.State().loadOhms;
                   if (a.IsMnemonic(0, "OPEN")) {
                     ohms = kInfinity;
                   } else if (a.IsMnemonic(0, "SHORt")) {
                     ohms = 0.0;
                   } else {
                     double value = a.Real(0, Range{0.0, kScpiInfinity, 10.0}, Unit::kOhm);
                     // "SIM:LOAD 9.9e37" or more becomes infinity, exactly as OPEN does; "SIM:LOAD
                     // 12.5" stores 12.5.
                     ohms = value >= kScpiInfinity ? kInfinity : value;
                   }
                 },
                 [](Supply& s, const Args& a) {
                   a.Expect(0, 0);
                   double ohms = s.State().loadOhms;
                   // The reverse mapping: infinity reports 9.9e37, and a SHORt (0) reports 0.
                   return FormatReal(std::isinf(ohms) ? kScpiInfinity : ohms);
                 }};
}

Command SelfTest() {
  return Command{HeaderPattern("SIMulation:SELFtest"),
                 [](Supply& s, const Args& a) {
                   a.Expect(1, 1);
                   // Limited to the signed 16-bit range, so the cast to int keeps the value; *TST?
                   // reads this same selfTestResult field.
                   s.State().selfTestResult = static_cast<int>(a.Integer(0, -32768, 32767));
                 },
                 [](Supply& s, const Args& a) {
                   a.Expect(0, 0);
                   return std::to_string(s.State().selfTestResult);
                 }};
}

}  // namespace

void AddSimulationCommands(CommandTable& table) {
  std::vector<Command>& c = table.subsystem;
  // Example: "SIM:FAULT:DEL 50,3" delays the next 3 replies by 50 ms; without the count it lasts
  // until cleared.
  c.push_back(Fault("SIMulation:FAULt:DELay", [](FaultInjector& f, const Args& a) {
    f.SetDelay(static_cast<int>(a.Integer(0, 0, kMaxDelayMs)), FaultCount(a));
  }));
  // Off passes value 0, which Set treats as inactive whatever the count.
  c.push_back(Fault("SIMulation:FAULt:NOReply", [](FaultInjector& f, const Args& a) {
    f.SetNoReply(a.Bool(0), FaultCount(a));
  }));
  c.push_back(Fault("SIMulation:FAULt:GARBage", [](FaultInjector& f, const Args& a) {
    f.SetGarbage(a.Bool(0), FaultCount(a));
  }));
  c.push_back(Fault("SIMulation:FAULt:TRUNcate", [](FaultInjector& f, const Args& a) {
    // BytesOrOff's range starts at 0, so the size_t cast keeps the value; 0 switches truncation
    // off.
    f.SetTruncate(static_cast<std::size_t>(BytesOrOff(a)), FaultCount(a));
  }));
  c.push_back(Fault("SIMulation:FAULt:OVERsize", [](FaultInjector& f, const Args& a) {
    f.SetOversize(static_cast<std::size_t>(BytesOrOff(a)), FaultCount(a));
  }));
  c.push_back(Fault("SIMulation:FAULt:DISConnect", [](FaultInjector& f, const Args& a) {
    // The number here counts messages, not bytes, though BytesOrOff bounds it by kMaxFaultBytes.
    f.SetDisconnectAfter(BytesOrOff(a), FaultCount(a));
  }));
  // Clear and the query are plain Action and QueryOnly rows, so Control is applied here rather
  // than through Fault.
  c.push_back(Control(Action("SIMulation:FAULt:CLEar", [](Supply& s) { s.Faults().Clear(); })));
  c.push_back(Control(QueryOnly("SIMulation:FAULt", [](Supply& s) {
    // Describe's text is wrapped in quotes, e.g. "DELAY 50,GARBAGE x2" or "NONE" inside double
    // quotes.
    return "\"" + s.Faults().Describe() + "\"";  // string data
  })));
  c.push_back(Fault("SIMulation:FAULt:INTerrupt:LMARk", [](FaultInjector& f, const Args& a) {
    f.SetInterruptLongMark(a.Bool(0), FaultCount(a));
  }));
  c.push_back(Fault("SIMulation:FAULt:INTerrupt:REPLy", [](FaultInjector& f, const Args& a) {
    // The same OFF-or-number parse as BytesOrOff, but bounded by kMaxDelayMs because the value is
    // in milliseconds.
    long ms = a.IsMnemonic(0, "OFF") ? 0L : a.Integer(0, 0, kMaxDelayMs);
    f.SetInterruptAwaitReply(static_cast<int>(ms), FaultCount(a));
  }));
  c.push_back(Fault("SIMulation:FAULt:HISLip:INTerrupted", [](FaultInjector& f, const Args& a) {
    f.SetHislipInterrupt(a.Bool(0), FaultCount(a));
  }));
  c.push_back(Fault("SIMulation:FAULt:HISLip:FATal", [](FaultInjector& f, const Args& a) {
    // The value is the message number, counted from now, at which the FatalError is sent.
    f.SetHislipFatal(BytesOrOff(a), FaultCount(a));
  }));
  c.push_back(Control(Load()));
  // A trip now, whatever the levels: the quickest way to a questionable event.
  c.push_back(Control(Command{HeaderPattern("SIMulation:TRIP"),
                              [](Supply& s, const Args& a) {
                                a.Expect(1, 1);
                                // Choice returns the position in kTrips, which the cast turns into
                                // a Supply::Trip, so both orders must stay aligned.
                                s.ForceTrip(static_cast<Supply::Trip>(a.Choice(0, kTrips)));
                              },
                              nullptr}));
  c.push_back(Control(SelfTest()));
  // Control is applied to power cycling as well, like every other row of this subsystem.
  c.push_back(Control(Action("SIMulation:POWer:CYCLe", [](Supply& s) { s.PowerCycle(); })));
}

}  // namespace halvx::sim
