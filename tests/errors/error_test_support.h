// Test helpers of the errors layer: a settable call context and a snapshot of the thread's
// error information.
#pragma once

#include <string>

#include "errors/call_context.h"
#include "halvx/com/bstr.h"
#include "halvx/com/com_ptr.h"
#include "halvx/com/error_info.h"

namespace halvx::errors::testing {

inline constexpr CLSID kTestDriverClass = com::MakeGuid("{5A1E0C3D-7B2F-4E61-9D08-3C4B5A6F7E81}");
inline constexpr IID kTestOutputIid = com::MakeGuid("{47ED51B8-A398-11D4-BA58-000064657374}");

// Answers with whatever descriptor the test set; E_FAIL when none, as outside a method frame.
class FakeCallContext final : public ICallContextProvider {
 public:
  HRESULT GetCurrentCallContext(const MethodDescriptor** out) override {
    *out = current;
    return current ? S_OK : E_FAIL;
  }
  const MethodDescriptor* current = nullptr;
};

struct ErrorInfoSnapshot {
  bool present = false;
  GUID iid = GUID_NULL;
  std::string source;
  std::string description;
  std::string helpFile;
  DWORD helpContext = 0;
};

// Takes (and so clears) the calling thread's error information.
inline ErrorInfoSnapshot TakeThreadErrorInfo() {
  ErrorInfoSnapshot snapshot;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK || !info) return snapshot;
  snapshot.present = true;
  info->GetGUID(&snapshot.iid);
  com::Bstr text;
  info->GetSource(text.Receive());
  snapshot.source = text.Utf8();
  info->GetDescription(text.Receive());
  snapshot.description = text.Utf8();
  info->GetHelpFile(text.Receive());
  snapshot.helpFile = text.Utf8();
  info->GetHelpContext(&snapshot.helpContext);
  return snapshot;
}

// Leaves error information with the given description on the calling thread, as a failing
// I/O call would.
inline void LeavePendingErrorInfo(const char16_t* description) {
  ComPtr<ICreateErrorInfo> record;
  if (FAILED(CreateErrorInfo(record.ReleaseAndGetAddressOf()))) return;
  if (description) record->SetDescription(description);
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(record.As(&info))) SetErrorInfo(0, info.Get());
}

}  // namespace halvx::errors::testing
