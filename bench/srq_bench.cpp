// Service-request latency against halvx-sim: from the write of the command that makes the
// instrument request service to the wake-up of the thread waiting in WaitOnEvent, over VXI-11
// (the instrument calls the interrupt channel, the session reads the status byte) and over the
// raw socket (the session polls "*STB?" at its default interval), each next to a plain query
// round trip of the same transport.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench_emulator.h"
#include "halvx/com/bstr.h"
#include "halvx/com/com_ptr.h"
#include "platform/visa/visa_com.h"

namespace {

using halvx::bench::Emulator;

// The cause: the questionable summary rises (SIM:TRIP OVP with STAT:QUES:ENAB 1 and *SRE 8).
constexpr const char* kArm = "*CLS;*SRE 8;:STAT:QUES:ENAB 1;:OUTP:PROT:CLE\n";
constexpr const char* kClear = "*CLS;:OUTP:PROT:CLE\n";
constexpr const char* kTrip = "SIM:TRIP OVP\n";

ComPtr<IMessage> Open(const std::string& resource) {
  ComPtr<IResourceManager> manager;
  if (FAILED(halvx::visa::CreateResourceManager(manager.GetAddressOf()))) return {};
  halvx::com::Bstr name(resource);
  ComPtr<IVisaSession> session;
  if (FAILED(manager->Open(name.Get(), VI_NO_LOCK, 2000, nullptr, session.GetAddressOf()))) return {};
  ComPtr<IMessage> message;
  if (FAILED(session.As(&message))) return {};
  return message;
}

bool Write(IMessage* m, const char* text) {
  ComPtr<IMessageBytes> bytes;
  LONG written = 0;
  return SUCCEEDED(ComPtr<IMessage>(m).As(&bytes)) &&
         bytes->WriteBytes(reinterpret_cast<const BYTE*>(text), static_cast<LONG>(std::char_traits<char>::length(text)),
                           &written) == S_OK;
}

bool Query(IMessage* m, const char* text) {
  ComPtr<IMessageBytes> bytes;
  if (FAILED(ComPtr<IMessage>(m).As(&bytes))) return false;
  LONG n = 0;
  BYTE reply[256];
  if (bytes->WriteBytes(reinterpret_cast<const BYTE*>(text), static_cast<LONG>(std::char_traits<char>::length(text)),
                        &n) != S_OK)
    return false;
  return SUCCEEDED(bytes->ReadBytes(reply, sizeof reply, &n)) && n > 0;
}

ULONG Polls(IMessage* m) {
  VARIANT v;
  VariantInit(&v);
  return SUCCEEDED(m->GetAttribute(VI_ATTR_HALVX_SRQ_POLLS, &v)) ? v.ulVal : 0;
}

std::string ResourceOf(bool vxi11) { return vxi11 ? Emulator::Vxi11Resource() : Emulator::Get().SocketResource(); }

void RoundTrip(benchmark::State& state, bool vxi11) {
  if (vxi11 && !Emulator::Get().HasVxi11()) return state.SkipWithError("no VXI-11 server (port 111 taken?)");
  ComPtr<IMessage> m = Open(ResourceOf(vxi11));
  if (!m) return state.SkipWithError("cannot open the emulator");
  for (auto _ : state) {
    if (!Query(m.Get(), "*STB?\n")) return state.SkipWithError("query failed");
  }
}

// Each iteration: the cause is cleared (untimed; a poll must see the cleared state, or the next
// rise is no rise to it), then the trip is written and the request waited for (timed).
void Latency(benchmark::State& state, bool vxi11) {
  if (vxi11 && !Emulator::Get().HasVxi11()) return state.SkipWithError("no VXI-11 server (port 111 taken?)");
  ComPtr<IMessage> m = Open(ResourceOf(vxi11));
  ComPtr<IEventManager> events;
  if (!m || FAILED(m.As(&events))) return state.SkipWithError("cannot open the emulator");
  if (!Write(m.Get(), kArm) || events->EnableEvent(VI_EVENT_SERVICE_REQ, VI_QUEUE, 0) != S_OK)
    return state.SkipWithError("cannot enable service requests");
  for (auto _ : state) {
    state.PauseTiming();
    if (!Write(m.Get(), kClear)) return state.SkipWithError("clear failed");
    if (!vxi11) {
      const ULONG target = Polls(m.Get()) + 2;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (Polls(m.Get()) < target && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    (void)events->DiscardEvents(VI_EVENT_SERVICE_REQ, VI_QUEUE);
    state.ResumeTiming();
    ComPtr<IUnknown> event;
    if (!Write(m.Get(), kTrip) || events->WaitOnEvent(5000, VI_EVENT_SERVICE_REQ, 0, event.GetAddressOf()) != S_OK)
      return state.SkipWithError("no service request within 5 s");
  }
  (void)events->DisableEvent(VI_EVENT_SERVICE_REQ, VI_ALL_MECH);
  (void)Write(m.Get(), kClear);
}

// The write of the cause alone (requests off, the same untimed clearing): the part of the
// latency rows that comes before the instrument's request.
void CauseWrite(benchmark::State& state, bool vxi11) {
  if (vxi11 && !Emulator::Get().HasVxi11()) return state.SkipWithError("no VXI-11 server (port 111 taken?)");
  ComPtr<IMessage> m = Open(ResourceOf(vxi11));
  if (!m || !Write(m.Get(), kArm)) return state.SkipWithError("cannot open the emulator");
  for (auto _ : state) {
    state.PauseTiming();
    if (!Write(m.Get(), kClear)) return state.SkipWithError("clear failed");
    state.ResumeTiming();
    if (!Write(m.Get(), kTrip)) return state.SkipWithError("write failed");
  }
  (void)Write(m.Get(), kClear);
}

void BM_RoundTrip_Vxi11(benchmark::State& state) { RoundTrip(state, true); }
void BM_CauseWrite_Vxi11(benchmark::State& state) {
  CauseWrite(state, true);
  state.SetLabel("baseline=BM_RoundTrip_Vxi11");
}
void BM_SrqLatency_Vxi11Interrupt(benchmark::State& state) {
  Latency(state, true);
  state.SetLabel("baseline=BM_RoundTrip_Vxi11");
}
void BM_RoundTrip_Socket(benchmark::State& state) { RoundTrip(state, false); }
void BM_SrqLatency_SocketPoll(benchmark::State& state) {
  Latency(state, false);
  state.SetLabel("baseline=BM_RoundTrip_Socket");
}

BENCHMARK(BM_RoundTrip_Vxi11)->UseRealTime();
BENCHMARK(BM_CauseWrite_Vxi11)->UseRealTime();
BENCHMARK(BM_SrqLatency_Vxi11Interrupt)->UseRealTime();
BENCHMARK(BM_RoundTrip_Socket)->UseRealTime();
// At the default interval (100 ms) each sample takes a poll or two: a few make the figure.
BENCHMARK(BM_SrqLatency_SocketPoll)->UseRealTime()->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
