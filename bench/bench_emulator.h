// The halvx-sim process a benchmark program runs against: started once (raw socket, VXI-11, HiSLIP),
// shared by every benchmark of the program, stopped at exit. It inherits the program's CPU
// affinity, so `taskset -c 0 <bench>` pins client and emulator to the same CPU.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace halvx::bench {

class Emulator {
 public:
  static Emulator& Get() {
    static Emulator e;
    return e;
  }
  // 0 when the emulator did not report the transport.
  int SocketPort() const { return PortOf("socket"); }
  bool HasVxi11() const { return ready_.count("vxi11") != 0; }
  int HislipPort() const { return PortOf("hislip"); }
  std::string SocketResource() const { return "TCPIP0::127.0.0.1::" + std::to_string(SocketPort()) + "::SOCKET"; }
  static std::string Vxi11Resource() { return "TCPIP0::127.0.0.1::inst0::INSTR"; }
  pid_t Pid() const { return pid_; }

  ~Emulator() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

 private:
  Emulator() {
    // HALVX_SIM names the emulator; by default it sits next to this program (bin/).
    std::string path;
    if (const char* env = std::getenv("HALVX_SIM")) {
      path = env;
    } else {
      char self[4096];
      const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
      if (n <= 0) return;
      path.assign(self, static_cast<std::size_t>(n));
      path = path.substr(0, path.rfind('/') + 1) + "halvx-sim";
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const char* argv[] = {path.c_str(), "--port=0", "--vxi11", "--hislip=0", nullptr};
    const int rc = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      pid_ = 0;
      ::close(out[0]);
      return;
    }
    // Every transport, or whatever came within five seconds.
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((ready_.count("socket") == 0 || ready_.count("vxi11") == 0 || ready_.count("hislip") == 0) &&
           std::chrono::steady_clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      char buffer[256];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t nl; (nl = text.find('\n')) != std::string::npos; text.erase(0, nl + 1)) {
        const std::string line = text.substr(0, nl);
        const std::size_t a = line.find(' '), b = line.find(' ', a + 1);
        if (line.rfind("READY ", 0) == 0 && b != std::string::npos)
          ready_[line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
      }
    }
    ::close(out[0]);
  }

  int PortOf(const std::string& transport) const {
    const auto it = ready_.find(transport);
    if (it == ready_.end()) return 0;
    return std::atoi(it->second.c_str() + it->second.rfind(':') + 1);
  }

  pid_t pid_ = 0;
  std::map<std::string, std::string> ready_;
};

}  // namespace halvx::bench
