// The IVI-C shared session component: handles and generations, data slots, errors per session
// and per thread, the recursive lock with the caller-has-lock flag, and concurrent use.
#include "platform/ivicshared/ivi_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace halvx::ivicshared {
namespace {

// Short alias for the status that every call must return for a handle that is unknown, disposed
// or, where a session is needed, zero.
constexpr ViStatus kInvalid = kStatusInvalidSession;

// Creates a session and checks both that the call succeeded and that handle 0 was not handed out.
// On failure it returns 0, so later calls on it fail through their own expectations.
ViSession NewSession() {
  ViSession s = 0;
  EXPECT_EQ(IviSession_New(&s), 0);
  EXPECT_NE(s, 0u);
  return s;
}

// Returns the stored text and writes the stored status to *status. The buffer starts as
// "untouched", so a call that writes nothing shows up as a mismatch. A return of 0 means the whole
// text fit in the 256 bytes.
std::string ErrorText(ViSession s, ViStatus* status) {
  char buffer[256] = "untouched";
  EXPECT_EQ(IviSession_GetError(s, sizeof buffer, status, buffer), 0);
  return buffer;
}

TEST(IviSessionHandles, NewGivesDistinctNonZeroHandlesAndNullIsRejected) {
  EXPECT_EQ(IviSession_New(nullptr), kStatusNullPointer);
  std::set<ViSession> seen;
  std::vector<ViSession> open;
  // All 50 sessions stay open at the same time, so the uniqueness check covers handles that
  // coexist, not handles reused after a dispose.
  for (int i = 0; i < 50; ++i) {
    ViSession s = NewSession();
    EXPECT_TRUE(seen.insert(s).second);
    open.push_back(s);
  }
  for (ViSession s : open) EXPECT_EQ(IviSession_Dispose(s), 0);
}

TEST(IviSessionHandles, UnknownAndDisposedHandlesAreInvalidEverywhere) {
  const ViSession disposed = NewSession();
  ASSERT_EQ(IviSession_Dispose(disposed), 0);
  // The list holds zero, a small number, all ones, an arbitrary value and a handle that was really
  // issued and then disposed. Every entry point must reject each of them.
  for (ViSession bad : {ViSession{0}, ViSession{1}, ViSession{0xFFFFFFFFu}, ViSession{0x12345678u}, disposed}) {
    SCOPED_TRACE(bad);
    void* data = nullptr;
    ViStatus status = 0;
    ViBoolean flag = 0;
    if (bad != 0) {  // session 0 has the thread's error, but no data slot or lock
      EXPECT_EQ(IviSession_SetError(bad, -1, "x"), kInvalid);
      EXPECT_EQ(IviSession_GetError(bad, 0, &status, nullptr), kInvalid);
      EXPECT_EQ(IviSession_ClearError(bad), kInvalid);
    }
    EXPECT_EQ(IviSession_Dispose(bad), kInvalid);
    EXPECT_EQ(IviSession_SetDataPtr(bad, &data), kInvalid);
    EXPECT_EQ(IviSession_GetDataPtr(bad, &data), kInvalid);
    EXPECT_EQ(IviSession_Lock(bad, &flag), kInvalid);
    EXPECT_EQ(IviSession_Unlock(bad, &flag), kInvalid);
    // The flag started at 0 and must still be 0, so neither rejected lock call set the caller's
    // flag.
    EXPECT_EQ(flag, 0);
  }
}

TEST(IviSessionHandles, AStaleHandleNeverReachesALaterSession) {
  // Every open and close cycle reuses slots; no handle may come back while its copy exists.
  std::set<ViSession> used;
  std::vector<ViSession> stale;
  // Runs three times kMaxSessions open and close cycles. Every handle must still be new each time,
  // so a slot that is used again must come back under a different handle.
  for (int i = 0; i < 3 * static_cast<int>(kMaxSessions); ++i) {
    const ViSession s = NewSession();
    ASSERT_TRUE(used.insert(s).second) << "handle " << s << " came back";
    // Stores i + 1 so that every session gets a distinct, non-null data pointer before it is
    // disposed.
    ASSERT_EQ(IviSession_SetDataPtr(s, reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1))), 0);
    ASSERT_EQ(IviSession_Dispose(s), 0);
    // Keeps the handles from i = 0, 97, 194 and so on, to probe them after the loop has cycled far
    // past them.
    if (i % 97 == 0) stale.push_back(s);
  }
  for (ViSession s : stale) {
    void* data = nullptr;
    EXPECT_EQ(IviSession_GetDataPtr(s, &data), kInvalid);
  }
}

TEST(IviSessionHandles, AllSlotsInUseIsAnAllocationFailure) {
  std::vector<ViSession> open;
  ViSession s = 0;
  ViStatus st = 0;
  // Bounded: at most every slot plus one.
  for (std::uint32_t i = 0; i <= kMaxSessions; ++i) {
    st = IviSession_New(&s);
    if (st != 0) break;
    open.push_back(s);
  }
  // A full table fails with kStatusOutOfMemory and writes 0 to the output handle. It does not
  // leave the previous handle in it.
  EXPECT_EQ(st, kStatusOutOfMemory);
  EXPECT_EQ(s, 0u);
  EXPECT_LE(open.size(), kMaxSessions);
  for (ViSession h : open) EXPECT_EQ(IviSession_Dispose(h), 0);
  // After every handle is disposed, a new session succeeds again, so the failed allocation kept no
  // slot.
  ViSession again = NewSession();
  EXPECT_EQ(IviSession_Dispose(again), 0);
}

TEST(IviSessionData, DataPointerIsPerSession) {
  const ViSession a = NewSession(), b = NewSession();
  int x = 0, y = 0;
  // out starts non-null, so the following null result proves that a fresh session's data pointer
  // is written as null.
  void* out = &x;
  EXPECT_EQ(IviSession_GetDataPtr(a, &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(IviSession_SetDataPtr(a, &x), 0);
  EXPECT_EQ(IviSession_SetDataPtr(b, &y), 0);
  EXPECT_EQ(IviSession_GetDataPtr(a, &out), 0);
  EXPECT_EQ(out, &x);
  EXPECT_EQ(IviSession_GetDataPtr(b, &out), 0);
  EXPECT_EQ(out, &y);
  EXPECT_EQ(IviSession_GetDataPtr(a, nullptr), kStatusNullPointer);
  IviSession_Dispose(a);
  IviSession_Dispose(b);
}

TEST(IviSessionErrors, ErrorsArePerSessionAndClearable) {
  const ViSession a = NewSession(), b = NewSession();
  // status starts at 1, so the 0 that follows shows that a session with no error reports status 0
  // and empty text.
  ViStatus status = 1;
  EXPECT_EQ(ErrorText(a, &status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(IviSession_SetError(a, -5, "first"), 0);
  // A null message is stored as empty text but keeps its status, as the read of b below shows.
  EXPECT_EQ(IviSession_SetError(b, 7, nullptr), 0);
  EXPECT_EQ(ErrorText(a, &status), "first");
  EXPECT_EQ(status, -5);
  EXPECT_EQ(ErrorText(b, &status), "");
  EXPECT_EQ(status, 7);
  // A later error replaces the stored one; reading does not clear it.
  EXPECT_EQ(IviSession_SetError(a, -6, "second"), 0);
  EXPECT_EQ(ErrorText(a, &status), "second");
  EXPECT_EQ(ErrorText(a, &status), "second");
  EXPECT_EQ(IviSession_ClearError(a), 0);
  EXPECT_EQ(ErrorText(a, &status), "");
  EXPECT_EQ(status, 0);
  // Size 10 with a null buffer is accepted elsewhere (the size-5 null-buffer case below), so here
  // the refusal comes from the null status pointer.
  EXPECT_EQ(IviSession_GetError(a, 10, nullptr, nullptr), kStatusNullPointer);
  IviSession_Dispose(a);
  IviSession_Dispose(b);
}

TEST(IviSessionErrors, GetErrorFollowsTheBufferConvention) {
  const ViSession s = NewSession();
  ASSERT_EQ(IviSession_SetError(s, -1, "0123456789"), 0);
  struct Case {
    ViInt32 size;
    bool nullBuffer;
    ViStatus result;
    const char* written;
  };
  // The text has 10 characters and needs 11 bytes with its terminator. Sizes 0 and a null buffer
  // write nothing and return 11. Size 1 writes only the terminator. Size 10 writes 9 characters
  // plus the terminator and still returns 11. Sizes 11, 12 and -1 write the whole text and return
  // 0.
  const Case cases[] = {{0, false, 11, "##"},         {5, true, 11, "##"},          {1, false, 11, ""},
                        {10, false, 11, "012345678"}, {11, false, 0, "0123456789"}, {12, false, 0, "0123456789"},
                        {-1, false, 0, "0123456789"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The "##" preset shows which cases leave the buffer untouched.
    char buffer[32] = "##";
    ViStatus status = 0;
    EXPECT_EQ(IviSession_GetError(s, c.size, &status, c.nullBuffer ? nullptr : buffer), c.result);
    // The status is reported in every case, whether or not the text fit.
    EXPECT_EQ(status, -1);
    EXPECT_STREQ(buffer, c.written);
  }
  IviSession_Dispose(s);
}

TEST(IviSessionBuffers, AnEmptyTextWithoutStorage) {
  char buffer[4] = "abc";
  // A default string_view has no storage. It still copies as an empty string, for an exact size of
  // 4 and for -1 alike.
  EXPECT_EQ(CopyToCallerBuffer(std::string_view(), buffer, 4), 0);
  EXPECT_STREQ(buffer, "");
  std::strcpy(buffer, "abc");
  EXPECT_EQ(CopyToCallerBuffer(std::string_view(), buffer, -1), 0);
  EXPECT_STREQ(buffer, "");
  // A null buffer returns 1, the byte count the empty text needs. "xy" in one byte writes only the
  // terminator and returns 3.
  EXPECT_EQ(CopyToCallerBuffer(std::string_view(), nullptr, 4), 1);
  EXPECT_EQ(CopyToCallerBuffer(std::string_view("xy"), buffer, 1), 3);
  EXPECT_STREQ(buffer, "");
}

TEST(IviSessionErrors, TheNoSessionErrorBelongsToTheThread) {
  ASSERT_EQ(IviSession_SetError(0, -9, "main thread"), 0);
  // The new thread starts with no error of its own. What it sets on handle 0 does not reach the
  // main thread's error.
  std::thread([] {
    ViStatus status = 1;
    EXPECT_EQ(ErrorText(0, &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(IviSession_SetError(0, -3, "other thread"), 0);
    EXPECT_EQ(ErrorText(0, &status), "other thread");
  }).join();
  ViStatus status = 0;
  EXPECT_EQ(ErrorText(0, &status), "main thread");
  EXPECT_EQ(status, -9);
  // Clearing handle 0 clears only the calling thread's error, as the empty text that follows
  // shows.
  EXPECT_EQ(IviSession_ClearError(0), 0);
  EXPECT_EQ(ErrorText(0, &status), "");
}

TEST(IviSessionLock, RecursiveWithTheCallerHasLockFlag) {
  const ViSession s = NewSession();
  ViBoolean has = 0;
  // The first lock takes one level and sets the flag. The next call sees the flag set and takes
  // nothing. The null-flag call adds a second level, and the following unlock drops it again.
  EXPECT_EQ(IviSession_Lock(s, &has), 0);
  EXPECT_EQ(has, 1);
  EXPECT_EQ(IviSession_Lock(s, &has), 0);     // flag set: nothing more taken
  EXPECT_EQ(IviSession_Lock(s, nullptr), 0);  // recursive
  EXPECT_EQ(IviSession_Unlock(s, nullptr), 0);
  // Still held once: another thread cannot take it.
  std::atomic<bool> otherGotIt{false};
  // This thread blocks inside Lock until the main thread gives up its last level.
  std::thread other([&] {
    EXPECT_EQ(IviSession_Lock(s, nullptr), 0);
    otherGotIt = true;
    EXPECT_EQ(IviSession_Unlock(s, nullptr), 0);
  });
  // The other thread can only get the lock after this unlock; its flag says so.
  EXPECT_FALSE(otherGotIt.load());
  // Releases the last level and clears the flag. The next unlock sees the flag clear and does
  // nothing.
  EXPECT_EQ(IviSession_Unlock(s, &has), 0);
  EXPECT_EQ(has, 0);
  EXPECT_EQ(IviSession_Unlock(s, &has), 0);  // flag clear: nothing released
  other.join();
  EXPECT_TRUE(otherGotIt.load());
  // Once the other thread has locked and unlocked, this thread holds no level, so a further unlock
  // reports kStatusLockNotHeld.
  EXPECT_EQ(IviSession_Unlock(s, nullptr), kStatusLockNotHeld);
  IviSession_Dispose(s);
}

TEST(IviSessionLock, UnlockByAThreadThatDoesNotHoldItFails) {
  const ViSession s = NewSession();
  ASSERT_EQ(IviSession_Lock(s, nullptr), 0);
  // The lock belongs to the thread that took it: another thread's unlock fails and leaves it held
  // for the owner.
  std::thread([&] { EXPECT_EQ(IviSession_Unlock(s, nullptr), kStatusLockNotHeld); }).join();
  EXPECT_EQ(IviSession_Unlock(s, nullptr), 0);
  IviSession_Dispose(s);
}

TEST(IviSessionLock, DisposeWhileHeldByTheCallerAndWaitersSeeAnInvalidSession) {
  const ViSession s = NewSession();
  // The caller takes two levels before disposing, so disposing must succeed even while its own
  // thread holds a recursive lock.
  ASSERT_EQ(IviSession_Lock(s, nullptr), 0);
  ASSERT_EQ(IviSession_Lock(s, nullptr), 0);
  std::promise<void> waiting;
  auto waiter = std::async(std::launch::async, [&] {
    waiting.set_value();
    return IviSession_Lock(s, nullptr);
  });
  // The waiter has only signalled that it is about to call Lock. It may not be blocked yet, so
  // both outcomes in the next comment are possible.
  waiting.get_future().wait();
  EXPECT_EQ(IviSession_Dispose(s), 0);  // the holder may dispose its own session
  EXPECT_EQ(waiter.get(), kInvalid);    // either woken by the dispose or too late to find it
  // After the dispose the handle itself is gone, so the unlock reports an invalid session rather
  // than a lock that is not held.
  EXPECT_EQ(IviSession_Unlock(s, nullptr), kInvalid);
}

TEST(IviSessionLock, DisposeWaitsForAnotherHolder) {
  const ViSession s = NewSession();
  std::mutex m;
  std::condition_variable cv;
  bool locked = false, release = false;
  std::thread holder([&] {
    ASSERT_EQ(IviSession_Lock(s, nullptr), 0);
    std::unique_lock<std::mutex> l(m);
    locked = true;
    cv.notify_all();
    // The holder keeps the lock until the main thread sets release. Only then does it unlock.
    cv.wait(l, [&] { return release; });
    l.unlock();
    EXPECT_EQ(IviSession_Unlock(s, nullptr), 0);
  });
  {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return locked; });
  }
  // The dispose starts while the other thread still holds the lock. It can finish only after that
  // thread's unlock.
  auto disposer = std::async(std::launch::async, [&] { return IviSession_Dispose(s); });
  {
    std::lock_guard<std::mutex> g(m);
    release = true;
  }
  cv.notify_all();
  // The dispose that waited for the holder still succeeds, and the handle is invalid afterwards.
  EXPECT_EQ(disposer.get(), 0);
  holder.join();
  EXPECT_EQ(IviSession_Dispose(s), kInvalid);
}

// The one-step reader waits for another thread's hold on the session, not for its own, and
// sees what the holder stored before letting go.
TEST(IviSessionLock, VisitWaitsForAnotherHolderButNotForItsOwn) {
  const ViSession s = NewSession();
  int first = 1, second = 2;
  ASSERT_EQ(IviSession_SetDataPtr(s, &first), 0);
  auto readData = [](void* data, void* context) { *static_cast<void**>(context) = data; };
  void* seen = nullptr;
  void* locked = nullptr;
  // Takes one lock level and returns the data pointer in one call.
  ASSERT_EQ(LockSessionWithData(s, &locked), 0);
  EXPECT_EQ(locked, &first);
  EXPECT_EQ(VisitSessionData(s, readData, &seen), 0);  // held by this thread: no wait
  EXPECT_EQ(seen, &first);
  // This reader runs on another thread, so it must block until the lock taken above is released.
  // The 50 ms timeout shows it is still waiting.
  auto reader = std::async(std::launch::async, [&] {
    void* value = nullptr;
    const ViStatus st = VisitSessionData(s, readData, &value);
    return std::make_pair(st, value);
  });
  EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // The data is changed while the lock is still held. The reader must see this new pointer after
  // the unlock.
  ASSERT_EQ(IviSession_SetDataPtr(s, &second), 0);
  // Releases the single level taken by LockSessionWithData, which lets the reader continue.
  ASSERT_EQ(IviSession_Unlock(s, nullptr), 0);
  const auto [status, value] = reader.get();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(value, &second);
  ASSERT_EQ(IviSession_Dispose(s), 0);
  EXPECT_EQ(VisitSessionData(s, readData, &seen), kInvalid);
  // A failed LockSessionWithData writes null to its output, and a null output pointer is refused
  // with kStatusNullPointer.
  EXPECT_EQ(LockSessionWithData(s, &locked), kInvalid);
  EXPECT_EQ(locked, nullptr);
  EXPECT_EQ(LockSessionWithData(s, nullptr), kStatusNullPointer);
}

TEST(IviSessionConcurrency, ManyThreadsOnOneSessionAndOnTheirOwn) {
  const ViSession shared = NewSession();
  int counter = 0;  // guarded by the session lock only
  constexpr int kThreads = 8, kRounds = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each round takes two levels on the shared session (one with the flag, one recursive) and
    // releases both. It then creates, checks and disposes a private session with a thread-specific
    // error, to catch any mixing of errors between sessions.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        ViBoolean has = 0;
        ASSERT_EQ(IviSession_Lock(shared, &has), 0);
        ASSERT_EQ(IviSession_Lock(shared, nullptr), 0);
        ++counter;
        ASSERT_EQ(IviSession_Unlock(shared, nullptr), 0);
        ASSERT_EQ(IviSession_Unlock(shared, &has), 0);
        ViSession own = 0;
        ASSERT_EQ(IviSession_New(&own), 0);
        const std::string text = "thread " + std::to_string(t);
        ASSERT_EQ(IviSession_SetError(own, -t, text.c_str()), 0);
        ViStatus status = 0;
        EXPECT_EQ(ErrorText(own, &status), text);
        EXPECT_EQ(status, -t);
        ASSERT_EQ(IviSession_Dispose(own), 0);
      }
    });
  }
  for (auto& th : threads) th.join();
  // 8 threads times 300 rounds gives 2400. Any increment made outside the session lock could lose
  // updates and miss this total.
  EXPECT_EQ(counter, kThreads * kRounds);
  EXPECT_EQ(IviSession_Dispose(shared), 0);
}

TEST(IviSessionConcurrency, RacingDisposesSucceedOnce) {
  for (int round = 0; round < 50; ++round) {
    const ViSession s = NewSession();
    std::atomic<int> ok{0}, invalid{0};
    std::vector<std::thread> threads;
    // Four threads race to dispose the same handle. In each of the 50 rounds exactly one succeeds
    // and the other three see an invalid session.
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        const ViStatus st = IviSession_Dispose(s);
        (st == 0 ? ok : invalid)++;
      });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(ok.load(), 1);
    EXPECT_EQ(invalid.load(), 3);
  }
}

}  // namespace
}  // namespace halvx::ivicshared
