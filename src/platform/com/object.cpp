// Interface-map lookup and the process-wide count of live objects.
#include "halvx/com/object.h"

namespace halvx::com {
namespace {
std::atomic<long> g_liveObjects{0};
}

long LiveObjectCount() { return g_liveObjects.load(std::memory_order_acquire); }

namespace detail {
void ObjectCreated() { g_liveObjects.fetch_add(1, std::memory_order_relaxed); }
void ObjectDestroyed() { g_liveObjects.fetch_sub(1, std::memory_order_acq_rel); }
}  // namespace detail

// A query for IUnknown always maps to the first entry, so it returns the same pointer every time
// for one object. The entry's cast adjusts self to the interface, and the returned pointer carries
// a new reference.
HRESULT QueryInterfaceFromMap(void* self, std::span<const InterfaceMapEntry> map, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (map.empty()) return E_NOINTERFACE;
  const InterfaceMapEntry* hit = nullptr;
  if (riid == IidOf<IUnknown>()) {
    hit = &map.front();
  } else {
    for (const auto& e : map)
      if (*e.iid == riid) {
        hit = &e;
        break;
      }
  }
  if (!hit) return E_NOINTERFACE;
  auto* itf = static_cast<IUnknown*>(hit->cast(self));
  itf->AddRef();
  *ppv = itf;
  return S_OK;
}

}  // namespace halvx::com
