// Per-session trace settings: what DriverSetup asked for and the state of the session's trace file.
#pragma once

#include <cstdint>
#include <string>

namespace halvx::trace {

enum class TraceState : std::int32_t { kRunning = 0, kEnded = 1, kSizeLimitReached = 2 };

struct TraceSettings {
  std::string traceName;
  std::string driverIdentifier;
  std::string transform;
  bool closeRequested = false;
  std::int64_t startTime = 0;
  std::int64_t lastCheckTime = 0;
  std::uint32_t processId = 0;
  TraceState state = TraceState::kEnded;
  bool enabled = false;
  std::int32_t sizeLimit = 1000000;
  bool traceArrays = false;
  std::int32_t arrayElementLimit = 10;
  std::int32_t saveInterval = 1;

  TraceSettings();

  // A record is written for a call only while tracing is on and the file is running.
  bool Recording() const { return enabled && state == TraceState::kRunning; }
};

}  // namespace halvx::trace
