// The contended paths of the per-call locks.
#include "halvx/com/thread_locks.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace halvx::com {
namespace {

void FutexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected) {
  // A spurious or interrupted return is fine: the caller re-checks the word.
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<std::uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "a futex word is 32 bits");

}  // namespace

void FutexMutex::LockContended() {
  // Marks the word contended before sleeping so that the holder's unlock wakes a waiter.
  for (int spin = 0; spin < 64; ++spin) {
    std::uint32_t expected = 0;
    if (state_.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
  }
  while (state_.exchange(2, std::memory_order_acquire) != 0) FutexWait(&state_, 2);
}

void FutexMutex::WakeOne() { FutexWake(&state_); }

void SpinLock::LockContended() {
  for (int spin = 0;; ++spin) {
    if (!held_.load(std::memory_order_relaxed) && !held_.exchange(true, std::memory_order_acquire)) return;
    if (spin >= 64) sched_yield();
  }
}

}  // namespace halvx::com
