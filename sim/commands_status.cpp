// STATus subsystem (operation and questionable registers) and the IEEE 488.2 common commands of
// status reporting, identification, reset, self-test and synchronisation.
#include "sim/command_table.h"

#include <cstdint>
#include <string>

namespace halvx::sim {
namespace {

// A 16-bit register filter or enable (bit 15 is never used, so it is dropped).
Command RegisterMask(std::string pattern, ScpiRegister StatusSystem::*reg,
                     std::uint16_t ScpiRegister::*field) {
  return Command{HeaderPattern(pattern),
                 [reg, field](Supply& s, const Args& a) {
                   a.Expect(1, 1);
                   (s.Status().*reg).*field = static_cast<std::uint16_t>(
                       a.Integer(0, 0, 65535) & status_bits::kRegisterBits);
                 },
                 [reg, field](Supply& s, const Args& a) {
                   a.Expect(0, 0);
                   return std::to_string((s.Status().*reg).*field);
                 }};
}

// A register set: event (read and cleared), condition, enable and the two transition filters.
void AddRegister(std::vector<Command>& c, const std::string& base,
                 ScpiRegister StatusSystem::*reg) {
  c.push_back(QueryOnly(base + "[:EVENt]", [reg](Supply& s) {
    return std::to_string((s.Status().*reg).ReadEvent());  // reading clears it
  }));
  c.push_back(QueryOnly(base + ":CONDition",
                        [reg](Supply& s) { return std::to_string((s.Status().*reg).condition); }));
  c.push_back(RegisterMask(base + ":ENABle", reg, &ScpiRegister::enable));
  c.push_back(RegisterMask(base + ":PTRansition", reg, &ScpiRegister::ptr));
  c.push_back(RegisterMask(base + ":NTRansition", reg, &ScpiRegister::ntr));
}

// *ESE and *SRE: an 8-bit enable register.
Command ByteSetting(std::string_view name, std::uint8_t StatusSystem::*field) {
  return Command{HeaderPattern(name),
                 [field](Supply& s, const Args& a) {
                   a.Expect(1, 1);
                   s.Status().*field = static_cast<std::uint8_t>(a.Integer(0, 0, 255));
                 },
                 [field](Supply& s, const Args& a) {
                   a.Expect(0, 0);
                   return std::to_string(s.Status().*field);
                 }};
}

}  // namespace

void AddStatusCommands(CommandTable& table) {
  std::vector<Command>& c = table.subsystem;
  AddRegister(c, "STATus:OPERation", &StatusSystem::operation);
  AddRegister(c, "STATus:QUEStionable", &StatusSystem::questionable);
  c.push_back(Action("STATus:PRESet", [](Supply& s) {
    s.Status().operation.Preset();
    s.Status().questionable.Preset();
  }));

  std::vector<Command>& common = table.common;
  common.push_back(Action("CLS", [](Supply& s) { s.Status().Clear(); }));
  common.push_back(ByteSetting("ESE", &StatusSystem::ese));
  common.push_back(ByteSetting("SRE", &StatusSystem::sre));
  common.push_back(QueryOnly("ESR", [](Supply& s) {
    std::uint8_t value = s.Status().esr;
    s.Status().esr = 0;  // reading the event register clears it
    return std::to_string(value);
  }));
  common.push_back(QueryOnly("IDN", [](Supply& s) { return s.Identity(); }));
  common.push_back(Command{HeaderPattern("OPC"),
                           [](Supply& s, const Args& a) {
                             a.Expect(0, 0);
                             s.OperationCompleteCommand();
                           },
                           [](Supply&, const Args& a) {
                             a.Expect(0, 0);
                             // Answered at once, even while a triggered step waits: replies are
                             // never deferred.
                             return std::string("1");
                           }});
  common.push_back(Action("RST", [](Supply& s) { s.Reset(); }));
  common.push_back(
      QueryOnly("STB", [](Supply& s) { return std::to_string(s.Status().StatusByte(false)); }));
  common.push_back(
      QueryOnly("TST", [](Supply& s) { return std::to_string(s.State().selfTestResult); }));
  common.push_back(Action("WAI", [](Supply&) {}));
}

}  // namespace halvx::sim
