// The frame benchmarks in a process with a second (idle) thread, as in a multithreaded client:
// every lock and reference count then takes its atomic instruction, the baseline mutex too.
#include <future>
#include <thread>

#include "frame_cases.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::promise<void> done;
  std::thread idle([future = done.get_future()] { future.wait(); });
  halvx::bench::RegisterFrameBenchmarks("Threaded");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  done.set_value();
  idle.join();
  return 0;
}
