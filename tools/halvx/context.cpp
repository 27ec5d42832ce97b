// The session the sub-commands work on, and how results and errors are printed.
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "context.h"
#include "status_kinds.h"

namespace halvx::cli {
namespace {

// The session's (or, with vi 0, the thread's) last error: its status in *code and its description
// as the driver wrote it (what came from the instrument is escaped already).
std::string ErrorText(ViSession vi, ViStatus* code) {
  *code = 0;
  const ViStatus needed = halvx_GetError(vi, code, 0, nullptr);
  if (needed <= 0) return {};
  std::string text(static_cast<std::size_t>(needed), '\0');
  if (halvx_GetError(vi, code, needed, text.data()) != 0) return {};
  text.resize(static_cast<std::size_t>(needed) - 1);
  return text;
}

// The fixed text of a status, for a failure whose description the session no longer holds.
std::string FixedText(ViSession vi, ViStatus status) {
  char text[512] = "";
  if (halvx_error_message(vi, status, text) < 0) return {};
  return text;
}

// A description for a warning on a terminal: the driver's line breaks (before the detail of a
// message) start indented lines; the driver's backslash escapes are left as they are.
std::string WarningText(std::string_view text) {
  std::string shown;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find("\r\n", start);
    shown += TerminalLines(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    shown += "\n  ";
    start = end + 2;
  }
  return shown;
}

// A description on one line: the driver's own name in front goes (the line names the tool), the
// detail after a line break follows after a blank.
std::string OneLine(std::string_view text) {
  constexpr std::string_view kSource = "Halvex: ";
  if (text.substr(0, kSource.size()) == kSource) text.remove_prefix(kSource.size());
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    line.push_back(text[i] == '\n' ? ' ' : text[i]);
  }
  return line;
}

// The reason a failure line shows: the description without what the line says already. A failed
// open is described as "<kind of error>: <VISA description>: <resource>: <reason>." with
// "Failed to open VISA resource." on a line of its own: the reason is what follows the resource.
// Any other description that starts with its status's fixed text keeps what follows that text.
std::string Reason(std::string_view description, std::string_view fixed, std::string_view resource, bool opening) {
  constexpr std::string_view kSource = "Halvex: ";
  std::string_view text = description;
  if (text.substr(0, kSource.size()) == kSource) text.remove_prefix(kSource.size());
  const std::string_view first = text.substr(0, text.find("\r\n"));
  const std::string marker = std::string(resource) + ": ";
  if (const std::size_t at = first.rfind(marker); opening && !resource.empty() && at != std::string_view::npos) {
    std::string_view reason = first.substr(at + marker.size());
    if (!reason.empty() && reason.back() == '.') reason.remove_suffix(1);
    if (!reason.empty()) return OneLine(reason);
  }
  if (!fixed.empty() && text.size() > fixed.size() + 2 && text.substr(0, fixed.size()) == fixed &&
      text.substr(fixed.size(), 2) == ": ")
    return OneLine(text.substr(fixed.size() + 2));
  return OneLine(text);
}

// Text of the tool's own for a terminal, kept on one line whatever the user gave it.
std::string ShownOnOneLine(std::string_view text) {
  std::string shown;
  for (const char c : TerminalLines(text)) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
  return shown;
}

std::string HintFor(ViStatus status, bool opening) {
  switch (KindOf(status)) {
    case FailureKind::kTimeout:
      return "the instrument did not answer in time: check that it is on and connected, or allow longer with --timeout "
             "MS";
    case FailureKind::kConnection:
      return opening ? "check that the instrument is on and reachable, and the host and port of the resource" : "";
    case FailureKind::kUnknownResource:
      return "a resource looks like TCPIP0::host::5025::SOCKET, TCPIP0::host::inst0::INSTR or ASRL/dev/ttyUSB0::INSTR; "
             "`halvx config list` shows the logical names";
    default: return "";
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Context::~Context() {
  if (vi_) halvx_close(vi_);
}

int Context::Open(OpenMode mode) {
  std::string resource = globals_.resource;
  if (resource.empty()) {
    if (!globals_.simulate) {
      Fail("usage error", "no instrument given: use --resource RESOURCE (or a logical name), or --simulate");
      return kExitUsage;
    }
    // A simulated session needs a name, not an instrument.
    resource = "TCPIP0::127.0.0.1::5025::SOCKET";
  }
  std::string options = globals_.simulate ? "Simulate=true" : "";
  const bool userChoosesStatusCheck = Lower(globals_.options).find("queryinstrstatus") != std::string::npos;
  if (mode == OpenMode::kAsFound) {
    // The status check is what clears at opening ("*CLS") and reads the event status register
    // after each call; a choice of the user's would undo what the command is for. A stored
    // session's choice is overridden by the option string.
    if (userChoosesStatusCheck) {
      Fail("usage error",
           "this command shows the instrument as found and opens without the status check; leave "
           "QueryInstrStatus out of --options");
      return kExitUsage;
    }
    options += std::string(options.empty() ? "" : ", ") + "QueryInstrStatus=false";
  } else if (!userChoosesStatusCheck) {
    // A command line reports what the instrument refused, unless the user's options say otherwise.
    options += std::string(options.empty() ? "" : ", ") + "QueryInstrStatus=true";
  }
  // The time-out bounds the open (connect, name look-up) as well as every later call.
  if (globals_.timeoutMs > 0)
    options += std::string(options.empty() ? "" : ", ") + "IoTimeout=" + std::to_string(globals_.timeoutMs);
  if (!globals_.options.empty()) options += (options.empty() ? "" : ", ") + globals_.options;
  ViSession vi = 0;
  const ViStatus status = halvx_InitWithOptions(resource.c_str(), globals_.idQuery ? VI_TRUE : VI_FALSE,
                                                globals_.reset ? VI_TRUE : VI_FALSE, options.c_str(), &vi);
  if (status < 0) {
    ViStatus code = 0;
    std::string text = ErrorText(VI_NULL, &code);
    const std::string fixed = FixedText(VI_NULL, status);
    if (code != status) text = fixed;
    Report({.label = std::string(FailureLabel(status, true)),
            .reason = Reason(text, fixed, resource, true),
            .status = status,
            .hint = HintFor(status, true),
            .description = OneLine(text)});
    return kExitDriver;
  }
  vi_ = vi;
  if (status > 0) Check(status, "opening " + resource);
  return kExitOk;
}

bool Context::Check(ViStatus status, const std::string& what) {
  if (status == 0) return true;
  ViStatus code = 0;
  std::string text = ErrorText(vi_, &code);
  const std::string fixed = FixedText(vi_, status);
  if (code != status) text = fixed;
  if (status > 0) {
    std::fprintf(stderr, "halvx: warning: %s: status %s%s%s\n", what.c_str(), StatusHex(status).c_str(),
                 text.empty() ? "" : ": ", WarningText(text).c_str());
    return true;
  }
  Failure failure{.label = std::string(FailureLabel(status, false)),
                  .operation = what,
                  .reason = Reason(text, fixed, "", false),
                  .status = status,
                  .hint = HintFor(status, false),
                  .description = OneLine(text)};
  // The instrument said no: its own words are in its error queue, which the next session's
  // initialization would clear.
  if (status == HALVX_ERROR_INSTRUMENT_STATUS && DrainInstrumentErrors(&failure.instrumentErrors) == 0)
    failure.hint = ProtectionHint(failure.instrumentErrors);
  Report(failure);
  return false;
}

std::string Context::ProtectionHint(const std::vector<std::pair<int, std::string>>& errors) {
  // A tripped protection keeps the output off: switching it on is a settings conflict.
  constexpr int kSettingsConflict = -221;
  bool conflict = false;
  for (const auto& entry : errors) conflict = conflict || entry.first == kSettingsConflict;
  ViInt32 questionable = 0;
  if (!conflict || halvx_GetAttributeViInt32(vi_, "", HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION, &questionable) < 0)
    return {};
  const bool ov = (questionable & 1) != 0, oc = (questionable & 2) != 0;
  if (!ov && !oc) return {};
  const char* which = ov && oc ? "over-voltage and over-current protections have"
                      : ov     ? "over-voltage protection has"
                               : "over-current protection has";
  return std::string("the output's ") + which + " tripped: remove the cause, then run `halvx protection clear`";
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

std::string Context::ResourceShown() const {
  return globals_.resource.empty() ? "simulated instrument" : globals_.resource;
}

void Context::Report(const Failure& failure) {
  const StatusKind* row = failure.status != 0 ? FindStatusKind(failure.status) : nullptr;
  // What the instrument said, when it said anything, is the reason; the driver's words otherwise.
  std::string shownReason = ShownOnOneLine(failure.reason), reason = failure.reason;
  if (!failure.instrumentErrors.empty()) {
    shownReason.clear(), reason.clear();
    for (const auto& [number, message] : failure.instrumentErrors) {
      const std::string separator = reason.empty() ? "" : "; ";
      shownReason += separator + std::to_string(number) + ", " + TerminalText(message);
      reason += separator + std::to_string(number) + ", " + message;
    }
  }
  std::string line = ShownOnOneLine(failure.label + ": " + ResourceShown() + ": " +
                                    (failure.operation.empty() ? "" : failure.operation + ": ")) +
                     shownReason;
  if (failure.status != 0) line += " (" + (row ? std::string(row->name) + ", " : "") + StatusHex(failure.status) + ")";
  std::fprintf(stderr, "halvx: %s\n", line.c_str());
  if (!failure.hint.empty() && hints_) std::fprintf(stderr, "halvx: hint: %s\n", ShownOnOneLine(failure.hint).c_str());
  if (!globals_.json) return;
  Record error;
  error.Add("kind", failure.label).Add("resource", ResourceShown());
  if (!failure.operation.empty()) error.Add("operation", failure.operation);
  error.Add("message", reason);
  if (!failure.description.empty()) error.Add("description", failure.description);
  if (failure.status != 0) {
    error.Add("status", StatusHex(failure.status)).Add("code", static_cast<std::int64_t>(failure.status));
    if (row) error.Add("name", std::string(row->name));
  }
  if (!failure.instrumentErrors.empty()) {
    std::vector<Value> list;
    for (const auto& [number, message] : failure.instrumentErrors)
      list.push_back(Record().Add("code", number).Add("message", message));
    error.Add("instrument_errors", list);
  }
  if (!failure.hint.empty()) error.Add("hint", failure.hint);
  std::printf("%s\n", ToJson(Record().Add("error", error)).c_str());
  std::fflush(stdout);
}

void Context::Fail(std::string_view kind, const std::string& message, long long code) {
  // Parts that came from the instrument are escaped already; this also covers names and paths
  // from the command line and the configuration store.
  std::fprintf(stderr, "halvx: %s\n", TerminalLines(message).c_str());
  if (globals_.json) {
    Record error;
    error.Add("kind", std::string(kind)).Add("message", message);
    if (code != 0)
      error.Add("status", StatusHex(code)).Add("code", static_cast<std::int64_t>(static_cast<ViStatus>(code)));
    std::printf("%s\n", ToJson(Record().Add("error", error)).c_str());
    std::fflush(stdout);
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
