// The process's global interface table: cookie -> counted reference, guarded by one mutex.
#include "halvx/com/global_interface_table.h"

#include <mutex>
#include <new>
#include <unordered_map>

#include "halvx/com/com_ptr.h"

namespace halvx::com {
namespace {

class GlobalInterfaceTable final : public IGlobalInterfaceTable {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IidOf<IUnknown>()) && !(riid == IidOf<IGlobalInterfaceTable>())) return E_NOINTERFACE;
    *ppv = static_cast<IGlobalInterfaceTable*>(this);
    return S_OK;
  }
  // The table lives as long as the process: counting is only for the callers' bookkeeping.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) override {
    if (!pdwCookie) return E_INVALIDARG;
    *pdwCookie = 0;
    if (!pUnk) return E_INVALIDARG;
    // Queried outside the lock: the object's QueryInterface may itself use the table.
    IUnknown* itf = nullptr;
    HX_RETURN_IF_FAILED(pUnk->QueryInterface(riid, reinterpret_cast<void**>(&itf)));
    if (!itf) return E_NOINTERFACE;
    std::lock_guard lock(mutex_);
    DWORD cookie = next_;
    // Skip 0 and cookies still in use (only possible after the counter wrapped).
    while (cookie == 0 || entries_.count(cookie)) ++cookie;
    try {
      entries_.emplace(cookie, Entry{itf, riid});
    } catch (const std::bad_alloc&) {
      itf->Release();  // not registered: the reference taken for it goes back
      return E_OUTOFMEMORY;
    }
    next_ = cookie + 1;
    *pdwCookie = cookie;
    return S_OK;
  }

  HRESULT RevokeInterfaceFromGlobal(DWORD dwCookie) override {
    IUnknown* itf = nullptr;
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(dwCookie);
      if (it == entries_.end()) return E_INVALIDARG;
      itf = it->second.itf;
      entries_.erase(it);
    }
    itf->Release();  // outside the lock: the last release may run arbitrary code
    return S_OK;
  }

  HRESULT GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    ComPtr<IUnknown> held;
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(dwCookie);
      if (it == entries_.end()) return E_INVALIDARG;
      held = it->second.itf;  // a reference of our own, so a concurrent revoke cannot free it
    }
    return held->QueryInterface(riid, ppv);
  }

 private:
  struct Entry {
    IUnknown* itf;  // counted; the registered interface itself
    IID iid;
  };
  std::mutex mutex_;
  std::unordered_map<DWORD, Entry> entries_;
  DWORD next_ = 1;
};

}  // namespace

HRESULT GetGlobalInterfaceTable(IGlobalInterfaceTable** out) {
  if (!out) return E_POINTER;
  // Never destroyed: references still registered at exit are deliberately left alone, as
  // their objects' code may already be gone during static destruction.
  static GlobalInterfaceTable* const table = new GlobalInterfaceTable;
  *out = table;
  table->AddRef();
  return S_OK;
}

}  // namespace halvx::com
