// SteadyClock: the clock every run uses unless a test gives it another.
#include <time.h>

#include <cerrno>

#include "halvx/workbench.hpp"

namespace halvx::workbench {
namespace {

// steady_clock is CLOCK_MONOTONIC here; sleeping to an absolute instant of it loses nothing to
// the time between reading the clock and going to sleep.
class MonotonicClock final : public Clock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void SleepUntil(TimePoint when) override {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    if (ns <= 0) return;
    timespec until{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    // A signal's handler interrupts the sleep; the instant is still the one to wait for.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }
};

}  // namespace

Clock& SteadyClock() {
  static MonotonicClock clock;
  return clock;
}

}  // namespace halvx::workbench
