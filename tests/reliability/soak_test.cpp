// Soak: a million simulated IVI-C calls and a long live run against halvx-sim, with the resident
// memory of the process measured after a warm-up and at the end. Runs only with HALVX_SOAK set;
// HALVX_SOAK_SECONDS sets the length of the live run (default 60).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "reliability/reliability_support.h"

namespace halvx::reliability {
namespace {

// Growth allowed between the warm-up and the end: allocator noise, not a leak per call.
constexpr long kGrowthBoundKb = 2048;

// One call of a cycle of eight: set points, readings, errors, names. A simulated session has no
// measurement (it needs the instrument), so it reads the current limit there instead.
bool Call(ViSession vi, long i, bool live) {
  ViReal64 v = 0;
  char text[256] = {};
  switch (i % 8) {
    case 0: return halvx_SetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, (i % 300) / 10.0) == 0;
    case 1: return halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &v) == 0;
    case 2:
      return live ? halvx_Measure(vi, "", IVIDCPWR_VAL_MEASURE_VOLTAGE, &v) == 0
                  : halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_CURRENT_LIMIT, &v) == 0;
    case 3: return halvx_SetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_CURRENT_LIMIT, (i % 20) / 10.0) == 0;
    case 4: {
      ViInt32 code = -1;
      return halvx_error_query(vi, &code, text) == 0 && code == 0;
    }
    case 5: return halvx_GetChannelName(vi, 1, sizeof text, text) == 0;
    case 6: return halvx_GetAttributeViReal64(vi, "", 1, &v) < 0;  // an unknown attribute: an error kept
    default: {
      ViStatus code = 0;
      return halvx_GetError(vi, &code, sizeof text, text) == 0 && halvx_ClearError(vi) == 0;
    }
  }
}

void Soak(ViSession vi, long calls, double seconds, const char* what) {
  const bool live = std::string(what) != "simulated";
  long failed = 0, done = 0;
  long failedByKind[8] = {};
  for (; done < 20000; ++done) {  // warm-up: caches and pools settle
    const bool ok = Call(vi, done, live);
    failed += !ok;
    failedByKind[done % 8] += !ok;
  }
  const long before = ResidentKb();
  const auto start = Clock::now();
  for (long i = 0; i < calls || ElapsedMs(start) < seconds * 1000; ++i, ++done) {
    const bool ok = Call(vi, done, live);
    failed += !ok;
    failedByKind[done % 8] += !ok;
    if (seconds > 0 && ElapsedMs(start) >= seconds * 1000 && i >= calls) break;
  }
  const long after = ResidentKb();
  std::printf("%s: %ld calls in %.1f s, %ld failed; RSS %ld kB before, %ld kB after (growth %ld kB)\n", what, done,
              ElapsedMs(start) / 1000.0, failed, before, after, after - before);
  EXPECT_EQ(failed, 0) << "by kind: " << failedByKind[0] << " " << failedByKind[1] << " " << failedByKind[2] << " "
                       << failedByKind[3] << " " << failedByKind[4] << " " << failedByKind[5] << " " << failedByKind[6]
                       << " " << failedByKind[7];
  EXPECT_LE(after - before, kGrowthBoundKb);
}

TEST(Soak, MillionSimulatedCalls) {
  if (!LongRunsEnabled()) GTEST_SKIP() << "long run: set HALVX_SOAK=1 (make soak)";
  ViSession vi = 0;
  ASSERT_EQ(halvx_InitWithOptions("TCPIP0::127.0.0.1::5025::SOCKET", VI_FALSE, VI_FALSE, "Simulate=true", &vi), 0);
  Soak(vi, 1000000, 0, "simulated");
  EXPECT_EQ(halvx_close(vi), 0);
}

#ifdef HALVX_SIM_PATH
TEST(Soak, LongLiveRunOverTheRawSocket) {
  if (!LongRunsEnabled()) GTEST_SKIP() << "long run: set HALVX_SOAK=1 (make soak)";
  ASSERT_FALSE(Sim().Ready("socket").empty()) << "halvx-sim did not start";
  const char* env = std::getenv("HALVX_SOAK_SECONDS");
  const double seconds = env ? std::atof(env) : 60.0;
  ViSession vi = 0;
  ASSERT_EQ(halvx_InitWithOptions(Resource("socket").c_str(), VI_TRUE, VI_TRUE, "Cache=false", &vi), 0)
      << LastError(VI_NULL).text;
  Soak(vi, 0, seconds, "live socket");
  EXPECT_EQ(halvx_close(vi), 0);
}
#endif

}  // namespace
}  // namespace halvx::reliability
