// Fuzz target: the configuration store reader on arbitrary documents; what it accepts must
// write back out and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/config/config_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using halvx::config::ConfigStore;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ConfigStore store;
  std::string error;
  const HRESULT hr = store.DeserializeText(text, &error);
  if (hr != S_OK) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::string written = store.SerializeText();
  ConfigStore again;
  std::string againError;
  if (again.DeserializeText(written, &againError) != S_OK) std::abort();
  if (again.SerializeText() != written) std::abort();
  return 0;
}
