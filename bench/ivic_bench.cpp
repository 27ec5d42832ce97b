// The IVI-C attribute call next to the C++ property it reaches, both on a simulated session of
// libhalvx.so: what the C layer (handle, attribute table, channel selector) adds to a call.
#include <benchmark/benchmark.h>

#include "halvx.h"
#include "halvx/com/bstr.h"
#include "halvx/com/com_ptr.h"
#include "halvx/halvx.hpp"
#include "halvx/interfaces.h"

namespace {

// Both rows open this resource string with Simulate=true.
constexpr const char* kResource = "TCPIP0::127.0.0.1::5025::SOCKET";

void BM_SimCppGetVoltageLevel(benchmark::State& state) {
  ComPtr<IHalvex> driver;
  if (FAILED(HalvexCreateInstance(nullptr, IidOf<IHalvex>(), reinterpret_cast<void**>(driver.GetAddressOf())))) {
    return state.SkipWithError("no driver");
  }
  halvx::com::Bstr resource(kResource), options("Simulate=true"), name("OutputChannel1");
  ComPtr<IHalvexOutputs> outputs;
  ComPtr<IHalvexOutputChannel> channel;
  // The chain stops at the first failure, and any failure skips the row.
  if (FAILED(driver->Initialize(resource.Get(), VARIANT_FALSE, VARIANT_FALSE, options.Get())) ||
      FAILED(driver->get_Outputs(outputs.GetAddressOf())) ||
      FAILED(outputs->get_Item(name.Get(), channel.GetAddressOf()))) {
    return state.SkipWithError("initialize failed");
  }
  double level = 0;
  for (auto _ : state) {
    if (FAILED(channel->get_VoltageLevel(&level))) return state.SkipWithError("get failed");
    benchmark::DoNotOptimize(level);
  }
  // The channel and outputs references are dropped before the driver is closed.
  channel.Reset();
  outputs.Reset();
  driver->Close();
}
BENCHMARK(BM_SimCppGetVoltageLevel);

// selector: the channel-name argument ("" is the only output).
void SimIvicGet(benchmark::State& state, const char* selector, ViAttr attribute) {
  ViSession vi = 0;
  // Any nonzero status from init counts as failure.
  if (halvx_InitWithOptions(kResource, VI_FALSE, VI_FALSE, "Simulate=true", &vi) != 0) {
    return state.SkipWithError("init failed");
  }
  ViReal64 level = 0;
  for (auto _ : state) {
    // A failed get breaks out of the loop instead of returning, so halvx_close still runs.
    if (halvx_GetAttributeViReal64(vi, selector, attribute, &level) != 0) {
      state.SkipWithError("get failed");
      break;
    }
    benchmark::DoNotOptimize(level);
  }
  halvx_close(vi);
  state.SetLabel("baseline=BM_SimCppGetVoltageLevel");
}

void BM_SimIvicGetVoltageLevel(benchmark::State& state) {
  // The three IVI-C rows differ only in selector and attribute: named channel here, empty selector
  // next, then the class attribute ID.
  SimIvicGet(state, "OutputChannel1", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL);
}
BENCHMARK(BM_SimIvicGetVoltageLevel);

void BM_SimIvicGetVoltageLevelEmptySelector(benchmark::State& state) {
  SimIvicGet(state, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL);
}
BENCHMARK(BM_SimIvicGetVoltageLevelEmptySelector);

void BM_SimIvicGetClassVoltageLevel(benchmark::State& state) {
  SimIvicGet(state, "OutputChannel1", IVIDCPWR_ATTR_VOLTAGE_LEVEL);
}
BENCHMARK(BM_SimIvicGetClassVoltageLevel);

}  // namespace

BENCHMARK_MAIN();
