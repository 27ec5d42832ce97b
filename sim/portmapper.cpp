// The emulator's own minimal portmapper: TCP and UDP servers and the mapping table.
#include "sim/portmapper.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace halvx::sim {
namespace {

// An XDR boolean is one 32-bit word holding 0 or 1; this is the reply body of SET and UNSET.
std::string BoolBody(bool b) {
  XdrWriter w;
  w.U32(b ? 1 : 0);
  return w.Data();
}

}  // namespace

// TCP is bound first so that, with port 0, the kernel's choice is read back into port_ and UDP is
// bound to that same number. If UDP then fails, the TCP socket is closed so that a failed Start
// holds no descriptor.
bool Portmapper::Start(const std::string& address, std::uint16_t port, std::string* error) {
  tcpFd_ = ListenTcp(address, port, error);
  if (tcpFd_ < 0) return false;
  port_ = LocalPort(tcpFd_);
  udpFd_ = BindUdp(address, port_, error);
  if (udpFd_ < 0) {
    CloseFd(tcpFd_);
    return false;
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  // Records the address UDP actually bound to, which UdpLoop uses to decide whether a sender is on
  // this machine. If getsockname fails, it stays 0.
  if (getsockname(udpFd_, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
    udpAddress_ = bound.sin_addr.s_addr;
  }
  Set(PmapMapping{pmap::kProgram, pmap::kVersion, pmap::kTcp, port_});  // fresh: cannot be taken
  Set(PmapMapping{pmap::kProgram, pmap::kVersion, pmap::kUdp, port_});
  // The threads start only after the portmapper's own mappings exist, so no call can see an empty
  // table.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  udpThread_ = std::thread([this] { UdpLoop(); });
  return true;
}

// Waits for both loops and every connection thread before closing the descriptors, so no thread is
// still using a socket when it is closed.
void Portmapper::Join() {
  if (acceptThread_.joinable()) acceptThread_.join();
  if (udpThread_.joinable()) udpThread_.join();
  connections_.JoinAll();
  CloseFd(tcpFd_);
  CloseFd(udpFd_);
}

// Only program, version and protocol form the key, so a second SET for the same key is refused
// whatever its port. An existing registration is never overwritten; it must be unset first.
bool Portmapper::Set(const PmapMapping& m) {
  std::lock_guard lock(mutex_);
  for (const PmapMapping& e : mappings_) {
    if (e.prog == m.prog && e.vers == m.vers && e.prot == m.prot) return false;
  }
  mappings_.push_back(m);
  return true;
}

bool Portmapper::SendDatagram(const std::string& data, const sockaddr_in& to) {
  return sendto(udpFd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                sizeof to) == static_cast<ssize_t>(data.size());
}

// Checks the program, then the version, then dispatches on the procedure. Only an unknown program,
// wrong version, unknown procedure or undecodable arguments give an error status; refused SETs and
// UNSETs are successes with a false body.
std::string Portmapper::Handle(const RpcCall& call, bool fromLocal) {
  using rpc::AcceptStatus;
  if (call.prog != pmap::kProgram) {
    return RpcAcceptedReply(call.xid, AcceptStatus::kProgramUnavailable, "");
  }
  if (call.vers != pmap::kVersion) {  // rpcbind versions 3 and 4 are not spoken here
    return RpcProgramMismatchReply(call.xid, pmap::kVersion);
  }
  XdrReader args(call.args);
  PmapMapping m;
  auto garbage = [&call] { return RpcAcceptedReply(call.xid, AcceptStatus::kGarbageArgs, ""); };
  switch (static_cast<pmap::Procedure>(call.proc)) {
    case pmap::Procedure::kNull: return RpcAcceptedReply(call.xid, AcceptStatus::kSuccess, "");
    case pmap::Procedure::kSet:
      if (!DecodeMapping(args, m)) return garbage();
      log_.Traffic("portmapper", "<-",
                   "SET " + std::to_string(m.prog) + " port " + std::to_string(m.port));
      // The SET is logged even when refused. Because && short-circuits, a call from another
      // machine never reaches Set, and the table stays unchanged.
      return RpcAcceptedReply(call.xid, AcceptStatus::kSuccess, BoolBody(fromLocal && Set(m)));
    case pmap::Procedure::kUnset: {
      if (!DecodeMapping(args, m)) return garbage();
      bool removed = false;
      // Refuses remote callers, and refuses to remove the portmapper's own program. Protocol is
      // not compared, so one UNSET clears TCP and UDP alike. For example, with (P,1,tcp,700),
      // (P,1,udp,700) and (P,1,tcp,800), UNSET P,1 at port 700 removes two and leaves 800.
      if (fromLocal && m.prog != pmap::kProgram) {
        std::lock_guard lock(mutex_);
        removed =
            std::erase_if(mappings_, [&](const PmapMapping& e) {
              return e.prog == m.prog && e.vers == m.vers && (m.port == 0 || e.port == m.port);
            }) > 0;
      }
      return RpcAcceptedReply(call.xid, AcceptStatus::kSuccess, BoolBody(removed));
    }
    case pmap::Procedure::kGetPort: {
      if (!DecodeMapping(args, m)) return garbage();
      std::uint32_t port = 0;
      std::lock_guard lock(mutex_);
      for (const PmapMapping& e : mappings_) {
        // Port stays 0 when nothing matches, which is the portmapper's "not registered" answer.
        // Because Set keeps keys unique, at most one entry matches.
        if (e.prog == m.prog && e.vers == m.vers && e.prot == m.prot) port = e.port;
      }
      XdrWriter w;
      w.U32(port);
      return RpcAcceptedReply(call.xid, AcceptStatus::kSuccess, w.Data());
    }
    case pmap::Procedure::kDump: {
      XdrWriter w;
      std::lock_guard lock(mutex_);
      for (const PmapMapping& e : mappings_) {
        w.U32(1);  // another entry follows
        w.U32(e.prog);
        w.U32(e.vers);
        w.U32(e.prot);
        w.U32(e.port);
      }
      w.U32(0);  // end of the list
      return RpcAcceptedReply(call.xid, AcceptStatus::kSuccess, w.Data());
    }
  }
  // Reached for procedure numbers outside the enum, which match no case.
  return RpcAcceptedReply(call.xid, AcceptStatus::kProcedureUnavailable, "");
}

void Portmapper::AcceptLoop() {
  while (WaitReadable(tcpFd_, -1, stop_) == WaitResult::kReady) {
    int fd = accept4(tcpFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // A call interrupted by a signal, or a connection that is dropped before it is accepted, is
      // retried. Any other error ends accepting for the rest of the run.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    connections_.Start(fd, [this](int c) { Serve(c); });
  }
}

void Portmapper::Serve(int fd) {
  // Locality is judged once per connection from its peer address, so every SET and UNSET on it
  // gets the same treatment.
  bool local = PeerIsLocal(fd);
  std::string message;
  while (ReadRecord(fd, message, stop_) == RecordResult::kOk) {
    RpcCall call;
    RpcParse parse = ParseRpcCall(message, call);
    // An unparsable record closes the connection, while a wrong RPC version gets a mismatch reply
    // and the connection is kept.
    if (parse == RpcParse::kGarbage) break;
    std::string reply = parse == RpcParse::kWrongRpcVersion ? RpcVersionMismatchReply(call.xid)
                                                            : Handle(call, local);
    if (!SendAll(fd, RecordMark(reply), stop_)) break;
  }
  shutdown(fd, SHUT_RDWR);
}

void Portmapper::UdpLoop() {
  while (WaitReadable(udpFd_, -1, stop_) == WaitResult::kReady) {
    char buf[8192];
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    // One datagram is one call. A datagram longer than buf is cut to its first 8192 bytes.
    ssize_t n = recvfrom(udpFd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    RpcCall call;
    std::string_view message(buf, static_cast<std::size_t>(n));
    RpcParse parse = ParseRpcCall(message, call);
    // Unparsable datagrams get no reply at all, and a failed sendto below is ignored, so a UDP
    // client simply times out.
    if (parse == RpcParse::kGarbage) continue;
    bool local = PeerIsLocal(peer.sin_addr.s_addr, udpAddress_);
    std::string reply = parse == RpcParse::kWrongRpcVersion ? RpcVersionMismatchReply(call.xid)
                                                            : Handle(call, local);
    sendto(udpFd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), len);
  }
}

}  // namespace halvx::sim
