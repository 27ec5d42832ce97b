// Registration of the emulator's VXI-11 programs with the portmapper of the host it is bound to
// (rpcbind, or another emulator's own portmapper on that address), and its removal at the stop.
#pragma once

#include <cstdint>
#include <string>

namespace halvx::sim {

// The address where clients ask the portmapper of an emulator bound to `bind`: that address,
// or 127.0.0.1 for the wildcard address and "localhost".
std::string PortmapperHost(const std::string& bind);

// How a program came to be registered.
enum class RegisteredWith { kNothing, kRpcbind, kPortmapper };

// Registers prog/vers/TCP at `port` with the portmapper at host:111 and checks it with GETPORT.
// A registration of the program there that belongs to this host (its server answers at host,
// or nothing answers any more) is replaced: the latest emulator on an address wins. rpcbind
// keeps one registration per program for every address of the machine, so one whose server
// answers at another address is left alone and the call fails, `error` saying whose it is.
[[nodiscard]] RegisteredWith RegisterWithPortmapper(const std::string& host, std::uint32_t prog,
                                                    std::uint32_t vers, std::uint16_t port,
                                                    std::string* error);
// Removes the registration if it still names this emulator (best effort, at the stop).
void UnregisterFromPortmapper(const std::string& host, std::uint32_t prog, std::uint32_t vers,
                              std::uint16_t port, RegisteredWith with);

}  // namespace halvx::sim
