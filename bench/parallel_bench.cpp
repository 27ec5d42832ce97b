// N live sessions in parallel (1, 2, 4, 8 threads, each with its own session and its own
// connection to one halvx-sim): total "VOLT?" calls per second, next to one session alone.
// Run unpinned: the point is what several sessions get out of the machine together.
#include <benchmark/benchmark.h>

#include "bench_emulator.h"
#include "halvx/com/bstr.h"
#include "halvx/com/com_ptr.h"
#include "halvx/halvx.hpp"
#include "halvx/interfaces.h"

namespace {

void BM_ParallelQuery_Cpp(benchmark::State& state) {
  const halvx::bench::Emulator& emulator = halvx::bench::Emulator::Get();
  ComPtr<IHalvex> driver;
  ComPtr<IHalvexOutputs> outputs;
  ComPtr<IHalvexOutputChannel> channel;
  halvx::com::Bstr resource(emulator.SocketResource()), options("Cache=false, QueryInstrumentStatus=false"),
      name("OutputChannel1");
  if (emulator.SocketPort() == 0 ||
      FAILED(HalvexCreateInstance(nullptr, IidOf<IHalvex>(), reinterpret_cast<void**>(driver.GetAddressOf()))) ||
      FAILED(driver->Initialize(resource.Get(), VARIANT_FALSE, VARIANT_FALSE, options.Get())) ||
      FAILED(driver->get_Outputs(outputs.GetAddressOf())) ||
      FAILED(outputs->get_Item(name.Get(), channel.GetAddressOf()))) {
    return state.SkipWithError("initialize failed");
  }
  double volts = 0;
  for (auto _ : state) {
    if (FAILED(channel->get_VoltageLevel(&volts))) {
      state.SkipWithError("query failed");
      break;
    }
    benchmark::DoNotOptimize(volts);
  }
  // Summed over the threads and divided by the wall time: the total rate.
  state.SetItemsProcessed(state.iterations());
  if (state.threads() > 1) state.SetLabel("baseline=BM_ParallelQuery_Cpp/real_time/threads:1");
  channel.Reset();
  outputs.Reset();
  driver->Close();
}
BENCHMARK(BM_ParallelQuery_Cpp)->UseRealTime()->ThreadRange(1, 8);

}  // namespace

BENCHMARK_MAIN();
