// The error information object and the calling thread's current one.
#include "halvx/com/error_info.h"

#include <span>
#include <utility>

#include "halvx/com/com_ptr.h"
#include "halvx/com/object.h"

namespace halvx::com {
namespace {

// Holds the fields set through ICreateErrorInfo and hands them back through IErrorInfo; each
// getter returns a copy that the caller owns.
class ErrorInfo : public ObjectRoot, public IErrorInfo, public ICreateErrorInfo {
 public:
  static std::span<const InterfaceMapEntry> InterfaceMap() {
    static const InterfaceMapEntry map[] = {
        HX_INTERFACE_ENTRY(ErrorInfo, IErrorInfo),
        HX_INTERFACE_ENTRY(ErrorInfo, ICreateErrorInfo),
    };
    return map;
  }

  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_POINTER;
    *guid = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* s) override { return Copy(source_, s); }
  HRESULT GetDescription(BSTR* s) override { return Copy(description_, s); }
  HRESULT GetHelpFile(BSTR* s) override { return Copy(helpFile_, s); }
  HRESULT GetHelpContext(DWORD* ctx) override {
    if (!ctx) return E_POINTER;
    *ctx = helpContext_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID guid) override {
    guid_ = guid;
    return S_OK;
  }
  HRESULT SetSource(LPCOLESTR s) override { return Store(s, source_); }
  HRESULT SetDescription(LPCOLESTR s) override { return Store(s, description_); }
  HRESULT SetHelpFile(LPCOLESTR s) override { return Store(s, helpFile_); }
  HRESULT SetHelpContext(DWORD ctx) override {
    helpContext_ = ctx;
    return S_OK;
  }

 private:
  // Returns a fresh BSTR of the same length for the caller to free; a field that was never set
  // gives a null BSTR and S_OK.
  [[nodiscard]] static HRESULT Copy(const Bstr& from, BSTR* to) {
    if (!to) return E_POINTER;
    *to = from.Get() ? SysAllocStringLen(from.Get(), from.Length()) : nullptr;
    return (from.Get() && !*to) ? E_OUTOFMEMORY : S_OK;
  }
  // A null s clears the field; only a failed copy of a non-null s is reported.
  [[nodiscard]] static HRESULT Store(LPCOLESTR s, Bstr& to) {
    to = Bstr(s);
    return (s && !to.Get()) ? E_OUTOFMEMORY : S_OK;
  }

  GUID guid_ = GUID_NULL;
  Bstr source_, description_, helpFile_;
  DWORD helpContext_ = 0;
};

// A raw pointer, so that clearing it (every API call does) is a plain thread-local access; the
// releaser is constructed the first time a thread stores an object, to release what the thread
// leaves behind when it ends.
thread_local IErrorInfo* t_current = nullptr;

// The write to armed in SetErrorInfo touches this thread_local and so schedules its destructor at
// thread exit; the flag itself is never read.
struct ThreadErrorInfoReleaser {
  bool armed = false;
  ~ThreadErrorInfoReleaser() {
    if (t_current) t_current->Release();
    t_current = nullptr;
  }
};
thread_local ThreadErrorInfoReleaser t_releaser;

}  // namespace
}  // namespace halvx::com

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  if (!out) return E_POINTER;
  return halvx::com::ComObject<halvx::com::ErrorInfo>::CreateObject(nullptr, IidOf<ICreateErrorInfo>(),
                                                                    reinterpret_cast<void**>(out));
}

// The new object is referenced before the old one is released, so passing the current object again
// keeps it alive. Passing null clears the thread's object.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
  if (reserved != 0) return E_INVALIDARG;
  IErrorInfo*& current = halvx::com::t_current;
  if (!info && !current) return S_OK;
  if (info) {
    info->AddRef();
    halvx::com::t_releaser.armed = true;  // the first use registers the thread's clean-up
  }
  IErrorInfo* old = current;
  current = info;
  if (old) old->Release();
  return S_OK;
}

// Moves the thread's object and its reference to the caller, so a second call returns S_FALSE and
// null until something is set again.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  *info = std::exchange(halvx::com::t_current, nullptr);
  return *info ? S_OK : S_FALSE;
}
