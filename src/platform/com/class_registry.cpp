// Per-thread COM start, the standard class factory, the class registry and task memory.
#include "halvx/com/class_registry.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "halvx/com/bstr.h"
#include "halvx/com/com_ptr.h"
#include "halvx/com/global_interface_table.h"

// ---- Per-thread start ---------------------------------------------------------------------

namespace {

// Counts the calling thread's successful CoInitializeEx calls; apartment means something only
// while count is above zero.
struct ThreadComState {
  unsigned count = 0;
  DWORD apartment = 0;  // COINIT_APARTMENTTHREADED bit of the first successful start
};
thread_local ThreadComState t_com;

}  // namespace

// Only the COINIT_APARTMENTTHREADED bit is compared, so other flag bits never cause
// RPC_E_CHANGED_MODE. A repeat start in the same mode returns S_FALSE and still needs its own
// CoUninitialize; a mismatched start leaves the count alone and needs none.
HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit) {
  if (pvReserved) return E_INVALIDARG;
  const DWORD apartment = dwCoInit & COINIT_APARTMENTTHREADED;
  if (t_com.count > 0) {
    if (t_com.apartment != apartment) return RPC_E_CHANGED_MODE;
    ++t_com.count;
    return S_FALSE;
  }
  t_com.apartment = apartment;
  t_com.count = 1;
  return S_OK;
}

HRESULT CoInitialize(void* pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

// Calls made with the count already at zero are ignored. The mode is reset when the last start is
// undone, so the next CoInitializeEx may choose either mode.
void CoUninitialize() {
  if (t_com.count > 0 && --t_com.count == 0) t_com.apartment = 0;
}

namespace halvx::com {

bool IsComInitializedOnThread() { return t_com.count > 0; }

// ---- Standard class factory ---------------------------------------------------------------

namespace {

// Raised and lowered by IClassFactory::LockServer and by the free functions below; ServerLockCount
// reports it.
std::atomic<long> g_serverLocks{0};

// Written by hand rather than with ComObject<T>: a class object is not one of the module's live
// objects (LiveObjectCount); only its server locks keep the module loaded.
class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(CreateInstanceFn create) : create_(create) {}

  // Answers only IUnknown and IClassFactory and adds a reference on success.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IidOf<IUnknown>()) && !(riid == IidOf<IClassFactory>())) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // acq_rel makes other threads' earlier uses visible before the final delete. The destructor is
  // private, so this is the only path that destroys a factory.
  ULONG Release() override {
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  // Aggregation is allowed only when the outer object asks for IUnknown; any other request with an
  // outer object is refused before create_ runs.
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter && !(riid == IidOf<IUnknown>())) return CLASS_E_NOAGGREGATION;
    return create_(pUnkOuter, riid, ppvObject);
  }
  HRESULT LockServer(BOOL fLock) override {
    if (fLock)
      LockServerModule();
    else
      UnlockServerModule();
    return S_OK;
  }

 private:
  ~ClassFactory() = default;
  std::atomic<ULONG> refs_{1};
  const CreateInstanceFn create_;
};

}  // namespace

// The factory starts with one reference, which passes to the caller; registering it is left to
// RegisterClassObject.
HRESULT CreateClassFactory(CreateInstanceFn create, IClassFactory** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!create) return E_INVALIDARG;
  auto* factory = new (std::nothrow) ClassFactory(create);
  if (!factory) return E_OUTOFMEMORY;
  *out = factory;  // its initial reference
  return S_OK;
}

void LockServerModule() { g_serverLocks.fetch_add(1, std::memory_order_acq_rel); }
void UnlockServerModule() { g_serverLocks.fetch_sub(1, std::memory_order_acq_rel); }
long ServerLockCount() { return g_serverLocks.load(std::memory_order_acquire); }

// ---- Class registry -----------------------------------------------------------------------

namespace {

// One entry per successful Add. The same CLSID may appear in several entries, and lookups return
// the newest.
struct Registration {
  DWORD cookie;
  CLSID clsid;
  std::vector<std::u16string> progIds;
  std::vector<GUID> categories;
  IUnknown* classObject;  // counted
};

// Case folding covers ASCII only: 'A'..'Z' match 'a'..'z', and every other unit must match
// exactly.
bool ProgIdEquals(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

class Registry {
 public:
  // ProgIDs and categories are copied before the lock is taken, so an empty ProgID rejects the
  // whole registration with nothing stored and no reference taken. The cookie starts at next_ and
  // skips 0 and cookies still in use, which matters only after the counter wraps.
  [[nodiscard]] HRESULT Add(const ClassRegistration& reg, IUnknown* obj, DWORD* cookie) {
    const std::span<const std::u16string_view> progIds = reg.progIds;
    Registration r{0, reg.clsid, {}, {reg.categories.begin(), reg.categories.end()}, obj};
    r.progIds.reserve(progIds.size());
    for (auto p : progIds) {
      if (p.empty()) return E_INVALIDARG;
      r.progIds.emplace_back(p);
    }
    std::lock_guard lock(mutex_);
    DWORD c = next_;
    while (c == 0 || Find(c) != entries_.end()) ++c;
    next_ = c + 1;
    r.cookie = c;
    obj->AddRef();
    entries_.push_back(std::move(r));
    *cookie = c;
    return S_OK;
  }

  // The entry leaves the list under the lock, and its reference is dropped afterwards, because a
  // final Release may run code that calls back into the registry.
  [[nodiscard]] HRESULT Remove(DWORD cookie) {
    IUnknown* obj = nullptr;
    {
      std::lock_guard lock(mutex_);
      auto it = Find(cookie);
      if (it == entries_.end()) return CO_E_OBJNOTREG;
      obj = it->classObject;
      entries_.erase(it);
    }
    obj->Release();  // outside the lock
    return S_OK;
  }

  // The newest registration of clsid: a new reference to its class object, or (progId given)
  // the first ProgID of the newest registration that has any.
  bool Lookup(const CLSID& clsid, ComPtr<IUnknown>* obj, std::u16string* progId) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (!(it->clsid == clsid)) continue;
      if (progId) {
        // A registration without ProgIDs (CoRegisterClassObject) does not hide the names.
        if (it->progIds.empty()) continue;
        *progId = it->progIds.front();
      }
      if (obj) *obj = it->classObject;
      return true;
    }
    return false;
  }

  // Appends to out rather than replacing it. Each CLSID in the category is added once, in the
  // order of its first registration, even when it is registered several times or is already in
  // out.
  void ClassesOf(const GUID& catid, std::vector<CLSID>& out) {
    std::lock_guard lock(mutex_);
    for (const auto& r : entries_) {
      bool member = false;
      for (const auto& c : r.categories) member = member || c == catid;
      if (!member) continue;
      bool seen = false;
      for (const auto& c : out) seen = seen || c == r.clsid;
      if (!seen) out.push_back(r.clsid);
    }
  }

  // Searches the newest registration first, so when two classes claim the same name the later one
  // wins.
  bool LookupProgId(std::u16string_view progId, CLSID* clsid) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
      for (const auto& p : it->progIds)
        if (ProgIdEquals(p, progId)) {
          *clsid = it->clsid;
          return true;
        }
    return false;
  }

 private:
  std::vector<Registration>::iterator Find(DWORD cookie) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->cookie == cookie) return it;
    return entries_.end();
  }

  std::mutex mutex_;
  std::vector<Registration> entries_;  // in registration order; later ones win lookups
  DWORD next_ = 1;
};

// Never destroyed, like the global interface table: class objects left registered at exit
// are not released during static destruction.
Registry& TheRegistry() {
  // Created on first use, under the language's thread-safe static initialization.
  static Registry* const r = new Registry;
  return *r;
}

}  // namespace

// *cookie is zeroed first, so it reads 0 after every failure.
HRESULT RegisterClassObject(const ClassRegistration& reg, IUnknown* classObject, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!classObject) return E_INVALIDARG;
  return TheRegistry().Add(reg, classObject, cookie);
}

HRESULT ClassesOfCategory(REFGUID catid, std::vector<CLSID>* classes) {
  if (!classes) return E_POINTER;
  classes->clear();
  TheRegistry().ClassesOf(catid, *classes);
  return S_OK;
}

HRESULT RevokeClassObject(DWORD cookie) { return TheRegistry().Remove(cookie); }

}  // namespace halvx::com

// Registers with no ProgIDs and no categories and ignores flags. Only in-process registration is
// supported, so a context without CLSCTX_INPROC_SERVER is refused.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD /*flags*/,
                              DWORD* lpdwRegister) {
  if (!lpdwRegister) return E_POINTER;
  *lpdwRegister = 0;
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return E_INVALIDARG;
  return halvx::com::RegisterClassObject({rclsid, {}}, pUnk, lpdwRegister);
}

HRESULT CoRevokeClassObject(DWORD dwRegister) { return halvx::com::RevokeClassObject(dwRegister); }

// COM must be started on the calling thread. The registry supplies the newest class object for
// rclsid, and QueryInterface on it gives the caller a reference of its own to the requested
// interface.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* /*pvReserved*/, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!halvx::com::IsComInitializedOnThread()) return CO_E_NOTINITIALIZED;
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  ComPtr<IUnknown> obj;
  if (!halvx::com::TheRegistry().Lookup(rclsid, &obj, nullptr)) return REGDB_E_CLASSNOTREG;
  return obj->QueryInterface(riid, ppv);
}

// The global interface table is served directly; every other class goes through its registered
// class object's IClassFactory. The aggregation check runs before the initialization check.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter && !(riid == IidOf<IUnknown>())) return CLASS_E_NOAGGREGATION;
  if (!halvx::com::IsComInitializedOnThread()) return CO_E_NOTINITIALIZED;
  if (rclsid == CLSID_StdGlobalInterfaceTable) {
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    ComPtr<IGlobalInterfaceTable> git;
    HX_RETURN_IF_FAILED(halvx::com::GetGlobalInterfaceTable(git.ReleaseAndGetAddressOf()));
    return git->QueryInterface(riid, ppv);
  }
  ComPtr<IClassFactory> factory;
  HX_RETURN_IF_FAILED(CoGetClassObject(rclsid, dwClsContext, nullptr, IidOf<IClassFactory>(),
                                       reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf())));
  return factory->CreateInstance(pUnkOuter, riid, ppv);
}

// An empty ProgID and an unknown one both give CO_E_CLASSSTRING.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  std::u16string_view progId(lpszProgID);
  if (progId.empty() || !halvx::com::TheRegistry().LookupProgId(progId, lpclsid)) return CO_E_CLASSSTRING;
  return S_OK;
}

// A leading brace selects GUID text and anything else is treated as a ProgID. Malformed GUID text
// fails with CO_E_CLASSSTRING and does not fall back to a ProgID lookup.
HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (!lpsz || !pclsid) return E_INVALIDARG;
  if (lpsz[0] == u'{') {
    CLSID g{};
    if (FAILED(halvx::com::GuidFromString(halvx::com::Utf16ToUtf8(lpsz), &g))) return CO_E_CLASSSTRING;
    *pclsid = g;
    return S_OK;
  }
  return CLSIDFromProgID(lpsz, pclsid);
}

namespace {

// Allocates with CoTaskMemAlloc, so the caller frees the string with CoTaskMemFree. The copy is
// null-terminated, and *out is set only on success.
[[nodiscard]] HRESULT TaskString(std::u16string_view text, LPOLESTR* out) {
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!p) return E_OUTOFMEMORY;
  std::memcpy(p, text.data(), text.size() * sizeof(OLECHAR));
  p[text.size()] = 0;
  *out = p;
  return S_OK;
}

}  // namespace

// Returns the first ProgID of the newest registration of clsid that has any; registrations without
// ProgIDs are passed over.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  std::u16string progId;
  if (!halvx::com::TheRegistry().Lookup(clsid, nullptr, &progId)) return REGDB_E_CLASSNOTREG;
  return TaskString(progId, lplpszProgID);
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (!lplpsz) return E_INVALIDARG;
  *lplpsz = nullptr;
  return TaskString(halvx::com::Utf8ToUtf16(halvx::com::GuidToString(rclsid)), lplpsz);
}

// ---- Task memory --------------------------------------------------------------------------

void* CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb ? cb : 1); }

// A zero size is raised to one byte, as in CoTaskMemAlloc, so realloc is never asked for zero
// bytes.
void* CoTaskMemRealloc(void* pv, std::size_t cb) { return std::realloc(pv, cb ? cb : 1); }

void CoTaskMemFree(void* pv) { std::free(pv); }
