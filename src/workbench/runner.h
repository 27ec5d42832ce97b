// One run of a ramp or a sequence: its clock and timeline, the levels it sent, the abort checks,
// the progress reports and the safe state. Ramp and Sequence are its two users.
#pragma once

#include <chrono>
#include <cstdint>

#include "halvx/com/com_ptr.h"
#include "halvx/workbench.hpp"

namespace halvx::workbench {

// steady_clock's own duration for a span in seconds.
inline std::chrono::steady_clock::duration Ticks(Seconds s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(s);
}

class Runner {
 public:
  Runner(IHalvexOutputChannel* channel, const RunSettings& settings);

  Clock& clock() { return clock_; }
  Progress& progress() { return progress_; }
  const Progress& progress() const { return progress_; }

  // The run's time zero: now, taken when the set-up reads are done.
  void StartClock();
  Clock::TimePoint start() const { return start_; }

  // True once the stop token, the abort flag or the progress callback asked to stop.
  bool AbortRequested();

  // Reads a level's present set point (and remembers it).
  [[nodiscard]] HRESULT Read(Level level, double* value);
  // Sends a level (and remembers it).
  [[nodiscard]] HRESULT Send(Level level, double value);

  // Records how late something planned for `planned` went out now.
  void NoteLateness(Clock::TimePoint planned);
  Seconds maxLateness() const { return progress_.maxLateness; }

  // Runs plan on level, its step k due at start + plan.InstantOf(k). A step due while an earlier
  // one is still unsent is skipped (the level never runs ahead of its plan, and the ramp ends on
  // time). E_ABORT when an abort came first; a driver failure with its place prefixed.
  // *sent counts the settings that went out, *endedAt when the last one returned.
  [[nodiscard]] HRESULT RunRamp(Level level, const RampPlan& plan, Clock::TimePoint start, std::int64_t* sent,
                                Clock::TimePoint* endedAt);

  // Holds until `until`, reporting progress and looking for an abort at least once a period.
  [[nodiscard]] HRESULT HoldUntil(Clock::TimePoint until);

  // Calls the progress callback with the present state; false (abort) remembered.
  void Report();

  // The voltage to 0 V at the safe rate, then the output off (also when the ramp failed).
  [[nodiscard]] HRESULT EnterSafeState();

  // After a run ended early (hr: E_ABORT or a failure): the safe state, and the result with its
  // description saying what happened. *safe: the safe state was reached.
  [[nodiscard]] HRESULT EndEarly(HRESULT hr, const char* what, bool* safe);

 private:
  IHalvexOutputChannel* channel_;
  const RunSettings& settings_;
  Clock& clock_;
  Clock::TimePoint start_{};
  Progress progress_{};
  bool aborted_ = false;
  bool voltageKnown_ = false;
};

// Checks settings' period and safe rate: E_IVI_INVALID_VALUE naming the wrong one.
[[nodiscard]] HRESULT CheckSettings(const RunSettings& settings);

// The output on or off, and whether it is.
[[nodiscard]] HRESULT SwitchOutput(IHalvexOutputChannel* channel, bool on);
[[nodiscard]] HRESULT ReadOutput(IHalvexOutputChannel* channel, bool* on);

// The instrument's maximum for level ("VOLT? MAX", "CURR? MAX"); 0 or less: unknown (also when
// the driver has no instrument to ask, E_IVI_NOT_INITIALIZED: a simulated session).
[[nodiscard]] HRESULT QueryMaximum(IHalvexOutputChannel* channel, Level level, double* maximum);

}  // namespace halvx::workbench
