// Portmapper calls of the emulator as a client: whether a portmapper answers, GETPORT, SET and
// UNSET, and the registration of the VXI-11 programs with the system's portmapper.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/portmapper_protocol.h"

namespace halvx::sim {

// Against the portmapper at address:port, each call bounded by timeoutMs.
[[nodiscard]] bool PortmapperAnswers(const std::string& address, std::uint16_t port,
                                     int timeoutMs);
[[nodiscard]] std::optional<std::uint32_t> PortmapperGetPort(const std::string& address,
                                                             std::uint16_t port,
                                                             std::uint32_t prog,
                                                             std::uint32_t vers,
                                                             std::uint32_t prot, int timeoutMs);
[[nodiscard]] bool PortmapperSet(const std::string& address, std::uint16_t port,
                                 const PmapMapping& m, int timeoutMs);
[[nodiscard]] bool PortmapperUnset(const std::string& address, std::uint16_t port,
                                   const PmapMapping& m, int timeoutMs);

// Registers prog/vers/TCP at `port` with the system portmapper on 127.0.0.1:111: libtirpc's
// pmap_set (rpcbind's local channel) first, our own SET call as the fallback; checked with
// GETPORT. A stale registration of the program is replaced. `how` names the one that took it.
[[nodiscard]] bool RegisterWithSystemPortmapper(std::uint32_t prog, std::uint32_t vers,
                                                std::uint16_t port, std::string* how);
// Removes the registration if it still points at `port` (best effort, at shutdown).
void UnregisterFromSystemPortmapper(std::uint32_t prog, std::uint32_t vers, std::uint16_t port);

}  // namespace halvx::sim
