// The emulator's diagnostic output on standard error: warnings always, traffic when verbose,
// one line at a time whatever thread writes.
#pragma once

#include <mutex>
#include <string_view>

namespace halvx::sim {

class Log {
 public:
  explicit Log(bool verbose = false) : verbose_(verbose) {}
  void Traffic(std::string_view channel, std::string_view direction, std::string_view text) const;
  void Warn(std::string_view text) const;

 private:
  bool verbose_;
  mutable std::mutex mutex_;
};

}  // namespace halvx::sim
