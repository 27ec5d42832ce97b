// Minimal portmapper and registration with the system's rpcbind.
#include "sim/portmapper.h"

#include <netinet/in.h>
#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>
#include <sys/socket.h>

#include <cerrno>

namespace halvx::sim {
namespace {

std::string MappingArgs(const PmapMapping& m) {
  XdrWriter w;
  w.U32(m.prog);
  w.U32(m.vers);
  w.U32(m.prot);
  w.U32(m.port);
  return w.Data();
}

bool ReadMapping(XdrReader& r, PmapMapping& m) {
  return r.U32(m.prog) && r.U32(m.vers) && r.U32(m.prot) && r.U32(m.port);
}

std::string BoolBody(bool b) {
  XdrWriter w;
  w.U32(b ? 1 : 0);
  return w.Data();
}

}  // namespace

bool Portmapper::Start(const std::string& address, std::uint16_t port, std::string* error) {
  tcpFd_ = ListenTcp(address, port, error);
  if (tcpFd_ < 0) return false;
  port_ = LocalPort(tcpFd_);
  udpFd_ = BindUdp(address, port_, error);
  if (udpFd_ < 0) {
    CloseFd(tcpFd_);
    return false;
  }
  Set(PmapMapping{pmap::kProgram, pmap::kVersion, pmap::kTcp, port_});
  Set(PmapMapping{pmap::kProgram, pmap::kVersion, pmap::kUdp, port_});
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  udpThread_ = std::thread([this] { UdpLoop(); });
  return true;
}

void Portmapper::Join() {
  if (acceptThread_.joinable()) acceptThread_.join();
  if (udpThread_.joinable()) udpThread_.join();
  connections_.JoinAll();
  CloseFd(tcpFd_);
  CloseFd(udpFd_);
}

bool Portmapper::Set(const PmapMapping& m) {
  std::lock_guard lock(mutex_);
  for (const PmapMapping& e : mappings_) {
    if (e.prog == m.prog && e.vers == m.vers && e.prot == m.prot) return false;
  }
  mappings_.push_back(m);
  return true;
}

std::string Portmapper::Handle(const RpcCall& call, bool fromLoopback) {
  if (call.prog != pmap::kProgram) return RpcAcceptedReply(call.xid, rpc::kProgUnavail, "");
  if (call.vers != pmap::kVersion) {  // rpcbind versions 3 and 4 are not spoken here
    XdrWriter range;
    range.U32(pmap::kVersion);
    range.U32(pmap::kVersion);
    return RpcAcceptedReply(call.xid, rpc::kProgMismatch, range.Data());
  }
  XdrReader args(call.args);
  PmapMapping m;
  switch (call.proc) {
    case pmap::kProcNull:
      return RpcAcceptedReply(call.xid, rpc::kSuccess, "");
    case pmap::kProcSet:
      if (!ReadMapping(args, m)) return RpcAcceptedReply(call.xid, rpc::kGarbageArgs, "");
      log_.Traffic("portmapper", "<-", "SET " + std::to_string(m.prog) + " port " +
                                           std::to_string(m.port));
      return RpcAcceptedReply(call.xid, rpc::kSuccess, BoolBody(fromLoopback && Set(m)));
    case pmap::kProcUnset: {
      if (!ReadMapping(args, m)) return RpcAcceptedReply(call.xid, rpc::kGarbageArgs, "");
      bool removed = false;
      if (fromLoopback && m.prog != pmap::kProgram) {
        std::lock_guard lock(mutex_);
        removed = std::erase_if(mappings_, [&](const PmapMapping& e) {
                    return e.prog == m.prog && e.vers == m.vers;
                  }) > 0;
      }
      return RpcAcceptedReply(call.xid, rpc::kSuccess, BoolBody(removed));
    }
    case pmap::kProcGetPort: {
      if (!ReadMapping(args, m)) return RpcAcceptedReply(call.xid, rpc::kGarbageArgs, "");
      std::uint32_t port = 0;
      std::lock_guard lock(mutex_);
      for (const PmapMapping& e : mappings_) {
        if (e.prog == m.prog && e.vers == m.vers && e.prot == m.prot) port = e.port;
      }
      XdrWriter w;
      w.U32(port);
      return RpcAcceptedReply(call.xid, rpc::kSuccess, w.Data());
    }
    case pmap::kProcDump: {
      XdrWriter w;
      std::lock_guard lock(mutex_);
      for (const PmapMapping& e : mappings_) {
        w.U32(1);
        w.U32(e.prog);
        w.U32(e.vers);
        w.U32(e.prot);
        w.U32(e.port);
      }
      w.U32(0);
      return RpcAcceptedReply(call.xid, rpc::kSuccess, w.Data());
    }
    default:
      return RpcAcceptedReply(call.xid, rpc::kProcUnavail, "");
  }
}

void Portmapper::AcceptLoop() {
  while (WaitReadable(tcpFd_, -1, stop_) == WaitResult::kReady) {
    int fd = accept4(tcpFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    connections_.Start(fd, [this](int c) { Serve(c); });
  }
}

void Portmapper::Serve(int fd) {
  bool loopback = PeerIsLoopback(fd);
  std::string message;
  while (ReadRecord(fd, message, stop_) == RecordResult::kOk) {
    RpcCall call;
    RpcParse parse = ParseRpcCall(message, call);
    if (parse == RpcParse::kGarbage) break;
    std::string reply = parse == RpcParse::kWrongRpcVersion ? RpcVersionMismatchReply(call.xid)
                                                            : Handle(call, loopback);
    if (!SendAll(fd, RecordMark(reply), stop_)) break;
  }
  shutdown(fd, SHUT_RDWR);
}

void Portmapper::UdpLoop() {
  while (WaitReadable(udpFd_, -1, stop_) == WaitResult::kReady) {
    char buf[8192];
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    ssize_t n = recvfrom(udpFd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    RpcCall call;
    std::string_view message(buf, static_cast<std::size_t>(n));
    RpcParse parse = ParseRpcCall(message, call);
    if (parse == RpcParse::kGarbage) continue;
    bool loopback = (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
    std::string reply = parse == RpcParse::kWrongRpcVersion ? RpcVersionMismatchReply(call.xid)
                                                            : Handle(call, loopback);
    sendto(udpFd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), len);
  }
}

bool PortmapperAnswers(const std::string& address, std::uint16_t port, int timeoutMs) {
  return RpcCallTcp(address, port, pmap::kProgram, pmap::kVersion, pmap::kProcNull, "", timeoutMs)
      .has_value();
}

std::optional<std::uint32_t> PortmapperGetPort(const std::string& address, std::uint16_t port,
                                               std::uint32_t prog, std::uint32_t vers,
                                               std::uint32_t prot, int timeoutMs) {
  auto body = RpcCallTcp(address, port, pmap::kProgram, pmap::kVersion, pmap::kProcGetPort,
                         MappingArgs(PmapMapping{prog, vers, prot, 0}), timeoutMs);
  if (!body) return std::nullopt;
  XdrReader r(*body);
  std::uint32_t value = 0;
  if (!r.U32(value)) return std::nullopt;
  return value;
}

bool PortmapperSet(const std::string& address, std::uint16_t port, const PmapMapping& m,
                   int timeoutMs) {
  auto body = RpcCallTcp(address, port, pmap::kProgram, pmap::kVersion, pmap::kProcSet,
                         MappingArgs(m), timeoutMs);
  if (!body) return false;
  XdrReader r(*body);
  std::uint32_t ok = 0;
  return r.U32(ok) && ok != 0;
}

bool PortmapperUnset(const std::string& address, std::uint16_t port, const PmapMapping& m,
                     int timeoutMs) {
  auto body = RpcCallTcp(address, port, pmap::kProgram, pmap::kVersion, pmap::kProcUnset,
                         MappingArgs(m), timeoutMs);
  if (!body) return false;
  XdrReader r(*body);
  std::uint32_t ok = 0;
  return r.U32(ok) && ok != 0;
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
  PortmapperUnset(local, pmap::kPort, m, kTimeoutMs);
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
    PortmapperUnset("127.0.0.1", pmap::kPort, PmapMapping{prog, vers, pmap::kTcp, port}, 1000);
  }
}

}  // namespace halvx::sim
