// The library's module object and the exported server entry points. The module is initialized
// as the library loads (static construction of this file's object, which also registers the
// creatable classes in the in-process class registry) and terminated as it unloads.
#include "halvx/module.h"

#include "module/halvex_module.h"

namespace halvx::module {
namespace {

struct LibraryModule {
  LibraryModule() {
    // A failure leaves the module uninitialized: every entry point then answers E_UNEXPECTED.
    (void)module.Init(/*registerInProcess=*/true);
  }
  ~LibraryModule() { module.Term(); }
  CHalvexModule module;
};

LibraryModule g_library;

}  // namespace

CHalvexModule& HalvexModule() { return g_library.module; }

}  // namespace halvx::module

using halvx::module::HalvexModule;

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return HalvexModule().GetClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow() { return HalvexModule().CanUnloadNow(); }

HRESULT DllRegisterServer() { return HalvexModule().RegisterServer(); }

HRESULT DllUnregisterServer() { return HalvexModule().UnregisterServer(); }

HRESULT DllInstall(BOOL bInstall, LPCOLESTR pszCmdLine) { return HalvexModule().Install(bInstall, pszCmdLine); }
