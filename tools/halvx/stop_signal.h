// Ctrl-C and SIGTERM as a request to stop: the handler only sets a flag and writes to a pipe,
// and the waiting loop notices at once.
#pragma once

#include <chrono>

namespace halvx::cli {

// One at a time. While it lives, the first SIGINT or SIGTERM asks to stop; a second one acts as
// the signal's default (it ends the program), for a user who insists.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  bool Requested() const;
  // Waits until the time comes or a stop is requested; true for a stop.
  bool WaitUntil(std::chrono::steady_clock::time_point until) const;
};

}  // namespace halvx::cli
