// The emulated HLX supply: its state, its load model, its status system, and the execution of
// SCPI program messages through the emulator's own parser and command table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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
  double voltage = 0.0;           // VOLT
  double current = 0.0;           // CURR
  double ovp = 0.0;               // VOLT:PROT
  double ocp = 0.0;               // CURR:PROT
  bool ovpEnabled = true;         // VOLT:PROT:STAT
  bool ocpEnabled = true;         // CURR:PROT:STAT
  bool output = false;            // OUTP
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
  std::string serialNumber;     // empty: derived from the model
  std::string firmware = "1.04";
  double loadOhms = 10.0;       // +infinity = open circuit, 0 = short
};

struct Measurement {
  double voltage = 0.0;
  double current = 0.0;
  bool constantCurrent = false;  // false: constant voltage (or output off)
};

class Instrument {
 public:
  using Clock = std::function<double()>;  // seconds, monotonic

  // Throws std::invalid_argument for an unknown model.
  explicit Instrument(const InstrumentOptions& options = {});
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  struct Response {
    std::string text;          // response message units joined by ';', no terminator
    bool hasReply = false;     // at least one query was answered
    bool controlOnly = false;  // every unit was a SIMulation control command
  };

  // Executes one program message (without its terminator). Never throws for bad input: every
  // problem becomes an entry of the error queue.
  Response Execute(std::string_view message);

  // True when every unit of the message is a SIMulation control command; such messages are
  // exempt from fault injection.
  static bool IsControlMessage(std::string_view message);

  // For transports: queue an error (-363 input overrun, -410 query interrupted ...).
  void ReportError(int code);
  // Serial poll (VXI-11 device_readstb); `messageAvailable` is the link's MAV.
  std::uint8_t StatusByte(bool messageAvailable);
  // Group execute trigger (VXI-11 device_trigger, *TRG).
  void BusTrigger();
  // Power-off and on: volatile state is lost, the output follows the power-on state.
  void PowerCycle();

  void SetClock(Clock clock);
  FaultInjector& Faults() { return faults_; }
  const ModelRating& Model() const { return *model_; }
  std::string Identity() const;
  InstrumentState State() const;
  StatusSystem Status() const;
  Measurement Measure() const;

 private:
  class Args;
  struct Command;
  static const std::vector<Command>& Commands();
  static const std::vector<Command>& CommonCommands();

  void Reset();                       // *RST
  void TouchActivity();               // watchdog bookkeeping
  void UpdateStatus();                // trips and condition registers
  Measurement MeasureLocked() const;
  void Trigger();  // TRIG:TRAN, *TRG, device_trigger: apply the triggered levels
  void ApplyMemory(const PresetMemory& m);
  PresetMemory CaptureMemory() const;

  mutable std::mutex mutex_;
  const ModelRating* model_;
  std::string serialNumber_;
  std::string firmware_;
  InstrumentState state_;
  StatusSystem status_;
  FaultInjector faults_;
  Clock clock_;
  double lastActivity_ = 0.0;
};

// Number formats of the replies: set points, levels and measurements as the shortest decimal of
// up to 10 significant digits ("12.5", "0.001", "1E-05"); integers as NR1.
std::string FormatReal(double value);

}  // namespace halvx::sim
