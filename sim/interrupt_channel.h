// The emulator's client end of a VXI-11 interrupt channel: one persistent TCP connection to the
// controller's DEVICE_INTR server, over which each service request goes as a one-way
// device_intr_srq call, sent by a thread of its own so that no core channel ever waits on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "sim/fault_injector.h"
#include "sim/log.h"
#include "sim/net.h"

namespace halvx::sim {

class InterruptChannel {
 public:
  struct Target {
    std::uint32_t address = 0;  // IPv4, as a number (127.0.0.1 is 0x7F000001)
    std::uint16_t port = 0;
    std::uint32_t prog = 0;
    std::uint32_t vers = 0;
  };
  // Calls waiting to be sent; a controller that lets more pile up loses the newest.
  static constexpr std::size_t kMaxQueued = 256;
  // Longest the connection may take to open, and a call to leave once started.
  static constexpr int kConnectTimeoutMs = 3000;
  static constexpr int kSendTimeoutMs = 5000;

  // Connects to the controller and starts the sender; nullptr and the reason when the
  // connection cannot be made. `faults`, `stop` and `log` must outlive the channel.
  static std::unique_ptr<InterruptChannel> Open(const Target& target, FaultInjector& faults,
                                                const StopSignal& stop, const Log& log,
                                                std::string* error);
  ~InterruptChannel();
  InterruptChannel(const InterruptChannel&) = delete;
  InterruptChannel& operator=(const InterruptChannel&) = delete;

  // Queues one device_intr_srq carrying `handle`; never blocks. False when the channel has
  // closed or its queue is full (the call is dropped).
  bool Post(std::string_view handle);
  // False once the controller has gone: closed or reset the connection, or stopped reading.
  bool Alive() const;
  // Stops the sender and closes the connection; returns as soon as the sender has ended,
  // which it does at once (it never blocks in a call).
  void Close();

 private:
  InterruptChannel(int fd, const Target& target, FaultInjector& faults, const StopSignal& stop,
                   const Log& log);
  void Run();
  // Scans what the controller sends back: the reply awaited under the "await reply" fault ends
  // the wait; any other reply is dropped.
  void Drain(std::string_view bytes);

  int fd_;
  int wake_;  // eventfd: a call was queued, or Close() was called
  Target target_;
  FaultInjector& faults_;
  const StopSignal& stop_;
  const Log& log_;
  std::thread sender_;

  mutable std::mutex mutex_;
  std::deque<std::string> queue_;  // handles of calls not yet sent
  bool closing_ = false;
  bool alive_ = true;

  // Sender thread only: the record-marked replies coming back, scanned for their xids.
  struct ReplyScan {
    std::uint32_t mark = 0;
    int markBytes = 0;
    std::uint32_t fragmentLeft = 0;
    bool lastFragment = false;
    std::string head;  // the first 8 bytes of the record: xid and message type
  } scan_;
  std::uint32_t awaitedXid_ = 0;
  bool awaiting_ = false;
};

}  // namespace halvx::sim
