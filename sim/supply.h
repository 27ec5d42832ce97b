// The emulated HLX supply itself, without locking or parsing: set points, protections, output,
// power-on state, watchdog, trigger system, memories, external control and configuration
// settings, the status system, the load model and the faults. The command handlers change it;
// the Instrument serialises every access.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/fault_injector.h"
#include "sim/model_table.h"
#include "sim/status_system.h"

namespace halvx::sim {

enum class PonState { kSafe, kAuto, kForce };
enum class TriggerSource { kImmediate, kBus };
enum class ExternalSource { kNone, kVoltage, kResistanceP, kResistanceN };
enum class Polarity { kNegative, kPositive };
enum class ExternalLogic { kLow, kHigh };
enum class OneControl { kMaster, kParallel, kSeries };
enum class StartupPriority { kCV, kCC };

struct PresetMemory {
  double current = 0.0;
  double voltage = 0.0;
  double ocp = 0.0;
  double ovp = 0.0;
};

struct InstrumentState {
  double voltage = 0.0;    // VOLT
  double current = 0.0;    // CURR
  double ovp = 0.0;        // VOLT:PROT
  double ocp = 0.0;        // CURR:PROT
  bool ovpEnabled = true;  // VOLT:PROT:STAT
  bool ocpEnabled = true;  // CURR:PROT:STAT
  bool output = false;     // OUTP
  bool ovpTripped = false;
  bool ocpTripped = false;
  bool watchdogTripped = false;
  PonState ponState = PonState::kSafe;  // OUTP:PON
  double watchdogDelay = 0.0;           // OUTP:PROT:WDOG, seconds, 0 = off
  TriggerSource triggerSource = TriggerSource::kImmediate;
  double triggeredVoltage = 0.0;  // VOLT:TRIG
  double triggeredCurrent = 0.0;  // CURR:TRIG
  bool triggerInitiated = false;  // INIT:TRAN done, waiting for TRIG:TRAN
  std::array<PresetMemory, 3> memories{};
  bool recallConfirmation = false;
  ExternalSource ccSource = ExternalSource::kNone;
  ExternalSource cvSource = ExternalSource::kNone;
  Polarity ccPolarity = Polarity::kNegative;
  Polarity cvPolarity = Polarity::kNegative;
  Polarity outputPolarity = Polarity::kNegative;
  Polarity protectionPolarity = Polarity::kNegative;
  bool externalOutputControl = false;  // OUTP:EXT
  ExternalLogic externalLogic = ExternalLogic::kLow;
  OneControl oneControl = OneControl::kMaster;
  bool remoteSensing = false;
  StartupPriority startupPriority = StartupPriority::kCV;
  double loadOhms = 10.0;  // +infinity = open circuit
  int selfTestResult = 0;
};

struct InstrumentOptions {
  std::string model{kDefaultModel};
  std::string serialNumber;  // empty: derived from the model
  std::string firmware = "1.04";
  double loadOhms = 10.0;  // +infinity = open circuit, 0 = short
};

struct Measurement {
  double voltage = 0.0;
  double current = 0.0;
  bool constantCurrent = false;  // false: constant voltage (or output off)
};

class Supply {
 public:
  // Throws std::invalid_argument for an unknown model.
  explicit Supply(const InstrumentOptions& options);
  Supply(const Supply&) = delete;
  Supply& operator=(const Supply&) = delete;

  InstrumentState& State() { return state_; }
  StatusSystem& Status() { return status_; }
  FaultInjector& Faults() { return faults_; }
  const ModelRating& Rating() const { return *model_; }
  // The *IDN? reply: manufacturer, model, serial number, firmware.
  std::string Identity() const;

  void Reset();  // *RST: set points, output, protections' trips, watchdog and trigger system
  // TRIG:TRAN, *TRG, device_trigger: the triggered levels apply; -211 unless initiated.
  void Trigger();
  // INIT:TRAN: immediate source applies at once, bus waits for a trigger; -213 when waiting.
  void Initiate();
  // ABOR: the waiting step is given up; it no longer keeps *OPC pending.
  void Abort();
  // *OPC: operation complete now, or once the pending triggered step has been applied.
  void OperationCompleteCommand();
  // A triggered step waits for its trigger: the one operation that can be pending.
  bool OperationPending() const { return state_.triggerInitiated; }
  void ClearProtection();  // every trip, so the output may be switched on again
  // Trips a protection as if the output had exceeded it: the output goes off.
  enum class Trip { kOverVoltage, kOverCurrent, kWatchdog };
  void ForceTrip(Trip trip);
  // Memory 1 to 3; -222 for another number.
  PresetMemory& Memory(long number);
  PresetMemory CaptureMemory() const;
  void ApplyMemory(const PresetMemory& m);
  // Power off and on: trips, the trigger system and the status system are lost, the output
  // follows the power-on state.
  void PowerCycle();

  // What the output delivers into the load now (constant voltage or constant current).
  Measurement Measure() const;
  // Trips the protections the output exceeds, sets the condition registers and looks for a
  // new service request.
  void UpdateStatus();
  // Every message and poll is activity: a silence longer than the watchdog delay has switched
  // the output off by `now` (seconds, monotonic).
  void NoteActivity(double now);
  void RestartActivity(double now) { lastActivity_ = now; }

 private:
  const ModelRating* model_;
  std::string serialNumber_;
  std::string firmware_;
  InstrumentState state_;
  StatusSystem status_;
  FaultInjector faults_;
  double lastActivity_ = 0.0;
};

}  // namespace halvx::sim
