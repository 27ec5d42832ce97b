// halvx-regsvr: writes or removes the driver's class registration (after installing the
// library; installing does not register by itself).
#include <cstdio>
#include <cstring>
#include <string>

#include "halvx/com/bstr.h"
#include "halvx/com/error_info.h"
#include "halvx/module.h"

namespace {

// Printed to stdout for --help and to stderr, with exit code 2, after a usage mistake.
constexpr char kUsage[] =
    "Usage: halvx-regsvr register [--user]\n"
    "       halvx-regsvr unregister [--user]\n"
    "\n"
    "Registers (or unregisters) the driver's classes, ProgIDs and type library with the\n"
    "library file this tool runs against. Machine-wide registration goes to\n"
    "/etc/halvx/registry/machine.reg and needs the rights to write there; --user registers for\n"
    "the current user only ($XDG_CONFIG_HOME/halvx/registry/user.reg, else\n"
    "~/.config/halvx/registry/user.reg). HALVX_REGISTRY=<folder> puts both files in that folder.\n";

// Reads the calling thread's pending error object and returns its description as UTF-8, or an
// empty string when there is none or the description cannot be read; the object handed out is
// released here.
std::string ErrorDescription() {
  IErrorInfo* info = nullptr;
  std::string text;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    halvx::com::Bstr description;
    if (SUCCEEDED(info->GetDescription(description.Receive()))) text = description.Utf8();
    info->Release();
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  bool doRegister = false;
  bool perUser = false;
  bool haveCommand = false;
  // A --help anywhere wins at once with exit 0; --user may come before or after the command and
  // may repeat, while a second command word is rejected as unexpected.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(arg, "--user") == 0) {
      perUser = true;
    } else if (!haveCommand && (std::strcmp(arg, "register") == 0 || std::strcmp(arg, "unregister") == 0)) {
      haveCommand = true;
      doRegister = std::strcmp(arg, "register") == 0;
    } else {
      std::fprintf(stderr, "halvx-regsvr: unexpected argument '%s'\n\n%s", arg, kUsage);
      return 2;
    }
  }
  if (!haveCommand) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // 1 asks for registration and 0 for removal; "user" selects the per-user files, a null scope the
  // machine-wide one.
  const HRESULT hr = DllInstall(doRegister ? 1 : 0, perUser ? u"user" : nullptr);
  const char* scope = perUser ? "for the current user" : "machine-wide";
  // On failure the result is shown as eight hex digits, followed by the error description only
  // when one was found.
  if (FAILED(hr)) {
    const std::string reason = ErrorDescription();
    std::fprintf(stderr, "halvx-regsvr: %s %s failed (0x%08X)%s%s\n", doRegister ? "registration" : "unregistration",
                 scope, static_cast<unsigned>(hr), reason.empty() ? "" : ": ", reason.c_str());
    return 1;
  }
  std::printf("halvx-regsvr: driver %s %s\n", doRegister ? "registered" : "unregistered", scope);
  return 0;
}
