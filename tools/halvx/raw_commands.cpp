// `halvx raw write|query|read`: raw messages, and what the instrument made of them.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"

namespace halvx::cli {
namespace {

bool RawWrite(Context& context, std::string text) {
  // Instruments end a message at a newline; add one unless the text brings it.
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  ViInt64 written = 0;
  return context.Check(halvx_viWrite(context.vi(), static_cast<ViInt64>(text.size()),
                                     reinterpret_cast<ViConstBuf>(text.data()), &written),
                       "raw write");
}

bool RawRead(Context& context, std::string* reply) {
  std::vector<ViByte> buffer(64 * 1024);
  ViInt64 count = 0;
  if (!context.Check(halvx_viRead(context.vi(), static_cast<ViInt32>(buffer.size()), buffer.data(), &count), "raw read"))
    return false;
  reply->assign(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(count));
  while (!reply->empty() && (reply->back() == '\n' || reply->back() == '\r')) reply->pop_back();
  return true;
}

}  // namespace

int RunRaw(Context& context, const std::string& action, const std::string& text) {
  if (const int rc = context.Open()) return rc;
  Record result;
  if (action == "write" || action == "query") {
    if (!RawWrite(context, text)) return kExitDriver;
    result.Add("sent", text);
  }
  std::string reply;
  if (action == "query" || action == "read") {
    if (!RawRead(context, &reply)) return kExitDriver;
    result.Add("reply", reply);
  }
  // Raw messages bypass the driver's status checks, and the next session starts with a cleared
  // queue: what the instrument made of them is read now.
  std::vector<std::pair<int, std::string>> errors;
  if (action != "read" && !context.ReadInstrumentErrors(&errors)) return kExitDriver;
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
