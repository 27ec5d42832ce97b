// Concurrency: many threads on one session and on many sessions, through IVI-C and the C++
// interfaces, simulated and live; meant for ThreadSanitizer (make check-tsan). Every result is
// checked, every run is bounded by a count and a watchdog that fails a deadlock instead of
// hanging. HALVX_STRESS=long (check-tsan) or HALVX_SOAK raises the counts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "halvx/halvx.hpp"
#include "reliability/reliability_support.h"
#include "reliability/thread_runner.h"

namespace halvx::reliability {
namespace {

constexpr const char* kSimResource = "TCPIP0::127.0.0.1::5025::SOCKET";

// Under the session lock a thread's set point is what it reads back.
void LockedSetAndGet(ViSession vi, int thread, int calls, std::atomic<int>* bad) {
  for (int i = 0; i < calls; ++i) {
    const double volts = thread + (i % 10) / 10.0;
    ViBoolean has = VI_FALSE;
    if (halvx_LockSession(vi, &has) != 0) ++*bad;
    ViReal64 back = -1;
    if (halvx_SetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, volts) != 0) ++*bad;
    if (halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &back) != 0 || back != volts) ++*bad;
    if (halvx_UnlockSession(vi, &has) != 0 || has != VI_FALSE) ++*bad;
    // Unlocked calls in between: the channel name, a bad call and its error on this thread.
    char name[32] = {};
    if (halvx_GetChannelName(vi, 1, sizeof name, name) != 0 || std::string(name).empty()) ++*bad;
    ViReal64 dummy = 0;
    if (halvx_GetAttributeViReal64(vi, "", 1, &dummy) >= 0) ++*bad;
  }
}

TEST(Concurrency, ManyThreadsOnOneSimulatedIviCSession) {
  ViSession vi = 0;
  ASSERT_EQ(halvx_InitWithOptions(kSimResource, VI_FALSE, VI_FALSE, "Simulate=true", &vi), 0);
  const int threads = 8, calls = Calls(2000, 50000);
  std::atomic<int> bad{0};
  RunThreads(threads, [&](int t) { LockedSetAndGet(vi, t, calls, &bad); });
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(halvx_close(vi), 0);
  std::printf("IVI-C one session: %d threads x %d calls\n", threads, calls * 6);
}

TEST(Concurrency, ManyThreadsEachOpeningSimulatedIviCSessions) {
  const int threads = 8, rounds = Calls(100, 2000);
  std::atomic<int> bad{0};
  RunThreads(threads, [&](int t) {
    for (int r = 0; r < rounds; ++r) {
      ViSession vi = 0;
      if (halvx_InitWithOptions(kSimResource, VI_FALSE, VI_FALSE, "Simulate=true", &vi) != 0) {
        ++bad;
        continue;
      }
      LockedSetAndGet(vi, t, 5, &bad);
      // The thread's own error slot: a failed init leaves its text here and nowhere else.
      if (halvx_InitWithOptions(kSimResource, VI_FALSE, VI_FALSE, "Simulate=maybe", nullptr) >= 0) ++bad;
      if (halvx_close(vi) != 0) ++bad;
    }
  });
  EXPECT_EQ(bad.load(), 0);
  std::printf("IVI-C many sessions: %d threads x %d sessions\n", threads, rounds);
}

// The C++ interfaces: one driver shared by every thread, and one driver per thread.
ComPtr<IHalvexOutputChannel> FirstOutput(IHalvex* driver) {
  ComPtr<IHalvexOutputs> outputs;
  ComPtr<IHalvexOutputChannel> channel;
  if (driver->get_Outputs(outputs.GetAddressOf()) != S_OK) return channel;
  com::Bstr first("");
  (void)outputs->get_Item(first.Get(), channel.GetAddressOf());
  return channel;
}

ComPtr<IHalvex> SimulatedDriver() {
  ComPtr<IHalvex> driver;
  if (HalvexCreateInstance(nullptr, IidOf<IHalvex>(), reinterpret_cast<void**>(driver.GetAddressOf())) != S_OK)
    return driver;
  com::Bstr resource(kSimResource), options("Simulate=true");
  if (driver->Initialize(resource.Get(), VARIANT_FALSE, VARIANT_FALSE, options.Get()) != S_OK) driver.Reset();
  return driver;
}

TEST(Concurrency, ManyThreadsOnOneDriverObjectAndOnePerThread) {
  ComPtr<IHalvex> shared = SimulatedDriver();
  ASSERT_TRUE(shared);
  const int threads = 8, calls = Calls(2000, 50000);
  std::atomic<int> bad{0};
  RunThreads(threads, [&](int t) {
    ComPtr<IHalvex> own = SimulatedDriver();
    if (!own) {
      ++bad;
      return;
    }
    ComPtr<IHalvexOutputChannel> sharedOut = FirstOutput(shared.Get()), ownOut = FirstOutput(own.Get());
    if (!sharedOut || !ownOut) {
      ++bad;
      return;
    }
    for (int i = 0; i < calls; ++i) {
      const double volts = t + (i % 10) / 10.0;
      double back = -1;
      // Another thread may write in between on the shared driver: any value one of them wrote.
      if (sharedOut->put_VoltageLevel(volts) != S_OK || sharedOut->get_VoltageLevel(&back) != S_OK) ++bad;
      if (back < 0 || back >= threads) ++bad;
      if (ownOut->put_VoltageLevel(volts) != S_OK || ownOut->get_VoltageLevel(&back) != S_OK || back != volts) ++bad;
    }
    if (own->Close() != S_OK) ++bad;
  });
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(shared->Close(), S_OK);
  std::printf("C++ interfaces: %d threads x %d calls\n", threads, calls * 4);
}

#ifdef HALVX_SIM_PATH
TEST(Concurrency, ManyThreadsOnOneLiveSessionAndOneSessionEach) {
  ASSERT_FALSE(Sim().Ready("socket").empty()) << "halvx-sim did not start";
  const std::string resource = Resource("socket");
  ViSession vi = 0;
  ASSERT_EQ(halvx_InitWithOptions(resource.c_str(), VI_TRUE, VI_FALSE, "Cache=false", &vi), 0)
      << LastError(VI_NULL).text;
  const int threads = 4, calls = Calls(15, 300);
  std::atomic<int> bad{0};
  RunThreads(threads, [&](int t) {
    LockedSetAndGet(vi, t, calls, &bad);
    // A session of its own next to the shared one (the emulator serves several clients).
    ViSession own = 0;
    if (halvx_InitWithOptions(resource.c_str(), VI_TRUE, VI_FALSE, "Cache=false", &own) != 0) {
      ++bad;
      return;
    }
    ViReal64 measured = -1;
    for (int i = 0; i < calls; ++i) {
      if (halvx_Measure(own, "", IVIDCPWR_VAL_MEASURE_VOLTAGE, &measured) != 0) ++bad;
    }
    if (halvx_close(own) != 0) ++bad;
  });
  EXPECT_EQ(bad.load(), 0) << LastError(vi).text;
  EXPECT_EQ(halvx_close(vi), 0);
  std::printf("live socket: %d threads x %d calls on one session, plus one session each\n", threads, calls * 6);
}
#endif

}  // namespace
}  // namespace halvx::reliability
