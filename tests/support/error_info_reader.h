// Reads (and so takes) the calling thread's error information in tests.
#pragma once

#include <string>

#include "halvx/com/error_info.h"

namespace halvx::testing {

struct ErrorInfoRecord {
  bool present = false;
  std::string description, source, helpFile;
  DWORD helpContext = 0;
  GUID iid = GUID_NULL;
};

// GetErrorInfo hands over the thread's error object and clears it, so a second call finds nothing
// and returns present false. Each text is filled only when its getter succeeds, and Release drops
// the reference received.
inline ErrorInfoRecord TakeErrorInfo() {
  ErrorInfoRecord r;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return r;
  r.present = true;
  com::Bstr text;
  if (SUCCEEDED(info->GetDescription(text.Receive()))) r.description = text.Utf8();
  if (SUCCEEDED(info->GetSource(text.Receive()))) r.source = text.Utf8();
  if (SUCCEEDED(info->GetHelpFile(text.Receive()))) r.helpFile = text.Utf8();
  info->GetHelpContext(&r.helpContext);
  info->GetGUID(&r.iid);
  info->Release();
  return r;
}

}  // namespace halvx::testing
