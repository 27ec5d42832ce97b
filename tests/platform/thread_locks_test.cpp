// The per-call locks: mutual exclusion under contention, re-entry by the owner, and a lock taken
// while the process still had one thread (plain stores) that a thread started later must respect.
#include "halvx/com/thread_locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using halvx::com::FutexMutex;
using halvx::com::ReentrantMutex;
using halvx::com::SpinLock;

template <class Lock>
class ThreadLocksTest : public ::testing::Test {};
using LockTypes = ::testing::Types<FutexMutex, ReentrantMutex, SpinLock>;
TYPED_TEST_SUITE(ThreadLocksTest, LockTypes);

TYPED_TEST(ThreadLocksTest, ContendedIncrementsAreNeverLost) {
  TypeParam lock;
  long counter = 0;  // deliberately not atomic: only the lock protects it
  constexpr int kThreads = 4;
  constexpr int kEach = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        std::lock_guard<TypeParam> g(lock);
        ++counter;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(counter, long{kThreads} * kEach);
}

// Taken before the process has a second thread, so without an atomic instruction: the thread
// started while it is held must still wait for its release.
TYPED_TEST(ThreadLocksTest, HeldAcrossTheStartOfASecondThread) {
  TypeParam lock;
  lock.lock();
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    std::lock_guard<TypeParam> g(lock);
    acquired = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(acquired.load());
  lock.unlock();
  other.join();
  EXPECT_TRUE(acquired.load());
}

TEST(ReentrantMutexTest, TheOwnerReentersAndOthersWaitForTheLastUnlock) {
  ReentrantMutex lock;
  lock.lock();
  ASSERT_TRUE(lock.try_lock());
  lock.lock();
  auto otherCanTake = [&] {
    bool took = false;
    std::thread([&] {
      took = lock.try_lock();
      if (took) lock.unlock();
    }).join();
    return took;
  };
  EXPECT_FALSE(otherCanTake());
  lock.unlock();
  lock.unlock();
  EXPECT_FALSE(otherCanTake());
  lock.unlock();
  EXPECT_TRUE(otherCanTake());
}

TEST(FutexMutexTest, TryLockFailsWhileHeld) {
  FutexMutex lock;
  ASSERT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

}  // namespace
