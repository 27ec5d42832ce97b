// The C++ classes live against halvx-sim over the raw socket, in real time: a ramp's timing
// within the stated bound (no earlier than planned, at most 100 ms late on a loaded two-core
// machine), a repeated sequence whose set points the emulator holds while each step dwells, and
// a stop token from another thread ending a long dwell in the safe state.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "halvx/halvx.hpp"
#include "halvx/workbench.hpp"
#include "support/error_info_reader.h"
#include "support/sim_process.h"

namespace halvx::testing {
namespace {

#ifdef HALVX_SIM_PATH

using workbench::Level;
using workbench::Phase;
using workbench::Progress;
using workbench::RunSettings;
using workbench::Seconds;
using workbench::Sequence;
using workbench::Step;

// Fixture for the live tests: one emulator process serves the whole suite, and each test opens its
// own driver session on it and resolves one output channel plus the system interface that Ask
// uses.
class WorkbenchLiveTest : public ::testing::Test {
 protected:
  // Starts the emulator once for all tests; with --port=0 the emulator picks a free port, which
  // SetUp reads back through Port("socket").
  static void SetUpTestSuite() {
    sim_ = new SimProcess(HALVX_SIM_PATH, {"--port=0", "--portmapper=none", "--model=HLX-130"}, {"socket"});
  }
  // Runs after every test in the suite, so the single emulator outlives all the driver sessions
  // opened against it.
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }
  void SetUp() override {
    // An empty Ready("socket") means the emulator gave no socket endpoint; the assertion ends the
    // test before any connection is tried.
    ASSERT_FALSE(sim_->Ready("socket").empty());
    ASSERT_EQ(HalvexCreateInstance(nullptr, IidOf<IHalvex>(), reinterpret_cast<void**>(driver_.GetAddressOf())), S_OK);
    // The resource string is built from the port the emulator reported, so each run connects to
    // whatever port it chose.
    com::Bstr resource("TCPIP0::127.0.0.1::" + sim_->Port("socket") + "::SOCKET"), options("QueryInstrStatus=true");
    // On failure the description from the thread's error info is streamed, so the log shows why
    // Initialize refused.
    ASSERT_EQ(driver_->Initialize(resource.Get(), VARIANT_TRUE, VARIANT_TRUE, options.Get()), S_OK)
        << TakeErrorInfo().description;
    ComPtr<IHalvexOutputs> outputs;
    ASSERT_EQ(driver_->get_Outputs(outputs.GetAddressOf()), S_OK);
    com::Bstr first("");
    ASSERT_EQ(outputs->get_Item(first.Get(), channel_.GetAddressOf()), S_OK);
    ASSERT_EQ(driver_->get_System(system_.GetAddressOf()), S_OK);
  }
  // The channel and system interfaces are released before Close; Close is only called when SetUp
  // got as far as creating the driver.
  void TearDown() override {
    channel_.Reset();
    system_.Reset();
    if (driver_) {
      EXPECT_EQ(driver_->Close(), S_OK);
    }
  }
  // The emulator's answer, past the driver's cache.
  double Ask(const std::string& query) {
    // The query goes out newline-terminated; std::stod throws if the reply does not start with a
    // number.
    com::Bstr text(query + "\n"), reply;
    EXPECT_EQ(system_->WriteString(text.Get()), S_OK);
    EXPECT_EQ(system_->ReadString(reply.Receive()), S_OK);
    return std::stod(reply.Utf8());
  }

  static SimProcess* sim_;
  ComPtr<IHalvex> driver_;
  ComPtr<IHalvexOutputChannel> channel_;
  ComPtr<IHalvexSystem> system_;
};
SimProcess* WorkbenchLiveTest::sim_ = nullptr;

// The three ramps run back to back, each starting where the last ended: 2 V at 10 V/s is 0.2 s, or
// 10 steps of 0.02 s; 4 V at 10 V/s is 0.4 s, or 40 steps of 0.01 s; 5.5 V at 25 V/s is 0.22 s, or
// 11 steps of 0.02 s.
TEST_F(WorkbenchLiveTest, RampTimingWithinTheBound) {
  // Puts the first case's start at 0 V, which report.from is checked against.
  ASSERT_EQ(channel_->put_VoltageLevel(0), S_OK);
  const struct {
    double from, to, rate, period;
    std::int64_t steps;
  } cases[] = {{0, 2, 10, 0.02, 10}, {2, 6, 10, 0.01, 40}, {6, 0.5, 25, 0.02, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    RunSettings settings;
    settings.period = Seconds{c.period};
    workbench::RampReport report;
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(workbench::Ramp(channel_.Get(), Level::kVoltage, settings).Run(c.to, c.rate, &report), S_OK)
        << TakeErrorInfo().description;
    const Seconds wall = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(report.from, c.from);
    EXPECT_EQ(report.stepsPlanned, c.steps);
    // The ramp must never finish before its plan, measured both by the report and by the test's
    // own steady clock, and may end at most 0.1 s late.
    EXPECT_GE(report.actual, report.planned);
    EXPECT_LE(report.endDrift.count(), 0.1);
    EXPECT_GE(wall, report.planned);
    EXPECT_EQ(Ask("VOLT?"), c.to);
  }
}

TEST_F(WorkbenchLiveTest, RepeatedSequenceHoldsEachStepsSetPoints) {
  std::vector<std::tuple<std::int64_t, std::int64_t, double, double>> held;
  RunSettings settings;
  settings.progress = [&](const Progress& p) {
    // Only the first dwell report of each step is recorded: a later report for the same step
    // matches the last entry and adds nothing, while the next step, or step 1 of the next pass,
    // differs.
    if (p.phase == Phase::kDwell && (held.empty() || std::get<1>(held.back()) != p.step))
      held.emplace_back(p.pass, p.step, Ask("VOLT?"), Ask("CURR?"));
    return true;
  };
  const Sequence sequence(std::vector<Step>{{3, 1, 0.05, 0}, {5, 0.5, 0.05, 50}});
  workbench::SequenceReport report;
  ASSERT_EQ(sequence.Run(channel_.Get(), 2, settings, &report), S_OK) << TakeErrorInfo().description;
  // Two passes of two steps give 4.
  EXPECT_EQ(report.stepsDone, 4);
  EXPECT_LE(report.endDrift.count(), 0.1);
  using Held = std::tuple<std::int64_t, std::int64_t, double, double>;
  // Pass and step numbers are 1-based, and each dwell reads back exactly the step's voltage and
  // current from the emulator.
  EXPECT_EQ(held, (std::vector<Held>{{1, 1, 3, 1}, {1, 2, 5, 0.5}, {2, 1, 3, 1}, {2, 2, 5, 0.5}}));
  // Once the sequence completes, the output is still on.
  EXPECT_EQ(Ask("OUTP?"), 1);
}

TEST_F(WorkbenchLiveTest, AStopTokenFromAnotherThreadEndsALongDwellInTheSafeState) {
  std::stop_source source;
  std::atomic<bool> dwelling{false};
  RunSettings settings;
  settings.stop = source.get_token();
  // At 100 V/s the safe ramp from 4 V down to 0 V takes 0.04 s.
  settings.safeRate = 100;
  settings.progress = [&](const Progress& p) {
    if (p.phase == Phase::kDwell) dwelling = true;
    return true;
  };
  // The stopper waits up to 1000 times 5 ms, or 5 s, for the first dwell report, then requests the
  // stop either way; std::jthread joins when the test ends.
  std::jthread stopper([&] {
    for (int i = 0; i < 1000 && !dwelling; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    source.request_stop();
  });
  workbench::SequenceReport report;
  EXPECT_EQ(Sequence(std::vector<Step>{{4, 1, 3600, 0}}).Run(channel_.Get(), 1, settings, &report), E_ABORT);
  EXPECT_TRUE(report.aborted);
  EXPECT_TRUE(report.safeState);
  // Ending well under 10 s, against a 3600 s step, shows the stop cut the dwell short.
  EXPECT_LT(report.actual.count(), 10);
  // The safe state as the emulator sees it: 0 V with the output off.
  EXPECT_EQ(Ask("VOLT?"), 0);
  EXPECT_EQ(Ask("OUTP?"), 0);
}

#endif

}  // namespace
}  // namespace halvx::testing
