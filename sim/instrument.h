// The emulated HLX supply as the transports see it: program messages executed through the
// emulator's own parser and command table, serial poll, bus trigger, power cycle and the
// service requests it raises, one caller at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/fault_injector.h"
#include "sim/scpi_errors.h"
#include "sim/supply.h"

namespace halvx::sim {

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
  void ReportError(ScpiError code);
  // Serial poll (VXI-11 device_readstb): bit 6 is RQS, which the poll clears;
  // `messageAvailable` is the link's MAV.
  std::uint8_t SerialPoll(bool messageAvailable);
  // For transports that queue replies: whether any reply waits to be read (MAV, as far as the
  // service request is concerned). Each such transport is a source of its own (a bit), so that
  // one transport's empty queue does not hide another's reply.
  static constexpr unsigned kVxi11Replies = 1;
  static constexpr unsigned kHislipReplies = 2;
  void SetMessageAvailable(bool available, unsigned source = kVxi11Replies);

  // Called once per service request raised, with the status byte (RQS in bit 6) and with the
  // instrument's lock held: it must neither block nor call back into the instrument.
  using ServiceRequestListener = std::function<void(std::uint8_t statusByte)>;
  // Replaces every listener; an empty function removes them all.
  void SetServiceRequestListener(ServiceRequestListener listener);
  // Adds a listener beside the others (each transport that pushes requests has its own); the
  // token removes it.
  [[nodiscard]] int AddServiceRequestListener(ServiceRequestListener listener);
  void RemoveServiceRequestListener(int token);
  // Group execute trigger (VXI-11 device_trigger, *TRG).
  void BusTrigger();
  // Power-off and on: volatile state is lost, the output follows the power-on state.
  void PowerCycle();

  void SetClock(Clock clock);
  // The fault injector locks itself: transports use it outside the instrument's lock.
  FaultInjector& Faults() { return supply_.Faults(); }

 private:
  // Looks for a new service request after a change and tells the listener; with the lock held.
  void RaiseServiceRequests();

  std::mutex mutex_;
  Supply supply_;
  Clock clock_;
  std::vector<std::pair<int, ServiceRequestListener>> listeners_;
  int nextListener_ = 1;
  unsigned replySources_ = 0;  // the sources whose replies wait to be read
};

}  // namespace halvx::sim
