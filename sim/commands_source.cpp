// SOURce subsystem: voltage and current set points, their triggered levels, and the external
// analog sources of constant-voltage and constant-current control.
#include "sim/command_table.h"

namespace halvx::sim {
namespace {

constexpr std::array<std::string_view, 4> kExternalSources = {"NONE", "VOLTage", "RESP", "RESN"};

// *RST sets 0 V and the rated current; MIN, MAX and DEF follow the model's ratings.
Range VoltageRange(const Supply& s) { return Range{0.0, s.Rating().ratedVoltage, 0.0}; }
Range CurrentRange(const Supply& s) {
  return Range{0.0, s.Rating().ratedCurrent, s.Rating().ratedCurrent};
}

}  // namespace

void AddSourceCommands(CommandTable& table) {
  std::vector<Command>& c = table.subsystem;
  c.push_back(RealSetting("[SOURce#:]VOLTage[:LEVel][:IMMediate][:AMPLitude]", VoltageRange,
                          &InstrumentState::voltage, Unit::kVolt));
  c.push_back(RealSetting("[SOURce#:]VOLTage[:LEVel]:TRIGgered[:AMPLitude]", VoltageRange,
                          &InstrumentState::triggeredVoltage, Unit::kVolt));
  c.push_back(ChoiceSetting("[SOURce#:]VOLTage:EXTernal:SOURce", &InstrumentState::cvSource,
                            kExternalSources));
  c.push_back(RealSetting("[SOURce#:]CURRent[:LEVel][:IMMediate][:AMPLitude]", CurrentRange,
                          &InstrumentState::current, Unit::kAmp));
  c.push_back(RealSetting("[SOURce#:]CURRent[:LEVel]:TRIGgered[:AMPLitude]", CurrentRange,
                          &InstrumentState::triggeredCurrent, Unit::kAmp));
  c.push_back(ChoiceSetting("[SOURce#:]CURRent:EXTernal:SOURce", &InstrumentState::ccSource,
                            kExternalSources));
}

}  // namespace halvx::sim
