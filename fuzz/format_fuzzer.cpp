// Fuzz target: arbitrary format strings for both tokenizers and for Format with a fixed set of
// typed arguments. A tokenized format must be covered by its tokens exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "halvx/com/bstr.h"
#include "halvx/com/safearray.h"
#include "io/format/format_tokenizer.h"
#include "io/format/formatted_io.h"
#include "io_format/scan_harness.h"

namespace {

using namespace halvx;

// A failed tokenization must leave no tokens; a successful one must cut the format into non-empty
// views of the same buffer, back to back with no gap or overlap, ending exactly at its end: "ab%d"
// as "ab" and "%d" advances at from 0 to 2 to 4, the size.
template <class Kind>
void CheckTokens(std::string_view format, HRESULT hr, const io::TokenList<Kind>& tokens) {
  if (FAILED(hr)) {
    if (tokens.Size() != 0) std::abort();
    return;
  }
  std::size_t at = 0;
  for (std::size_t i = 0; i < tokens.Size(); ++i) {
    if (tokens[i].text.data() != format.data() + at || tokens[i].text.empty()) std::abort();
    at += tokens[i].text.size();
  }
  if (at != format.size()) std::abort();
}

// Output-side resolver: every name has the tokens "A" and "BB".
class TokenResolver final : public enums::IEnumFormatter {
 public:
  HRESULT FormatEnum(std::string_view, LONG value, std::string_view* token) override {
    // Only 0 and 1 map to a token, so any other value drives the formatter's error path.
    if (value < 0 || value > 1) return E_INVALIDARG;
    *token = value == 0 ? "A" : "BB";
    return S_OK;
  }
  // Formatting never parses, so this side is left unimplemented.
  HRESULT ParseEnum(std::string_view, std::string_view, LONG*) override { return E_NOTIMPL; }
  // 2 is the length of the longer token, "BB".
  HRESULT GetMaxEnumLength(std::string_view, LONG* length) override {
    *length = 2;
    return S_OK;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view format(reinterpret_cast<const char*>(data), size);
  io::WriteTokens writeTokens;
  CheckTokens(format, io::TokenizeWriteFormat(format, &writeTokens), writeTokens);
  io::ReadTokens readTokens;
  CheckTokens(format, io::TokenizeReadFormat(format, &readTokens), readTokens);

  // The statics are built once and reused by every input; both BSTR array entries point at the
  // string owned by kBstr.
  static const com::Bstr kBstr("bstr");
  static const BSTR kBstrs[2] = {kBstr.Get(), kBstr.Get()};
  static const std::string kString = "std";
  static const std::string kStrings[2] = {"x", "y"};
  static const std::int32_t kInts[4] = {1, -2, 3, 0};
  static const std::int16_t kShorts[4] = {1, 0, -1, 7};
  static const std::uint8_t kBytes[8] = {0, 1, 2, 3, 4, 5, 6, 255};
  static const std::int64_t kLongs[2] = {-1, 1LL << 40};
  static const float kFloats[2] = {1.5f, -0.25f};
  static const double kDoubles[3] = {1e300, -0.0, 12.5};
  static const char* const kTexts[2] = {"a", "b c"};
  // A vector of three VT_I4 elements holding 0, 1 and 2, kept for the life of the process.
  static SAFEARRAY* const kArray = [] {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 3);
    for (LONG i = 0; i < 3; ++i) SafeArrayPutElement(psa, &i, &i);
    return psa;
  }();
  // One argument of each kind the formatter takes: scalars, strings, typed spans, a SAFEARRAY and
  // a null.
  const io::FormatArg args[] = {
      io::FormatArg(3),
      io::FormatArg(std::int16_t{-1}),
      io::FormatArg(std::int64_t{1} << 50),
      io::FormatArg(12.5),
      io::FormatArg("text"),
      io::FormatArg(kBstr.Get()),
      io::FormatArg(&kString),
      io::FormatArg(std::span<const std::int32_t>(kInts)),
      io::FormatArg(std::span<const double>(kDoubles)),
      io::FormatArg(kArray),
      io::FormatArg(std::span<const std::uint8_t>(kBytes)),
      io::FormatArg(std::span<const std::int16_t>(kShorts)),
      io::FormatArg(std::span<const std::int64_t>(kLongs)),
      io::FormatArg(std::span<const float>(kFloats)),
      io::FormatArg(std::span<const char* const>(kTexts)),
      io::FormatArg(std::span<const BSTR>(kBstrs)),
      io::FormatArg(std::span<const std::string>(kStrings)),
      io::FormatArg(1),
      io::FormatArg(0),
      io::FormatArg(nullptr),
      io::FormatArg(-5),
      io::FormatArg(2.0),
  };
  io::ArgList list(args);
  std::string out;
  TokenResolver resolver;
  // The input's low size bit decides whether the enum resolver is supplied, so one corpus
  // exercises formatting both with and without it.
  const HRESULT hr = io::FormatCommand(&out, (size & 1) ? &resolver : nullptr, format, list);
  // Any failure code is accepted; a success code other than S_OK aborts.
  if (hr != S_OK && SUCCEEDED(hr)) std::abort();
  return 0;
}
