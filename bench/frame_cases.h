// The frame benchmarks, shared by the single-threaded and the threaded benchmark programs: a
// process with one thread lets the C library's mutex and our locks skip atomic instructions, a
// process with more does not, so each program measures the frame next to the mutex in its own
// state.
#pragma once

#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

#include "api/halvex.h"
#include "halvx/com/bstr.h"
#include "session/property_procedures.h"

namespace halvx::bench {

using HalvexObject = halvx::com::ComObject<halvx::api::Halvex>;

inline void MutexLockUnlock(benchmark::State& state) {
  std::mutex m;
  for (auto _ : state) {
    m.lock();
    m.unlock();
    benchmark::ClobberMemory();
  }
}

inline ComPtr<HalvexObject> SimulatedDriver() {
  HalvexObject* obj = nullptr;
  HalvexObject::Create(&obj);
  ComPtr<HalvexObject> driver;
  driver.Attach(obj);
  halvx::com::Bstr resource("TCPIP0::127.0.0.1::5025::SOCKET"), options("Simulate=true");
  static_cast<IHalvex*>(obj)->Initialize(resource.Get(), VARIANT_FALSE, VARIANT_FALSE, options.Get());
  return driver;
}

// A cached double property as the output voltage uses it: "VOLT?" / "%lf" / "VOLT %0.15lg".
inline void SimulatedPropertyRoundTrip(benchmark::State& state, const std::string& baseline) {
  ComPtr<HalvexObject> driver = SimulatedDriver();
  static const halvx::errors::MethodDescriptor kPut(IidOf<IIviDriverOperation>(), "IBench", "put_VoltageLevel");
  static const halvx::errors::MethodDescriptor kGet(IidOf<IIviDriverOperation>(), "IBench", "get_VoltageLevel");
  const halvx::session::PropertySpec<double> spec{"VOLT?", "%lf", "VOLT %0.15lg", 0.0};
  double value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(halvx::session::PutCachedProperty(*driver.Get(), kPut, 12.5, spec));
    benchmark::DoNotOptimize(halvx::session::GetCachedProperty(*driver.Get(), kGet, &value, spec));
    benchmark::DoNotOptimize(value);
  }
  state.SetLabel("baseline=" + baseline);
}

// A session option through the COM-style interface: the frame without the cache.
inline void OptionRoundTripThroughInterface(benchmark::State& state, const std::string& baseline) {
  ComPtr<HalvexObject> driver = SimulatedDriver();
  IIviDriverOperation* op = driver.Get();
  VARIANT_BOOL value = VARIANT_FALSE;
  for (auto _ : state) {
    op->put_RangeCheck(VARIANT_TRUE);
    op->get_RangeCheck(&value);
    benchmark::DoNotOptimize(value);
  }
  state.SetLabel("baseline=" + baseline);
}

// Registers the three under names ending in suffix.
inline void RegisterFrameBenchmarks(const std::string& suffix) {
  const std::string baseline = "BM_MutexLockUnlock" + suffix;
  benchmark::RegisterBenchmark(baseline.c_str(), MutexLockUnlock);
  benchmark::RegisterBenchmark(("BM_SimulatedPropertyRoundTrip" + suffix).c_str(), SimulatedPropertyRoundTrip,
                               baseline);
  benchmark::RegisterBenchmark(("BM_OptionRoundTripThroughInterface" + suffix).c_str(), OptionRoundTripThroughInterface,
                               baseline);
}

}  // namespace halvx::bench
