// The method frame's fixed cost: a simulated property round trip (put, then get) through the
// whole frame, next to its floor, one uncontended mutex lock/unlock pair, in the same run.
#include <benchmark/benchmark.h>

#include <mutex>

#include "api/halvex.h"
#include "halvx/com/bstr.h"
#include "session/property_procedures.h"

namespace {

using halvx::api::Halvex;
using HalvexObject = halvx::com::ComObject<Halvex>;

void BM_MutexLockUnlock(benchmark::State& state) {
  std::mutex m;
  for (auto _ : state) {
    m.lock();
    m.unlock();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MutexLockUnlock);

ComPtr<HalvexObject> SimulatedDriver() {
  HalvexObject* obj = nullptr;
  HalvexObject::Create(&obj);
  ComPtr<HalvexObject> driver;
  driver.Attach(obj);
  halvx::com::Bstr resource("TCPIP0::127.0.0.1::5025::SOCKET"), options("Simulate=true");
  static_cast<IHalvex*>(obj)->Initialize(resource.Get(), VARIANT_FALSE, VARIANT_FALSE, options.Get());
  return driver;
}

// A cached double property as the output voltage uses it: "VOLT?" / "%lf" / "VOLT %0.15lg".
void BM_SimulatedPropertyRoundTrip(benchmark::State& state) {
  ComPtr<HalvexObject> driver = SimulatedDriver();
  static const halvx::errors::MethodDescriptor kPut(IidOf<IIviDriverOperation>(), "IBench", "put_VoltageLevel");
  static const halvx::errors::MethodDescriptor kGet(IidOf<IIviDriverOperation>(), "IBench", "get_VoltageLevel");
  const halvx::session::PropertySpec<double> spec{"VOLT?", "%lf", "VOLT %0.15lg", 0.0};
  double value = 0;
  for (auto _ : state) {
    halvx::session::PutCachedProperty(*driver.Get(), kPut, 12.5, spec);
    halvx::session::GetCachedProperty(*driver.Get(), kGet, &value, spec);
    benchmark::DoNotOptimize(value);
  }
  state.SetLabel("baseline=BM_MutexLockUnlock");
}
BENCHMARK(BM_SimulatedPropertyRoundTrip);

// A session option through the COM-style interface: the frame without the cache.
void BM_OptionRoundTripThroughInterface(benchmark::State& state) {
  ComPtr<HalvexObject> driver = SimulatedDriver();
  IIviDriverOperation* op = driver.Get();
  VARIANT_BOOL value = VARIANT_FALSE;
  for (auto _ : state) {
    op->put_RangeCheck(VARIANT_TRUE);
    op->get_RangeCheck(&value);
    benchmark::DoNotOptimize(value);
  }
  state.SetLabel("baseline=BM_MutexLockUnlock");
}
BENCHMARK(BM_OptionRoundTripThroughInterface);

}  // namespace

BENCHMARK_MAIN();
