// The stop request: a flag, a self-pipe, and the handler that sets both.
#include "stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace halvx::cli {
namespace {

volatile std::sig_atomic_t g_stop = 0;
int g_pipe[2] = {-1, -1};
struct sigaction g_oldInt {};
struct sigaction g_oldTerm {};

extern "C" void OnStopSignal(int) {
  const int saved = errno;
  g_stop = 1;
  if (g_pipe[1] >= 0) {
    const char byte = 1;
    (void)!::write(g_pipe[1], &byte, 1);  // non-blocking: a full pipe already says enough
  }
  errno = saved;
}

}  // namespace

StopSignal::StopSignal() {
  g_stop = 0;
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;  // the flag alone still works
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  // The library's blocking calls go on after the handler; the second signal is the default one.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  ::sigaction(SIGINT, &action, &g_oldInt);
  ::sigaction(SIGTERM, &action, &g_oldTerm);
}

StopSignal::~StopSignal() {
  ::sigaction(SIGINT, &g_oldInt, nullptr);
  ::sigaction(SIGTERM, &g_oldTerm, nullptr);
  for (int& fd : g_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool StopSignal::Requested() const { return g_stop != 0; }

bool StopSignal::WaitUntil(std::chrono::steady_clock::time_point until) const {
  while (!Requested()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd wake{g_pipe[0], POLLIN, 0};
    // Without a pipe, the flag is looked at every 100 ms.
    const int timeout = g_pipe[0] >= 0 ? static_cast<int>(std::min<long long>(left, 1 << 30))
                                       : static_cast<int>(std::min<long long>(left, 100));
    ::poll(&wake, g_pipe[0] >= 0 ? 1 : 0, timeout);
  }
  return true;
}

}  // namespace halvx::cli
