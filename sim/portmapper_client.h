// Portmapper calls of the emulator as a client: whether a portmapper answers and whether it is
// rpcbind, GETPORT, SET, UNSET and DUMP (version 2), and rpcbind's own DUMP with addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/portmapper_protocol.h"

namespace halvx::sim {

// Against the portmapper at address:port, each call bounded by timeoutMs.
[[nodiscard]] bool PortmapperAnswers(const std::string& address, std::uint16_t port, int timeoutMs);
[[nodiscard]] std::optional<std::uint32_t> PortmapperGetPort(const std::string& address,
                                                             std::uint16_t port, std::uint32_t prog,
                                                             std::uint32_t vers, std::uint32_t prot,
                                                             int timeoutMs);
[[nodiscard]] bool PortmapperSet(const std::string& address, std::uint16_t port,
                                 const PmapMapping& m, int timeoutMs);
[[nodiscard]] bool PortmapperUnset(const std::string& address, std::uint16_t port,
                                   const PmapMapping& m, int timeoutMs);
// Every mapping, or nullopt when the call fails or the list does not decode.
[[nodiscard]] std::optional<std::vector<PmapMapping>> PortmapperDump(const std::string& address,
                                                                     std::uint16_t port,
                                                                     int timeoutMs);

// rpcbind also speaks versions 3 and 4 of the program; the emulator's own portmapper only 2.
[[nodiscard]] bool PortmapperIsRpcbind(const std::string& address, std::uint16_t port,
                                       int timeoutMs);

// One registration as rpcbind keeps it: the universal address says where the server listens.
struct RpcbindEntry {
  std::uint32_t prog = 0;
  std::uint32_t vers = 0;
  std::string netid;  // "tcp", "udp", "tcp6", "local" ...
  std::string uaddr;  // "h1.h2.h3.h4.p1.p2" for IPv4
  std::string owner;
};
// rpcbind's DUMP (version 3): every registration with its address, as registered.
[[nodiscard]] std::optional<std::vector<RpcbindEntry>> RpcbindDump(const std::string& address,
                                                                   std::uint16_t port,
                                                                   int timeoutMs);

// An IPv4 universal address split into address and port; nullopt when it is not one.
struct IpEndpoint {
  std::string address;
  std::uint16_t port = 0;
};
[[nodiscard]] std::optional<IpEndpoint> ParseUniversalAddress(const std::string& uaddr);

}  // namespace halvx::sim
