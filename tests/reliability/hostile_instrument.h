// A scripted raw-socket instrument that misbehaves on purpose: one server thread on 127.0.0.1,
// one connection at a time, every wait bounded, and a script that decides per command line how
// it answers (dribbling, flooding, going silent, closing, answering twice ...).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace halvx::reliability {

class HostileInstrument;

// The connection as a script sees it. Every operation ends by itself: when the client writes
// again (a new command is waiting), when the client closes or resets the connection, when the
// instrument is stopping, or at the operation's own limit.
class HostileLink {
 public:
  // Sends all of data; false when the client stopped reading for limitMs or went away.
  bool Send(std::string_view data, int limitMs = 3000);
  // Sends piece every periodMs, never a terminator of its own, until the client writes or goes
  // away or limitMs passes.
  void Dribble(std::string_view piece, int periodMs, int limitMs);
  // Sends filler bytes (never a newline) as fast as the client takes them, up to totalBytes
  // (0: without end) or limitMs, then a newline if totalBytes was reached; stops early when the
  // client writes or goes away. Returns the bytes sent.
  std::size_t Flood(std::size_t totalBytes, int limitMs);
  // Reads nothing more on this connection until the client resets or closes it, or limitMs.
  void StopReading(int limitMs);
  // True when the client writes something within ms (nothing is read).
  bool ClientWritesWithin(int ms) { return ClientActivity(ms) == 1; }
  // Closes the connection (the server then waits for the next one).
  void Close();
  bool Closed() const { return fd_ < 0; }

 private:
  friend class HostileInstrument;
  explicit HostileLink(int fd, const std::atomic<bool>* stop) : fd_(fd), stop_(stop) {}
  // Waits up to ms for the client: 1 it sent something, -1 it went away, 0 nothing.
  int ClientActivity(int ms);

  int fd_;
  const std::atomic<bool>* stop_;
};

class HostileInstrument {
 public:
  // Called for every command line (the newline stripped), in order.
  using Script = std::function<void(HostileLink& link, const std::string& command)>;
  // Called when a connection is accepted (index 0 for the first); may be empty.
  using OnConnect = std::function<void(HostileLink& link, int index)>;

  explicit HostileInstrument(Script script, OnConnect onConnect = {});
  ~HostileInstrument();
  HostileInstrument(const HostileInstrument&) = delete;
  HostileInstrument& operator=(const HostileInstrument&) = delete;

  std::string Resource() const;
  // Every command received so far as "<connection index>:<line>".
  std::vector<std::string> Commands() const;
  int Connections() const { return connections_.load(); }
  // Waits until a command line equal to line has arrived (bounded by timeoutMs).
  bool WaitForCommand(const std::string& line, int timeoutMs = 3000);

 private:
  void Run();
  void Serve(int fd, int index);

  Script script_;
  OnConnect onConnect_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> commands_;
  std::thread thread_;
};

}  // namespace halvx::reliability
