// Fuzz target: the repeated-capability selector expansion (lists, ranges, levels) for reading and
// writing callers, and the single-token scanner.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "repcap/rep_cap_selector.h"

namespace {

class RecordingSink : public halvx::repcap::ISelectorErrorSink {
 public:
  std::int32_t SetSelectorError(std::int32_t code, std::string_view text) override {
    if (code >= 0 || text.empty()) std::abort();
    last = code;
    return 0;
  }
  std::int32_t last = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvx::repcap;
  if (size == 0) return 0;
  const bool allowRanges = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)ScanSelectorToken(text);

  RecordingSink sink;
  CRepCapSelector selector(text);
  const std::int32_t first = selector.Expand(&sink, allowRanges);
  if (first < 0 && (!selector.Paths().empty() || sink.last != first)) std::abort();
  if (selector.Expand(&sink, allowRanges) != first) std::abort();  // expanding again changes nothing
  std::size_t names = 0;
  for (const SelectorPath& path : selector.Paths()) names += path.size();
  if (names > kMaxSelectorNames) std::abort();
  if (first == 0) (void)selector.RequireSomePath(&sink);

  // The same text as a C string (the IVI-C form), cut at its first NUL.
  const std::string cText(text);
  CRepCapSelector fromC(cText.c_str());
  (void)fromC.Expand(nullptr, allowRanges);
  return 0;
}
