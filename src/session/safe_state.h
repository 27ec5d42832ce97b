// The safe state a session takes when its program ends without Close: the process-wide list of
// sessions that opted in, the atexit hook and the SIGINT/SIGTERM watcher that walk it, and the
// per-thread mark that lets the safe state's own downward ramp pass the safety envelope.
#pragma once

#include <memory>
#include <mutex>

#include "halvx/com/hresult.h"

namespace halvx::session {

class CDriver;

// One registered session. The driver clears `driver` (under `lock`) before it is destroyed, so a
// walk that holds `lock` either finds the driver alive or finds nothing.
struct SafeStateEntry {
  std::mutex lock;
  CDriver* driver = nullptr;
};
using SafeStateEntryPtr = std::shared_ptr<SafeStateEntry>;

// Adds a live session with the safe state on; the first one installs the atexit hook, puts a
// terminate handler in front of the one in place (an uncaught exception runs no atexit hook) and,
// for each of SIGINT and SIGTERM still at its default disposition, the signal watcher.
void RegisterSafeState(const SafeStateEntryPtr& entry);
// Removes it; waits for a walk that is running its safe state right now.
void UnregisterSafeState(const SafeStateEntryPtr& entry);

// Runs the safe state of every registered session (the atexit hook and the watcher call this);
// each session at most once per process end.
void RunRegisteredSafeStates();

// True on the thread that runs a safe state: its ramp only lowers settings, so the envelope
// (which a program may have tightened below the present level) does not hold it up.
bool InSafeState();
class SafeStateScope {
 public:
  SafeStateScope();
  ~SafeStateScope();
  SafeStateScope(const SafeStateScope&) = delete;
  SafeStateScope& operator=(const SafeStateScope&) = delete;

 private:
  bool previous_;
};

// The longest ramp the safe state takes, in seconds: a slower rate is raised to end within it.
inline constexpr double kMaxSafeStateRampSeconds = 600.0;

}  // namespace halvx::session
