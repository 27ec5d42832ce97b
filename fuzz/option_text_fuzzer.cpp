// Fuzz target: the option-string helpers (name=value pairs, the DriverSetup split, booleans,
// integers, identity replies) on arbitrary text, and a simulated driver session initialized with
// that text as its option string through the IVI-C entry point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "halvx.h"
#include "session/option_text.h"

namespace {

// Trace files would land in the working folder on every run; keep the keyword out of the way.
std::string WithoutTrace(std::string text) {
  for (std::size_t i = 0; i + 5 <= text.size(); ++i) {
    if (halvx::session::EqualsIgnoreCase(std::string_view(text).substr(i, 5), "trace")) text[i] = 'x';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvx::session;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const NameValuePairs pairs = ParseNameValuePairs(text);
  for (const auto& [name, value] : pairs) {
    // Trimming may leave a side empty (" =x"); neither side ever holds a separator.
    if (name.find_first_of(",=") != std::string::npos || value.find_first_of(",=") != std::string::npos) std::abort();
    (void)ParseBooleanWord(value);
    (void)AtoiLike(value);
  }
  const OptionStringParts parts = SplitDriverSetup(text);
  if (parts.options.size() > text.size()) std::abort();
  if (parts.driverSetup) (void)ParseNameValuePairs(*parts.driverSetup);
  (void)SplitIdentityReply(text);
  (void)TrimWhitespace(text);
  (void)ToLowerAscii(text);

  // The whole driver path of an option string: simulation first, so that nothing goes on the
  // wire unless the text turns it off (then the resource refuses the connection at once).
  if (size > 4096) return 0;
  const std::string options = "Simulate=true," + WithoutTrace(std::string(text));
  if (options.find('\0') != std::string::npos) return 0;
  ViSession vi = 0;
  const ViStatus status = halvx_InitWithOptions(const_cast<ViRsrc>("TCPIP0::127.0.0.1::1::SOCKET"), VI_FALSE, VI_FALSE,
                                                options.c_str(), &vi);
  if (status >= 0 && vi != 0) halvx_close(vi);
  ViStatus code = 0;
  char message[64];
  (void)halvx_GetError(VI_NULL, &code, sizeof message, message);
  (void)halvx_ClearError(VI_NULL);
  return 0;
}
