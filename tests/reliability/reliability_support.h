// Shared pieces of the reliability suites: one halvx-sim for the whole program, the resource of
// each transport, IVI-C calls that return their status and the session's error text, and the
// resident memory of this process.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "halvx.h"
#include "support/sim_process.h"

namespace halvx::reliability {

#ifdef HALVX_SIM_PATH
// halvx-sim with every transport; VXI-11 through the portmapper on 127.0.0.1:111.
inline testing::SimProcess& Sim() {
  // Stopped when the program ends.
  static testing::SimProcess sim(HALVX_SIM_PATH, {"--port=0", "--vxi11", "--serial", "--model=HLX-130"},
                                 {"socket", "vxi11", "serial"});
  return sim;
}
#endif

inline std::string Resource(const std::string& transport) {
#ifdef HALVX_SIM_PATH
  if (transport == "socket") return "TCPIP0::127.0.0.1::" + Sim().Port("socket") + "::SOCKET";
  if (transport == "vxi11") return "TCPIP0::127.0.0.1::inst0::INSTR";
  return "ASRL" + Sim().Ready("serial") + "::INSTR";
#else
  (void)transport;
  return {};
#endif
}

// The session's (or the thread's) current error: code and text.
struct CallError {
  ViStatus code = 0;
  std::string text;
};
inline CallError LastError(ViSession vi) {
  CallError e;
  char buffer[1024] = {};
  (void)halvx_GetError(vi, &e.code, sizeof buffer, buffer);
  e.text = buffer;
  return e;
}

inline long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

inline bool LongRunsEnabled() { return std::getenv("HALVX_SOAK") != nullptr; }

using Clock = std::chrono::steady_clock;
inline long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace halvx::reliability
