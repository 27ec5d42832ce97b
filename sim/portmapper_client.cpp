// Portmapper client calls over the emulator's RPC client, and registration with rpcbind.
#include "sim/portmapper_client.h"

#include <netinet/in.h>
#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>

#include "sim/rpc_client.h"

namespace halvx::sim {
namespace {

std::optional<std::string> Call(const std::string& address, std::uint16_t port,
                                pmap::Procedure proc, const std::string& args, int timeoutMs) {
  return RpcCallTcp(address, port, pmap::kProgram, pmap::kVersion,
                    static_cast<std::uint32_t>(proc), args, timeoutMs);
}

// The boolean result of SET and UNSET.
bool Accepted(const std::optional<std::string>& body) {
  if (!body) return false;
  XdrReader r(*body);
  std::uint32_t ok = 0;
  return r.U32(ok) && ok != 0;
}

}  // namespace

bool PortmapperAnswers(const std::string& address, std::uint16_t port, int timeoutMs) {
  return Call(address, port, pmap::Procedure::kNull, "", timeoutMs).has_value();
}

std::optional<std::uint32_t> PortmapperGetPort(const std::string& address, std::uint16_t port,
                                               std::uint32_t prog, std::uint32_t vers,
                                               std::uint32_t prot, int timeoutMs) {
  auto body = Call(address, port, pmap::Procedure::kGetPort,
                   EncodeMapping(PmapMapping{prog, vers, prot, 0}), timeoutMs);
  if (!body) return std::nullopt;
  XdrReader r(*body);
  std::uint32_t value = 0;
  if (!r.U32(value)) return std::nullopt;
  return value;
}

bool PortmapperSet(const std::string& address, std::uint16_t port, const PmapMapping& m,
                   int timeoutMs) {
  return Accepted(Call(address, port, pmap::Procedure::kSet, EncodeMapping(m), timeoutMs));
}

bool PortmapperUnset(const std::string& address, std::uint16_t port, const PmapMapping& m,
                     int timeoutMs) {
  return Accepted(Call(address, port, pmap::Procedure::kUnset, EncodeMapping(m), timeoutMs));
}

bool RegisterWithSystemPortmapper(std::uint32_t prog, std::uint32_t vers, std::uint16_t port,
                                  std::string* how) {
  const std::string local = "127.0.0.1";
  constexpr int kTimeoutMs = 2000;
  auto registered = [&] {
    auto p = PortmapperGetPort(local, pmap::kPort, prog, vers, pmap::kTcp, kTimeoutMs);
    return p && *p == port;
  };
  // rpcbind: its local channel carries our credentials, which SET over the network lacks.
  pmap_unset(static_cast<rpcprog_t>(prog), static_cast<rpcvers_t>(vers));
  if (pmap_set(static_cast<rpcprog_t>(prog), static_cast<rpcvers_t>(vers), IPPROTO_TCP, port) &&
      registered()) {
    if (how) *how = "rpcbind";
    return true;
  }
  // Another portmapper (for example a second halvx-sim's own one): plain SET over TCP.
  PmapMapping m{prog, vers, pmap::kTcp, port};
  (void)PortmapperUnset(local, pmap::kPort, m, kTimeoutMs);  // there may be nothing to remove
  if (PortmapperSet(local, pmap::kPort, m, kTimeoutMs) && registered()) {
    if (how) *how = "portmapper";
    return true;
  }
  return false;
}

void UnregisterFromSystemPortmapper(std::uint32_t prog, std::uint32_t vers, std::uint16_t port) {
  auto p = PortmapperGetPort("127.0.0.1", pmap::kPort, prog, vers, pmap::kTcp, 1000);
  if (!p || *p != port) return;  // someone else's now
  if (!pmap_unset(static_cast<rpcprog_t>(prog), static_cast<rpcvers_t>(vers))) {
    // Best effort: at shutdown nothing is left to do about a portmapper that refuses.
    (void)PortmapperUnset("127.0.0.1", pmap::kPort, PmapMapping{prog, vers, pmap::kTcp, port},
                          1000);
  }
}

}  // namespace halvx::sim
