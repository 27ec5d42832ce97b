// Live "VOLT?" (and "VOLT <x>" followed by "VOLT?") against one halvx-sim process through the
// driver's C++ interface, its IVI-C function, a plain C socket loop, PyVISA's pure-Python
// backend and liblxi's raw mode; the driver over VXI-11 next to the raw socket; and the memory
// an open session takes. Run it pinned (taskset -c 0): the emulator and the PyVISA child inherit
// the CPU, so every row measures the same round trip and its CPU cost, not wake-up latency.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <lxi.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_emulator.h"
#include "halvx.h"
#include "halvx/com/bstr.h"
#include "halvx/com/com_ptr.h"
#include "halvx/halvx.hpp"
#include "halvx/interfaces.h"

namespace {

using halvx::bench::Emulator;

// Every driver call goes to the instrument: no cache, no status query after each call.
constexpr const char* kLiveOptions = "Cache=false, QueryInstrumentStatus=false";
constexpr const char* kPlain = "baseline=BM_Query_PlainSocket";
constexpr const char* kPlainSet = "baseline=BM_SetQuery_PlainSocket";

// The set value alternates so the emulator really changes state.
double SetValue(std::int64_t i) { return (i & 1) ? 5.0 : 6.0; }

// ---- Plain C socket loop: the floor ---------------------------------------------------------

int ConnectPlain(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// One write of the query, reads until the line feed, strtod.
bool PlainQuery(int fd, double* value) {
  char reply[256];
  if (::write(fd, "VOLT?\n", 6) != 6) return false;
  std::size_t got = 0;
  while (got == 0 || reply[got - 1] != '\n') {
    const ssize_t n = ::read(fd, reply + got, sizeof reply - 1 - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  reply[got] = '\0';
  *value = std::strtod(reply, nullptr);
  return true;
}

void PlainLoop(benchmark::State& state, bool set) {
  const int fd = ConnectPlain(Emulator::Get().SocketPort());
  if (fd < 0) return state.SkipWithError("halvx-sim not reachable");
  double volts = 0;
  std::int64_t i = 0;
  for (auto _ : state) {
    if (set) {
      char command[64];
      const int n = std::snprintf(command, sizeof command, "VOLT %0.15g\n", SetValue(i++));
      if (::write(fd, command, static_cast<std::size_t>(n)) != n) {
        state.SkipWithError("write failed");
        break;
      }
    }
    if (!PlainQuery(fd, &volts)) {
      state.SkipWithError("query failed");
      break;
    }
    benchmark::DoNotOptimize(volts);
  }
  ::close(fd);
}
void BM_Query_PlainSocket(benchmark::State& state) { PlainLoop(state, false); }
void BM_SetQuery_PlainSocket(benchmark::State& state) { PlainLoop(state, true); }

// ---- The driver through its C++ interface ---------------------------------------------------

struct LiveDriver {
  ComPtr<IHalvex> driver;
  ComPtr<IHalvexOutputChannel> channel;
  bool Open(const std::string& resource) {
    if (FAILED(HalvexCreateInstance(nullptr, IidOf<IHalvex>(), reinterpret_cast<void**>(driver.GetAddressOf()))))
      return false;
    halvx::com::Bstr name(resource), options(kLiveOptions), output("OutputChannel1");
    ComPtr<IHalvexOutputs> outputs;
    return SUCCEEDED(driver->Initialize(name.Get(), VARIANT_FALSE, VARIANT_FALSE, options.Get())) &&
           SUCCEEDED(driver->get_Outputs(outputs.GetAddressOf())) &&
           SUCCEEDED(outputs->get_Item(output.Get(), channel.GetAddressOf()));
  }
  ~LiveDriver() {
    channel.Reset();
    if (driver) driver->Close();
  }
};

void CppLoop(benchmark::State& state, const std::string& resource, bool set) {
  LiveDriver live;
  if (!live.Open(resource)) return state.SkipWithError("initialize failed");
  double volts = 0;
  std::int64_t i = 0;
  for (auto _ : state) {
    if ((set && FAILED(live.channel->put_VoltageLevel(SetValue(i++)))) ||
        FAILED(live.channel->get_VoltageLevel(&volts))) {
      state.SkipWithError("call failed");
      break;
    }
    benchmark::DoNotOptimize(volts);
  }
}
void BM_Query_Cpp(benchmark::State& state) {
  CppLoop(state, Emulator::Get().SocketResource(), false);
  state.SetLabel(kPlain);
}
void BM_SetQuery_Cpp(benchmark::State& state) {
  CppLoop(state, Emulator::Get().SocketResource(), true);
  state.SetLabel(kPlainSet);
}
void BM_Query_CppVxi11(benchmark::State& state) {
  if (!Emulator::Get().HasVxi11()) return state.SkipWithError("no VXI-11 server (port 111 taken?)");
  CppLoop(state, Emulator::Vxi11Resource(), false);
  state.SetLabel("baseline=BM_Query_Cpp");
}
void BM_SetQuery_CppVxi11(benchmark::State& state) {
  if (!Emulator::Get().HasVxi11()) return state.SkipWithError("no VXI-11 server (port 111 taken?)");
  CppLoop(state, Emulator::Vxi11Resource(), true);
  state.SetLabel("baseline=BM_SetQuery_Cpp");
}

// ---- The driver through its IVI-C function --------------------------------------------------

void IvicLoop(benchmark::State& state, bool set) {
  ViSession vi = 0;
  const std::string resource = Emulator::Get().SocketResource();
  if (halvx_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE, kLiveOptions, &vi) != 0) {
    if (vi) halvx_close(vi);
    return state.SkipWithError("init failed");
  }
  ViReal64 volts = 0;
  std::int64_t i = 0;
  for (auto _ : state) {
    if ((set &&
         halvx_SetAttributeViReal64(vi, "OutputChannel1", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, SetValue(i++)) != 0) ||
        halvx_GetAttributeViReal64(vi, "OutputChannel1", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &volts) != 0) {
      state.SkipWithError("call failed");
      break;
    }
    benchmark::DoNotOptimize(volts);
  }
  halvx_close(vi);
}
void BM_Query_IviC(benchmark::State& state) {
  IvicLoop(state, false);
  state.SetLabel(kPlain);
}
void BM_SetQuery_IviC(benchmark::State& state) {
  IvicLoop(state, true);
  state.SetLabel(kPlainSet);
}

// ---- liblxi, raw mode ------------------------------------------------------------------------

void LxiLoop(benchmark::State& state, bool set) {
  lxi_init();
  const int device = lxi_connect("127.0.0.1", Emulator::Get().SocketPort(), nullptr, 2000, RAW);
  if (device < 0) return state.SkipWithError("lxi_connect failed");
  char reply[256];
  std::int64_t i = 0;
  for (auto _ : state) {
    if (set) {
      char command[64];
      const int n = std::snprintf(command, sizeof command, "VOLT %0.15g\n", SetValue(i++));
      if (lxi_send(device, command, n, 2000) < 0) {
        state.SkipWithError("lxi_send failed");
        break;
      }
    }
    // A reply this short comes in one segment; lxi_receive returns what one receive got.
    if (lxi_send(device, "VOLT?\n", 6, 2000) < 0) {
      state.SkipWithError("lxi_send failed");
      break;
    }
    const int n = lxi_receive(device, reply, sizeof reply - 1, 2000);
    if (n <= 0) {
      state.SkipWithError("lxi_receive failed");
      break;
    }
    reply[n] = '\0';
    benchmark::DoNotOptimize(std::strtod(reply, nullptr));
  }
  lxi_disconnect(device);
}
void BM_Query_Lxi(benchmark::State& state) {
  LxiLoop(state, false);
  state.SetLabel(kPlain);
}
void BM_SetQuery_Lxi(benchmark::State& state) {
  LxiLoop(state, true);
  state.SetLabel(kPlainSet);
}

// ---- PyVISA with the pure-Python backend, in a child process ---------------------------------

// Times its own loop after a warm-up and prints "<wall ns per call> <process CPU ns per call>".
constexpr const char* kPyVisaScript = R"PY(
import sys, time, pyvisa
resource, mode, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
rm = pyvisa.ResourceManager('@py')
inst = rm.open_resource(resource, read_termination='\n', write_termination='\n', timeout=2000)
def once(i):
    if mode == 'set':
        inst.write('VOLT %.15g' % (5.0 if i & 1 else 6.0))
    return float(inst.query('VOLT?'))
for i in range(min(count, 200)):
    once(i)
w0, c0 = time.perf_counter_ns(), time.process_time_ns()
for i in range(count):
    once(i)
w1, c1 = time.perf_counter_ns(), time.process_time_ns()
print(f'{(w1 - w0) / count} {(c1 - c0) / count}')
inst.close()
rm.close()
)PY";

// One child run per repetition; its per-call times become the row's wall time (manual time)
// and the "client_cpu_ns" counter, which the report uses in place of this thread's CPU time.
void PyVisaRun(benchmark::State& state, bool set) {
  const std::string resource = Emulator::Get().SocketResource();
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return state.SkipWithError("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // A set costs this client a delayed acknowledgement (~40 ms): fewer rounds keep the run short.
  const char* argv[] = {"/usr/bin/python3",  "-c",   kPyVisaScript, resource.c_str(), set ? "set" : "query",
                        set ? "20" : "2000", nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  if (rc == 0) {
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  ::close(out[0]);
  double wallNs = 0, cpuNs = 0;
  if (rc != 0 || std::sscanf(text.c_str(), "%lf %lf", &wallNs, &cpuNs) != 2) {
    return state.SkipWithError("the PyVISA run failed (python3-pyvisa-py installed?)");
  }
  for (auto _ : state) state.SetIterationTime(wallNs * 1e-9);
  state.counters["client_cpu_ns"] = cpuNs;
}
void BM_Query_PyVisaPy(benchmark::State& state) {
  PyVisaRun(state, false);
  state.SetLabel(kPlain);
}
void BM_SetQuery_PyVisaPy(benchmark::State& state) {
  PyVisaRun(state, true);
  state.SetLabel(kPlainSet);
}

// ---- Memory per open session ------------------------------------------------------------------

// Heap bytes in use (small blocks and mapped ones): what a session allocates shows here exactly,
// where the resident set moves in whole pages and keeps freed memory.
long HeapBytes() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<long>(info.uordblks + info.hblkhd);
}

// The heap growth of opening 8 more live sessions (after one warm-up session), per session; the
// emulator serves 16 connections at most. Kernel socket buffers and the emulator are not counted.
void BM_MemoryPerSession_Cpp(benchmark::State& state) {
  constexpr int kSessions = 8;
  const std::string resource = Emulator::Get().SocketResource();
  double perSession = 0;
  for (auto _ : state) {
    LiveDriver warm;
    if (!warm.Open(resource)) return state.SkipWithError("initialize failed");
    const long before = HeapBytes();
    std::vector<LiveDriver> sessions(kSessions);
    for (LiveDriver& s : sessions) {
      if (!s.Open(resource)) return state.SkipWithError("initialize failed");
    }
    perSession = static_cast<double>(HeapBytes() - before) / kSessions;
  }
  state.counters["bytes_per_session"] = perSession;
}
void BM_MemoryPerSession_IviC(benchmark::State& state) {
  constexpr int kSessions = 8;
  const std::string resource = Emulator::Get().SocketResource();
  double perSession = 0;
  for (auto _ : state) {
    ViSession warm = 0;
    if (halvx_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE, kLiveOptions, &warm) != 0) {
      return state.SkipWithError("init failed");
    }
    const long before = HeapBytes();
    std::vector<ViSession> sessions(kSessions, 0);
    bool opened = true;
    for (ViSession& vi : sessions)
      opened = opened && halvx_InitWithOptions(resource.c_str(), VI_FALSE, VI_FALSE, kLiveOptions, &vi) == 0;
    if (!opened) state.SkipWithError("init failed");
    perSession = static_cast<double>(HeapBytes() - before) / kSessions;
    for (ViSession vi : sessions)
      if (vi) halvx_close(vi);
    halvx_close(warm);
  }
  state.counters["bytes_per_session"] = perSession;
}

BENCHMARK(BM_Query_PlainSocket)->UseRealTime();
BENCHMARK(BM_Query_Cpp)->UseRealTime();
BENCHMARK(BM_Query_IviC)->UseRealTime();
BENCHMARK(BM_Query_Lxi)->UseRealTime();
BENCHMARK(BM_Query_PyVisaPy)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Query_CppVxi11)->UseRealTime();
BENCHMARK(BM_SetQuery_PlainSocket)->UseRealTime();
BENCHMARK(BM_SetQuery_Cpp)->UseRealTime();
BENCHMARK(BM_SetQuery_IviC)->UseRealTime();
BENCHMARK(BM_SetQuery_Lxi)->UseRealTime();
BENCHMARK(BM_SetQuery_PyVisaPy)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SetQuery_CppVxi11)->UseRealTime();
BENCHMARK(BM_MemoryPerSession_Cpp)->Iterations(1);
BENCHMARK(BM_MemoryPerSession_IviC)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
