// The collection operations behind IIviDCPwrOutputs and IHalvexOutputs (Item, Count, Name) on a
// node's instance registry. The API wrappers add the lock, call context and trace.
#pragma once

#include <string_view>

#include "errors/error_reporter.h"
#include "halvx/com/bstr.h"
#include "halvx/com/guid.h"
#include "repcap/rep_cap_names.h"
#include "repcap/rep_cap_registry.h"

namespace halvx::repcap {

struct RepCapCollection {
  const CRepCapRegistry& registry;
  std::string_view className;   // registry key, e.g. kOutputChannelClassName
  std::string_view repCapName;  // qualifier of reported names, e.g. kOutputChannelRepCapName
  const IRepCapNameSource& names;
  errors::IErrorReporter& reporter;
};

// The instance a client's name selects: trimmed; empty selects the only instance; otherwise the
// resolved physical name compared without regard to letter case. E_UNEXPECTED without a list;
// an unknown name reports the unknown-physical-identifier error. *instance is not counted.
[[nodiscard]] HRESULT FindRepCapInstance(const RepCapCollection& collection, std::string_view name, CRepCap** instance);

// Item: the selected instance queried for riid. A null name is the empty name.
[[nodiscard]] HRESULT GetRepCapItem(const RepCapCollection& collection, BSTR name, REFIID riid, void** val);
// Count: the number of instances.
[[nodiscard]] HRESULT GetRepCapCount(const RepCapCollection& collection, LONG* val);
// Name: the display name of the instance at the one-based index; an index outside 1..Count
// reports the invalid-value error naming "Index" for the current method. No memory for the
// name: std::bad_alloc.
[[nodiscard]] HRESULT GetRepCapName(const RepCapCollection& collection, LONG index, BSTR* val);

}  // namespace halvx::repcap
