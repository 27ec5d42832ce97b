// How a failing expectation shows an emulator error number: "-113 (Undefined header)".
#pragma once

#include <ostream>

#include "sim/scpi_errors.h"

namespace halvx::sim {

inline void PrintTo(ScpiError code, std::ostream* os) {
  *os << Number(code) << " (" << ScpiErrorText(code) << ")";
}

}  // namespace halvx::sim
