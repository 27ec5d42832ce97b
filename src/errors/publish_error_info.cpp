// Builds an error information record and makes it the thread's current one.
#include "errors/publish_error_info.h"

#include "halvx/com/com_ptr.h"

namespace halvx::errors {
namespace {

bool HasText(LPCOLESTR text) { return text && text[0] != u'\0'; }

}  // namespace

HRESULT PublishErrorInfo(LPCOLESTR source, LPCOLESTR description, DWORD helpContext, LPCOLESTR helpFile, REFIID iid,
                         HRESULT code) {
  return PublishErrorInfoWith(&::CreateErrorInfo, source, description, helpContext, helpFile, iid, code);
}

HRESULT PublishErrorInfoWith(CreateErrorInfoFunction create, LPCOLESTR source, LPCOLESTR description, DWORD helpContext,
                             LPCOLESTR helpFile, REFIID iid, HRESULT code) {
  ComPtr<ICreateErrorInfo> record;
  if (create && SUCCEEDED(create(record.ReleaseAndGetAddressOf())) && record) {
    // The setters only fail for want of memory; a record missing a field still beats none.
    (void)record->SetGUID(iid);
    if (HasText(source)) (void)record->SetSource(source);
    if (helpContext != 0 && HasText(helpFile)) {
      (void)record->SetHelpFile(helpFile);
      (void)record->SetHelpContext(helpContext);
    }
    (void)record->SetDescription(description ? description : u"");
    ComPtr<IErrorInfo> info;
    // Publishing with reserved 0 cannot fail.
    if (SUCCEEDED(record.As(&info))) (void)SetErrorInfo(0, info.Get());
  }
  return code == S_OK ? DISP_E_EXCEPTION : code;
}

}  // namespace halvx::errors
