// Per-thread COM start (CoInitializeEx), class factories, the process's class registry
// (CLSID and ProgIDs -> class object) with CoCreateInstance, and task memory.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "halvx/com/unknown.h"
#include "halvx/export.h"

// ---- Per-thread start ---------------------------------------------------------------------

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// Starts COM on the calling thread: S_OK the first time, S_FALSE when already started in the
// same apartment kind (each success must be matched by CoUninitialize), RPC_E_CHANGED_MODE when
// the thread was started in the other kind (nothing changes). Only the apartment bit (0x2) of
// dwCoInit matters; pvReserved must be null (E_INVALIDARG).
HALVX_EXPORT HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
HALVX_EXPORT HRESULT CoInitialize(void* pvReserved);  // apartment-threaded
// Undoes one successful CoInitializeEx of this thread; an extra call does nothing.
HALVX_EXPORT void CoUninitialize();

namespace halvx::com {
// Whether the calling thread has started COM (its count is above zero).
HALVX_EXPORT bool IsComInitializedOnThread();
}  // namespace halvx::com

// ---- Class factories ----------------------------------------------------------------------

struct IClassFactory : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{00000001-0000-0000-C000-000000000046}");
  // A new object; with pUnkOuter, riid must be IUnknown (CLASS_E_NOAGGREGATION otherwise) and
  // the new object's inner unknown is returned.
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  // Holds (fLock != 0) or lets go (0) of one unit of the server lock count.
  virtual HRESULT LockServer(BOOL fLock) = 0;
};

namespace halvx::com {

// The signature of ComObject<T>::CreateObject: what a standard class factory calls.
using CreateInstanceFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

// The standard class factory: CreateInstance calls create; LockServer changes the server lock
// count below. Typical use: CreateClassFactory(&ComObject<CFoo>::CreateObject, &factory).
HALVX_EXPORT HRESULT CreateClassFactory(CreateInstanceFn create, IClassFactory** out);

// Process-wide server lock count (IClassFactory::LockServer and the module's own locks);
// the module's DllCanUnloadNow reads it together with LiveObjectCount().
HALVX_EXPORT void LockServerModule();
HALVX_EXPORT void UnlockServerModule();
HALVX_EXPORT long ServerLockCount();

}  // namespace halvx::com

// ---- Class registry -----------------------------------------------------------------------

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;
inline constexpr DWORD REGCLS_MULTI_SEPARATE = 2;

namespace halvx::com {

// What the module's registration data says about one class.
struct ClassRegistration {
  CLSID clsid;
  // ProgIDs that name the class, the version-dependent one first ("Halvex.Halvex.1", then
  // "Halvex.Halvex"); ProgIDFromCLSID answers with the first. May be empty.
  std::span<const std::u16string_view> progIds;
  // Component categories the class implements (the trace-listener category, for instance).
  std::span<const GUID> categories = {};
};

// Registers a class object (normally an IClassFactory) for a class and its ProgIDs; the registry
// holds a counted reference until RevokeClassObject. A later registration of the same CLSID or
// ProgID hides an earlier one until it is revoked. Cookies are non-zero and not reused soon.
HALVX_EXPORT HRESULT RegisterClassObject(const ClassRegistration& reg, IUnknown* classObject, DWORD* cookie);
HALVX_EXPORT HRESULT RevokeClassObject(DWORD cookie);  // CO_E_OBJNOTREG for an unknown cookie

// The component-category look-up: every registered class that implements catid, each once, in
// registration order (what the platform's category manager enumerates).
HALVX_EXPORT HRESULT ClassesOfCategory(REFGUID catid, std::vector<CLSID>* classes);

}  // namespace halvx::com

// The platform's forms of the above (no ProgIDs; only in-process contexts are served).
HALVX_EXPORT HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                                           DWORD* lpdwRegister);
HALVX_EXPORT HRESULT CoRevokeClassObject(DWORD dwRegister);

// The class object registered for rclsid, queried for riid. REGDB_E_CLASSNOTREG for a class
// that is not registered (or a context without CLSCTX_INPROC_SERVER); CO_E_NOTINITIALIZED when
// the calling thread has not started COM. CLSID_StdGlobalInterfaceTable is always available to
// CoCreateInstance.
HALVX_EXPORT HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv);
// CoGetClassObject for IClassFactory, then its CreateInstance(pUnkOuter, riid, ppv). With an
// outer unknown riid must be IUnknown (CLASS_E_NOAGGREGATION); E_POINTER for null ppv.
HALVX_EXPORT HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                      void** ppv);

// ProgID (compared ignoring ASCII case) -> CLSID; CO_E_CLASSSTRING for an unknown ProgID.
HALVX_EXPORT HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
// Braced GUID text or a registered ProgID -> CLSID; CO_E_CLASSSTRING otherwise.
HALVX_EXPORT HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
// The class's first ProgID in memory from CoTaskMemAlloc (the caller frees it with
// CoTaskMemFree); REGDB_E_CLASSNOTREG when the class has none or is not registered.
HALVX_EXPORT HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
// Braced GUID text in task memory (free with CoTaskMemFree).
HALVX_EXPORT HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);

// ---- Task memory: what the caller of a platform function frees ----------------------------

HALVX_EXPORT void* CoTaskMemAlloc(std::size_t cb);
HALVX_EXPORT void* CoTaskMemRealloc(void* pv, std::size_t cb);
HALVX_EXPORT void CoTaskMemFree(void* pv);  // null is allowed
