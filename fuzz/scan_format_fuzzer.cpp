// Fuzz target: arbitrary format strings for Scan and ScanWhole, with a fixed reply and a fixed
// set of typed destinations. Input: byte 0 picks the reply, the rest is the format.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/format/formatted_io.h"
#include "io_format/scan_harness.h"
#include "io_format/string_source.h"

namespace {

using namespace std::string_view_literals;

constexpr std::array<std::string_view, 8> kReplies = {
    "+1.234E+01,2,3;4:5 word \"quoted text\" ON\n#15abcde#0xyz\n"sv,
    "#HFF #Q17 #B101 0x1F -32768 255 9223372036854775807"sv,
    "#212\0\0\0\1\0\0\0\2\0\0\0\3 rest"sv,
    "BUS,EXT;IMM PIN1 'q w' 1,0,1"sv,
    "   \t\r\n "sv,
    ""sv,
    "#9999999999abc"sv,
    "abcdefghijklmnopqrstuvwxyz0123456789,;:-+.eE"sv,
};

// One destination of every kind, then repeats so that longer formats find matches too.
constexpr std::string_view kDests =
    "#4 i h b I f d c16 s B A [i4] [h4] [b8] [I2] [f4] [d4] [s3] [B2] [c3] 0 "
    "#2 i d c8 s A [i4] [d4] #0 h b I f B [b4]";

// Scans the chosen reply; *rest receives what the source still holds.
HRESULT ScanOnce(std::uint8_t choice, std::string_view format, bool whole, std::string* rest) {
  halvx::io::testing::StringSource source(std::string(kReplies[choice % kReplies.size()]), (choice & 8) != 0);
  halvx::io::testing::FakeResolver resolver;
  halvx::io::testing::Destinations dests(kDests);
  halvx::io::ArgList args(dests.Args());
  halvx::enums::IEnumFormatter* const r = (choice & 16) ? nullptr : &resolver;
  const HRESULT hr = whole ? halvx::io::CFormattedIo::ScanWhole(&source, r, format, args)
                           : halvx::io::CFormattedIo::Scan(&source, r, format, args);
  if (source.readsPastEnd != 0) std::abort();
  (void)dests.Render();
  *rest = source.Rest();
  return hr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view format(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string rest;
  const HRESULT hr = ScanOnce(data[0], format, false, &rest);
  if (hr != S_OK && hr != MoreData && SUCCEEDED(hr)) std::abort();
  // A whole-message scan succeeds only with the message read to its end, and never says more.
  const HRESULT whole = ScanOnce(data[0], format, true, &rest);
  if (SUCCEEDED(whole) && (whole != S_OK || !rest.empty())) std::abort();
  return 0;
}
