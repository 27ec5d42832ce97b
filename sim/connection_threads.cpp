// Connection threads: start with a limit, reap the finished, join all.
#include "sim/connection_threads.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace halvx::sim {

// Called only with mutex_ held. It joins only threads whose done flag is set, so each join returns
// at once; erase returns the next iterator.
void ConnectionThreads::ReapLocked() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void ConnectionThreads::Start(int fd, std::function<void(int)> body, std::size_t limit) {
  std::lock_guard lock(mutex_);
  ReapLocked();
  // The limit is checked after reaping. A refused socket is closed here because no thread will own
  // it.
  if (entries_.size() >= limit) {
    close(fd);
    return;
  }
  int one = 1;
  // Disables Nagle's algorithm so that short replies are sent at once.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread t([fd, body = std::move(body), done] {
    body(fd);
    close(fd);
    // Set last, after the close, so the reaper joins only threads that have finished with the
    // socket.
    done->store(true);
  });
  entries_.push_back(Entry{std::move(t), done});
}

void ConnectionThreads::JoinAll() {
  std::vector<Entry> entries;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock and joining outside it lets Start still take the mutex while these
    // threads finish.
    entries.swap(entries_);
  }
  for (Entry& e : entries) e.thread.join();
}

}  // namespace halvx::sim
