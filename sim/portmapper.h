// Registration of the VXI-11 core program with a portmapper: with rpcbind when one answers on
// port 111 (through libtirpc's pmap_set), else with a minimal portmapper of our own (program
// 100000 version 2 over TCP and UDP: NULL, SET, UNSET, GETPORT, DUMP).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/net.h"
#include "sim/rpc.h"

namespace halvx::sim {

namespace pmap {
inline constexpr std::uint32_t kProgram = 100000;
inline constexpr std::uint32_t kVersion = 2;
inline constexpr std::uint32_t kProcNull = 0;
inline constexpr std::uint32_t kProcSet = 1;
inline constexpr std::uint32_t kProcUnset = 2;
inline constexpr std::uint32_t kProcGetPort = 3;
inline constexpr std::uint32_t kProcDump = 4;
inline constexpr std::uint32_t kTcp = 6;
inline constexpr std::uint32_t kUdp = 17;
inline constexpr std::uint16_t kPort = 111;
}  // namespace pmap

struct PmapMapping {
  std::uint32_t prog = 0;
  std::uint32_t vers = 0;
  std::uint32_t prot = 0;
  std::uint32_t port = 0;
};

// The minimal portmapper. SET and UNSET are accepted from loopback peers only.
class Portmapper {
 public:
  Portmapper(const StopSignal& stop, const Log& log) : stop_(stop), log_(log) {}
  ~Portmapper() { Join(); }

  // TCP and UDP on the same port (0: a free TCP port, and UDP on the same number).
  bool Start(const std::string& address, std::uint16_t port, std::string* error);
  std::uint16_t Port() const { return port_; }
  bool Set(const PmapMapping& m);
  void Join();

  // The reply body for a portmapper call (exposed for tests); empty optional: not available.
  std::string Handle(const RpcCall& call, bool fromLoopback);

 private:
  void AcceptLoop();
  void UdpLoop();
  void Serve(int fd);

  const StopSignal& stop_;
  const Log& log_;
  int tcpFd_ = -1;
  int udpFd_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptThread_;
  std::thread udpThread_;
  ConnectionThreads connections_;
  std::mutex mutex_;
  std::vector<PmapMapping> mappings_;
};

// Client side, against the portmapper at address:port.
bool PortmapperAnswers(const std::string& address, std::uint16_t port, int timeoutMs);
std::optional<std::uint32_t> PortmapperGetPort(const std::string& address, std::uint16_t port,
                                               std::uint32_t prog, std::uint32_t vers,
                                               std::uint32_t prot, int timeoutMs);
bool PortmapperSet(const std::string& address, std::uint16_t port, const PmapMapping& m,
                   int timeoutMs);
bool PortmapperUnset(const std::string& address, std::uint16_t port, const PmapMapping& m,
                     int timeoutMs);

// Registers prog/vers/TCP at `port` with the system portmapper on 127.0.0.1:111: libtirpc's
// pmap_set (rpcbind's local channel) first, our own SET call as the fallback; checked with
// GETPORT. A stale registration of the program is replaced.
bool RegisterWithSystemPortmapper(std::uint32_t prog, std::uint32_t vers, std::uint16_t port,
                                  std::string* how);
// Removes the registration if it still points at `port`.
void UnregisterFromSystemPortmapper(std::uint32_t prog, std::uint32_t vers, std::uint16_t port);

}  // namespace halvx::sim
