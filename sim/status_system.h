// IEEE 488.2 and SCPI status reporting of the emulator: the error queue, the Standard Event
// Status Register, the operation and questionable registers, the status byte and the service
// request it raises.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "sim/scpi_errors.h"

namespace halvx::sim {

// Bits of the registers, documented in the README.
namespace status_bits {
inline constexpr std::uint16_t kRegisterBits = 0x7FFF;  // bit 15 of a SCPI register is never used

inline constexpr std::uint8_t kEsrOperationComplete = 0x01;
inline constexpr std::uint8_t kEsrQueryError = 0x04;
inline constexpr std::uint8_t kEsrDeviceError = 0x08;
inline constexpr std::uint8_t kEsrExecutionError = 0x10;
inline constexpr std::uint8_t kEsrCommandError = 0x20;
inline constexpr std::uint8_t kEsrPowerOn = 0x80;

inline constexpr std::uint16_t kOperWaitingForTrigger = 0x0020;
inline constexpr std::uint16_t kOperConstantVoltage = 0x0100;
inline constexpr std::uint16_t kOperConstantCurrent = 0x0400;

inline constexpr std::uint16_t kQuesOverVoltage = 0x0001;
inline constexpr std::uint16_t kQuesOverCurrent = 0x0002;
inline constexpr std::uint16_t kQuesOverTemperature = 0x0010;
inline constexpr std::uint16_t kQuesWatchdog = 0x0200;

inline constexpr std::uint8_t kStbErrorAvailable = 0x04;
inline constexpr std::uint8_t kStbQuestionable = 0x08;
inline constexpr std::uint8_t kStbMessageAvailable = 0x10;
inline constexpr std::uint8_t kStbEventStatus = 0x20;
inline constexpr std::uint8_t kStbMasterSummary = 0x40;
inline constexpr std::uint8_t kStbOperation = 0x80;
}  // namespace status_bits

// SCPI error/event queue: first in, first out; when full, the newest entry becomes -350.
class ErrorQueue {
 public:
  static constexpr std::size_t kCapacity = 20;

  void Push(ScpiError code);
  // Removes and returns the oldest entry; "No error" when empty.
  ScpiError Pop();
  std::size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  void Clear() { entries_.clear(); }

 private:
  std::deque<ScpiError> entries_;
};

// The reply to "SYST:ERR?" for an error number: -113,"Undefined header".
std::string FormatErrorEntry(ScpiError code);

// A SCPI register set: condition, positive and negative transition filters, event, enable.
struct ScpiRegister {
  std::uint16_t condition = 0;
  std::uint16_t event = 0;
  std::uint16_t enable = 0;
  std::uint16_t ptr = status_bits::kRegisterBits;
  std::uint16_t ntr = 0;

  void SetCondition(std::uint16_t value);
  std::uint16_t ReadEvent();  // reading an event register clears it
  bool Summary() const { return (event & enable) != 0; }
  void Preset();  // STAT:PRES: enable 0, filters to "rising edges only"
};

struct StatusSystem {
  ErrorQueue errors;
  std::uint8_t esr = status_bits::kEsrPowerOn;
  std::uint8_t ese = 0;
  std::uint8_t sre = 0;
  ScpiRegister operation;
  ScpiRegister questionable;
  // MAV as the service request sees it: some transport holds a reply not yet read.
  bool messageAvailable = false;
  // *OPC was sent while an operation was pending: ESR bit 0 follows when none is left.
  bool opcPending = false;

  // Queues an error and sets the event bit of its class.
  void PushError(ScpiError code);
  // The status byte as *STB? reads it: bit 6 is MSS, the summary of the enabled bits.
  // `messageAvailable` is the asking transport's MAV (reply waiting to be read).
  std::uint8_t StatusByte(bool messageAvailable) const;
  // The status byte as a serial poll reads it: bit 6 is RQS, which the poll clears.
  std::uint8_t SerialPoll(bool messageAvailable);
  // *CLS: event registers, the error queue and a pending *OPC (enables and filters stay).
  void Clear();
  // Operations that were pending have finished: a pending *OPC sets operation complete.
  void OperationsFinished();

  // Looks for a new reason for service: (status byte & SRE) going from zero to non-zero raises
  // one request (sets RQS). Call after every change of the registers.
  void UpdateServiceRequest();
  // The requests raised since the last call, counted once each.
  std::uint32_t TakeRaisedRequests();
  bool RequestPending() const { return rqs_; }

 private:
  bool rqs_ = false;         // serial-poll request bit: set by a request, cleared by the poll
  bool requesting_ = false;  // the enabled summary was non-zero at the last look
  std::uint32_t raised_ = 0;
};

}  // namespace halvx::sim
