// Fuzz target: arbitrary replies parsed under every reply format of the driver and generic ones,
// with Scan and with ScanWhole, which must agree: the same failure or values, ScanWhole's success
// exactly when Scan leaves nothing but blanks, and at most a refusal more where the message ended
// before the format did.
// Input: byte 0 picks the format, byte 1 the delivery (whole, end known late, or the instrument
// buffer with a chosen read area and chunk size), the rest is the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "errors/error_test_support.h"
#include "errors/halvx_error_reporter.h"
#include "fuzz_formats.h"
#include "io/buffer/instr_buffer.h"
#include "io/format/format_tokenizer.h"
#include "io/format/formatted_io.h"
#include "io_buffer/scripted_low_level_io.h"
#include "io_format/scan_harness.h"
#include "io_format/string_source.h"

namespace {

using namespace halvx;

void CheckCasesTokenize() {
  static const bool checked = [] {
    for (const auto& c : fuzz::kScanCases) {
      io::ReadTokens tokens;
      if (FAILED(io::TokenizeReadFormat(c.format, &tokens))) std::abort();
    }
    return true;
  }();
  (void)checked;
}

bool OnlyBlanks(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

using ScanEntry = HRESULT (*)(io::IIoBuffer*, enums::IEnumFormatter*, std::string_view, io::ArgList&);

HRESULT ScanThroughBuffer(const std::string& reply, std::uint8_t mode, const fuzz::ScanCase& c,
                          io::testing::FakeResolver* resolver, io::ArgList& args, ScanEntry scan) {
  static const errors::MethodDescriptor method{errors::testing::kTestOutputIid, "IHalvexFuzz", "Scan"};
  errors::testing::FakeCallContext context;
  context.current = &method;
  errors::CHalvexErrorReporter reporter(errors::testing::kTestDriverClass, &context);
  io::testing::ScriptedLowLevelIo lowLevel;
  lowLevel.chunk = 1 + (mode >> 4);
  lowLevel.Reply(reply + "\n", (mode & 1) != 0);
  std::unique_ptr<io::CInstrBuffer> buffer;
  if (FAILED(io::CreateInstrBuffer(&lowLevel, &reporter, "\n", "\n", &buffer))) std::abort();
  if (FAILED(buffer->SetBufferSize(io::kReadBuffer, 1 + ((mode >> 1) & 7)))) std::abort();
  const HRESULT hr = scan(buffer.get(), resolver, c.format, args);
  SetErrorInfo(0, nullptr);
  return hr;
}

// One scan of the reply under the case; *rendered receives the destinations and *rest what the
// string source still holds (empty through the instrument buffer).
HRESULT ScanOnce(const std::string& reply, std::uint8_t mode, const fuzz::ScanCase& c, ScanEntry scan,
                 std::string* rendered, std::string* rest) {
  io::testing::FakeResolver resolver;
  io::testing::Destinations dests(c.dests);
  io::ArgList args(dests.Args());
  HRESULT hr = E_FAIL;
  rest->clear();
  if (mode < 64) {
    io::testing::StringSource source(reply, (mode & 1) != 0);
    hr = scan(&source, &resolver, c.format, args);
    // Nothing may be read once the message has ended.
    if (source.readsPastEnd != 0) std::abort();
    *rest = source.Rest();
  } else {
    hr = ScanThroughBuffer(reply, mode, c, &resolver, args, scan);
  }
  // Every destination must still be readable (ASan checks the buffers).
  *rendered = dests.Render();
  return hr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckCasesTokenize();
  if (size < 2) return 0;
  const fuzz::ScanCase& c = fuzz::kScanCases[data[0] % fuzz::kScanCases.size()];
  const std::uint8_t mode = data[1];
  const std::string reply(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string values, rest, wholeValues, wholeRest;
  const HRESULT hr = ScanOnce(reply, mode, c, io::CFormattedIo::Scan, &values, &rest);
  if (hr != S_OK && hr != MoreData && SUCCEEDED(hr)) std::abort();
  const HRESULT whole = ScanOnce(reply, mode, c, io::CFormattedIo::ScanWhole, &wholeValues, &wholeRest);
  if (wholeValues != values) std::abort();
  if (hr == S_OK) {
    // The message ended within the format: whole, or missing values the format expects.
    if (whole != S_OK && whole != E_UNEXPECTED) std::abort();
  } else if (hr != MoreData) {
    if (whole != hr) std::abort();
  } else if (mode < 64) {
    // What Scan left: blanks only, or a rest that ScanWhole keeps from its first other byte.
    if (whole != (OnlyBlanks(rest) ? S_OK : E_UNEXPECTED)) std::abort();
    if (whole == E_UNEXPECTED && wholeRest != rest.substr(rest.find_first_not_of(" \t\r\n"))) std::abort();
  } else if (whole != S_OK && whole != E_UNEXPECTED) {
    // A reply sent without END never ends: looking for its end waits until the time-out.
    const bool sentWithEnd = (mode & 1) != 0;
    if (sentWithEnd || whole != io::testing::kTimedOut) std::abort();
  }
  return 0;
}
