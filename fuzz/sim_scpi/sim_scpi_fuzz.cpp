// libFuzzer target: feeds arbitrary bytes to the emulator's SCPI parser and instrument, one
// program message per line, as the transports would. Every input must leave the instrument
// answering and its error queue well-formed; a crash, hang or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sim/instrument.h"
#include "sim/scpi_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvx::sim;
  static Instrument* shared = new Instrument();  // state carries over, as on a real supply
  Instrument fresh;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  int messages = 0;
  while (!input.empty() && messages < 64) {  // bounded work per input
    std::size_t nl = input.find('\n');
    std::string_view message = input.substr(0, nl);
    input = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
    ++messages;
    // SIMulation power cycles and faults are fine; huge delays only matter to transports.
    fresh.Execute(message);
    shared->Execute(message);
    Instrument::IsControlMessage(message);
    ScpiParser parser(message);
    ScpiUnit unit;
    try {
      for (int i = 0; i < 1000 && parser.Next(unit); ++i) {
      }
    } catch (const std::exception&) {
    }
  }
  // The instrument still answers, and errors read back in the standard form.
  if (!fresh.Execute("*OPC?").hasReply) std::abort();
  Instrument::Response error = fresh.Execute("SYST:ERR?");
  if (!error.hasReply || error.text.find(",\"") == std::string::npos) std::abort();
  shared->Faults().Clear();
  return 0;
}
