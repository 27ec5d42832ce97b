// FormatCommand and the tokenizer next to snprintf on the driver's most common template.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "io/format/format_tokenizer.h"
#include "io/format/formatted_io.h"

namespace {

void BM_Snprintf(benchmark::State& state) {
  char buffer[64];
  for (auto _ : state) {
    const int n = std::snprintf(buffer, sizeof buffer, "VOLT %0.15lg", 12.5);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_Snprintf);

void BM_FormatCommand(benchmark::State& state) {
  std::string text;
  text.reserve(64);
  for (auto _ : state) {
    text.clear();
    const HRESULT hr = halvx::io::FormatCommand(&text, nullptr, "VOLT %0.15lg", 12.5);
    benchmark::DoNotOptimize(hr);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_FormatCommand);

// What the API members do: a fresh string per command.
void BM_FormatCommandFreshString(benchmark::State& state) {
  for (auto _ : state) {
    std::string text;
    const HRESULT hr = halvx::io::FormatCommand(&text, nullptr, "VOLT %0.15lg", 12.5);
    benchmark::DoNotOptimize(hr);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_FormatCommandFreshString);

void BM_TokenizeWrite(benchmark::State& state) {
  halvx::io::TokenList tokens;
  for (auto _ : state) {
    const HRESULT hr = halvx::io::TokenizeWriteFormat("VOLT %0.15lg", &tokens);
    benchmark::DoNotOptimize(hr);
    benchmark::DoNotOptimize(tokens.Size());
  }
}
BENCHMARK(BM_TokenizeWrite);

}  // namespace

BENCHMARK_MAIN();
