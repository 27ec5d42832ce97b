// One live session, many threads, any of its objects: every call runs whole under the session's
// lock. Live against halvx-sim over the raw socket, through IVI-C and through the C++ interfaces:
// threads reading a channel while another closes the session (or releases the driver object),
// and threads mixing the error query with channel getters and setters, each checking every value
// it gets. Meant for ThreadSanitizer and AddressSanitizer (make check-tsan, make check); every
// loop is bounded in count and time, and a watchdog fails a deadlock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "halvx/halvx.hpp"
#include "halvx/result_codes.h"
#include "reliability/reliability_support.h"
#include "reliability/thread_runner.h"

namespace halvx::reliability {
namespace {

#ifdef HALVX_SIM_PATH

constexpr ViStatus kNotInitialized = static_cast<ViStatus>(0xBFFA001Du);
constexpr ViStatus kInvalidSession = static_cast<ViStatus>(0xBFFA1190u);
constexpr ViReal64 kVolts = 4.25;
// Live options: every get goes to the instrument, and every call polls "*ESR?" after it, so one
// call is two or three exchanges that must stay together.
constexpr const char* kLiveOptions = "Cache=false, QueryInstrStatus=true";
const std::string kNotInitializedText = "Halvex: A connection to the instrument has not been established.";
// Long enough for any reply of the emulator, also under a sanitizer on a busy machine.
constexpr ViInt32 kShortTimeoutMs = 1500;

// What the threads saw; the first unexpected result is kept for the failure message.
struct Tally {
  std::atomic<long> ok{0}, notInitialized{0}, invalidSession{0}, wrong{0};
  std::mutex m;
  std::string firstWrong;

  void Wrong(const std::string& what) {
    if (wrong++ == 0) {
      std::lock_guard<std::mutex> lock(m);
      firstWrong = what;
    }
  }
  std::string Summary() {
    std::lock_guard<std::mutex> lock(m);
    return std::to_string(ok) + " ok, " + std::to_string(notInitialized) + " not initialized, " +
           std::to_string(invalidSession) + " invalid session, " + std::to_string(wrong) +
           " wrong (first: " + firstWrong + ")";
  }
};

// The thread's error text for a failed call, through the session's error or the thread's own.
std::string ErrorText(ViSession vi) { return LastError(vi).text; }

// A read that answered "not initialized" left that message in the session's error, unless the
// session is gone by now (the close went on meanwhile; then the error went with it).
bool NotInitializedMessageOrGone(ViSession vi) {
  char text[256] = "";
  ViStatus code = 0;
  const ViStatus status = halvx_GetError(vi, &code, sizeof text, text);
  return status == kInvalidSession || (status == 0 && code == kNotInitialized && text == kNotInitializedText);
}

std::string Describe(ViStatus status, double value, ViSession vi) {
  char text[64];
  std::snprintf(text, sizeof text, "status 0x%08X, value %.17g: ", static_cast<unsigned>(status), value);
  return text + ErrorText(vi);
}

ViSession OpenLive() {
  ViSession vi = 0;
  const std::string resource = Resource("socket");
  EXPECT_EQ(halvx_InitWithOptions(resource.c_str(), VI_TRUE, VI_FALSE, kLiveOptions, &vi), 0)
      << LastError(VI_NULL).text;
  return vi;
}

// Threads read the channel's voltage (by its name and by the empty selector) while another
// thread closes the session: each read is the value set before, or "not initialized" once the
// driver is closed, or "invalid session" once the handle is gone; never a crash, never freed
// memory (the session remembers the last output it resolved, which the readers still hold).
TEST(ConcurrencyOneSession, IviCCloseWhileThreadsReadTheChannel) {
  ASSERT_FALSE(Sim().Ready("socket").empty()) << "halvx-sim did not start";
  // Each round is one close, meeting the readers at another point of their calls.
  const int rounds = Calls(2, 25), readers = 8, before = Calls(8, 40), during = Calls(40, 200), after = 3;
  Tally tally;
  for (int round = 0; round < rounds && tally.wrong == 0; ++round) {
    const ViSession vi = OpenLive();
    ASSERT_NE(vi, 0u);
    ASSERT_EQ(halvx_ConfigureVoltageLevel(vi, "", kVolts), 0) << ErrorText(vi);
    Gate ready(readers), closed(1);
    ViStatus closeStatus = -1;
    RunThreads(readers + 1, [&](int t) {
      if (t == readers) {
        // Once every reader is under way: the close meets reads in flight.
        EXPECT_TRUE(ready.Wait());
        closeStatus = halvx_close(vi);
        closed.Arrive();
        return;
      }
      const char* selector = t % 2 ? "" : "OutputChannel1";
      // Reads before the close and while it waits for the session; then, once it is done, until
      // the handle is found gone. The lock is not fair: a reader that never paused could keep the
      // close waiting to the end of its loop.
      bool gone = false;
      const auto read = [&] {
        ViReal64 value = -1;
        const ViStatus status = halvx_GetAttributeViReal64(vi, selector, HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &value);
        if (status == 0 && value == kVolts) {
          ++tally.ok;
        } else if (status == kInvalidSession) {
          ++tally.invalidSession;
          gone = true;
        } else if (status == kNotInitialized && NotInitializedMessageOrGone(vi)) {
          ++tally.notInitialized;
        } else {
          tally.Wrong(Describe(status, value, vi));
        }
      };
      for (int i = 0; i < before && !gone; ++i) read();
      ready.Arrive();
      for (int i = 0; i < during && !gone; ++i) read();
      EXPECT_TRUE(closed.Wait());
      for (int i = 0; i < after && !gone; ++i) read();
    });
    EXPECT_EQ(closeStatus, 0) << LastError(VI_NULL).text;
    EXPECT_EQ(halvx_close(vi), kInvalidSession);
  }
  EXPECT_EQ(tally.wrong, 0) << tally.Summary();
  EXPECT_EQ(tally.invalidSession, readers * rounds) << "every reader finds the handle gone: " << tally.Summary();
  std::printf("IVI-C close under readers, %d rounds: %s\n", rounds, tally.Summary().c_str());
}

ComPtr<IHalvex> LiveDriver() {
  ComPtr<IHalvex> driver;
  EXPECT_EQ(HalvexCreateInstance(nullptr, IidOf<IHalvex>(), reinterpret_cast<void**>(driver.GetAddressOf())), S_OK);
  if (!driver) return driver;
  com::Bstr resource(Resource("socket")), options(kLiveOptions);
  EXPECT_EQ(driver->Initialize(resource.Get(), VARIANT_TRUE, VARIANT_FALSE, options.Get()), S_OK);
  return driver;
}

ComPtr<IHalvexOutputChannel> FirstOutput(IHalvex* driver) {
  ComPtr<IHalvexOutputs> outputs;
  ComPtr<IHalvexOutputChannel> channel;
  com::Bstr first("");
  if (driver->get_Outputs(outputs.GetAddressOf()) == S_OK) (void)outputs->get_Item(first.Get(), channel.GetAddressOf());
  return channel;
}

std::string TakeDescription() {
  IErrorInfo* info = nullptr;
  std::string text;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    com::Bstr description;
    if (SUCCEEDED(info->GetDescription(description.Receive()))) text = description.Utf8();
    info->Release();
  }
  return text;
}

// Threads put and get the voltage on channels they keep; one thread ends the driver's part in
// it (end) once every caller is under way, and the callers go on meanwhile. Each call succeeds
// with the value, or answers "not initialized" with its message; once end is done, every caller
// must be cut off.
void CallChannelsUntilCutOff(const std::vector<ComPtr<IHalvexOutputChannel>>& channels,
                             const std::function<void()>& end, Tally* tally) {
  const int callers = 8, before = Calls(8, 40), during = Calls(40, 200), after = 3;
  Gate ready(callers), ended(1);
  RunThreads(callers + 1, [&](int t) {
    if (t == callers) {
      EXPECT_TRUE(ready.Wait());
      end();
      ended.Arrive();
      return;
    }
    IHalvexOutputChannel* channel = channels[static_cast<std::size_t>(t) % channels.size()].Get();
    int calls = 0;
    const auto call = [&]() -> bool {  // false once cut off
      double value = -1;
      const bool get = calls++ % 2 != 0;
      const HRESULT hr = get ? channel->get_VoltageLevel(&value) : channel->put_VoltageLevel(kVolts);
      if (hr == S_OK && (!get || value == kVolts)) {
        ++tally->ok;
        return true;
      }
      const std::string text = TakeDescription();
      if (hr == E_IVI_NOT_INITIALIZED && text == kNotInitializedText) {
        ++tally->notInitialized;
        return false;
      }
      char what[64];
      std::snprintf(what, sizeof what, "0x%08X, value %.17g: ", static_cast<unsigned>(hr), value);
      tally->Wrong(what + text);
      return true;
    };
    // The lock is not fair: callers that never paused could keep end() waiting to their last call.
    bool cutOff = false;
    for (int i = 0; i < before && !cutOff; ++i) cutOff = !call();
    ready.Arrive();
    for (int i = 0; i < during && !cutOff; ++i) cutOff = !call();
    EXPECT_TRUE(ended.Wait());
    for (int i = 0; i < after; ++i)
      if (call()) tally->Wrong("a call after the end of the session went through");
  });
}

// The C++ interfaces: Close meets channel calls in flight; then, on a new session of the same
// object, the client's last reference to the driver goes while the channels are in use.
TEST(ConcurrencyOneSession, CppCloseAndReleaseWhileThreadsUseTheChannel) {
  ASSERT_FALSE(Sim().Ready("socket").empty()) << "halvx-sim did not start";
  const int rounds = Calls(1, 12);
  Tally closed, released;
  for (int round = 0; round < rounds && closed.wrong == 0 && released.wrong == 0; ++round) {
    ComPtr<IHalvex> driver = LiveDriver();
    ASSERT_TRUE(driver);
    ComPtr<IHalvexOutputChannel> channel = FirstOutput(driver.Get());
    ASSERT_TRUE(channel);
    CallChannelsUntilCutOff(
        {channel}, [&] { EXPECT_EQ(driver->Close(), S_OK); }, &closed);

    // A new session of the same object; the old channel stays cut off, the new one is used with it.
    com::Bstr resource(Resource("socket")), options(kLiveOptions);
    ASSERT_EQ(driver->Initialize(resource.Get(), VARIANT_TRUE, VARIANT_FALSE, options.Get()), S_OK);
    ComPtr<IHalvexOutputChannel> current = FirstOutput(driver.Get());
    ASSERT_TRUE(current);
    // The old channel answers "not initialized" from the start, which its callers count as well.
    CallChannelsUntilCutOff(
        {current, current, current, channel}, [&] { driver.Reset(); }, &released);
    double value = 0;
    EXPECT_EQ(current->get_VoltageLevel(&value), E_IVI_NOT_INITIALIZED);
  }
  EXPECT_EQ(closed.wrong, 0) << closed.Summary();
  EXPECT_EQ(released.wrong, 0) << released.Summary();
  std::printf("C++ close under callers, %d rounds: %s\nC++ release under callers: %s\n", rounds,
              closed.Summary().c_str(), released.Summary().c_str());
}

// The values the setters below write: each distinct, none 0 (a crossed "*ESR?" reply or error
// query reply would read as 0).
double SetPoint(int thread, int i) { return 1.0 + thread + (i % 4) * 0.25; }

std::set<double> AllSetPoints(int threads) {
  std::set<double> values{kVolts};
  for (int t = 0; t < threads; ++t)
    for (int i = 0; i < 4; ++i) values.insert(SetPoint(t, i));
  return values;
}

// IVI-C: error queries, locked set-and-read-back pairs and unlocked reads on one session. Under
// halvx_LockSession a thread reads back exactly what it set; an unlocked read is one of the set
// points; the error query always reads 0, "No error" (nothing the threads send is wrong).
TEST(ConcurrencyOneSession, IviCErrorQueryAndChannelCallsNeverCrossReplies) {
  ASSERT_FALSE(Sim().Ready("socket").empty()) << "halvx-sim did not start";
  const ViSession vi = OpenLive();
  ASSERT_NE(vi, 0u);
  ASSERT_EQ(halvx_ConfigureVoltageLevel(vi, "", kVolts), 0) << ErrorText(vi);
  // A reply taken by the wrong call leaves another call waiting for one: let that wait be short.
  ASSERT_EQ(halvx_SetAttributeViInt32(vi, "", HALVX_ATTR_SYSTEM_IO_TIMEOUT, kShortTimeoutMs), 0) << ErrorText(vi);
  const int threads = 9, calls = Calls(15, 2000);
  const std::set<double> setPoints = AllSetPoints(threads);
  Tally tally;
  RunThreads(threads, [&](int t) {
    for (int i = 0; i < calls && tally.wrong == 0; ++i) {
      switch (t % 3) {
        case 0: {
          ViInt32 code = -1;
          char message[256] = "";
          const ViStatus status = halvx_error_query(vi, &code, message);
          if (status != 0 || code != 0 || std::string(message) != "No error")
            tally.Wrong("error query: " + std::to_string(status) + ", " + std::to_string(code) + ", " + message);
          else
            ++tally.ok;
          break;
        }
        case 1: {
          const double volts = SetPoint(t, i);
          ViBoolean held = VI_FALSE;
          ViReal64 back = -1;
          const bool locked = halvx_LockSession(vi, &held) == 0;
          const ViStatus set = halvx_ConfigureVoltageLevel(vi, "OutputChannel1", volts);
          const ViStatus got = halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &back);
          const bool unlocked = halvx_UnlockSession(vi, &held) == 0 && held == VI_FALSE;
          if (!locked || !unlocked || set != 0 || got != 0 || back != volts)
            tally.Wrong("locked set " + std::to_string(volts) + ": " + Describe(got != 0 ? got : set, back, vi));
          else
            ++tally.ok;
          break;
        }
        default: {
          ViReal64 value = -1;
          const ViStatus status = halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &value);
          if (status != 0 || setPoints.count(value) == 0)
            tally.Wrong("unlocked read: " + Describe(status, value, vi));
          else
            ++tally.ok;
        }
      }
    }
  });
  EXPECT_EQ(tally.wrong, 0) << tally.Summary();
  EXPECT_EQ(halvx_close(vi), 0);
  std::printf("IVI-C mixed: %d threads x %d calls: %s\n", threads, calls, tally.Summary().c_str());
}

// The C++ interfaces on one driver object: the driver's error query, channel puts and gets, and
// the channel's maximum-voltage query, from threads that share the session and its connection.
TEST(ConcurrencyOneSession, CppErrorQueryAndChannelCallsNeverCrossReplies) {
  ASSERT_FALSE(Sim().Ready("socket").empty()) << "halvx-sim did not start";
  ComPtr<IHalvex> driver = LiveDriver();
  ASSERT_TRUE(driver);
  ComPtr<IIviDriverUtility> utility;
  ASSERT_EQ(driver->QueryInterface(utility.GetAddressOf()), S_OK);
  ComPtr<IHalvexOutputChannel> channel = FirstOutput(driver.Get());
  ASSERT_TRUE(channel);
  ASSERT_EQ(channel->put_VoltageLevel(kVolts), S_OK);
  double maxVolts = 0;
  ASSERT_EQ(channel->QueryVoltageLevelMax(&maxVolts), S_OK);
  // A reply taken by the wrong call leaves another call waiting for one: let that wait be short.
  ComPtr<IHalvexSystem> system;
  ASSERT_EQ(driver->get_System(system.GetAddressOf()), S_OK);
  ASSERT_EQ(system->put_IOTimeout(kShortTimeoutMs), S_OK);
  const int threads = 8, calls = Calls(15, 2000);
  const std::set<double> setPoints = AllSetPoints(threads);
  Tally tally;
  RunThreads(threads, [&](int t) {
    for (int i = 0; i < calls && tally.wrong == 0; ++i) {
      std::string wrong;
      if (t % 2 == 0) {
        LONG code = -1;
        com::Bstr message;
        const HRESULT hr = utility->ErrorQuery(&code, message.Receive());
        if (hr != S_OK || code != 0 || message.Utf8() != "No error")
          wrong = "error query: " + std::to_string(hr) + ", " + std::to_string(code) + ", " + message.Utf8() + " " +
                  TakeDescription();
      } else if (i % 3 == 0) {
        const HRESULT hr = channel->put_VoltageLevel(SetPoint(t, i));
        if (hr != S_OK) wrong = "put: " + std::to_string(hr) + " " + TakeDescription();
      } else {
        double value = -1;
        const bool maximum = i % 3 == 2;
        const HRESULT hr = maximum ? channel->QueryVoltageLevelMax(&value) : channel->get_VoltageLevel(&value);
        if (hr != S_OK || (maximum ? value != maxVolts : setPoints.count(value) == 0))
          wrong = std::string(maximum ? "max" : "get") + ": " + std::to_string(hr) + ", " + std::to_string(value) +
                  " " + TakeDescription();
      }
      if (wrong.empty())
        ++tally.ok;
      else
        tally.Wrong(wrong);
    }
  });
  EXPECT_EQ(tally.wrong, 0) << tally.Summary();
  EXPECT_EQ(driver->Close(), S_OK);
  std::printf("C++ mixed: %d threads x %d calls: %s\n", threads, calls, tally.Summary().c_str());
}

#else
TEST(ConcurrencyOneSession, NeedsTheEmulator) { GTEST_SKIP() << "halvx-sim is not part of this build"; }
#endif

}  // namespace
}  // namespace halvx::reliability
