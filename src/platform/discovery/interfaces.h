// The machine's IPv4 interfaces as discovery sees them: where to broadcast and where to send a
// multicast query.
#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

namespace halvx::discovery {

struct Ipv4Interface {
  std::string name;
  in_addr address{};
  in_addr broadcast{};  // directed broadcast; 127.255.255.255 for a loopback interface
  bool loopback = false;
};

// The IPv4 interfaces that are up. Loopback ones are left out unless includeLoopback, or unless
// there is no other (a machine or namespace with nothing but loopback still finds what runs on it).
std::vector<Ipv4Interface> UsableInterfaces(bool includeLoopback);

}  // namespace halvx::discovery
