// Locks for the per-call path: every API call takes an object lock and the session's call-context
// lock, so their uncontended cost is most of a call's fixed cost. They are inline, take one atomic
// instruction when uncontended, enter the kernel (futex) only when another thread holds them, and
// use plain loads and stores while the process has a single thread (as the C library's own
// mutexes do: a locked instruction costs more than the rest of a simulated call).
#pragma once

#include <sys/single_threaded.h>

#include <atomic>
#include <cstdint>

namespace halvx::com {

// True until the process starts its second thread; it never becomes true again, and the thread
// that starts another one is the only one running, so a lock taken under it stays consistent.
inline bool ProcessIsSingleThreaded() { return __libc_single_threaded != 0; }

// A token for the calling thread, unique among live threads and read without a call (the thread
// pointer).
inline const void* CurrentThreadToken() { return __builtin_thread_pointer(); }

// Reference-count steps: plain while the process has one thread, atomic otherwise. Each returns
// the new count.
template <class Count>
Count IncrementCount(std::atomic<Count>& count) {
  if (ProcessIsSingleThreaded()) {
    const Count next = count.load(std::memory_order_relaxed) + 1;
    count.store(next, std::memory_order_relaxed);
    return next;
  }
  return count.fetch_add(1, std::memory_order_relaxed) + 1;
}
template <class Count>
Count DecrementCount(std::atomic<Count>& count) {
  if (ProcessIsSingleThreaded()) {
    const Count next = count.load(std::memory_order_relaxed) - 1;
    count.store(next, std::memory_order_relaxed);
    return next;
  }
  return count.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

// A plain mutex on a futex word: 0 free, 1 held, 2 held with waiters.
class FutexMutex {
 public:
  FutexMutex() = default;
  FutexMutex(const FutexMutex&) = delete;
  FutexMutex& operator=(const FutexMutex&) = delete;

  void lock() {
    if (ProcessIsSingleThreaded() && state_.load(std::memory_order_relaxed) == 0) {
      state_.store(1, std::memory_order_relaxed);
      return;
    }
    std::uint32_t expected = 0;
    if (!state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
      LockContended();
  }
  bool try_lock() {
    std::uint32_t expected = 0;
    return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void unlock() {
    if (ProcessIsSingleThreaded()) {
      state_.store(0, std::memory_order_relaxed);
      return;
    }
    if (state_.exchange(0, std::memory_order_release) == 2) WakeOne();
  }

 private:
  void LockContended();
  void WakeOne();

  std::atomic<std::uint32_t> state_{0};
};

// A re-entrant mutex: the owning thread takes it again without an atomic instruction.
class ReentrantMutex {
 public:
  ReentrantMutex() = default;
  ReentrantMutex(const ReentrantMutex&) = delete;
  ReentrantMutex& operator=(const ReentrantMutex&) = delete;

  void lock() {
    const void* self = CurrentThreadToken();
    // Only this thread ever stores its own token, so reading it back means it holds the lock.
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    mutex_.lock();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }
  bool try_lock() {
    const void* self = CurrentThreadToken();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return true;
    }
    if (!mutex_.try_lock()) return false;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }
  void unlock() {
    if (--depth_ != 0) return;
    owner_.store(nullptr, std::memory_order_relaxed);
    mutex_.unlock();
  }

 private:
  FutexMutex mutex_;
  std::atomic<const void*> owner_{nullptr};
  std::uint32_t depth_ = 0;
};

// A spin lock for sections of a few instructions (a push or pop on a small vector): it yields the
// CPU after a short spin so that a holder preempted on a busy machine can finish.
class SpinLock {
 public:
  SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void lock() {
    if (ProcessIsSingleThreaded() && !held_.load(std::memory_order_relaxed)) {
      held_.store(true, std::memory_order_relaxed);
      return;
    }
    if (!held_.exchange(true, std::memory_order_acquire)) return;
    LockContended();
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  void LockContended();

  std::atomic<bool> held_{false};
};

}  // namespace halvx::com
