// Physical-name resolution through the virtual-name table, and qualified display names.
#include "repcap/rep_cap_names.h"

#include "session/option_text.h"

namespace halvx::repcap {
namespace {

// This source answers no to every lookup. ResolvePhysicalName therefore keeps the client's name as
// given, and GetQualifiedDisplayName falls back to the bare physical name.
class CEmptyNameSource final : public IRepCapNameSource {
 public:
  bool FindPhysicalName(std::string_view, std::string*) const override { return false; }
  bool HasQualifiedName(std::string_view) const override { return false; }
};

}  // namespace

const IRepCapNameSource& EmptyRepCapNameSource() {
  // As a function-local static, it is constructed once, on the first call, and every caller shares
  // it.
  static const CEmptyNameSource source;
  return source;
}

std::string ResolvePhysicalName(const IRepCapNameSource& names, std::string_view name) {
  std::string result;
  // The key is lower-cased, but the mapped value is returned with its own letter case.
  if (!names.FindPhysicalName(session::ToLowerAscii(name), &result)) result = std::string(name);
  // Only the text up to and including the first "!!" is erased, so "a!!b!!c" becomes "b!!c".
  if (const std::size_t at = result.find(kQualifier); at != std::string::npos) result.erase(0, at + kQualifier.size());
  return result;
}

std::string GetQualifiedDisplayName(const IRepCapNameSource& names, std::string_view repCapName,
                                    std::string_view physicalName) {
  std::string qualified;
  qualified.reserve(repCapName.size() + kQualifier.size() + physicalName.size());
  qualified.append(repCapName).append(kQualifier).append(physicalName);
  // The comparison is exact. "OutputChannel!!OutputChannel1" is reported only if the module lists
  // it in that case.
  if (names.HasQualifiedName(qualified)) return qualified;
  return std::string(physicalName);
}

}  // namespace halvx::repcap
