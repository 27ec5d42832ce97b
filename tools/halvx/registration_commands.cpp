// `halvx register` and `halvx unregister`: the driver's class registration through the
// module's entry points.
#include <string>

#include "commands.h"
#include "halvx/com/bstr.h"
#include "halvx/com/error_info.h"
#include "halvx/module.h"

namespace halvx::cli {

int RunRegister(Context& context, bool install, bool perUser) {
  // The first argument selects install or uninstall; "user" asks for per-user registration, and
  // null asks for a machine-wide one.
  const HRESULT hr = DllInstall(install ? 1 : 0, perUser ? u"user" : nullptr);
  const std::string scope = perUser ? "for the current user" : "machine-wide";
  if (FAILED(hr)) {
    std::string reason;
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands over the thread's error object, if the failed call set one, so this code
    // must Release it.
    if (GetErrorInfo(0, &info) == S_OK && info) {
      halvx::com::Bstr description;
      if (SUCCEEDED(info->GetDescription(description.Receive()))) reason = description.Utf8();
      info->Release();
    }
    context.Fail("registration",
                 std::string(install ? "registration " : "unregistration ") + scope + " failed: status " +
                     StatusHex(hr) + (reason.empty() ? "" : ": " + reason),
                 hr);
    return kExitFailure;
  }
  // On success, prints which action was taken and its scope.
  context.Print(Record().Add(install ? "registered" : "unregistered", true).Add("scope", perUser ? "user" : "machine"));
  return kExitOk;
}

}  // namespace halvx::cli
