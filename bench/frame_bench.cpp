// The method frame's fixed cost: a simulated property round trip (put, then get) through the
// whole frame, next to its floor, one uncontended mutex lock/unlock pair, in the same run. The
// process has one thread here; frame_threaded_bench measures the same with a second one.
#include "frame_cases.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  halvx::bench::RegisterFrameBenchmarks("");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
