// Status registers, error queue and service request of the emulator.
#include "sim/status_system.h"

namespace halvx::sim {
namespace {

// The Standard Event Status Register bit an error of this class sets.
std::uint8_t EventBitOf(ScpiErrorClass errorClass) {
  using namespace status_bits;
  switch (errorClass) {
    case ScpiErrorClass::kCommand: return kEsrCommandError;
    case ScpiErrorClass::kExecution: return kEsrExecutionError;
    case ScpiErrorClass::kDeviceDependent: return kEsrDeviceError;
    case ScpiErrorClass::kQuery: return kEsrQueryError;
    // A code of class kNone maps to 0, so PushError then sets no ESR bit.
    case ScpiErrorClass::kNone: break;
  }
  return 0;
}

}  // namespace

void ErrorQueue::Push(ScpiError code) {
  // A full queue never grows: its newest entry is overwritten with kQueueOverflow. With 20 entries
  // queued, a 21st push turns entry 20 into the overflow code and both that entry and the new code
  // are lost.
  if (entries_.size() >= kCapacity) {
    entries_.back() = ScpiError::kQueueOverflow;
    return;
  }
  entries_.push_back(code);
}

ScpiError ErrorQueue::Pop() {
  if (entries_.empty()) return ScpiError::kNoError;
  ScpiError code = entries_.front();
  entries_.pop_front();
  return code;
}

std::string FormatErrorEntry(ScpiError code) {
  return std::to_string(Number(code)) + ",\"" + std::string(ScpiErrorText(code)) + "\"";
}

void ScpiRegister::SetCondition(std::uint16_t value) {
  // Only rising and falling edges reach the event register. Example: condition 0x0001 and new
  // value 0x0100 give rising 0x0100 and falling 0x0001; with the preset filters (ptr 0x7FFF, ntr
  // 0) the event register gains only 0x0100. Event bits stay latched until ReadEvent.
  value &= status_bits::kRegisterBits;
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

// Condition and event are left as they are; only the enable mask and the filters change.
void ScpiRegister::Preset() {
  enable = 0;
  ptr = status_bits::kRegisterBits;
  ntr = 0;
}

void StatusSystem::PushError(ScpiError code) {
  errors.Push(code);
  esr = static_cast<std::uint8_t>(esr | EventBitOf(ClassOf(code)));
}

std::uint8_t StatusSystem::StatusByte(bool messageAvailable) const {
  using namespace status_bits;
  std::uint8_t stb = 0;
  if (!errors.Empty()) stb |= kStbErrorAvailable;
  if (questionable.Summary()) stb |= kStbQuestionable;
  if (messageAvailable) stb |= kStbMessageAvailable;
  if ((esr & ese) != 0) stb |= kStbEventStatus;
  if (operation.Summary()) stb |= kStbOperation;
  // MSS summarises the other seven bits ANDed with SRE; SRE bit 6 is masked out of that test.
  if ((stb & sre & ~kStbMasterSummary) != 0) stb |= kStbMasterSummary;
  return stb;
}

std::uint8_t StatusSystem::SerialPoll(bool messageAvailable) {
  using namespace status_bits;
  // The update runs first so that an enabled bit rising since the last look sets RQS before this
  // poll reports it; requesting_ is left alone, so a summary that stays non-zero does not raise
  // again after the poll.
  UpdateServiceRequest();
  auto stb = static_cast<std::uint8_t>(StatusByte(messageAvailable) & ~kStbMasterSummary);
  if (rqs_) stb |= kStbMasterSummary;
  rqs_ = false;
  return stb;
}

// Condition registers, enables, filters, SRE, ESE and a pending RQS are left unchanged.
void StatusSystem::Clear() {
  esr = 0;
  errors.Clear();
  operation.event = 0;
  questionable.event = 0;
  opcPending = false;
}

void StatusSystem::OperationsFinished() {
  if (!opcPending) return;
  opcPending = false;
  esr |= status_bits::kEsrOperationComplete;
}

void StatusSystem::UpdateServiceRequest() {
  // Bit 6 of SRE means nothing: MSS and RQS summarise the other seven bits.
  bool now = (StatusByte(messageAvailable) & sre & ~status_bits::kStbMasterSummary) != 0;
  if (now && !requesting_) {
    rqs_ = true;
    ++raised_;
  }
  requesting_ = now;
}

std::uint32_t StatusSystem::TakeRaisedRequests() {
  std::uint32_t n = raised_;
  raised_ = 0;
  return n;
}

}  // namespace halvx::sim
