// The registered safe-state sessions, the atexit hook and the signal watcher that run them.
#include "session/safe_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

#include "session/driver.h"

namespace halvx::session {
namespace {

struct Registry {
  std::mutex lock;
  std::vector<SafeStateEntryPtr> entries;
  bool atExitInstalled = false;
  bool terminateChained = false;
  bool watcherStarted = false;
};

// Never destroyed: the atexit hook and the watcher thread may use it while static objects go.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

thread_local bool t_inSafeState = false;

// The signals whose default the watcher replaces, and what was there before.
constexpr std::array<int, 2> kSignals = {SIGINT, SIGTERM};
std::array<struct sigaction, 2> g_previous{};
int g_pipe[2] = {-1, -1};

// Async-signal-safe: one byte to the watcher, errno as it was.
void OnSignal(int signo) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signo);
  const ssize_t written = ::write(g_pipe[1], &byte, 1);
  (void)written;  // a full pipe already holds a wake-up
  errno = saved;
}

void Watch() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = ::read(g_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return;
    const int signo = byte;
    RunRegisteredSafeStates();
    // The program ends as the signal says, as it would have without us.
    for (std::size_t i = 0; i < kSignals.size(); ++i)
      if (kSignals[i] == signo) (void)::sigaction(signo, &g_previous[i], nullptr);
    (void)std::raise(signo);
  }
}

void AtExit() { RunRegisteredSafeStates(); }

// An exception nobody caught ends the program through std::terminate, which runs no atexit hook:
// the safe state first, then whatever handler was there (the default aborts).
std::terminate_handler g_previousTerminate = nullptr;
[[noreturn]] void OnTerminate() {
  RunRegisteredSafeStates();
  if (g_previousTerminate) g_previousTerminate();
  std::abort();
}

// Under the registry's lock. Only signals still at their default are taken: a program's own
// handler stays, and a signal it ignores stays ignored.
void InstallSignalWatcher(Registry& r) {
  if (r.watcherStarted) return;
  r.watcherStarted = true;
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
  bool any = false;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction current {};
    if (::sigaction(kSignals[i], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction ours {};
    ours.sa_handler = OnSignal;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    if (::sigaction(kSignals[i], &ours, &g_previous[i]) == 0) any = true;
  }
  if (!any) return;
  try {
    std::thread(Watch).detach();
  } catch (...) {
    // Without a thread nobody would answer the signal: give the defaults back.
    for (std::size_t i = 0; i < kSignals.size(); ++i) (void)::sigaction(kSignals[i], &g_previous[i], nullptr);
  }
}

}  // namespace

void RegisterSafeState(const SafeStateEntryPtr& entry) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  if (std::find(r.entries.begin(), r.entries.end(), entry) == r.entries.end()) r.entries.push_back(entry);
  if (!r.atExitInstalled) r.atExitInstalled = std::atexit(AtExit) == 0;
  if (!r.terminateChained) {
    r.terminateChained = true;
    g_previousTerminate = std::set_terminate(OnTerminate);
  }
  InstallSignalWatcher(r);
}

void UnregisterSafeState(const SafeStateEntryPtr& entry) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  r.entries.erase(std::remove(r.entries.begin(), r.entries.end(), entry), r.entries.end());
}

void RunRegisteredSafeStates() {
  std::vector<SafeStateEntryPtr> entries;
  {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    entries.swap(r.entries);  // each session once: a later walk finds it gone
  }
  for (const SafeStateEntryPtr& entry : entries) {
    std::lock_guard<std::mutex> g(entry->lock);
    if (entry->driver) (void)entry->driver->RunSafeStateAtEnd();  // the program is ending: nobody to tell
  }
}

bool InSafeState() { return t_inSafeState; }

SafeStateScope::SafeStateScope() : previous_(t_inSafeState) { t_inSafeState = true; }
SafeStateScope::~SafeStateScope() { t_inSafeState = previous_; }

}  // namespace halvx::session
