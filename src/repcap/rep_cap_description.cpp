// The output channel's declared physical names.
#include "repcap/rep_cap_description.h"

namespace halvx::repcap {

std::span<const std::string_view> OutputChannelPhysicalNames() {
  static constexpr std::string_view kNames[] = {"OutputChannel1"};
  return kNames;
}

}  // namespace halvx::repcap
