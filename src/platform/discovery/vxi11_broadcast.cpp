// The broadcast GETPORT of VXI-11 discovery over one UDP socket.
#include "platform/discovery/vxi11_broadcast.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/discovery/udp_socket.h"

namespace halvx::discovery {
namespace {

// The portmapper's own program, version and GETPORT procedure numbers, then the program, version
// and protocol the call asks it to look up.
constexpr std::uint32_t kPortmapProgram = 100000;
constexpr std::uint32_t kPortmapVersion = 2;
constexpr std::uint32_t kProcGetPort = 3;
constexpr std::uint32_t kCoreProgram = 0x0607AF;
constexpr std::uint32_t kCoreVersion = 1;
constexpr std::uint32_t kProtocolTcp = 6;
constexpr std::uint32_t kMsgCall = 0, kMsgReply = 1, kRpcVersion = 2;
constexpr std::uint32_t kMsgAccepted = 0, kAcceptSuccess = 0;
constexpr std::uint32_t kMaxAuthBytes = 400;  // ONC RPC's limit on an opaque_auth body

// Appends v as one big-endian 32-bit XDR word, most significant byte first; for example, 0x0607AF
// becomes 00 06 07 AF.
void Put(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

std::vector<std::uint8_t> BuildGetPortCall(std::uint32_t xid) {
  std::vector<std::uint8_t> call;
  call.reserve(56);
  // Fourteen words of 4 bytes each give the 56 reserved bytes: the RPC header (xid, call, RPC
  // version, program, version, procedure), the empty credentials and verifier, then GETPORT's four
  // arguments.
  for (std::uint32_t v : {xid, kMsgCall, kRpcVersion, kPortmapProgram, kPortmapVersion, kProcGetPort, 0u,
                          0u,      // credentials: AUTH_NONE, empty
                          0u, 0u,  // verifier: AUTH_NONE, empty
                          kCoreProgram, kCoreVersion, kProtocolTcp, 0u})
    Put(call, v);
  return call;
}

std::uint16_t ParseGetPortReply(std::span<const std::uint8_t> d, std::uint32_t xid) {
  std::size_t at = 0;
  // Reads one big-endian word and advances; `at` only grows after a passed size check, so
  // `d.size() - at` never wraps.
  auto u32 = [&](std::uint32_t* v) {
    if (d.size() - at < 4) return false;
    *v = static_cast<std::uint32_t>(d[at]) << 24 | static_cast<std::uint32_t>(d[at + 1]) << 16 |
         static_cast<std::uint32_t>(d[at + 2]) << 8 | d[at + 3];
    at += 4;
    return true;
  };
  std::uint32_t gotXid = 0, type = 0, replyStat = 0, flavor = 0, authLength = 0, acceptStat = 0, port = 0;
  // Each field is read only after the previous check passed, so a call, a denied reply or another
  // xid stops early; capping authLength at 400 keeps the padding below from overflowing.
  if (!u32(&gotXid) || gotXid != xid || !u32(&type) || type != kMsgReply || !u32(&replyStat) ||
      replyStat != kMsgAccepted || !u32(&flavor) || !u32(&authLength) || authLength > kMaxAuthBytes) {
    return 0;
  }
  // XDR pads the opaque body to a multiple of 4: a length of 5 skips 8 bytes, and a length of 0
  // skips none.
  const std::size_t padded = (authLength + 3u) & ~3u;
  if (d.size() - at < padded) return 0;
  at += padded;
  // A port of 0, "not registered", passes these checks and comes back as 0, the same as a failure.
  if (!u32(&acceptStat) || acceptStat != kAcceptSuccess || !u32(&port) || port > 0xFFFF) return 0;
  return static_cast<std::uint16_t>(port);
}

std::vector<Vxi11Responder> BroadcastGetPort(const std::vector<Ipv4Interface>& interfaces, std::uint16_t port,
                                             std::chrono::steady_clock::time_point until,
                                             std::vector<std::string>* notes) {
  std::vector<Vxi11Responder> found;
  UdpSocket socket;
  // Without SO_BROADCAST, sends to a broadcast address are refused.
  if (!socket.Valid() || !socket.SetOption(SOL_SOCKET, SO_BROADCAST, 1)) {
    notes->push_back(std::string("VXI-11 broadcast: no UDP socket: ") + std::strerror(socket.LastError()));
    return found;
  }
  const std::vector<std::uint8_t> call = BuildGetPortCall(kGetPortXid);
  bool sent = false;
  for (const Ipv4Interface& i : interfaces) {
    if (socket.SendTo(call, i.broadcast, port)) {
      sent = true;
    } else {
      char text[INET_ADDRSTRLEN] = "";
      inet_ntop(AF_INET, &i.broadcast, text, sizeof text);
      notes->push_back("VXI-11 broadcast: cannot send to " + std::string(text) + " (" + i.name +
                       "): " + std::strerror(socket.LastError()));
    }
  }
  // No send succeeded, so waiting until the deadline could bring no reply.
  if (!sent) return found;
  socket.ReceiveUntil(until, [&](std::span<const std::uint8_t> datagram, in_addr from, std::uint16_t fromPort) {
    // Only replies from the port the call went to count; every callback returns true, so receiving
    // continues until `until`.
    if (fromPort != port) return true;
    const std::uint16_t corePort = ParseGetPortReply(datagram, kGetPortXid);
    if (corePort == 0) return true;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from, text, sizeof text);
    // The first valid reply from an address wins; later ones are ignored.
    for (const Vxi11Responder& r : found)
      if (r.address == text) return true;
    found.push_back({text, corePort});
    return true;
  });
  return found;
}

}  // namespace halvx::discovery
