// RepCapDescription: how a node declares one class of repeated-capability instances, and the
// description of the output channel, the only repeated capability of the HLX supplies.
#pragma once

#include <span>
#include <string_view>

#include "halvx/com/hresult.h"

namespace halvx::repcap {

class CRepCap;

// Creates a new, unattached instance; the caller receives one counted reference.
using RepCapFactory = HRESULT (*)(CRepCap** instance);
// The declared physical names, in index order; the list ends at its first empty entry, if any.
using PhysicalNameList = std::span<const std::string_view> (*)();

struct RepCapDescription {
  std::string_view className;   // key of the owner's instance registry
  std::string_view repCapName;  // the identifier that qualifies physical names ("OutputChannel")
  RepCapFactory factory;
  PhysicalNameList physicalNames;
};

inline constexpr std::string_view kOutputChannelClassName = "HalvexOutputChannel";
inline constexpr std::string_view kOutputChannelRepCapName = "OutputChannel";
// One output per supply: "OutputChannel1".
std::span<const std::string_view> OutputChannelPhysicalNames();

// The output channel's description, made by the concrete channel class T (a RepCapBase<T>).
template <class T>
constexpr RepCapDescription OutputChannelDescription() {
  return {kOutputChannelClassName, kOutputChannelRepCapName, &T::CreateRepCapInstance, &OutputChannelPhysicalNames};
}

}  // namespace halvx::repcap
