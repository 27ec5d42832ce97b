// Live "VOLT?" round trips at the VISA layer against one halvx-sim: the raw socket (the
// baseline), VXI-11, HiSLIP synchronized, HiSLIP overlapped with N queries in flight, and
// liblxi's VXI-11 next to ours. Run it pinned (taskset -c 0) like the other live benches.
#include <benchmark/benchmark.h>

#include <lxi.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_emulator.h"
#include "halvx/com/bstr.h"
#include "halvx/com/com_ptr.h"
#include "platform/visa/visa_com.h"

namespace {

using halvx::bench::Emulator;
using halvx::visa::CreateResourceManager;

// Shared label: the VXI-11 and synchronized HiSLIP rows are read against the raw-socket row.
constexpr const char* kSocketBaseline = "baseline=BM_Visa_Query_Socket";

std::string SocketResource() { return Emulator::Get().SocketResource(); }
// The port is the one the emulator reported; if HiSLIP was not reported it is 0, giving
// "hislip0,0", and Open fails so the row skips.
std::string HislipResource() {
  return "TCPIP0::127.0.0.1::hislip0," + std::to_string(Emulator::Get().HislipPort()) + "::INSTR";
}

// Returns an empty pointer on any failure of the three steps, which QueryLoop turns into a skipped
// row.
ComPtr<IMessageBytes> Open(const std::string& resource, const char* options = "") {
  ComPtr<IResourceManager> manager;
  if (FAILED(CreateResourceManager(manager.GetAddressOf()))) return {};
  halvx::com::Bstr name(resource.c_str());
  halvx::com::Bstr opts(options);
  ComPtr<IVisaSession> session;
  if (FAILED(manager->Open(name.Get(), VI_NO_LOCK, 3000, opts.Get(), session.GetAddressOf()))) return {};
  ComPtr<IMessageBytes> bytes;
  if (FAILED(session->QueryInterface(IidOf<IMessageBytes>(), reinterpret_cast<void**>(bytes.GetAddressOf()))))
    return {};
  return bytes;
}

// One 6-byte write of "VOLT?\n", then a single ReadBytes of at most 255 bytes, parsed with strtod.
bool Query(IMessageBytes* m, double* value) {
  LONG n = 0;
  if (FAILED(m->WriteBytes(reinterpret_cast<const BYTE*>("VOLT?\n"), 6, &n))) return false;
  char reply[256];
  if (FAILED(m->ReadBytes(reinterpret_cast<BYTE*>(reply), sizeof reply - 1, &n))) return false;
  // n is at most sizeof reply - 1, so the terminator always lands inside the buffer.
  reply[n] = '\0';
  *value = std::strtod(reply, nullptr);
  return true;
}

void QueryLoop(benchmark::State& state, const std::string& resource, const char* options = "") {
  ComPtr<IMessageBytes> m = Open(resource, options);
  if (!m) return state.SkipWithError(("cannot open " + resource).c_str());
  double volts = 0;
  for (auto _ : state) {
    if (!Query(m.Get(), &volts)) return state.SkipWithError("query failed");
    benchmark::DoNotOptimize(volts);
  }
}

void BM_Visa_Query_Socket(benchmark::State& state) { QueryLoop(state, SocketResource()); }

void BM_Visa_Query_Vxi11(benchmark::State& state) {
  // VXI-11 is present only if the emulator reported it within its startup wait.
  if (!Emulator::Get().HasVxi11()) return state.SkipWithError("no VXI-11 server (port 111 taken?)");
  QueryLoop(state, Emulator::Vxi11Resource());
  state.SetLabel(kSocketBaseline);
}

void BM_Visa_Query_Hislip(benchmark::State& state) {
  QueryLoop(state, HislipResource(), "HislipMode=Synchronized");
  state.SetLabel(kSocketBaseline);
}

// N queries written back to back, then their N replies read: the time per query.
void BM_Visa_Query_HislipOverlapped(benchmark::State& state) {
  ComPtr<IMessageBytes> m = Open(HislipResource(), "HislipMode=Overlapped");
  if (!m) return state.SkipWithError("cannot open HiSLIP overlapped");
  // N from Arg(1) or Arg(8) at registration.
  const int n = static_cast<int>(state.range(0));
  char reply[256];
  for (auto _ : state) {
    LONG count = 0;
    // All N writes go out before any read, so up to N queries are in flight; the replies are read
    // afterwards and not parsed.
    for (int i = 0; i < n; ++i)
      if (FAILED(m->WriteBytes(reinterpret_cast<const BYTE*>("VOLT?\n"), 6, &count)))
        return state.SkipWithError("write failed");
    for (int i = 0; i < n; ++i)
      if (FAILED(m->ReadBytes(reinterpret_cast<BYTE*>(reply), sizeof reply, &count)))
        return state.SkipWithError("read failed");
  }
  // Counting N items per iteration turns the rate into time per query; for example 1000 iterations
  // with Arg(8) count 8000 queries.
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel("baseline=BM_Visa_Query_Hislip");
}

// liblxi's VXI-11 client against the same server.
void BM_Lxi_Query_Vxi11(benchmark::State& state) {
  if (!Emulator::Get().HasVxi11()) return state.SkipWithError("no VXI-11 server (port 111 taken?)");
  lxi_init();
  const int device = lxi_connect("127.0.0.1", 0, "inst0", 2000, VXI11);
  if (device < 0) return state.SkipWithError("lxi_connect failed");
  char reply[256];
  for (auto _ : state) {
    if (lxi_send(device, "VOLT?\n", 6, 2000) < 0) {
      state.SkipWithError("lxi_send failed");
      break;
    }
    // One byte is kept back for the terminator written below.
    const int n = lxi_receive(device, reply, sizeof reply - 1, 2000);
    if (n <= 0) {
      state.SkipWithError("lxi_receive failed");
      break;
    }
    reply[n] = '\0';
    benchmark::DoNotOptimize(std::strtod(reply, nullptr));
  }
  // Errors break out of the loop instead of returning, so the device is always disconnected.
  lxi_disconnect(device);
  state.SetLabel("baseline=BM_Visa_Query_Vxi11");
}

}  // namespace

// Wall time, since the emulator answers in another process and this thread's CPU time would miss
// its share.
BENCHMARK(BM_Visa_Query_Socket)->UseRealTime();
BENCHMARK(BM_Visa_Query_Vxi11)->UseRealTime();
BENCHMARK(BM_Visa_Query_Hislip)->UseRealTime();
BENCHMARK(BM_Visa_Query_HislipOverlapped)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK(BM_Lxi_Query_Vxi11)->UseRealTime();

BENCHMARK_MAIN();
