// IPv4 interfaces from getifaddrs.
#include "platform/discovery/interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

namespace halvx::discovery {

// Yields one entry per IPv4 address of an interface that is up, so an interface with two addresses
// appears twice. A failing getifaddrs gives an empty list.
std::vector<Ipv4Interface> UsableInterfaces(bool includeLoopback) {
  std::vector<Ipv4Interface> all;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return all;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
    Ipv4Interface i;
    i.name = a->ifa_name ? a->ifa_name : "";
    i.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
    i.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
    if (i.loopback) {
      // Loopback has no broadcast flag, yet the kernel routes 127.255.255.255 as its broadcast.
      i.broadcast.s_addr = htonl(0x7FFFFFFFu);
    } else if ((a->ifa_flags & IFF_BROADCAST) && a->ifa_broadaddr) {
      i.broadcast = reinterpret_cast<const sockaddr_in*>(a->ifa_broadaddr)->sin_addr;
    } else {
      continue;  // point-to-point links have nowhere to broadcast
    }
    all.push_back(i);
  }
  // Entries hold copies of the name and addresses, so freeing the list here leaves nothing
  // pointing into it.
  freeifaddrs(list);
  bool onlyLoopback = true;
  for (const Ipv4Interface& i : all) onlyLoopback = onlyLoopback && i.loopback;
  // An empty list counts as loopback-only and comes back empty. Without includeLoopback, loopback
  // entries are dropped only when some other entry exists.
  if (includeLoopback || onlyLoopback) return all;
  std::vector<Ipv4Interface> kept;
  for (const Ipv4Interface& i : all)
    if (!i.loopback) kept.push_back(i);
  return kept;
}

}  // namespace halvx::discovery
