// A minimal portmapper of the emulator's own (program 100000 version 2 over TCP and UDP: NULL,
// SET, UNSET, GETPORT, DUMP), for machines where no rpcbind answers on port 111.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/connection_threads.h"
#include "sim/log.h"
#include "sim/net.h"
#include "sim/portmapper_protocol.h"
#include "sim/rpc.h"

namespace halvx::sim {

// SET and UNSET are accepted from peers on this machine only. UNSET with a port other than 0
// removes only the mappings at that port, so that an emulator that stops takes away its own
// registration and never one that has replaced it (with port 0 it removes them all, as usual).
class Portmapper {
 public:
  Portmapper(const StopSignal& stop, const Log& log) : stop_(stop), log_(log) {}
  ~Portmapper() { Join(); }

  // TCP and UDP on the same port (0: a free TCP port, and UDP on the same number).
  [[nodiscard]] bool Start(const std::string& address, std::uint16_t port, std::string* error);
  std::uint16_t Port() const { return port_; }
  // Adds a mapping; false when the program, version and protocol are mapped already.
  bool Set(const PmapMapping& m);
  void Join();

  // The reply to a portmapper call (exposed for tests).
  std::string Handle(const RpcCall& call, bool fromLocal);
  // Sends a datagram from the portmapper's own UDP socket (its unicast address and port).
  bool SendDatagram(const std::string& data, const sockaddr_in& to);

 private:
  void AcceptLoop();
  void UdpLoop();
  void Serve(int fd);

  const StopSignal& stop_;
  const Log& log_;
  int tcpFd_ = -1;
  int udpFd_ = -1;
  std::uint32_t udpAddress_ = 0;  // bound address, network byte order
  std::uint16_t port_ = 0;
  std::thread acceptThread_;
  std::thread udpThread_;
  ConnectionThreads connections_;
  std::mutex mutex_;
  std::vector<PmapMapping> mappings_;
};

}  // namespace halvx::sim
