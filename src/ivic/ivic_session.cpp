// The IVI-C session layer: COM start per thread, sessions through the global interface table,
// result mapping and the string-result convention.
#include "ivic/ivic_session.h"

#include <cstdint>
#include <string>

#include "halvx/com/class_registry.h"
#include "halvx/com/error_info.h"
#include "halvx/com/global_interface_table.h"
#include "halvx/halvx.hpp"
#include "platform/ivicshared/ivi_session.h"

namespace halvx::ivic {
namespace {

constexpr std::string_view kNoComText = "Could not initialize COM.";
constexpr std::string_view kNoTableText = "Could not access global interface table.";
constexpr std::string_view kNoFetchText = "Could not retrieve pointer to IVI-COM driver from global interface table.";
constexpr std::string_view kNoRegisterText = "Could not register IVI-COM driver pointer in global interface table.";
constexpr std::string_view kNoRevokeText = "Could not remove IVI-COM driver pointer from global interface table.";

// True when this library started COM on the thread.
thread_local bool t_comInitializedHere = false;

class SessionLockScope {
 public:
  explicit SessionLockScope(ViSession vi) : vi_(vi) {}
  ~SessionLockScope() {
    if (locked_) IviSession_Unlock(vi_, nullptr);
  }
  ViStatus Lock() {
    const ViStatus st = IviSession_Lock(vi_, nullptr);
    locked_ = st == 0;
    return st;
  }

 private:
  ViSession vi_;
  bool locked_ = false;
};

DWORD CookieOf(void* data) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(data)); }

}  // namespace

HRESULT EnsureComInitialized() {
  if (t_comInitializedHere) return S_OK;
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (hr == RPC_E_CHANGED_MODE) return S_OK;  // the thread's own apartment serves as well
  if (hr == S_FALSE) {
    CoUninitialize();  // someone else started it; keep their count as it was
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  t_comInitializedHere = true;
  return S_OK;
}

ViStatus GetDriverObject(ViSession vi, ComPtr<IUnknown>* driver) {
  driver->Reset();
  SessionLockScope lock(vi);
  if (vi != 0) {
    if (const ViStatus st = lock.Lock()) return st;
  }
  if (FAILED(EnsureComInitialized())) return SetSessionError(vi, kStatusCannotRecover, kNoComText);
  void* data = nullptr;
  if (const ViStatus st = IviSession_GetDataPtr(vi, &data)) return st;
  ComPtr<IGlobalInterfaceTable> table;
  if (FAILED(com::GetGlobalInterfaceTable(table.GetAddressOf()))) {
    return SetSessionError(vi, kStatusCannotRecover, kNoTableText);
  }
  if (FAILED(table->GetInterfaceFromGlobal(CookieOf(data), IidOf<IUnknown>(),
                                           reinterpret_cast<void**>(driver->GetAddressOf())))) {
    return SetSessionError(vi, kStatusCannotRecover, kNoFetchText);
  }
  return 0;
}

ViStatus MapResultToStatus(ViSession vi, HRESULT hr) {
  if (hr == 0) return 0;
  const ViStatus status = MapComResult(hr);
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.GetAddressOf()) == S_OK && info) {
    com::Bstr description;
    if (SUCCEEDED(info->GetDescription(description.Receive()))) {
      IviSession_SetError(vi, status, description.Utf8().c_str());
    }
  }
  return status;
}

ViStatus SetSessionError(ViSession vi, ViStatus status, std::string_view text) {
  IviSession_SetError(vi, status, std::string(text).c_str());
  return status;
}

ViStatus CopyStringResult(BSTR text, ViChar* buffer, ViInt32 bufferSize) {
  if (!text) {
    if (buffer && bufferSize != 0) {
      buffer[0] = '\0';
      return 0;
    }
    return 1;
  }
  return ivicshared::CopyToCallerBuffer(com::Utf8FromBstr(text), buffer, bufferSize);
}

ViStatus CopyStringResult(std::string_view text, ViChar* buffer, ViInt32 bufferSize) {
  return ivicshared::CopyToCallerBuffer(text, buffer, bufferSize);
}

HRESULT CreateDriverObject(REFIID riid, void** ppv) { return HalvexCreateInstance(nullptr, riid, ppv); }

ViStatus OpenSession(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViConstString optionString, ViSession* vi) {
  if (!vi) return kStatusNullPointer;
  *vi = 0;
  if (FAILED(EnsureComInitialized())) return kStatusFailure;
  ComPtr<IIviDriver> driver;
  if (FAILED(CreateDriverObject(IidOf<IIviDriver>(), reinterpret_cast<void**>(driver.GetAddressOf()))) || !driver) {
    return kStatusFailure;
  }
  com::Bstr resource(resourceName ? resourceName : "");
  com::Bstr options(optionString ? optionString : "");
  const HRESULT initResult = driver->Initialize(resource.Get(), ToVariantBool(idQuery), ToVariantBool(reset), options.Get());
  if (FAILED(initResult)) return MapResultToStatus(0, initResult);

  // From here on the driver is open: a failure closes it again, since an open driver object
  // holds itself through its output channels and would never be freed otherwise.
  ViSession session = 0;
  if (const ViStatus st = IviSession_New(&session)) {
    driver->Close();
    return st;
  }
  ComPtr<IGlobalInterfaceTable> table;
  DWORD cookie = 0;
  ViStatus st = 0;
  if (FAILED(com::GetGlobalInterfaceTable(table.GetAddressOf()))) {
    st = kStatusCannotRecover;
    SetSessionError(0, st, kNoTableText);
  } else if (FAILED(table->RegisterInterfaceInGlobal(driver.Get(), IidOf<IUnknown>(), &cookie))) {
    st = kStatusCannotRecover;
    SetSessionError(0, st, kNoRegisterText);
  } else {
    st = IviSession_SetDataPtr(session, reinterpret_cast<void*>(static_cast<std::uintptr_t>(cookie)));
    if (st) table->RevokeInterfaceFromGlobal(cookie);
  }
  if (st) {
    // A session without its driver could never be closed: give up on it as a whole.
    driver->Close();
    IviSession_Dispose(session);
    return st;
  }
  *vi = session;
  return MapResultToStatus(session, initResult);
}

ViStatus CloseSession(ViSession vi) {
  ComPtr<IUnknown> object;
  if (const ViStatus st = GetDriverObject(vi, &object)) return st;
  ComPtr<IIviDriver> driver;
  HRESULT hr = object.As(&driver);
  if (SUCCEEDED(hr)) hr = driver->Close();
  const ViStatus closeStatus = MapResultToStatus(vi, hr);

  void* data = nullptr;
  ViStatus releaseStatus = IviSession_GetDataPtr(vi, &data);
  if (releaseStatus == 0) {
    ComPtr<IGlobalInterfaceTable> table;
    if (FAILED(com::GetGlobalInterfaceTable(table.GetAddressOf()))) {
      releaseStatus = SetSessionError(vi, kStatusCannotRecover, kNoTableText);
    } else if (FAILED(table->RevokeInterfaceFromGlobal(CookieOf(data)))) {
      releaseStatus = SetSessionError(vi, kStatusCannotRecover, kNoRevokeText);
    }
    const ViStatus disposeStatus = IviSession_Dispose(vi);
    if (releaseStatus == 0) releaseStatus = disposeStatus;
  }
  return closeStatus != 0 ? closeStatus : releaseStatus;
}

}  // namespace halvx::ivic
