// The raw TCP socket transport (VISA "TCPIP0::host::port::SOCKET"): newline-terminated messages,
// several clients, one thread each.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "sim/connection_threads.h"
#include "sim/instrument.h"
#include "sim/log.h"
#include "sim/net.h"

namespace halvx::sim {

class SocketServer {
 public:
  SocketServer(Instrument& instrument, const StopSignal& stop, const Log& log)
      : instrument_(instrument), stop_(stop), log_(log) {}
  ~SocketServer() { Join(); }

  // Binds and starts accepting; false with a message on failure.
  [[nodiscard]] bool Start(const std::string& address, std::uint16_t port, std::string* error);
  std::uint16_t Port() const { return port_; }
  // Waits for the accept loop and every connection after the stop signal.
  void Join();

 private:
  void AcceptLoop();
  void Serve(int fd);

  Instrument& instrument_;
  const StopSignal& stop_;
  const Log& log_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptThread_;
  ConnectionThreads connections_;
};

}  // namespace halvx::sim
