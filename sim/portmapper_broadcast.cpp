// Broadcast portmapper calls, answered through the emulator's own portmapper.
#include "sim/portmapper_broadcast.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <string_view>

#include "sim/rpc.h"

namespace halvx::sim {

std::string BroadcastAddressFor(const std::string& bind) {
  in_addr address{};
  if (inet_pton(AF_INET, bind.c_str(), &address) != 1) return "";
  if (address.s_addr == htonl(INADDR_ANY)) return "";
  if ((ntohl(address.s_addr) >> 24) == 127) return "127.255.255.255";
  std::string found;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_BROADCAST) ||
        !a->ifa_broadaddr)
      continue;
    if (reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr != address.s_addr)
      continue;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_broadaddr)->sin_addr, text,
              sizeof text);
    found = text;
    break;
  }
  // Freed on both the found and the not-found path, since the loop only breaks and never returns.
  freeifaddrs(list);
  return found;
}

bool PortmapperBroadcast::Start(const std::string& broadcast, std::uint16_t port,
                                std::string* error) {
  // Bound to the broadcast address itself, so this socket receives only datagrams sent to that
  // address.
  fd_ = BindUdp(broadcast, port, error);
  if (fd_ < 0) return false;
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void PortmapperBroadcast::Join() {
  if (thread_.joinable()) thread_.join();
  CloseFd(fd_);
}

void PortmapperBroadcast::Loop() {
  while (WaitReadable(fd_, -1, stop_) == WaitResult::kReady) {
    char buf[8192];
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    RpcCall call;
    // Only fully parsed calls are answered; wrong RPC versions and junk are dropped without a
    // reply.
    if (ParseRpcCall(std::string_view(buf, static_cast<std::size_t>(n)), call) != RpcParse::kOk)
      continue;
    log_.Traffic("portmapper", "<-", "broadcast call, procedure " + std::to_string(call.proc));
    // A broadcast never changes the mappings, whoever sends it.
    const std::string reply = portmapper_.Handle(call, false);
    (void)portmapper_.SendDatagram(reply, peer);
  }
}

}  // namespace halvx::sim
