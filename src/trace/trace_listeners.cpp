// Trace listeners: registration of in-process listener objects in the listener category, and
// the collection a session makes when it starts its trace.
#include "trace/trace_listeners.h"

#include <atomic>
#include <span>

#include "halvx/com/class_registry.h"
#include "halvx/com/object.h"

namespace halvx::trace {
namespace {

// Hands out the one registered listener object to whoever creates the class.
class CListenerClassFactory : public com::ObjectRoot, public IClassFactory {
 public:
  static std::span<const com::InterfaceMapEntry> InterfaceMap() {
    static const com::InterfaceMapEntry map[] = {HX_INTERFACE_ENTRY(CListenerClassFactory, IClassFactory)};
    return map;
  }

  void SetListener(IUnknown* listener) { listener_ = listener; }

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return listener_->QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  ComPtr<IUnknown> listener_;
};

// Each registered listener gets a class identifier of its own: this base with a serial number.
CLSID NextListenerClassId() {
  static std::atomic<std::uint32_t> serial{0};
  CLSID id = com::MakeGuid("{561ADB1F-06B7-4421-B771-B8D4090998F3}");
  id.Data1 += serial.fetch_add(1, std::memory_order_relaxed) + 1;
  return id;
}

}  // namespace

HRESULT RegisterTraceListener(IUnknown* listener, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!listener) return E_POINTER;
  com::ComObject<CListenerClassFactory>* factory = nullptr;
  HX_RETURN_IF_FAILED(com::ComObject<CListenerClassFactory>::Create(&factory));
  ComPtr<IClassFactory> owner;
  owner.Attach(factory);
  factory->SetListener(listener);
  static constexpr GUID kCategories[] = {kCatidTraceListener};
  const com::ClassRegistration reg{NextListenerClassId(), {}, kCategories};
  return com::RegisterClassObject(reg, factory, cookie);
}

HRESULT RevokeTraceListener(DWORD cookie) { return com::RevokeClassObject(cookie); }

HRESULT CollectTraceListeners(std::vector<ComPtr<IDispatch>>* listeners) {
  listeners->clear();
  std::vector<CLSID> classes;
  HX_RETURN_IF_FAILED(com::ClassesOfCategory(kCatidTraceListener, &classes));
  for (const CLSID& clsid : classes) {
    ComPtr<IDispatch> listener;
    if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IidOf<IDispatch>(),
                                   reinterpret_cast<void**>(listener.ReleaseAndGetAddressOf()))) &&
        listener)
      listeners->push_back(std::move(listener));
  }
  return S_OK;
}

}  // namespace halvx::trace
