// The IVI-C session layer: COM start per thread, sessions through the global interface table,
// result mapping and the string-result convention.
#include "ivic/ivic_session.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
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
    // Unlocking a lock this scope holds fails only for a session already gone, which has no lock left.
    if (locked_) (void)IviSession_Unlock(vi_, nullptr);
  }
  [[nodiscard]] ViStatus Lock() {
    const ViStatus st = IviSession_Lock(vi_, nullptr);
    locked_ = st == VI_SUCCESS;
    return st;
  }
  // Lock, and the session's data pointer from the same look-up.
  [[nodiscard]] ViStatus LockWithData(void** data) {
    const ViStatus st = ivicshared::LockSessionWithData(vi_, data);
    locked_ = st == VI_SUCCESS;
    return st;
  }

 private:
  ViSession vi_;
  bool locked_ = false;
};

// What a session's data slot points to: the driver's registration in the global interface
// table, and the references every call needs, kept here so a call does not fetch them again.
struct SessionData {
  DWORD cookie = 0;
  ComPtr<IUnknown> driver;
  ComPtr<IIviDCPwrOutputs> outputs;  // queried on first use
  // The output the last name resolved to: the collection and its names are fixed while the
  // session is open, so the same name resolves to the same output again.
  std::string lastName;
  IID lastIid{};
  ComPtr<IUnknown> lastOutput;  // the output queried for lastIid
};

// Locks the session (0 is not locked) and finds its data; the data lives until CloseSession
// has disposed of the session, which waits for every other holder of the lock.
[[nodiscard]] ViStatus LockedSessionData(ViSession vi, SessionLockScope& lock, SessionData** data) {
  // Session 0 is no session: its look-up gives the invalid-session status.
  void* slot = nullptr;
  if (const ViStatus st = vi != 0 ? lock.LockWithData(&slot) : IviSession_GetDataPtr(vi, &slot); st != VI_SUCCESS)
    return st;
  if (FAILED(EnsureComInitialized())) return SetSessionError(vi, kStatusCannotRecover, kNoComText);
  *data = static_cast<SessionData*>(slot);
  if (!*data || !(*data)->driver) return SetSessionError(vi, kStatusCannotRecover, kNoFetchText);
  return VI_SUCCESS;
}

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
  const ViStatus st = ivicshared::VisitSessionData(
      vi,
      [](void* slot, void* context) {
        const auto* data = static_cast<const SessionData*>(slot);
        if (data) *static_cast<ComPtr<IUnknown>*>(context) = data->driver;
      },
      driver);
  if (st != VI_SUCCESS) return st;
  if (FAILED(EnsureComInitialized())) return SetSessionError(vi, kStatusCannotRecover, kNoComText);
  if (!*driver) return SetSessionError(vi, kStatusCannotRecover, kNoFetchText);
  return VI_SUCCESS;
}

ViStatus GetRememberedOutput(ViSession vi, ViConstString selector, REFIID iid, ComPtr<IUnknown>* output) {
  output->Reset();
  struct Lookup {
    const char* selector;
    const IID* iid;
    ComPtr<IUnknown>* output;
  } lookup{selector ? selector : "", &iid, output};
  const ViStatus st = ivicshared::VisitSessionData(
      vi,
      [](void* slot, void* context) {
        const auto* data = static_cast<const SessionData*>(slot);
        auto* l = static_cast<Lookup*>(context);
        if (!data || !data->lastOutput || data->lastIid != *l->iid) return;
        // strncmp stops at the selector's end, so a shorter selector is never read past.
        const std::size_t n = data->lastName.size();
        if (std::strncmp(l->selector, data->lastName.c_str(), n) == 0 && l->selector[n] == '\0') {
          *l->output = data->lastOutput;
        }
      },
      &lookup);
  if (st != VI_SUCCESS) return st;
  if (*output && FAILED(EnsureComInitialized())) {
    output->Reset();
    return SetSessionError(vi, kStatusCannotRecover, kNoComText);
  }
  return VI_SUCCESS;
}

ViStatus GetSessionOutput(ViSession vi, std::string_view name, REFIID iid, ComPtr<IUnknown>* output) {
  output->Reset();
  // What one look at the session's data gives: the remembered output when the name and the
  // interface are the last ones, else what is needed to ask the driver.
  struct Lookup {
    std::string_view name;
    const IID* iid;
    ComPtr<IUnknown>* output;
    ComPtr<IUnknown> driver;
    ComPtr<IIviDCPwrOutputs> outputs;
  } lookup{name, &iid, output, {}, {}};
  const ViStatus st = ivicshared::VisitSessionData(
      vi,
      [](void* slot, void* context) {
        const auto* data = static_cast<const SessionData*>(slot);
        auto* l = static_cast<Lookup*>(context);
        if (!data || !data->driver) return;
        if (data->lastOutput && data->lastIid == *l->iid && data->lastName == l->name) {
          *l->output = data->lastOutput;
          return;
        }
        l->driver = data->driver;
        l->outputs = data->outputs;
      },
      &lookup);
  if (st != VI_SUCCESS) return st;
  if (FAILED(EnsureComInitialized())) {
    output->Reset();
    return SetSessionError(vi, kStatusCannotRecover, kNoComText);
  }
  if (*output) return VI_SUCCESS;
  if (!lookup.driver) return SetSessionError(vi, kStatusCannotRecover, kNoFetchText);
  ComPtr<IIviDCPwrOutputs> outputs = lookup.outputs;
  if (!outputs) {
    if (const HRESULT hr = lookup.driver.As(&outputs); FAILED(hr)) return MapResultToStatus(vi, hr);
  }
  // The driver is called without the session's lock, as every other driver call is.
  com::Bstr text(name);
  ComPtr<IIviDCPwrOutput> item;
  const HRESULT hr = outputs->get_Item(text.Get(), item.GetAddressOf());
  if (FAILED(hr)) return MapResultToStatus(vi, hr);
  if (!item || FAILED(item->QueryInterface(iid, reinterpret_cast<void**>(output->GetAddressOf()))) || !*output) {
    output->Reset();
    return kStatusFailure;
  }
  SessionLockScope lock(vi);
  SessionData* data = nullptr;
  if (LockedSessionData(vi, lock, &data) == 0) {
    if (!data->outputs) data->outputs = outputs;
    data->lastName.assign(name);
    data->lastIid = iid;
    data->lastOutput = *output;
  }
  return VI_SUCCESS;
}

ViStatus MapResultToStatus(ViSession vi, HRESULT hr) {
  if (hr == S_OK) return VI_SUCCESS;
  const ViStatus status = MapComResult(hr);
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.GetAddressOf()) == S_OK && info) {
    com::Bstr description;
    if (SUCCEEDED(info->GetDescription(description.Receive()))) {
      // Best effort: the status goes back to the caller even when its text cannot be kept.
      (void)IviSession_SetError(vi, status, description.Utf8().c_str());
    }
  }
  return status;
}

ViStatus MapCallResult(ViSession vi, HRESULT hr, const CallSite& site) {
  if (hr != E_NOTIMPL) return MapResultToStatus(vi, hr);
  if (site.parameter.empty()) {
    return SetSessionError(vi, HALVX_ERROR_FUNCTION_NOT_SUPPORTED,
                           FormatIviCMessage(HALVX_ERROR_FUNCTION_NOT_SUPPORTED, {site.function}));
  }
  const std::string value = std::to_string(site.value);
  return SetSessionError(vi, HALVX_ERROR_VALUE_NOT_SUPPORTED,
                         FormatIviCMessage(HALVX_ERROR_VALUE_NOT_SUPPORTED, {value, site.parameter, site.function}));
}

ViStatus MapAttributeResult(ViSession vi, HRESULT hr, std::string_view attribute) {
  if (hr != E_NOTIMPL) return MapResultToStatus(vi, hr);
  return SetSessionError(vi, HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED,
                         FormatIviCMessage(HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED, {attribute}));
}

ViStatus ReportOutOfMemory(ViSession vi) noexcept {
  // The table's texts are literals, so the text needs no copy of its own here. Best effort: the
  // status goes back to the caller even when its text cannot be kept.
  (void)IviSession_SetError(vi, kStatusOutOfMemory, IviCMessageText(kStatusOutOfMemory).data());
  return kStatusOutOfMemory;
}

ViStatus SetSessionError(ViSession vi, ViStatus status, std::string_view text) {
  // Best effort: the status goes back to the caller even when its text cannot be kept.
  (void)IviSession_SetError(vi, status, std::string(text).c_str());
  return status;
}

ViStatus CopyStringResult(BSTR text, ViChar* buffer, ViInt32 bufferSize) {
  if (!text) {
    if (buffer && bufferSize != 0) {
      buffer[0] = '\0';
      return VI_SUCCESS;
    }
    return 1;
  }
  return ivicshared::CopyToCallerBuffer(com::Utf8FromBstr(text), buffer, bufferSize);
}

ViStatus CopyStringResult(std::string_view text, ViChar* buffer, ViInt32 bufferSize) {
  return ivicshared::CopyToCallerBuffer(text, buffer, bufferSize);
}

HRESULT CreateDriverObject(REFIID riid, void** ppv) { return HalvexCreateInstance(nullptr, riid, ppv); }

ViStatus OpenSession(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViConstString optionString,
                     ViSession* vi) {
  if (!vi) return kStatusNullPointer;
  *vi = 0;
  if (FAILED(EnsureComInitialized())) return kStatusFailure;
  ComPtr<IIviDriver> driver;
  const HRESULT created = CreateDriverObject(IidOf<IIviDriver>(), reinterpret_cast<void**>(driver.GetAddressOf()));
  // A creation that failed for want of memory says so in the thread's error.
  if (created == E_OUTOFMEMORY) return ReportOutOfMemory(0);
  if (FAILED(created) || !driver) return kStatusFailure;
  com::Bstr resource(resourceName ? resourceName : "");
  com::Bstr options(optionString ? optionString : "");
  const HRESULT initResult =
      driver->Initialize(resource.Get(), ToVariantBool(idQuery), ToVariantBool(reset), options.Get());
  if (FAILED(initResult)) return MapResultToStatus(0, initResult);

  // From here on the driver is open: a failure closes it again, since an open driver object
  // holds itself through its output channels and would never be freed otherwise.
  ViSession session = 0;
  if (const ViStatus st = IviSession_New(&session)) {
    // The session's failure is the one to report; the driver is closed so that it can be freed.
    (void)driver->Close();
    return st;
  }
  ComPtr<IGlobalInterfaceTable> table;
  std::unique_ptr<SessionData> data(new (std::nothrow) SessionData);
  ViStatus st = VI_SUCCESS;
  if (!data) {
    st = ReportOutOfMemory(0);
  } else if (FAILED(com::GetGlobalInterfaceTable(table.GetAddressOf()))) {
    st = SetSessionError(0, kStatusCannotRecover, kNoTableText);
  } else if (const HRESULT registered =
                 table->RegisterInterfaceInGlobal(driver.Get(), IidOf<IUnknown>(), &data->cookie);
             FAILED(registered)) {
    st = registered == E_OUTOFMEMORY ? ReportOutOfMemory(0) : SetSessionError(0, kStatusCannotRecover, kNoRegisterText);
  } else if (FAILED(driver.As(&data->driver))) {
    st = SetSessionError(0, kStatusCannotRecover, kNoFetchText);
    // Undoing on a failure path: the failure reported is the one above.
    (void)table->RevokeInterfaceFromGlobal(data->cookie);
  } else {
    st = IviSession_SetDataPtr(session, data.get());
    if (st != VI_SUCCESS) {
      // Undoing on a failure path: the failure reported is the one above.
      (void)table->RevokeInterfaceFromGlobal(data->cookie);
    } else {
      data.release();  // owned by the session from here; CloseSession frees it
    }
  }
  if (st != VI_SUCCESS) {
    // A session without its driver could never be closed: give up on it as a whole. What the
    // caller learns is why the session could not be made, not how the undoing went.
    (void)driver->Close();
    (void)IviSession_Dispose(session);
    return st;
  }
  *vi = session;
  return MapResultToStatus(session, initResult);
}

ViStatus CloseSession(ViSession vi) {
  ComPtr<IUnknown> object;
  if (const ViStatus st = GetDriverObject(vi, &object); st != VI_SUCCESS) return st;
  ComPtr<IIviDriver> driver;
  HRESULT hr = object.As(&driver);
  if (SUCCEEDED(hr)) hr = driver->Close();
  const ViStatus closeStatus = MapResultToStatus(vi, hr);
  // The session's error goes with the session: a failed Close leaves its text with the thread.
  std::string closeError;
  if (closeStatus != VI_SUCCESS) {
    ViStatus stored = VI_SUCCESS;
    const ViStatus needed = IviSession_GetError(vi, 0, &stored, nullptr);
    if (needed > 1) {
      closeError.resize(static_cast<std::size_t>(needed));
      if (IviSession_GetError(vi, needed, &stored, closeError.data()) != 0) closeError.clear();
      closeError.resize(std::min(closeError.size(), static_cast<std::size_t>(needed - 1)));
    }
  }

  // Held until the session is gone, so a second close waits and then finds no session instead
  // of data being freed under it.
  SessionLockScope lock(vi);
  void* slot = nullptr;
  ViStatus releaseStatus = lock.Lock();
  if (releaseStatus == VI_SUCCESS) releaseStatus = IviSession_GetDataPtr(vi, &slot);
  if (releaseStatus == VI_SUCCESS && slot) {
    SessionData* data = static_cast<SessionData*>(slot);
    ComPtr<IGlobalInterfaceTable> table;
    if (FAILED(com::GetGlobalInterfaceTable(table.GetAddressOf()))) {
      releaseStatus = SetSessionError(vi, kStatusCannotRecover, kNoTableText);
    } else if (FAILED(table->RevokeInterfaceFromGlobal(data->cookie))) {
      releaseStatus = SetSessionError(vi, kStatusCannotRecover, kNoRevokeText);
    }
    const ViStatus disposeStatus = IviSession_Dispose(vi);
    // Disposed (no other thread holds the lock any more, none can take it): the data can go. A
    // dispose that failed in its own book-keeping may still have ended the session; then too.
    void* left = nullptr;
    if (disposeStatus == VI_SUCCESS || IviSession_GetDataPtr(vi, &left) == ivicshared::kStatusInvalidSession) {
      delete data;
      // Best effort, as for every error text: the close's status is returned all the same.
      if (closeStatus != VI_SUCCESS) (void)IviSession_SetError(0, closeStatus, closeError.c_str());
    }
    if (releaseStatus == VI_SUCCESS) releaseStatus = disposeStatus;
  }
  return closeStatus != VI_SUCCESS ? closeStatus : releaseStatus;
}

}  // namespace halvx::ivic
