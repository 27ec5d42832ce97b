// Traffic and warning lines of the emulator, control bytes escaped.
#include "sim/log.h"

#include <cstdio>
#include <string>

namespace halvx::sim {

void Log::Traffic(std::string_view channel, std::string_view direction,
                  std::string_view text) const {
  // Each byte outside 0x20 to 0x7E becomes \xHH (a newline gives "\x0A"). The length check follows
  // each append, so the text can reach 204 characters before "..." is added.
  if (!verbose_) return;
  std::string printable;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      printable.push_back(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      printable += buf;
    }
    if (printable.size() > 200) {
      printable += "...";
      break;
    }
  }
  // The line is built before the lock is taken, so only the write itself is serialized across
  // threads.
  std::lock_guard lock(mutex_);
  std::fprintf(stderr, "halvx-sim: %.*s %.*s %s\n", static_cast<int>(channel.size()),
               channel.data(), static_cast<int>(direction.size()), direction.data(),
               printable.c_str());
}

void Log::Warn(std::string_view text) const {
  std::lock_guard lock(mutex_);
  std::fprintf(stderr, "halvx-sim: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace halvx::sim
