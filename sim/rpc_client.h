// The emulator's ONC RPC client side: a minimal synchronous call over TCP for the portmapper,
// and the call message that the interrupt channel sends one-way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvx::sim {

// A transaction id not used before by this process.
std::uint32_t NextRpcXid();
// A call message (AUTH_NONE credentials and verifier) without its record mark.
std::string RpcCallMessage(std::uint32_t xid, std::uint32_t prog, std::uint32_t vers,
                           std::uint32_t proc, std::string_view args);

// One RPC call over a fresh TCP connection with a deadline; the result body of an accepted,
// successful reply, or nullopt (no connection, time-out, refused or failed call).
[[nodiscard]] std::optional<std::string> RpcCallTcp(const std::string& address, std::uint16_t port,
                                                    std::uint32_t prog, std::uint32_t vers,
                                                    std::uint32_t proc, std::string_view args,
                                                    int timeoutMs);

}  // namespace halvx::sim
