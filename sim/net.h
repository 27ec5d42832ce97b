// Small POSIX helpers shared by the emulator's servers: a stop signal every wait can see,
// listening sockets, bounded waits and complete sends, and a thread list for connections.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
WaitResult WaitReadable(int fd, int timeoutMs, const StopSignal& stop);
// Sleeps `ms` milliseconds unless stopped first; false when stopped.
bool SleepUnlessStopped(int ms, const StopSignal& stop);
// Writes everything (MSG_NOSIGNAL for sockets, write() otherwise); false on error or stop.
bool SendAll(int fd, std::string_view data, const StopSignal& stop, bool socket = true);

// A TCP socket bound to address:port and listening (port 0 picks a free port). -1 and a
// message on failure.
int ListenTcp(const std::string& address, std::uint16_t port, std::string* error);
// A UDP socket bound to address:port.
int BindUdp(const std::string& address, std::uint16_t port, std::string* error);
std::uint16_t LocalPort(int fd);
// Peer is 127.0.0.0/8 (or the socket is not IPv4).
bool PeerIsLoopback(int fd);
void CloseFd(int& fd);

// Threads serving connections: finished ones are joined as new ones start; all at shutdown.
class ConnectionThreads {
 public:
  ~ConnectionThreads() { JoinAll(); }
  // Runs `body(fd)` on a new thread, which closes `fd` when done. Refuses (closes the socket)
  // beyond `limit` live connections.
  void Start(int fd, std::function<void(int)> body, std::size_t limit = 16);
  void JoinAll();

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void ReapLocked();
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Serialised diagnostic output on stderr (quiet unless verbose).
class Log {
 public:
  explicit Log(bool verbose = false) : verbose_(verbose) {}
  void Traffic(std::string_view channel, std::string_view direction, std::string_view text) const;
  void Warn(std::string_view text) const;

 private:
  bool verbose_;
  mutable std::mutex mutex_;
};

// Monotonic seconds, for reply-delay deadlines.
double NowSeconds();

}  // namespace halvx::sim
