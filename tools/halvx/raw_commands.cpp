// `halvx raw write|query|read`: raw messages, and what the instrument made of them.
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "raw_io.h"
#include "status_kinds.h"

namespace halvx::cli {
namespace {

// How long a query's reply may lag behind the status query sent after it before the query counts
// as unanswered (bounded by the session's time-out).
constexpr ViInt32 kLagMs = 500;

// The session's time-out shortened for a while (never lengthened); the old one comes back when
// the object goes. The session is closed after the command, so a failed restore costs nothing.
class ShorterTimeout {
 public:
  ShorterTimeout(ViSession vi, ViInt32 ms) : vi_(vi) {
    status_ = halvx_GetAttributeViInt32(vi_, "", HALVX_ATTR_SYSTEM_IO_TIMEOUT, &sessionMs_);
    if (status_ >= 0 && ms < sessionMs_) {
      status_ = halvx_SetAttributeViInt32(vi_, "", HALVX_ATTR_SYSTEM_IO_TIMEOUT, ms);
      changed_ = status_ >= 0;
    }
  }
  ~ShorterTimeout() {
    if (changed_) (void)halvx_SetAttributeViInt32(vi_, "", HALVX_ATTR_SYSTEM_IO_TIMEOUT, sessionMs_);
  }
  ShorterTimeout(const ShorterTimeout&) = delete;
  ShorterTimeout& operator=(const ShorterTimeout&) = delete;
  ViStatus status() const { return status_; }

 private:
  ViSession vi_;
  ViInt32 sessionMs_ = 0;
  ViStatus status_ = 0;
  bool changed_ = false;
};

// The reply to *ESR?: a whole number from 0 to 255.
bool LooksLikeEventStatus(std::string_view reply) {
  if (reply.empty() || reply.size() > 3) return false;
  int value = 0;
  for (const char c : reply) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return value <= 255;
}

// A query and its reply. A query the instrument rejects gets no reply at all, so waiting for one
// would cost the whole time-out: *ESR? follows the query at once, and the instrument answers in
// order. A first reply that cannot be the event status register is the query's, and the
// register's value follows; one that can be is the query's only when the register's value comes
// within kLagMs behind it, else the query went unanswered. Unanswered, the short time-out stays
// for reading the error queue: the transport, which has seen a read time out, waits that long for
// a late reply before it takes the next one for the answer.
bool Query(Context& context, const std::string& text, std::string* reply, bool* answered,
           std::optional<ShorterTimeout>* shorter) {
  const ViSession vi = context.vi();
  if (!context.Check(WriteMessage(vi, text), "raw query")) return false;
  if (!context.Check(WriteMessage(vi, "*ESR?"), "raw query")) return false;
  std::string first, second;
  if (!context.Check(ReadMessage(vi, &first), "raw query")) return false;
  *answered = true;
  if (!LooksLikeEventStatus(first)) {
    *reply = first;
    return context.Check(ReadMessage(vi, &second), "raw query");
  }
  shorter->emplace(vi, kLagMs);
  if (!context.Check((*shorter)->status(), "raw query")) return false;
  const ViStatus status = ReadMessage(vi, &second);
  if (status < 0 && KindOf(status) != FailureKind::kTimeout) return context.Check(status, "raw query");
  *answered = status >= 0;
  if (*answered) {
    *reply = first;
    shorter->reset();
  }
  return true;
}

}  // namespace

int RunRaw(Context& context, const std::string& action, const std::string& text) {
  if (const int rc = context.Open()) return rc;
  Record result;
  std::string reply;
  bool answered = true;
  std::optional<ShorterTimeout> shorter;
  if (action == "write") {
    if (!context.Check(WriteMessage(context.vi(), text), "raw write")) return kExitDriver;
    result.Add("sent", text);
  } else if (action == "query") {
    if (!Query(context, text, &reply, &answered, &shorter)) return kExitDriver;
    result.Add("sent", text);
    if (answered) result.Add("reply", reply);
  } else {
    if (!context.Check(ReadMessage(context.vi(), &reply), "raw read")) return kExitDriver;
    result.Add("reply", reply);
  }
  // Raw messages bypass the driver's status checks, and the next session starts with a cleared
  // queue: what the instrument made of them is read now.
  std::vector<std::pair<int, std::string>> errors;
  if (action != "read" && !context.ReadInstrumentErrors(&errors)) return kExitDriver;
  if (!answered) {
    // Nothing to print but the reason: the instrument's errors (Report shows them), or its silence.
    const bool rejected = !errors.empty();
    context.Report(
        {.label = rejected ? "query rejected" : "no reply",
         .operation = "raw query " + text,
         .reason = rejected ? "" : "the instrument sent no reply and reported no error",
         .status = rejected ? HALVX_ERROR_INSTRUMENT_STATUS : 0,
         .instrumentErrors = errors,
         .hint = rejected ? "" : "a message without \"?\" asks for no reply: send it with `halvx raw write`"});
    return kExitDriver;
  }
  std::vector<Value> list;
  for (const auto& [code, message] : errors) list.push_back(Record().Add("code", code).Add("message", message));
  if (action != "read") result.Add("errors", list);
  if (context.globals().json) {
    context.Print(result);
  } else if (action != "write") {
    std::printf("%s\n", TerminalText(reply).c_str());
  }
  for (const auto& [code, message] : errors)
    std::fprintf(stderr, "halvx: instrument error %d, %s\n", code, TerminalText(message).c_str());
  return errors.empty() ? kExitOk : kExitDriver;
}

}  // namespace halvx::cli
