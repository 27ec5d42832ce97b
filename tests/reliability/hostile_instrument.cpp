// The hostile raw-socket instrument: accept loop, line splitting and the bounded misbehaviours.
#include "reliability/hostile_instrument.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace halvx::reliability {
namespace {

using Clock = std::chrono::steady_clock;

// Returns the milliseconds until end, clamped at 0 so that a passed deadline (end 5 ms ago gives
// -5) never reaches poll as a negative, unbounded wait.
int MsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

constexpr int kSliceMs = 20;  // how often a wait looks at the stop flag

}  // namespace

// Nothing is read, so a pending byte stays for Serve. A hang-up is checked before POLLIN, so data
// followed by a close yields -1. A poll time-out or error yields 0.
int HostileLink::ClientActivity(int ms) {
  if (fd_ < 0) return -1;
  pollfd p{fd_, POLLIN | POLLRDHUP, 0};
  const int r = ::poll(&p, 1, ms);
  if (r <= 0) return 0;
  if (p.revents & (POLLERR | POLLHUP | POLLRDHUP)) return -1;
  return 1;
}

bool HostileLink::Send(std::string_view data, int limitMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
  std::size_t done = 0;
  while (done < data.size() && fd_ >= 0 && !stop_->load()) {
    const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // A zero return or EAGAIN/EINTR is a stall, not a failure. It falls through to the deadline
    // check and a short POLLOUT wait.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    // The deadline counts from the call's start but is checked only after a stall. A client that
    // keeps taking bytes is never cut off by it.
    if (MsLeft(end) == 0) return false;
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, kSliceMs);
    if (p.revents & (POLLERR | POLLHUP)) return false;
  }
  // False as well when the stop flag or a closed link ended the loop early.
  return done == data.size();
}

void HostileLink::Dribble(std::string_view piece, int periodMs, int limitMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
  // Each round sends one piece (a stall is bounded by periodMs), then waits up to periodMs. Any
  // client write or hang-up ends the dribble, as does a failed send.
  while (fd_ >= 0 && !stop_->load() && MsLeft(end) > 0) {
    if (!Send(piece, periodMs)) return;
    if (ClientActivity(periodMs) != 0) return;
  }
}

std::size_t HostileLink::Flood(std::size_t totalBytes, int limitMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
  // A single 64 KiB buffer of 'x', shared by every call and never written, so a flood holds no
  // per-call memory.
  static const std::string filler(65536, 'x');
  std::size_t sent = 0;
  while (fd_ >= 0 && !stop_->load() && MsLeft(end) > 0 && (totalBytes == 0 || sent < totalBytes)) {
    // Zero means without end. Otherwise the last chunk is trimmed: 100 MiB is 1600 full chunks,
    // with 0 bytes left over at the end.
    const std::size_t want = totalBytes == 0 ? filler.size() : std::min(filler.size(), totalBytes - sent);
    const ssize_t n = ::send(fd_, filler.data(), want, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return sent;
    // The client is not taking bytes: look whether it wrote or went away meanwhile.
    if (ClientActivity(0) != 0) return sent;
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, kSliceMs);
    if (p.revents & (POLLERR | POLLHUP)) return sent;
  }
  // The newline goes only when exactly totalBytes went out. It uses Send's default 3000 ms limit.
  if (totalBytes != 0 && sent == totalBytes) Send("\n");
  return sent;
}

void HostileLink::StopReading(int limitMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
  while (fd_ >= 0 && !stop_->load() && MsLeft(end) > 0) {
    // No POLLIN: only a reset or close is of interest, not the bytes piling up.
    pollfd p{fd_, POLLRDHUP, 0};
    ::poll(&p, 1, kSliceMs);
    if (p.revents & (POLLERR | POLLHUP | POLLRDHUP)) break;
  }
  // The link is closed however the wait ended, so Serve's loop stops after this.
  Close();
}

void HostileLink::Close() {
  // Safe to call twice: fd_ becomes -1 and later calls skip the close.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

HostileInstrument::HostileInstrument(Script script, OnConnect onConnect)
    : script_(std::move(script)), onConnect_(std::move(onConnect)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // sin_port stays 0 from the value-initialisation, so the kernel picks a free port. getsockname
  // reads that port back into addr.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 4) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("the hostile instrument cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  // Started last, once listenFd_ and port_ are set, because Run reads them on the new thread.
  thread_ = std::thread([this] { Run(); });
}

HostileInstrument::~HostileInstrument() {
  // Run and every link wait notice the flag within one 20 ms slice. A script that blocks on
  // something else delays the join.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  ::close(listenFd_);
}

std::string HostileInstrument::Resource() const { return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET"; }

std::vector<std::string> HostileInstrument::Commands() const {
  std::lock_guard guard(mutex_);
  return commands_;
}

bool HostileInstrument::WaitForCommand(const std::string& line, int timeoutMs) {
  std::unique_lock guard(mutex_);
  return arrived_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    for (const std::string& c : commands_)
      if (c.substr(c.find(':') + 1) == line) return true;
    return false;
  });
}

void HostileInstrument::Run() {
  while (!stop_.load()) {
    pollfd p{listenFd_, POLLIN, 0};
    // The poll slice keeps the stop flag checked while no client connects.
    if (::poll(&p, 1, kSliceMs) <= 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    // Serve blocks this loop until the link closes, so connections are served one at a time.
    // fetch_add returns the old count, giving index 0 first.
    Serve(fd, connections_.fetch_add(1));
  }
}

void HostileInstrument::Serve(int fd, int index) {
  HostileLink link(fd, &stop_);
  // Runs before any read. A hook that closes the link, like StopReading, skips the read loop
  // entirely.
  if (onConnect_) onConnect_(link, index);
  std::string pending;
  char chunk[65536];
  while (!link.Closed() && !stop_.load()) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kSliceMs) <= 0) continue;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
    if (n < 0) continue;
    pending.append(chunk, static_cast<std::size_t>(n));
    // One chunk may hold several lines. A partial line stays in pending for the next recv, and a
    // script that closes the link stops the rest.
    for (std::size_t nl = pending.find('\n'); nl != std::string::npos && !link.Closed(); nl = pending.find('\n')) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      {
        std::lock_guard guard(mutex_);
        // Long lines (a flood written by the client) are recorded by their size only.
        commands_.push_back(std::to_string(index) + ":" +
                            (line.size() > 200 ? "<" + std::to_string(line.size()) + " bytes>" : line));
      }
      // The mutex is released before the notify and before the script runs. Commands and
      // WaitForCommand therefore never wait on a script.
      arrived_.notify_all();
      script_(link, line);
    }
  }
  link.Close();
}

}  // namespace halvx::reliability
