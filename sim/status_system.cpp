// Status registers and error queue of the emulator.
#include "sim/status_system.h"

#include "sim/scpi_errors.h"

namespace halvx::sim {

void ErrorQueue::Push(int code) {
  if (entries_.size() >= kCapacity) {
    entries_.back() = kQueueOverflow;
    return;
  }
  entries_.push_back(code);
}

int ErrorQueue::Pop() {
  if (entries_.empty()) return kNoError;
  int code = entries_.front();
  entries_.pop_front();
  return code;
}

std::string FormatErrorEntry(int code) {
  return std::to_string(code) + ",\"" + std::string(ScpiErrorText(code)) + "\"";
}

void ScpiRegister::SetCondition(std::uint16_t value) {
  value &= 0x7FFF;
  auto rising = static_cast<std::uint16_t>(~condition & value);
  auto falling = static_cast<std::uint16_t>(condition & ~value);
  event = static_cast<std::uint16_t>(event | (rising & ptr) | (falling & ntr));
  condition = value;
}

std::uint16_t ScpiRegister::ReadEvent() {
  std::uint16_t value = event;
  event = 0;
  return value;
}

void ScpiRegister::Preset() {
  enable = 0;
  ptr = 0x7FFF;
  ntr = 0;
}

void StatusSystem::PushError(int code) {
  errors.Push(code);
  esr = static_cast<std::uint8_t>(esr | ScpiErrorEsrBit(code));
}

std::uint8_t StatusSystem::StatusByte(bool messageAvailable) const {
  using namespace status_bits;
  std::uint8_t stb = 0;
  if (!errors.Empty()) stb |= kStbErrorAvailable;
  if (questionable.Summary()) stb |= kStbQuestionable;
  if (messageAvailable) stb |= kStbMessageAvailable;
  if ((esr & ese) != 0) stb |= kStbEventStatus;
  if (operation.Summary()) stb |= kStbOperation;
  if ((stb & sre & ~kStbMasterSummary) != 0) stb |= kStbMasterSummary;
  return stb;
}

void StatusSystem::Clear() {
  esr = 0;
  errors.Clear();
  operation.event = 0;
  questionable.event = 0;
}

}  // namespace halvx::sim
