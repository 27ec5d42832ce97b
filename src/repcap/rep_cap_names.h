// Name services of repeated capabilities: a client's name (possibly virtual or "!!"-qualified)
// turned into a physical name, and the name reported for an instance.
#pragma once

#include <string>
#include <string_view>

namespace halvx::repcap {

// The session's name tables as read from the configuration store.
class IRepCapNameSource {
 public:
  // The physical name a virtual name maps to; the key is the virtual name lower-cased.
  virtual bool FindPhysicalName(std::string_view lowerVirtualName, std::string* physicalName) const = 0;
  // Whether the software module lists this qualified name (compared exactly).
  virtual bool HasQualifiedName(std::string_view qualifiedName) const = 0;

 protected:
  ~IRepCapNameSource() = default;
};

// A source without virtual or qualified names: what a session has before the store is read.
const IRepCapNameSource& EmptyRepCapNameSource();

// The qualifier between a repeated-capability name and a physical name.
inline constexpr std::string_view kQualifier = "!!";

// A virtual name becomes its physical name, any other name stays as given; then whatever
// precedes the first "!!" is dropped. Letter case is kept for the caller's comparison.
std::string ResolvePhysicalName(const IRepCapNameSource& names, std::string_view name);

// "<repCapName>!!<physicalName>" when the software module lists that qualified name, else the
// physical name.
std::string GetQualifiedDisplayName(const IRepCapNameSource& names, std::string_view repCapName,
                                    std::string_view physicalName);

}  // namespace halvx::repcap
