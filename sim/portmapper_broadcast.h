// The emulator's answer to a VXI-11 discovery broadcast: a UDP socket on the broadcast address of
// the interface it is bound to, whose portmapper calls its own portmapper answers from its
// unicast address (so the instrument's address is the reply's source, as on a real one).
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "sim/log.h"
#include "sim/net.h"
#include "sim/portmapper.h"

namespace halvx::sim {

// The broadcast address that reaches an emulator bound to `bind`: 127.255.255.255 for a loopback
// address (the kernel's loopback broadcast, which never leaves the machine), the directed
// broadcast of the interface holding the address otherwise. Empty for the wildcard address (its
// portmapper socket receives broadcasts already) and for an address no interface has.
std::string BroadcastAddressFor(const std::string& bind);

class PortmapperBroadcast {
 public:
  PortmapperBroadcast(Portmapper& portmapper, const StopSignal& stop, const Log& log)
      : portmapper_(portmapper), stop_(stop), log_(log) {}
  ~PortmapperBroadcast() { Join(); }

  // Listens on broadcast:port (shared with other emulators on the same interface).
  [[nodiscard]] bool Start(const std::string& broadcast, std::uint16_t port, std::string* error);
  void Join();

 private:
  void Loop();

  Portmapper& portmapper_;
  const StopSignal& stop_;
  const Log& log_;
  int fd_ = -1;
  std::thread thread_;
};

}  // namespace halvx::sim
