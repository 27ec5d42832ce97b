// Behaviour of the emulated supply: reset, load model and protections, status conditions,
// trigger system, memories, power cycle and watchdog.
#include "sim/supply.h"

#include <cmath>
#include <stdexcept>

#include "sim/scpi_errors.h"

namespace halvx::sim {
namespace {

// Levels this close count as equal: a protection trips only when really exceeded.
constexpr double kEpsilon = 1e-9;

}  // namespace

Supply::Supply(const InstrumentOptions& options)
    : model_(FindModel(options.model)), firmware_(options.firmware) {
  // An unknown model throws before any state is set. Without a given serial number, one is built
  // from the model's serial prefix.
  if (model_ == nullptr) throw std::invalid_argument("unknown model: " + options.model);
  serialNumber_ = options.serialNumber.empty() ? std::string(model_->serialPrefix) + "-000417"
                                               : options.serialNumber;
  // Reset does not touch the load or the memories, so both are set afterwards; each memory starts
  // at rated current, 0 V and the maximum OCP and OVP. UpdateStatus then brings the registers in
  // line with that state.
  Reset();
  state_.loadOhms = options.loadOhms;
  for (PresetMemory& m : state_.memories) {
    m = PresetMemory{model_->ratedCurrent, 0.0, model_->ocpMax, model_->ovpMax};
  }
  UpdateStatus();
}

std::string Supply::Identity() const {
  // The four comma-separated fields are manufacturer, model, serial number and firmware.
  return "Tarnell," + std::string(model_->name) + "," + serialNumber_ + "," + firmware_;
}

void Supply::Reset() {
  // Load resistance, power-on state, memories and the status registers are left alone; from the
  // status system, only a pending *OPC is cleared.
  InstrumentState& s = state_;
  s.voltage = 0.0;
  s.current = model_->ratedCurrent;
  s.ovp = model_->ovpMax;
  s.ocp = model_->ocpMax;
  s.ovpEnabled = true;
  s.ocpEnabled = true;
  s.output = false;
  s.ovpTripped = s.ocpTripped = s.watchdogTripped = false;
  s.watchdogDelay = 0.0;
  s.triggerSource = TriggerSource::kImmediate;
  // Copying the levels into the triggered values means an INIT with no new trigger levels
  // re-applies the present ones.
  s.triggeredVoltage = s.voltage;
  s.triggeredCurrent = s.current;
  s.triggerInitiated = false;
  status_.opcPending = false;  // *RST leaves *OPC idle; it does not complete it
}

void Supply::Trigger() {
  InstrumentState& s = state_;
  // A trigger when not initiated fails; otherwise it applies the pending levels, disarms and
  // completes any pending *OPC.
  if (!s.triggerInitiated) Fail(ScpiError::kTriggerIgnored);
  s.voltage = s.triggeredVoltage;
  s.current = s.triggeredCurrent;
  s.triggerInitiated = false;
  status_.OperationsFinished();
}

void Supply::Initiate() {
  InstrumentState& s = state_;
  // A second INIT while armed fails. The immediate source applies the levels at once and never
  // arms, so it never reports waiting for trigger.
  if (s.triggerInitiated) Fail(ScpiError::kInitIgnored);
  if (s.triggerSource == TriggerSource::kImmediate) {
    s.voltage = s.triggeredVoltage;
    s.current = s.triggeredCurrent;
  } else {
    s.triggerInitiated = true;
  }
}

void Supply::Abort() {
  // Abort disarms even when nothing was initiated and still completes a pending *OPC.
  state_.triggerInitiated = false;
  status_.OperationsFinished();
}

void Supply::OperationCompleteCommand() {
  // With an operation pending, ESR bit 0 is deferred until OperationsFinished; otherwise it is set
  // at once.
  if (OperationPending()) {
    status_.opcPending = true;
  } else {
    status_.esr |= status_bits::kEsrOperationComplete;
  }
}

void Supply::ForceTrip(Trip trip) {
  InstrumentState& s = state_;
  switch (trip) {
    case Trip::kOverVoltage: s.ovpTripped = true; break;
    case Trip::kOverCurrent: s.ocpTripped = true; break;
    case Trip::kWatchdog: s.watchdogTripped = true; break;
  }
  // Any forced trip turns the output off; the questionable bits follow at the next UpdateStatus.
  s.output = false;
}

void Supply::ClearProtection() {
  // Clearing the trips does not turn the output back on.
  state_.ovpTripped = false;
  state_.ocpTripped = false;
  state_.watchdogTripped = false;
}

PresetMemory& Supply::Memory(long number) {
  // Memory numbers are 1-based: number 1 is index 0, and 0 or a number beyond the last memory
  // fails with a data-out-of-range error.
  if (number < 1 || number > static_cast<long>(state_.memories.size())) {
    Fail(ScpiError::kDataOutOfRange);
  }
  return state_.memories[static_cast<std::size_t>(number - 1)];
}

PresetMemory Supply::CaptureMemory() const {
  // The fields follow PresetMemory's order of current, voltage, OCP and OVP, the same order the
  // constructor uses.
  return PresetMemory{state_.current, state_.voltage, state_.ocp, state_.ovp};
}

void Supply::ApplyMemory(const PresetMemory& m) {
  // Only levels and protection limits change; the output and protection enables stay as they were.
  state_.current = m.current;
  state_.voltage = m.voltage;
  state_.ocp = m.ocp;
  state_.ovp = m.ovp;
}

void Supply::PowerCycle() {
  InstrumentState& s = state_;
  const bool wasOn = s.output;
  s.ovpTripped = s.ocpTripped = s.watchdogTripped = false;
  s.triggerInitiated = false;
  // The replies the transports hold are theirs: they outlive the status system.
  const bool messageAvailable = status_.messageAvailable;
  // The whole status system is rebuilt, so the ESR comes back holding only its power-on bit while
  // transport MAV is carried over. Set levels are kept, and the power-on state then decides the
  // output.
  status_ = StatusSystem{};
  status_.messageAvailable = messageAvailable;
  switch (s.ponState) {
    case PonState::kSafe: s.output = false; break;
    case PonState::kAuto: s.output = wasOn; break;
    case PonState::kForce: s.output = true; break;
  }
}

Measurement Supply::Measure() const {
  const InstrumentState& s = state_;
  Measurement m;
  // Output off gives a default Measurement. An infinite load is an open circuit: full set voltage
  // and no current.
  if (!s.output) return m;
  double r = s.loadOhms;
  if (std::isinf(r)) {
    m.voltage = s.voltage;
    return m;
  }
  // A load of zero or less is a short: the supply is in constant current at its set limit when the
  // set voltage is positive, and the voltage keeps its default.
  if (r <= 0.0) {
    m.constantCurrent = s.voltage > 0.0;
    m.current = m.constantCurrent ? s.current : 0.0;
    return m;
  }
  // Example: 10 V into 5 Ω wants 2 A. A 1 A limit gives constant current at 1 A and 5 V, while a 3
  // A limit gives constant voltage at 10 V and 2 A.
  double wanted = s.voltage / r;
  if (wanted > s.current + kEpsilon) {
    m.constantCurrent = true;
    m.current = s.current;
    m.voltage = s.current * r;
  } else {
    m.voltage = s.voltage;
    m.current = wanted;
  }
  return m;
}

void Supply::UpdateStatus() {
  using namespace status_bits;
  InstrumentState& s = state_;
  if (s.output) {
    Measurement m = Measure();
    // The limits are checked against measured values, with OVP taking precedence; a reading within
    // kEpsilon of the limit does not trip.
    if (s.ovpEnabled && m.voltage > s.ovp + kEpsilon) {
      s.ovpTripped = true;
      s.output = false;
    } else if (s.ocpEnabled && m.current > s.ocp + kEpsilon) {
      s.ocpTripped = true;
      s.output = false;
    }
  }
  // Conditions are built after any trip, so a trip in this same call clears the CV or CC bit and
  // sets its questionable bit before the service request is checked.
  std::uint16_t oper = 0;
  if (s.output) oper |= Measure().constantCurrent ? kOperConstantCurrent : kOperConstantVoltage;
  if (s.triggerInitiated) oper |= kOperWaitingForTrigger;
  std::uint16_t ques = 0;
  if (s.ovpTripped) ques |= kQuesOverVoltage;
  if (s.ocpTripped) ques |= kQuesOverCurrent;
  if (s.watchdogTripped) ques |= kQuesWatchdog;
  status_.operation.SetCondition(oper);
  status_.questionable.SetCondition(ques);
  status_.UpdateServiceRequest();
}

void Supply::NoteActivity(double now) {
  InstrumentState& s = state_;
  // A delay of 0 disables the watchdog. Example: delay 5, last activity at 10 and now 16 gives 6 >
  // 5, so the output trips. The activity time is updated on every call, tripped or not.
  if (s.output && s.watchdogDelay > 0.0 && now - lastActivity_ > s.watchdogDelay) {
    s.output = false;
    s.watchdogTripped = true;
  }
  lastActivity_ = now;
  UpdateStatus();
}

}  // namespace halvx::sim
