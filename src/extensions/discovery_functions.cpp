// hvx_discover and its result handle: discovery for C, C++ (through the C header) and Python.
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "halvx/extensions.h"
#include "ivic/ivic_session.h"
#include "platform/discovery/discovery.h"

namespace {

using halvx::discovery::FoundInstrument;

// One hvx_discover call's outcome: the instruments found and the discovery notes joined into one
// text. It is held by shared pointer, so a reader that got it from Find keeps it alive even if
// hvx_discovery_free removes it meanwhile.
struct DiscoveryResult {
  std::vector<FoundInstrument> found;
  std::string notes;
};

// Live results by handle. A handle is a counter that is never reused, so a freed one is refused
// rather than followed to another result.
class ResultTable {
 public:
  // Handles count up under the lock, so each call gets a fresh one. Skipping 0 keeps it free to
  // mean "no result", which hvx_discover writes on failure and hvx_discovery_free accepts as a
  // no-op.
  hvx_discovery Add(std::shared_ptr<const DiscoveryResult> result) {
    std::lock_guard lock(mutex_);
    if (++last_ == 0) ++last_;  // after 2^32 handles: 0 is never one
    results_.emplace(last_, std::move(result));
    return last_;
  }
  // Returns a copy of the shared pointer, or null for a handle that is unknown or already removed.
  std::shared_ptr<const DiscoveryResult> Find(hvx_discovery handle) {
    std::lock_guard lock(mutex_);
    auto it = results_.find(handle);
    return it == results_.end() ? nullptr : it->second;
  }
  // True only when the handle was live, so a second free of the same handle returns false.
  bool Remove(hvx_discovery handle) {
    std::lock_guard lock(mutex_);
    return results_.erase(handle) != 0;
  }

 private:
  std::mutex mutex_;
  hvx_discovery last_ = 0;
  std::map<hvx_discovery, std::shared_ptr<const DiscoveryResult>> results_;
};

// A function-local static, built on first use; C++ makes that first initialization thread-safe.
ResultTable& Results() {
  static ResultTable table;
  return table;
}

// Reported with no session (VI_NULL), since a discovery result belongs to none.
ViStatus NotAResult(hvx_discovery handle) {
  return halvx::ivic::SetSessionError(
      VI_NULL, HALVX_ERROR_INVALID_VALUE,
      "discovery result " + std::to_string(handle) + " is not a live result (freed already, or never one)");
}

// Most fields point into the instrument itself. The preferred resource and the method names are
// built into *scratch instead, so the result stays valid only as long as both scratch and the
// instrument do. An unknown field id gives null.
const std::string* FieldOf(const FoundInstrument& i, ViInt32 field, std::string* scratch) {
  switch (field) {
    case HVX_DISCOVERY_MANUFACTURER: return &i.manufacturer;
    case HVX_DISCOVERY_MODEL: return &i.model;
    case HVX_DISCOVERY_SERIAL_NUMBER: return &i.serialNumber;
    case HVX_DISCOVERY_FIRMWARE: return &i.firmware;
    case HVX_DISCOVERY_HOST: return &i.host;
    case HVX_DISCOVERY_RESOURCE: *scratch = halvx::discovery::PreferredResource(i); return scratch;
    case HVX_DISCOVERY_RESOURCE_VXI11: return &i.vxi11Resource;
    case HVX_DISCOVERY_RESOURCE_SOCKET: return &i.socketResource;
    case HVX_DISCOVERY_RESOURCE_HISLIP: return &i.hislipResource;
    case HVX_DISCOVERY_METHODS: *scratch = halvx::discovery::MethodNames(i.methods); return scratch;
    default: return nullptr;
  }
}

// hvx_discover accepts timeouts from 1 to 60000 ms.
constexpr ViInt32 kMaxTimeoutMs = 60000;
// Any flag bit outside these three makes hvx_discover refuse the call.
constexpr ViInt32 kKnownFlags = HVX_DISCOVER_VXI11 | HVX_DISCOVER_MDNS | HVX_DISCOVER_LOOPBACK;

}  // namespace

// *result is zeroed before any check, so every failing call leaves 0 there, which
// hvx_discovery_free accepts.
ViStatus hvx_discover(ViInt32 timeout_ms, ViInt32 flags, hvx_discovery* result) {
  if (!result) return halvx::ivic::SetSessionError(VI_NULL, HALVX_ERROR_NULL_POINTER, "hvx_discover: result is null");
  *result = 0;
  if (timeout_ms < 1 || timeout_ms > kMaxTimeoutMs) {
    return halvx::ivic::SetSessionError(
        VI_NULL, HALVX_ERROR_INVALID_VALUE,
        "hvx_discover: timeout_ms " + std::to_string(timeout_ms) + " is outside 1 to " + std::to_string(kMaxTimeoutMs));
  }
  if ((flags & ~kKnownFlags) != 0) {
    return halvx::ivic::SetSessionError(VI_NULL, HALVX_ERROR_INVALID_VALUE,
                                        "hvx_discover: unknown flags " + std::to_string(flags & ~kKnownFlags));
  }
  try {
    halvx::discovery::DiscoveryOptions options;
    options.timeoutMs = timeout_ms;
    options.methods = 0;
    if (flags & HVX_DISCOVER_VXI11) options.methods |= halvx::discovery::kMethodVxi11Broadcast;
    if (flags & HVX_DISCOVER_MDNS) options.methods |= halvx::discovery::kMethodMdns;
    // With neither method flag given, both methods run. For example, flags = HVX_DISCOVER_LOOPBACK
    // alone gives VXI-11 broadcast and mDNS with loopback included.
    if (options.methods == 0) options.methods = halvx::discovery::kMethodVxi11Broadcast | halvx::discovery::kMethodMdns;
    options.includeLoopback = (flags & HVX_DISCOVER_LOOPBACK) != 0;
    auto found = std::make_shared<DiscoveryResult>();
    std::vector<std::string> notes;
    const HRESULT hr = halvx::discovery::Discover(options, &found->found, &notes);
    // Out of memory is reported as such; any other failure becomes a generic refusal.
    if (hr == E_OUTOFMEMORY) return halvx::ivic::ReportOutOfMemory(VI_NULL);
    if (FAILED(hr)) return halvx::ivic::SetSessionError(VI_NULL, HALVX_ERROR_INVALID_VALUE, "hvx_discover: refused");
    // Notes are joined with a newline between them and none at the end, so {"a","b"} becomes
    // "a\nb".
    for (const std::string& line : notes) found->notes += (found->notes.empty() ? "" : "\n") + line;
    *result = Results().Add(std::move(found));
    return VI_SUCCESS;
  } catch (const std::bad_alloc&) {
    return halvx::ivic::ReportOutOfMemory(VI_NULL);
  }
}

ViStatus hvx_discovery_count(hvx_discovery result, ViInt32* count) {
  if (!count)
    return halvx::ivic::SetSessionError(VI_NULL, HALVX_ERROR_NULL_POINTER, "hvx_discovery_count: count is null");
  const auto found = Results().Find(result);
  if (!found) return NotAResult(result);
  *count = static_cast<ViInt32>(found->found.size());
  return VI_SUCCESS;
}

ViStatus hvx_discovery_get(hvx_discovery result, ViInt32 index, ViInt32 field, ViInt32 buffer_size, ViChar value[]) {
  try {
    const auto found = Results().Find(result);
    if (!found) return NotAResult(result);
    // The bound in the message is computed as a long, so an empty result reads "outside 0 to -1"
    // rather than wrapping.
    if (index < 0 || static_cast<std::size_t>(index) >= found->found.size()) {
      return halvx::ivic::SetSessionError(VI_NULL, HALVX_ERROR_INVALID_VALUE,
                                          "hvx_discovery_get: index " + std::to_string(index) + " is outside 0 to " +
                                              std::to_string(static_cast<long>(found->found.size()) - 1));
    }
    // Declared here so a computed field's text outlives CopyStringResult below.
    std::string scratch;
    const std::string* text = FieldOf(found->found[static_cast<std::size_t>(index)], field, &scratch);
    if (!text) {
      return halvx::ivic::SetSessionError(VI_NULL, HALVX_ERROR_INVALID_VALUE,
                                          "hvx_discovery_get: field " + std::to_string(field) + " is not one of them");
    }
    return halvx::ivic::CopyStringResult(*text, value, buffer_size);
  } catch (const std::bad_alloc&) {
    return halvx::ivic::ReportOutOfMemory(VI_NULL);
  }
}

// Notes are one string, possibly empty, for the whole result.
ViStatus hvx_discovery_notes(hvx_discovery result, ViInt32 buffer_size, ViChar notes[]) {
  const auto found = Results().Find(result);
  if (!found) return NotAResult(result);
  return halvx::ivic::CopyStringResult(found->notes, notes, buffer_size);
}

ViStatus hvx_discovery_free(hvx_discovery result) {
  // Freeing 0 succeeds without a lookup. A handle that was never issued, or was already freed, is
  // reported by NotAResult.
  if (result == 0) return VI_SUCCESS;
  try {
    if (!Results().Remove(result)) return NotAResult(result);
  } catch (const std::bad_alloc&) {
    return halvx::ivic::ReportOutOfMemory(VI_NULL);
  }
  return VI_SUCCESS;
}
