// The cached class factory of the module's creatable classes.
#include "module/class_factory.h"

#include <atomic>
#include <new>

#include "module/halvex_module.h"

namespace halvx::module {
namespace {

class CHalvexClassFactory final : public CachedClassObject {
 public:
  explicit CHalvexClassFactory(com::CreateInstanceFn create) : create_(create) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IidOf<IUnknown>()) && !(riid == IidOf<IClassFactory>())) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }

  // Every reference but the module's own is a client's and holds one unit of the lock count.
  ULONG AddRef() override {
    CHalvexModule::Lock();
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  ULONG Release() override {
    CHalvexModule::Unlock();
    return Drop();
  }
  void ReleaseCached() override { Drop(); }

  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    // An aggregated object can hand its outer object only its own inner unknown.
    if (pUnkOuter && !(riid == IidOf<IUnknown>())) return CLASS_E_NOAGGREGATION;
    // The object takes its unit of the lock count as it is constructed (a live object of the
    // module) and the unit goes when it is destroyed, also on a failed construction.
    return create_(pUnkOuter, riid, ppvObject);
  }

  HRESULT LockServer(BOOL fLock) override {
    if (fLock) {
      CHalvexModule::Lock();
    } else {
      CHalvexModule::Unlock();
    }
    return S_OK;
  }

 private:
  ~CHalvexClassFactory() = default;

  ULONG Drop() {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  std::atomic<ULONG> refs_{1};  // the module's cached reference, not counted
  const com::CreateInstanceFn create_;
};

}  // namespace

HRESULT CreateCachedClassFactory(com::CreateInstanceFn create, CachedClassObject** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!create) return E_INVALIDARG;
  auto* factory = new (std::nothrow) CHalvexClassFactory(create);
  if (!factory) return E_OUTOFMEMORY;
  *out = factory;
  return S_OK;
}

}  // namespace halvx::module
