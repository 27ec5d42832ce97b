// Small POSIX helpers shared by the emulator's servers: a stop signal every wait can see,
// listening sockets, bounded waits and complete sends.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvx::sim {

// Set once at shutdown; its descriptor becomes readable so that poll() wakes up.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void Trigger();
  bool Triggered() const { return triggered_.load(); }
  int Fd() const { return fd_; }

 private:
  int fd_;
  std::atomic<bool> triggered_{false};
};

enum class WaitResult { kReady, kTimeout, kStopped, kError };

// Waits until `fd` is readable (or has hung up). timeoutMs < 0 waits without limit, except for
// the stop signal.
[[nodiscard]] WaitResult WaitReadable(int fd, int timeoutMs, const StopSignal& stop);
// Sleeps `ms` milliseconds unless stopped first; false when stopped.
[[nodiscard]] bool SleepUnlessStopped(int ms, const StopSignal& stop);
// Writes everything (MSG_NOSIGNAL for sockets, write() otherwise); false on error or stop.
[[nodiscard]] bool SendAll(int fd, std::string_view data, const StopSignal& stop,
                           bool socket = true);

// A TCP socket bound to address:port and listening (port 0 picks a free port). -1 and a
// message on failure.
[[nodiscard]] int ListenTcp(const std::string& address, std::uint16_t port, std::string* error);
// A UDP socket bound to address:port.
[[nodiscard]] int BindUdp(const std::string& address, std::uint16_t port, std::string* error);
std::uint16_t LocalPort(int fd);
// The peer is on this machine: a loopback address (127.0.0.0/8), or the very address the
// connection reached (a local program connecting to a local address comes from it), or the
// socket is not IPv4.
bool PeerIsLocal(int fd);
// The same for a datagram from `peer` to a socket bound to `local` (INADDR_ANY when bound to
// all), both in network byte order.
bool PeerIsLocal(std::uint32_t peer, std::uint32_t local);
void CloseFd(int& fd);

// Monotonic seconds, for reply-delay deadlines.
double NowSeconds();

}  // namespace halvx::sim
