// The session the sub-commands work on, and how results and errors are printed.
#include <cctype>
#include <cstdio>
#include <string>

#include "context.h"

namespace halvx::cli {
namespace {

// The session's (or, with vi 0, the thread's) last error description, ready for a terminal: the
// driver's own line breaks (before the detail of a message) start indented lines. The driver has
// escaped what came from the instrument already, so its backslashes are left as they are; any
// other control character is escaped here.
std::string ErrorText(ViSession vi, ViStatus* code) {
  *code = 0;
  const ViStatus needed = halvx_GetError(vi, code, 0, nullptr);
  if (needed <= 0) return {};
  std::string text(static_cast<std::size_t>(needed), '\0');
  if (halvx_GetError(vi, code, needed, text.data()) != 0) return {};
  text.resize(static_cast<std::size_t>(needed) - 1);
  std::string shown;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find("\r\n", start);
    shown += TerminalLines(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    shown += "\n  ";
    start = end + 2;
  }
  return shown;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Context::~Context() {
  if (vi_) halvx_close(vi_);
}

int Context::Open() {
  std::string resource = globals_.resource;
  if (resource.empty()) {
    if (!globals_.simulate) {
      Fail("no instrument given: use --resource RESOURCE (or a logical name), or --simulate");
      return kExitUsage;
    }
    // A simulated session needs a name, not an instrument.
    resource = "TCPIP0::127.0.0.1::5025::SOCKET";
  }
  // A command line reports what the instrument refused, unless the user's options say otherwise.
  std::string options = globals_.simulate ? "Simulate=true" : "";
  if (Lower(globals_.options).find("queryinstrstatus") == std::string::npos)
    options += std::string(options.empty() ? "" : ", ") + "QueryInstrStatus=true";
  // The time-out bounds the open (connect, name look-up) as well as every later call.
  if (globals_.timeoutMs > 0)
    options += std::string(options.empty() ? "" : ", ") + "IoTimeout=" + std::to_string(globals_.timeoutMs);
  if (!globals_.options.empty()) options += (options.empty() ? "" : ", ") + globals_.options;
  ViSession vi = 0;
  const ViStatus status = halvx_InitWithOptions(resource.c_str(), globals_.idQuery ? VI_TRUE : VI_FALSE,
                                                globals_.reset ? VI_TRUE : VI_FALSE, options.c_str(), &vi);
  if (status < 0) {
    ViStatus code = 0;
    const std::string text = ErrorText(VI_NULL, &code);
    Fail("cannot open " + resource + ": status " + StatusHex(status) + (text.empty() ? "" : ": " + text), status);
    return kExitDriver;
  }
  vi_ = vi;
  if (status > 0) Check(status, "opening " + resource);
  return kExitOk;
}

bool Context::Check(ViStatus status, const std::string& what) {
  if (status == 0) return true;
  ViStatus code = 0;
  const std::string text = ErrorText(vi_, &code);
  if (status > 0) {
    std::fprintf(stderr, "halvx: warning: %s: status %s%s%s\n", what.c_str(), StatusHex(status).c_str(), text.empty() ? "" : ": ",
                 text.c_str());
    return true;
  }
  std::string message = what + " failed: status " + StatusHex(status) + (text.empty() ? "" : ": " + text);
  // The instrument said no: its own words are in its error queue, which the next session's
  // initialization would clear.
  std::vector<std::pair<int, std::string>> errors;
  if (status == HALVX_ERROR_INSTRUMENT_STATUS && DrainInstrumentErrors(&errors) == 0)
    for (const auto& [number, description] : errors)
      message += "\n  instrument error " + std::to_string(number) + ", " + TerminalText(description);
  Fail(message, status);
  return false;
}

ViStatus Context::DrainInstrumentErrors(std::vector<std::pair<int, std::string>>* errors) {
  // The queue holds a few dozen entries at most; the bound keeps a broken reply from looping.
  for (int i = 0; i < 64; ++i) {
    ViInt32 code = 0;
    char message[256] = "";
    if (const ViStatus status = halvx_error_query(vi_, &code, message); status < 0) return status;
    if (code == 0) break;
    errors->emplace_back(code, message);
  }
  return 0;
}

bool Context::ReadInstrumentErrors(std::vector<std::pair<int, std::string>>* errors) {
  // The session still holds the failed query's description.
  const ViStatus status = DrainInstrumentErrors(errors);
  return status >= 0 || Check(status, "error query");
}

void Context::Fail(const std::string& message, long long code) {
  // Parts that came from the instrument are escaped already; this also covers names and paths
  // from the command line and the configuration store.
  std::fprintf(stderr, "halvx: %s\n", TerminalLines(message).c_str());
  if (globals_.json) {
    Record error;
    if (code != 0) error.Add("status", StatusHex(code)).Add("code", static_cast<std::int64_t>(static_cast<ViStatus>(code)));
    error.Add("message", message);
    std::printf("%s\n", ToJson(Record().Add("error", error)).c_str());
  }
}

void Context::Print(const Record& result) const {
  if (globals_.json) {
    std::printf("%s\n", ToJson(result).c_str());
  } else {
    std::fputs(ToText(result).c_str(), stdout);
  }
  std::fflush(stdout);
}

}  // namespace halvx::cli
