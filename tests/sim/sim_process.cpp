// A halvx-sim child process for tests, and a TCP line client.
#include "sim_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sim/portmapper_client.h"

namespace halvx::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until the deadline, clamped at zero so poll returns at once instead of receiving a
// negative (infinite) timeout.
int MsLeft(Clock::time_point deadline) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return ms.count() < 0 ? 0 : static_cast<int>(ms.count());
}

// Forks and execs the program with its stdout sent into a pipe. The parent gets the read end in
// readFd and the child's pid, or -1 when the pipe cannot be made.
pid_t Spawn(const char* program, const std::vector<std::string>& args, int& readFd) {
  int fds[2];
  // Both ends are close-on-exec. dup2 clears that flag on its copy, so after execv the child keeps
  // only the pipe as its stdout.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // Linux sends SIGKILL to the child when the parent thread dies.
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test
    dup2(fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    // Reached only if execv fails; 127 is the shell's code for a command not found, and _exit
    // skips the parent's exit handlers.
    _exit(127);
  }
  // The parent closes the write end so its reads see end of file once the child's stdout closes.
  close(fds[1]);
  readFd = fds[0];
  return pid;
}

}  // namespace

const char* SimPath() { return HALVX_SIM_PATH; }

// Reads stdout until each transport in expect has a "READY <transport> <where>" line. It gives up
// at 20 s or when the output ends, and only success sets ready_.
SimProcess::SimProcess(std::vector<std::string> args, std::vector<std::string> expect) {
  pid_ = Spawn(SimPath(), args, stdout_);
  if (pid_ < 0) return;
  auto deadline = Clock::now() + std::chrono::seconds(20);
  std::string line;
  auto allReady = [&] {
    for (const std::string& e : expect) {
      if (!readyLines_.count(e)) return false;
    }
    return true;
  };
  while (!allReady()) {
    pollfd p = {stdout_, POLLIN, 0};
    if (poll(&p, 1, MsLeft(deadline)) != 1) return;
    char buf[512];
    ssize_t n = read(stdout_, buf, sizeof buf);
    if (n <= 0) return;  // the process ended
    output_.append(buf, static_cast<std::size_t>(n));
    // Re-scan all complete lines (few and short).
    readyLines_.clear();
    std::size_t start = 0;
    std::size_t nl;
    while ((nl = output_.find('\n', start)) != std::string::npos) {
      std::string l = output_.substr(start, nl - start);
      start = nl + 1;
      // E.g. "READY serial /dev/pts/3" gives the key "serial" and the value "/dev/pts/3"; the key
      // starts at offset 6, just after "READY ".
      if (l.rfind("READY ", 0) == 0) {
        std::size_t sp = l.find(' ', 6);
        if (sp != std::string::npos) readyLines_[l.substr(6, sp - 6)] = l.substr(sp + 1);
      }
    }
  }
  ready_ = true;
}

SimProcess::~SimProcess() {
  // Kills a child the test left running.
  if (pid_ > 0 && !exited_) Stop(SIGKILL, 5000);
  if (stdout_ >= 0) close(stdout_);
}

std::string SimProcess::Where(const std::string& transport) const {
  auto it = readyLines_.find(transport);
  return it == readyLines_.end() ? std::string() : it->second;
}

std::uint16_t SimProcess::Port(const std::string& transport) const {
  std::string where = Where(transport);
  std::size_t colon = where.rfind(':');
  if (colon == std::string::npos) return 0;
  return static_cast<std::uint16_t>(std::atoi(where.c_str() + colon + 1));
}

// Sends the signal, then polls waitpid every 5 ms until the timeout. It returns the exit code, 128
// plus the signal number for a death by signal, or -1 when SIGKILL was sent or needed. Later calls
// return the stored status.
int SimProcess::Stop(int signal, int timeoutMs) {
  if (pid_ <= 0) return -1;
  if (exited_) return status_;
  kill(pid_, signal);
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {  // bounded by the deadline
    int wstatus = 0;
    pid_t r = waitpid(pid_, &wstatus, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
      if (signal == SIGKILL) status_ = -1;
      return status_;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  exited_ = true;
  status_ = -1;
  return status_;
}

// Runs a program to its end and returns its exit code (-1 if it was killed by a signal or never
// spawned) together with its stdout. Past the deadline the child is killed first, so waitpid
// cannot hang.
std::pair<int, std::string> RunToEnd(const std::string& program,
                                     const std::vector<std::string>& args, int timeoutMs) {
  int fd = -1;
  pid_t pid = Spawn(program.c_str(), args, fd);
  if (pid < 0) return {-1, ""};
  std::string out;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, MsLeft(deadline)) != 1) break;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  if (Clock::now() >= deadline) kill(pid, SIGKILL);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, out};
}

std::pair<int, std::string> RunSimToEnd(const std::vector<std::string>& args) {
  return RunToEnd(SimPath(), args, 10000);
}

// Returns the first path the test may execute, or an empty string.
std::string FindProgram(std::initializer_list<const char*> paths) {
  for (const char* path : paths) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

// Starts rpcbind in the foreground with its output discarded. It then polls port 111 up to 100
// times, 50 ms apart. If the process exits meanwhile, pid_ becomes -1, so Running is false and the
// destructor does nothing.
OwnRpcbind::OwnRpcbind() {
  path_ = FindProgram({"/usr/sbin/rpcbind", "/sbin/rpcbind"});
  if (path_.empty()) return;
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl(path_.c_str(), path_.c_str(), "-f", static_cast<char*>(nullptr));
    _exit(127);
  }
  // rpcbind -f says nothing when it is ready: ask it, a bounded number of times.
  for (int i = 0; i < 100 && !Running(); ++i) {
    int wstatus = 0;
    if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {  // it gave up (no root, no user)
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// SIGTERM, then up to 200 × 10 ms = 2 s for the exit, then SIGKILL.
OwnRpcbind::~OwnRpcbind() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool OwnRpcbind::Running() const { return pid_ > 0 && PortmapperAnswers("127.0.0.1", 111, 1000); }

// Connects over loopback; on failure fd_ is -1. TCP_NODELAY sends each short message at once
// rather than holding it back to merge with later writes.
LineClient::LineClient(std::uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

LineClient::~LineClient() {
  if (fd_ >= 0) close(fd_);
}

bool LineClient::SendRaw(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a peer-closed socket into an error return instead of a SIGPIPE that would
    // end the test. The loop resends what a partial send left.
    ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool LineClient::Send(const std::string& message) { return SendRaw(message + "\n"); }

// Lines are served from pending_ first, and bytes after the newline stay buffered for the next
// call. After end of file, buffered complete lines are still returned, then nullopt.
std::optional<std::string> LineClient::ReadLine(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    std::size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    if (eof_) return std::nullopt;
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, MsLeft(deadline)) != 1) return std::nullopt;
    char buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      eof_ = true;
      continue;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> LineClient::Query(const std::string& message, int timeoutMs) {
  if (!Send(message)) return std::nullopt;
  return ReadLine(timeoutMs);
}

// Collects everything that arrives until the deadline or end of file, so it waits the full timeout
// on an open socket. Then it hands back and empties pending_, including bytes ReadLine had
// buffered.
std::string LineClient::ReadAvailable(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!eof_) {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, MsLeft(deadline)) != 1) break;
    char buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      eof_ = true;
      break;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
  }
  std::string out;
  out.swap(pending_);
  return out;
}

// Waits until at least n bytes are buffered, then collects for 100 ms more. The result can exceed
// n, or fall short on timeout or end of file.
std::string LineClient::ReadAtLeast(std::size_t n, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (pending_.size() < n && !eof_) {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, MsLeft(deadline)) != 1) break;
    char buf[65536];
    ssize_t got = recv(fd_, buf, sizeof buf, 0);
    if (got <= 0) {
      eof_ = true;
      break;
    }
    pending_.append(buf, static_cast<std::size_t>(got));
  }
  return ReadAvailable(100);
}

// Discards whatever arrives within the timeout and reports whether the peer has closed.
bool LineClient::ClosedByPeer(int timeoutMs) {
  ReadAvailable(timeoutMs);
  return eof_;
}

}  // namespace halvx::sim::test
