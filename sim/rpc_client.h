// A minimal synchronous ONC RPC client over TCP, for the emulator's portmapper calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvx::sim {

// One RPC call over a fresh TCP connection with a deadline; the result body of an accepted,
// successful reply, or nullopt (no connection, time-out, refused or failed call).
[[nodiscard]] std::optional<std::string> RpcCallTcp(const std::string& address,
                                                    std::uint16_t port, std::uint32_t prog,
                                                    std::uint32_t vers, std::uint32_t proc,
                                                    std::string_view args, int timeoutMs);

}  // namespace halvx::sim
