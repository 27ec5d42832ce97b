// POSIX socket, poll and thread helpers of the emulator's servers.
#include "sim/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace halvx::sim {

// The eventfd is nonblocking and only written, never read, so once triggered it stays readable for
// every later poll.
StopSignal::StopSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw std::runtime_error("eventfd failed");
}

StopSignal::~StopSignal() { close(fd_); }

void StopSignal::Trigger() {
  // The flag is set before the write, so a waiter woken by the descriptor already sees Triggered()
  // true.
  triggered_.store(true);
  std::uint64_t one = 1;
  ssize_t n = write(fd_, &one, sizeof one);
  (void)n;
}

WaitResult WaitReadable(int fd, int timeoutMs, const StopSignal& stop) {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so retries after EINTR do not stretch the wait: with 50 ms and an
  // interruption at 20 ms, the next poll waits about 30 ms.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  while (true) {
    if (stop.Triggered()) return WaitResult::kStopped;
    int wait = -1;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() < 0) return WaitResult::kTimeout;
      wait = static_cast<int>(left.count());
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop.Fd(), POLLIN, 0}};
    int n = poll(fds, 2, wait);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WaitResult::kError;
    }
    // The stop descriptor is checked before fd, so a stop wins even when data is waiting.
    if (fds[1].revents != 0) return WaitResult::kStopped;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return WaitResult::kReady;
    // POLLNVAL means fd is not an open descriptor.
    if (fds[0].revents & POLLNVAL) return WaitResult::kError;
    // poll returned with no event; for a limited wait the deadline has passed.
    if (n == 0 && timeoutMs >= 0) return WaitResult::kTimeout;
  }
}

bool SleepUnlessStopped(int ms, const StopSignal& stop) {
  // With no time to sleep, it only reports whether a stop has already come.
  if (ms <= 0) return !stop.Triggered();
  pollfd fds[1] = {{stop.Fd(), POLLIN, 0}};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stop.Triggered()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    // The stop descriptor wakes poll early; its result is not needed, as the loop tests the flag
    // and the deadline again.
    poll(fds, 1, static_cast<int>(left.count()));
  }
  return false;
}

bool SendAll(int fd, std::string_view data, const StopSignal& stop, bool socket) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    if (stop.Triggered()) return false;
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; it reports an error instead.
    ssize_t n = socket ? send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL)
                       : write(fd, data.data() + sent, data.size() - sent);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p = {fd, POLLOUT, 0};
        // A nonblocking descriptor that is full gets up to 100 ms to become writable, then the
        // send is retried, with the stop tested each round.
        poll(&p, 1, 100);
        continue;
      }
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

bool MakeAddress(const std::string& address, std::uint16_t port, sockaddr_in& out,
                 std::string* error) {
  std::memset(&out, 0, sizeof out);
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  // Only the exact string "localhost" is mapped; any other name that is not a dotted IPv4 address
  // fails, with no name lookup.
  std::string host = address == "localhost" ? "127.0.0.1" : address;
  if (inet_pton(AF_INET, host.c_str(), &out.sin_addr) != 1) {
    if (error) *error = "not an IPv4 address: " + address;
    return false;
  }
  return true;
}

int BindSocket(int type, const std::string& address, std::uint16_t port, std::string* error) {
  sockaddr_in addr;
  if (!MakeAddress(address, port, addr, error)) return -1;
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  int one = 1;
  // SO_REUSEADDR is set before bind so a port just left by a closed socket, or shared as by the
  // mDNS sockets, can be bound again.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (error) {
      *error = "bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    }
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int ListenTcp(const std::string& address, std::uint16_t port, std::string* error) {
  int fd = BindSocket(SOCK_STREAM, address, port, error);
  if (fd < 0) return -1;
  // Up to 16 pending connections are queued.
  if (listen(fd, 16) != 0) {
    if (error) *error = std::string("listen: ") + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

int BindUdp(const std::string& address, std::uint16_t port, std::string* error) {
  return BindSocket(SOCK_DGRAM, address, port, error);
}

// Returns 0 when getsockname fails; after binding port 0 it gives the port the kernel chose.
std::uint16_t LocalPort(int fd) {
  sockaddr_in addr;
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

bool PeerIsLocal(std::uint32_t peer, std::uint32_t local) {
  std::uint32_t host = ntohl(peer);
  return (host >> 24) == 127 || (local != INADDR_ANY && peer == local);
}

bool PeerIsLocal(int fd) {
  sockaddr_in peer;
  sockaddr_in local;
  socklen_t peerLen = sizeof peer;
  socklen_t localLen = sizeof local;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) return false;
  if (peer.sin_family != AF_INET) return true;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) return false;
  return PeerIsLocal(peer.sin_addr.s_addr, local.sin_addr.s_addr);
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace halvx::sim
