// The threads that serve a server's connections: finished ones are joined as new ones start,
// every one at shutdown.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace halvx::sim {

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

}  // namespace halvx::sim
