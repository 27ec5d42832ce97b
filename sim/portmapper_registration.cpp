// Registration with the portmapper of the emulator's host: rpcbind through libtirpc's local
// channel, another emulator's own portmapper with SET and UNSET over TCP.
#include "sim/portmapper_registration.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <rpc/rpc.h>
// after rpc.h, which they need
#include <rpc/pmap_clnt.h>
#include <rpc/rpcb_clnt.h>

#include <optional>
#include <vector>

#include "sim/portmapper_client.h"
#include "sim/rpc_client.h"

namespace halvx::sim {
namespace {

constexpr int kTimeoutMs = 2000;
constexpr int kStopTimeoutMs = 1000;
constexpr int kProbeMs = 500;
constexpr std::uint32_t kNullProcedure = 0;
constexpr const char* kLocalHost = "127.0.0.1";
constexpr const char* kAnyAddress = "0.0.0.0";

bool ServerAnswers(const std::string& address, std::uint16_t port, std::uint32_t prog,
                   std::uint32_t vers) {
  return RpcCallTcp(address, port, prog, vers, kNullProcedure, "", kProbeMs).has_value();
}

std::optional<std::uint32_t> RegisteredPort(const std::string& host, std::uint32_t prog,
                                            std::uint32_t vers, int timeoutMs) {
  return PortmapperGetPort(host, pmap::kPort, prog, vers, pmap::kTcp, timeoutMs);
}

// Where rpcbind says the program's TCP server listens; nullopt when it does not say.
std::optional<IpEndpoint> RpcbindRegistration(const std::string& host, std::uint32_t prog,
                                              std::uint32_t vers, int timeoutMs) {
  auto list = RpcbindDump(host, pmap::kPort, timeoutMs);
  if (!list) return std::nullopt;
  for (const RpcbindEntry& e : *list) {
    if (e.prog == prog && e.vers == vers && e.netid == "tcp") return ParseUniversalAddress(e.uaddr);
  }
  return std::nullopt;
}

// rpcbind's registration of the program at `port` names a server that still answers at an
// address other than `host`: that address and port, else empty (this host's, or stale).
std::string LiveElsewhere(const std::string& host, std::uint32_t prog, std::uint32_t vers,
                          std::uint16_t port) {
  std::vector<std::string> candidates;
  auto where = RpcbindRegistration(host, prog, vers, kTimeoutMs);
  if (where && where->address != kAnyAddress) {
    candidates.push_back(where->address);
    port = where->port;
  } else {
    // Registered for every address (pmap_set): its server is this host's if it answers here,
    // else most likely an emulator on 127.0.0.1, where servers listen unless told otherwise.
    candidates = {host, kLocalHost};
  }
  for (const std::string& address : candidates) {
    if (!ServerAnswers(address, port, prog, vers)) continue;
    return address == host ? "" : address + ":" + std::to_string(port);
  }
  return "";
}

// On 127.0.0.1 the registration names every address, as pmap_set has always made it; on another
// address it names that address, so that the next emulator can tell whose it is.
bool RpcbindSet(const std::string& host, std::uint32_t prog, std::uint32_t vers,
                std::uint16_t port) {
  if (host == kLocalHost) {
    return pmap_set(static_cast<rpcprog_t>(prog), static_cast<rpcvers_t>(vers), IPPROTO_TCP, port);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return false;
  netconfig* tcp = getnetconfigent("tcp");
  if (tcp == nullptr) return false;
  netbuf buffer{sizeof address, sizeof address, &address};
  bool ok = rpcb_set(static_cast<rpcprog_t>(prog), static_cast<rpcvers_t>(vers), tcp, &buffer);
  freenetconfigent(tcp);
  return ok;
}

}  // namespace

std::string PortmapperHost(const std::string& bind) {
  return bind == kAnyAddress || bind == "localhost" ? kLocalHost : bind;
}

RegisteredWith RegisterWithPortmapper(const std::string& host, std::uint32_t prog,
                                      std::uint32_t vers, std::uint16_t port, std::string* error) {
  const std::string where = host + ":" + std::to_string(pmap::kPort);
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return RegisteredWith::kNothing;
  };
  auto existing = RegisteredPort(host, prog, vers, kTimeoutMs);
  if (!existing) return fail("the portmapper at " + where + " did not answer GETPORT");
  auto registered = [&] {
    auto p = RegisteredPort(host, prog, vers, kTimeoutMs);
    return p && *p == port;
  };
  if (PortmapperIsRpcbind(host, pmap::kPort, kTimeoutMs)) {
    // Even the same port number may be another address's server.
    if (*existing != 0) {
      std::string other = LiveElsewhere(host, prog, vers, static_cast<std::uint16_t>(*existing));
      if (!other.empty()) {
        return fail("rpcbind, which serves every address of this machine, already maps program " +
                    std::to_string(prog) + " to the live server at " + other);
      }
    }
    // rpcbind: its local channel carries our credentials, which SET over the network lacks.
    pmap_unset(static_cast<rpcprog_t>(prog), static_cast<rpcvers_t>(vers));
    if (RpcbindSet(host, prog, vers, port) && registered()) return RegisteredWith::kRpcbind;
    return fail("rpcbind at " + where + " did not take the registration");
  }
  // Another emulator's portmapper, bound to this address alone: its registration is this host's,
  // and the latest emulator takes it over.
  (void)PortmapperUnset(host, pmap::kPort, PmapMapping{prog, vers, pmap::kTcp, 0}, kTimeoutMs);
  if (PortmapperSet(host, pmap::kPort, PmapMapping{prog, vers, pmap::kTcp, port}, kTimeoutMs) &&
      registered()) {
    return RegisteredWith::kPortmapper;
  }
  return fail("the portmapper at " + where + " did not take the registration");
}

void UnregisterFromPortmapper(const std::string& host, std::uint32_t prog, std::uint32_t vers,
                              std::uint16_t port, RegisteredWith with) {
  if (with == RegisteredWith::kNothing) return;
  auto p = RegisteredPort(host, prog, vers, kStopTimeoutMs);
  if (!p || *p != port) return;  // someone else's now
  if (with == RegisteredWith::kPortmapper) {
    // Our kind of portmapper removes a mapping at this port only, so a registration that
    // replaced ours since the check above stays.
    (void)PortmapperUnset(host, pmap::kPort, PmapMapping{prog, vers, pmap::kTcp, port},
                          kStopTimeoutMs);
    return;
  }
  // The same port number may belong to a server on another address: the address decides.
  auto where = RpcbindRegistration(host, prog, vers, kStopTimeoutMs);
  if (where && where->address != host && where->address != kAnyAddress) return;
  // Best effort: at the stop nothing is left to do about a portmapper that refuses.
  pmap_unset(static_cast<rpcprog_t>(prog), static_cast<rpcvers_t>(vers));
}

}  // namespace halvx::sim
