// Fuzz target: the VISA resource-name parser and the transport option string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/visa/resource_name.h"
#include "platform/visa/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvx::visa;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ResourceName name;
  std::string error;
  const HRESULT hr = ParseResourceName(text, &name, &error);
  if (hr == S_OK) {
    if (name.row == nullptr || name.canonical.empty()) std::abort();
    // The canonical form reads back as itself.
    ResourceName again;
    std::string againError;
    if (ParseResourceName(name.canonical, &again, &againError) != S_OK || again.canonical != name.canonical)
      std::abort();
  } else if (error.empty()) {
    std::abort();  // every failure explains itself
  }
  TransportOptions options;
  std::string optionsError;
  if (ParseTransportOptions(text, &options, &optionsError) != S_OK && optionsError.empty()) std::abort();
  return 0;
}
