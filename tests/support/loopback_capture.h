// tshark watching loopback for a test: a capture of some TCP ports into a file, started and
// stopped in step with the test by probe datagrams, and the helpers to read the file back.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace halvx::testing {

inline bool Executable(const char* path) { return ::access(path, X_OK) == 0; }

// Runs a command and returns what it printed (bounded: tshark reading a small file).
inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  return out;
}

inline int CountLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// tshark capturing the loopback traffic of some TCP ports into a file until Stop(). Probe
// datagrams to a UDP port of our own tell when it captures and when it has taken everything.
class LoopbackCapture {
 public:
  LoopbackCapture(const std::string& file, const std::string& tcpPorts) {
    probe_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in& a = probeAddress_;
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (probe_ < 0 || ::bind(probe_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(probe_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    // -P -l: a line per packet on standard output, flushed at once, while the file is written.
    std::vector<std::string> args = {"tshark",
                                     "-P",
                                     "-l",
                                     "-i",
                                     "lo",
                                     "-f",
                                     "udp port " + std::to_string(ntohs(a.sin_port)) + " or (" + tcpPorts + ")",
                                     "-w",
                                     file};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawnp(&pid_, "tshark", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      pid_ = 0;
      ::close(out[0]);
      return;
    }
    out_ = out[0];
    capturing_ = Sync();
  }
  ~LoopbackCapture() {
    Stop();
    if (probe_ >= 0) ::close(probe_);
  }

  bool Capturing() const { return capturing_; }
  const std::string& Messages() const { return messages_; }

  // tshark shows packets in the order they came: once it shows a probe sent after the traffic,
  // it has taken all of it. SIGINT then stops it; its output closes when it has exited.
  void Stop() {
    if (pid_ <= 0) return;
    (void)Sync();
    ::kill(pid_, SIGINT);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 200) != 1) continue;
      char buffer[512];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      messages_.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    ::close(out_);
    pid_ = 0;
  }

 private:
  // Sends a probe every 50 ms until tshark shows one (at most 10 s; tshark may also refuse and
  // exit, which ends its output). Each round's probes have their own length, so a late line of
  // an earlier round is not taken for this one.
  bool Sync() {
    ++rounds_;
    const std::string payload(8 + rounds_, 'p');
    const std::string mark = "Len=" + std::to_string(payload.size()) + "\n";
    const std::size_t from = messages_.size();
    for (int i = 0; i < 200; ++i) {
      (void)::sendto(probe_, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&probeAddress_),
                     sizeof probeAddress_);
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) continue;
      char buffer[512];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) return false;
      messages_.append(buffer, static_cast<std::size_t>(n));
      if (messages_.find(mark, from) != std::string::npos) return true;
    }
    return false;
  }

  pid_t pid_ = 0;
  int out_ = -1;
  int probe_ = -1;
  int rounds_ = 0;
  sockaddr_in probeAddress_{};
  bool capturing_ = false;
  std::string messages_;
};

}  // namespace halvx::testing
