// Who an instrument is: "*IDN?" over our own VISA transports, within a deadline.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "halvx/com/hresult.h"

namespace halvx::discovery {

struct Identity {
  std::string manufacturer;
  std::string model;
  std::string serialNumber;
  std::string firmware;
};

// An IEEE 488.2 identification reply: four comma-separated fields, blanks and the terminator
// trimmed. False for anything else (the fields are left empty).
[[nodiscard]] bool ParseIdnReply(std::string_view reply, Identity* identity);

// Opens `resource` (a TCPIP INSTR or SOCKET name), asks "*IDN?" and reads the reply, every step
// bounded so that the whole call ends by `until`. A VISA status and a sentence in *detail on
// failure.
[[nodiscard]] HRESULT QueryIdentity(const std::string& resource, std::chrono::steady_clock::time_point until,
                                    Identity* identity, std::string* detail);

}  // namespace halvx::discovery
