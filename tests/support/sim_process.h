// Runs halvx-sim for a test: starts it with the given arguments, waits (bounded) for its READY
// lines, and stops it when the object goes away.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace halvx::testing {

// Owns one spawned child for the object's lifetime and cannot be copied, since two copies would
// both signal and wait for the same pid; the READY map is filled only by the constructor and is
// never changed after.
class SimProcess {
 public:
  // Waits until every transport in `expected` reported READY (at most five seconds).
  SimProcess(const char* path, std::vector<std::string> args, std::vector<std::string> expected) {
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child except the write end duplicated onto its
    // standard output.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // argv[0] is the path itself, followed by the caller's arguments and the terminating null.
    std::vector<char*> argv{const_cast<char*>(path)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn, unlike posix_spawnp, takes the path as given without searching PATH.
    const int rc = ::posix_spawn(&pid_, path, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // On failure pid_ stays 0, so the destructor does nothing and every Ready() is empty.
    if (rc != 0) {
      pid_ = 0;
      ::close(out[0]);
      return;
    }
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // True while any expected transport has no READY entry; with an empty `expected` the wait loop
    // never runs.
    auto missing = [&] {
      for (const std::string& t : expected)
        if (!ready_.count(t)) return true;
      return false;
    };
    while (missing() && std::chrono::steady_clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      char buffer[256];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      // Zero or an error means the child closed its output, so no further READY line can come.
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      // Handles each complete line and keeps a trailing partial line in `text` for the next read.
      for (std::size_t nl; (nl = text.find('\n')) != std::string::npos; text.erase(0, nl + 1)) {
        const std::string line = text.substr(0, nl);
        const std::size_t a = line.find(' '), b = line.find(' ', a + 1);
        if (line.rfind("READY ", 0) == 0 && b != std::string::npos)
          ready_[line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
      }
    }
    ::close(out[0]);
  }
  ~SimProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // The blocking waitpid reaps the child, so the destructor returns only after it has exited.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // "socket" -> "127.0.0.1:5025", "serial" -> "/dev/pts/3", ...; empty when not ready.
  std::string Ready(const std::string& transport) const {
    auto it = ready_.find(transport);
    return it == ready_.end() ? std::string() : it->second;
  }
  std::string Port(const std::string& transport) const {
    const std::string where = Ready(transport);
    return where.substr(where.rfind(':') + 1);
  }

 private:
  pid_t pid_ = 0;
  std::map<std::string, std::string> ready_;
};

}  // namespace halvx::testing
