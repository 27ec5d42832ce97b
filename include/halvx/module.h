// The module's standard server entry points (class objects, unload check, registration) and
// its application identity.
#pragma once

#include "halvx/com/guid.h"
#include "halvx/com/hresult.h"
#include "halvx/export.h"

// The module's application identifier: registered under AppID and named by each class key.
inline constexpr GUID APPID_HalvexLib = halvx::com::MakeGuid("{9FF7DDEB-302E-4C47-B1E3-CAF65BE4A441}");

extern "C" {

// The class object of rclsid queried for riid. E_POINTER for a null ppv; E_UNEXPECTED when the
// module is not initialized; CLASS_E_CLASSNOTAVAILABLE for a class without a class object (the
// output channel) or an unknown one. The class object is created once and cached; each reference
// handed out holds the module loaded until it is released.
HALVX_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);

// S_OK when no object of the module is alive and no server lock is held, else S_FALSE.
HALVX_EXPORT HRESULT DllCanUnloadNow();

// Writes the module's registration (application identity, both classes with their ProgIDs, the
// type library) into the machine hive, or into the user hive after DllInstall(..., u"user").
// All of it or none of it is written; a failure also publishes error information with the reason.
HALVX_EXPORT HRESULT DllRegisterServer();

// Removes what DllRegisterServer wrote; the shared AppID, CLSID and TypeLib keys stay.
HALVX_EXPORT HRESULT DllUnregisterServer();

// bInstall true: register (undoing a partial registration on failure); false: unregister.
// A command line of "user" (any case, whole text) switches this process's registration to the
// current user's hive first; null or any other text keeps the machine hive.
HALVX_EXPORT HRESULT DllInstall(BOOL bInstall, LPCOLESTR pszCmdLine);

}  // extern "C"
