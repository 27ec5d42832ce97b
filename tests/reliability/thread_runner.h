// Threads for the concurrency suites: a runner whose watchdog fails a deadlock instead of hanging,
// a gate that lets one thread wait (bounded) for the others to reach a point, and the call counts
// of the short (make check) and the long (make check-tsan, HALVX_STRESS=long) runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "reliability/reliability_support.h"

namespace halvx::reliability {

inline int Calls(int shortCount, int longCount) {
  return (std::getenv("HALVX_STRESS") || LongRunsEnabled()) ? longCount : shortCount;
}

// Runs body(thread) on n threads; a deadlock fails the test after the limit instead of hanging.
inline void RunThreads(int n, const std::function<void(int)>& body,
                       std::chrono::seconds limit = std::chrono::seconds(120)) {
  std::mutex m;
  std::condition_variable cv;
  int done = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&, i] {
      body(i);
      std::lock_guard<std::mutex> lock(m);
      ++done;
      cv.notify_all();
    });
  }
  {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, limit, [&] { return done == n; })) {
      std::fprintf(stderr, "deadlock: %d of %d threads finished within %lld s\n", done, n,
                   static_cast<long long>(limit.count()));
      std::abort();
    }
  }
  for (std::thread& t : threads) t.join();
}

// Counts arrivals; Wait returns once `expected` threads arrived, or false at the bound.
class Gate {
 public:
  explicit Gate(int expected) : expected_(expected) {}
  void Arrive() {
    std::lock_guard<std::mutex> lock(m_);
    ++arrived_;
    cv_.notify_all();
  }
  bool Wait(std::chrono::seconds bound = std::chrono::seconds(60)) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, bound, [&] { return arrived_ >= expected_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  const int expected_;
  int arrived_ = 0;
};

}  // namespace halvx::reliability
