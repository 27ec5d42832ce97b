// Helpers of the configuration store tests: the golden store's path and text.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace halvx::config::testing {

inline std::string GoldenStorePath() { return std::string(HALVX_CONFIG_TEST_DATA) + "/golden_store.xml"; }

inline std::string GoldenStoreText() {
  std::ifstream in(GoldenStorePath(), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace halvx::config::testing
