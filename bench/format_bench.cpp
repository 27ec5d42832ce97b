// FormatCommand and the tokenizer next to snprintf on the driver's most common template, and
// Scan of "%lf" next to strtod on the reply it reads.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "halvx/result_codes.h"
#include "io/format/format_tokenizer.h"
#include "io/format/formatted_io.h"

namespace {

// The floor for the FormatCommand rows: the same template and value written into a fixed stack
// buffer, so no allocation is timed.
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
  // clear() keeps the 64 reserved bytes, so every iteration starts with capacity already in place;
  // the fresh-string row below times the same call without it.
  text.reserve(64);
  for (auto _ : state) {
    text.clear();
    const HRESULT hr = halvx::io::FormatCommand(&text, nullptr, "VOLT %0.15lg", 12.5);
    benchmark::DoNotOptimize(hr);
    // Passing the data pointer keeps the written characters observable, so the call cannot be
    // optimized away.
    benchmark::DoNotOptimize(text.data());
  }
  state.SetLabel("baseline=BM_Snprintf");
}
BENCHMARK(BM_FormatCommand);

// What the API members do: a fresh string per command.
void BM_FormatCommandFreshString(benchmark::State& state) {
  for (auto _ : state) {
    // Declared inside the loop, so each iteration pays for a new empty string and its destruction
    // as well.
    std::string text;
    const HRESULT hr = halvx::io::FormatCommand(&text, nullptr, "VOLT %0.15lg", 12.5);
    benchmark::DoNotOptimize(hr);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetLabel("baseline=BM_Snprintf");
}
BENCHMARK(BM_FormatCommandFreshString);

// The tokenizer itself: more formats in turn than a thread remembers, so that no call finds its
// format remembered (as a repeated format is).
void BM_TokenizeWrite(benchmark::State& state) {
  halvx::io::WriteTokens tokens;
  std::array<std::string, 16> formats;
  // Sixteen distinct texts, for example i = 3 gives "VOLT3 %0.15lg".
  for (std::size_t i = 0; i < formats.size(); ++i) formats[i] = "VOLT" + std::to_string(i) + " %0.15lg";
  std::size_t turn = 0;
  for (auto _ : state) {
    // turn cycles 1, 2, ... 15, 0, so consecutive calls never tokenize the same format text.
    turn = (turn + 1) % formats.size();
    const HRESULT hr = halvx::io::TokenizeWriteFormat(formats[turn], &tokens);
    benchmark::DoNotOptimize(hr);
    benchmark::DoNotOptimize(tokens.Size());
  }
}
BENCHMARK(BM_TokenizeWrite);

void BM_TokenizeWriteRepeated(benchmark::State& state) {
  halvx::io::WriteTokens tokens;
  for (auto _ : state) {
    // The same literal every time: the counterpart of BM_TokenizeWrite's rotation, and labeled
    // against it.
    const HRESULT hr = halvx::io::TokenizeWriteFormat("VOLT %0.15lg", &tokens);
    benchmark::DoNotOptimize(hr);
    benchmark::DoNotOptimize(tokens.Size());
  }
  state.SetLabel("baseline=BM_TokenizeWrite");
}
BENCHMARK(BM_TokenizeWriteRepeated);

// One reply, read from memory as the instrument buffer hands it over; rewound per iteration.
class ReplySource final : public halvx::io::IIoBuffer {
 public:
  // size_ comes from strlen, so the terminating NUL is never handed to the scanner.
  explicit ReplySource(const char* reply) : reply_(reply), size_(std::strlen(reply)) {}
  void Rewind() { position_ = 0; }

  // One byte through Read; once the reply is used up n stays 0 and *ch becomes '\0', while the
  // status says whether bytes remain.
  HRESULT ReadChar(char* ch) override {
    LONG n = 0;
    const HRESULT hr = Read(ch, 1, &n, false);
    if (n == 0) *ch = '\0';
    return hr;
  }
  HRESULT ReadBstr(BSTR*, LONG, bool) override { return E_NOTIMPL; }
  HRESULT ReadSafeArray(SAFEARRAY**, LONG, bool) override { return E_NOTIMPL; }
  HRESULT ReadBytes(BYTE* buffer, LONG count, LONG* countRead, bool discardRest) override {
    return Read(reinterpret_cast<char*>(buffer), count, countRead, discardRest);
  }
  HRESULT Read(char* buffer, LONG count, LONG* countRead, bool discardRest) override {
    const std::size_t left = size_ - position_;
    // n is the smaller of count and what is left, and 0 for a non-positive count; with 10 bytes
    // left, count 4 copies 4 and returns MoreData.
    const std::size_t n =
        count <= 0 ? 0 : (static_cast<std::size_t>(count) < left ? static_cast<std::size_t>(count) : left);
    std::memcpy(buffer, reply_ + position_, n);
    position_ += n;
    if (countRead) *countRead = static_cast<LONG>(n);
    // Whatever is left after the copy is dropped, so the status below becomes S_OK.
    if (discardRest) position_ = size_;
    // The status only tells whether the reply is used up: S_OK at the end, MoreData while bytes
    // remain.
    return position_ == size_ ? S_OK : MoreData;
  }
  // Returns one byte to the stream; at the start there is nothing to give back, hence
  // E_UNEXPECTED.
  HRESULT PushBack() override {
    if (position_ == 0) return E_UNEXPECTED;
    --position_;
    return S_OK;
  }
  HRESULT ReadBinary(void* buffer, LONG count, LONG* countRead, bool discardRest) override {
    return Read(static_cast<char*>(buffer), count, countRead, discardRest);
  }
  // Writes and buffer sizing are refused with E_NOTIMPL; this source serves only reads.
  HRESULT PutChar(char, bool) override { return E_NOTIMPL; }
  HRESULT WriteBstr(BSTR, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT WriteSafeArray(SAFEARRAY*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT WriteString(const char*, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT WriteBytes(const void*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  // Jumps to the end, so a following Read copies nothing and returns S_OK.
  HRESULT DiscardInput() override {
    position_ = size_;
    return S_OK;
  }
  HRESULT Flush(bool) override { return S_OK; }
  HRESULT SetBufferSize(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetReadBufferSize(LONG*) override { return E_NOTIMPL; }
  HRESULT GetWriteBufferSize(LONG*) override { return E_NOTIMPL; }
  bool GetByteSwap() override { return false; }
  HRESULT SetByteSwap(bool) override { return S_OK; }
  HRESULT Destroy() override { return S_OK; }

 private:
  const char* reply_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// The reply text with its trailing line feed, shared by the strtod and Scan rows so both parse
// identical input.
constexpr const char* kReply = "12.5000000000000\n";

void BM_Strtod(benchmark::State& state) {
  for (auto _ : state) {
    const char* text = kReply;
    // Hiding the pointer from the optimizer keeps strtod from being folded into a constant.
    benchmark::DoNotOptimize(text);
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(end);
  }
}
BENCHMARK(BM_Strtod);

void BM_ScanReal(benchmark::State& state) {
  ReplySource source(kReply);
  double value = 0;
  for (auto _ : state) {
    // Scan consumes the reply; without the rewind, every iteration after the first would read an
    // empty source.
    source.Rewind();
    const HRESULT hr = halvx::io::Scan(&source, nullptr, "%lf", &value);
    // On failure the row is skipped and returns before its baseline label is set.
    if (FAILED(hr)) return state.SkipWithError("scan failed");
    benchmark::DoNotOptimize(value);
  }
  state.SetLabel("baseline=BM_Strtod");
}
BENCHMARK(BM_ScanReal);

}  // namespace

BENCHMARK_MAIN();
