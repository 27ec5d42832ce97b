// VXI-11 discovery: a portmapper GETPORT for the VXI-11 core program, broadcast on UDP to every
// interface, and the instruments that answer with a port.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/discovery/interfaces.h"

namespace halvx::discovery {

inline constexpr std::uint32_t kGetPortXid = 0x48565844;  // what a reply must echo
inline constexpr std::uint16_t kPortmapperPort = 111;

struct Vxi11Responder {
  std::string address;     // dotted quad: the datagram's source
  std::uint16_t port = 0;  // where its VXI-11 core program listens
};

// The 56-byte call: GETPORT(program 0x0607AF, version 1, TCP) with no credentials.
std::vector<std::uint8_t> BuildGetPortCall(std::uint32_t xid);
// The port of a successful GETPORT reply to xid; 0 for anything else (another xid, a call, a
// denied or failed call, a short or malformed datagram, or "not registered").
std::uint16_t ParseGetPortReply(std::span<const std::uint8_t> datagram, std::uint32_t xid);

// Broadcasts the call to each interface's broadcast address (port `port`) and collects the
// answers until `until`: one per source address, only from the portmapper's port. Failures to
// send are described in *notes (one line each).
std::vector<Vxi11Responder> BroadcastGetPort(const std::vector<Ipv4Interface>& interfaces, std::uint16_t port,
                                             std::chrono::steady_clock::time_point until,
                                             std::vector<std::string>* notes);

}  // namespace halvx::discovery
