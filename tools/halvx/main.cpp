// halvx: the Halvex HLX supplies from a shell, over the driver's IVI-C interface.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "commands.h"
#include "halvx/com/bstr.h"
#include "halvx/com/error_info.h"
#include "halvx/module.h"
#include "settings.h"

namespace halvx::cli {
namespace {

// ---- Values ----------------------------------------------------------------------------------

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string AllowedValues(const Setting& s) {
  switch (s.kind) {
    case Kind::Real: return "a number";
    case Kind::Integer: return "a whole number";
    case Kind::Boolean: return "on|off";
    case Kind::Text: return "text";
    case Kind::Enum: {
      std::string words;
      for (const Choice& c : s.choices) words += (words.empty() ? "" : "|") + std::string(c.word);
      return words;
    }
  }
  return "";
}

bool ParseReal(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *out = std::strtod(text.c_str(), &end);
  return errno == 0 && *end == '\0' && std::isfinite(*out);
}

bool ParseInteger(const std::string& text, ViInt32* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || n < INT32_MIN || n > INT32_MAX) return false;
  *out = static_cast<ViInt32>(n);
  return true;
}

bool ParseBoolean(const std::string& text, ViBoolean* out) {
  const std::string t = Lower(text);
  if (t == "on" || t == "true" || t == "1" || t == "yes") return *out = VI_TRUE, true;
  if (t == "off" || t == "false" || t == "0" || t == "no") return *out = VI_FALSE, true;
  return false;
}

bool ParseChoice(const Setting& s, const std::string& text, ViInt32* out) {
  const std::string t = Lower(text);
  for (const Choice& c : s.choices)
    if (c.word == t) return *out = c.value, true;
  return false;
}

// Reads one setting as a value for printing.
bool ReadSetting(Context& context, const Setting& s, Value* out) {
  const ViSession vi = context.vi();
  const std::string what = "reading " + std::string(s.name);
  switch (s.kind) {
    case Kind::Real: {
      ViReal64 v = 0;
      if (!context.Check(halvx_GetAttributeViReal64(vi, "", s.attribute, &v), what)) return false;
      *out = v;
      return true;
    }
    case Kind::Integer: {
      ViInt32 v = 0;
      if (!context.Check(halvx_GetAttributeViInt32(vi, "", s.attribute, &v), what)) return false;
      *out = static_cast<std::int64_t>(v);
      return true;
    }
    case Kind::Boolean: {
      ViBoolean v = VI_FALSE;
      if (!context.Check(halvx_GetAttributeViBoolean(vi, "", s.attribute, &v), what)) return false;
      *out = v != VI_FALSE;
      return true;
    }
    case Kind::Enum: {
      ViInt32 v = 0;
      if (!context.Check(halvx_GetAttributeViInt32(vi, "", s.attribute, &v), what)) return false;
      *out = static_cast<std::int64_t>(v);
      for (const Choice& c : s.choices)
        if (c.value == v) *out = std::string(c.word);
      return true;
    }
    case Kind::Text: {
      const ViStatus needed = halvx_GetAttributeViString(vi, "", s.attribute, 0, nullptr);
      if (needed < 0) return context.Check(needed, what);
      std::string text(static_cast<std::size_t>(std::max(needed, 1)), '\0');
      if (!context.Check(halvx_GetAttributeViString(vi, "", s.attribute, static_cast<ViInt32>(text.size()), text.data()), what))
        return false;
      // The whole text, NULs included: the terminal and JSON output show them escaped.
      text.resize(static_cast<std::size_t>(needed) - 1);
      *out = text;
      return true;
    }
  }
  return false;
}

std::string WithUnit(const Setting& s, const Value& v, bool json) {
  (void)json;
  std::string text;
  if (const auto* d = std::get_if<double>(&v.v)) text = FormatReal(*d);
  else if (const auto* n = std::get_if<std::int64_t>(&v.v)) text = std::to_string(*n);
  else if (const auto* b = std::get_if<bool>(&v.v)) text = *b ? "on" : "off";
  else if (const auto* str = std::get_if<std::string>(&v.v)) text = *str;
  return s.unit.empty() ? text : text + " " + std::string(s.unit);
}

int ListSettings(Context& context) {
  std::vector<Value> rows;
  for (const Setting& s : Settings())
    rows.push_back(Record()
                       .Add("name", std::string(s.name))
                       .Add("type", std::string(KindName(s.kind)))
                       .Add("unit", std::string(s.unit))
                       .Add("access", s.writable ? "rw" : "r")
                       .Add("values", AllowedValues(s))
                       .Add("help", std::string(s.help)));
  if (context.globals().json) {
    context.Print(Record().Add("settings", rows));
  } else {
    std::printf("%-28s %-8s %-5s %-4s %s\n", "NAME", "TYPE", "UNIT", "R/W", "VALUES / MEANING");
    for (const Setting& s : Settings())
      std::printf("%-28s %-8s %-5s %-4s %s (%s)\n", std::string(s.name).c_str(), std::string(KindName(s.kind)).c_str(),
                  std::string(s.unit).c_str(), s.writable ? "rw" : "r", AllowedValues(s).c_str(), std::string(s.help).c_str());
  }
  return kExitOk;
}

// Prints name/value pairs, with units in text mode and plain values in JSON.
void PrintSettings(Context& context, const std::vector<std::pair<const Setting*, Value>>& values) {
  Record result;
  for (const auto& [s, v] : values) result.Add(std::string(s->name), context.globals().json ? v : Value(WithUnit(*s, v, false)));
  context.Print(result);
}

int RunGet(Context& context, const std::vector<std::string>& names, bool all) {
  std::vector<const Setting*> wanted;
  if (all) {
    for (const Setting& s : Settings()) wanted.push_back(&s);
  } else {
    for (const std::string& name : names) {
      const Setting* s = FindSetting(name);
      if (!s) {
        context.Fail("unknown setting '" + name + "' (halvx get --list shows them)");
        return kExitUsage;
      }
      wanted.push_back(s);
    }
  }
  if (wanted.empty()) {
    context.Fail("get: name a setting, or use --all or --list");
    return kExitUsage;
  }
  if (const int rc = context.Open()) return rc;
  std::vector<std::pair<const Setting*, Value>> values;
  for (const Setting* s : wanted) {
    Value v;
    if (!ReadSetting(context, *s, &v)) return kExitDriver;
    values.emplace_back(s, v);
  }
  PrintSettings(context, values);
  return kExitOk;
}

int RunSet(Context& context, const std::vector<std::string>& pairs) {
  if (pairs.empty() || pairs.size() % 2 != 0) {
    context.Fail("set: give NAME VALUE pairs (halvx set --list shows the names)");
    return kExitUsage;
  }
  struct Change {
    const Setting* s;
    double real = 0;
    ViInt32 integer = 0;
    ViBoolean boolean = VI_FALSE;
  };
  std::vector<Change> changes;
  // Every pair is checked before anything is sent.
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    const Setting* s = FindSetting(pairs[i]);
    if (!s) {
      context.Fail("unknown setting '" + pairs[i] + "' (halvx set --list shows them)");
      return kExitUsage;
    }
    if (!s->writable) {
      context.Fail("'" + std::string(s->name) + "' is read-only");
      return kExitUsage;
    }
    Change c{s};
    const std::string& text = pairs[i + 1];
    bool ok = false;
    switch (s->kind) {
      case Kind::Real: ok = ParseReal(text, &c.real); break;
      case Kind::Integer: ok = ParseInteger(text, &c.integer); break;
      case Kind::Boolean: ok = ParseBoolean(text, &c.boolean); break;
      case Kind::Enum: ok = ParseChoice(*s, text, &c.integer); break;
      case Kind::Text: ok = false; break;
    }
    if (!ok) {
      context.Fail("bad value '" + text + "' for " + std::string(s->name) + ": expected " + AllowedValues(*s));
      return kExitUsage;
    }
    changes.push_back(c);
  }
  if (const int rc = context.Open()) return rc;
  std::vector<std::pair<const Setting*, Value>> values;
  for (const Change& c : changes) {
    const std::string what = "setting " + std::string(c.s->name);
    ViStatus status = 0;
    switch (c.s->kind) {
      case Kind::Real: status = halvx_SetAttributeViReal64(context.vi(), "", c.s->attribute, c.real); break;
      case Kind::Boolean: status = halvx_SetAttributeViBoolean(context.vi(), "", c.s->attribute, c.boolean); break;
      default: status = halvx_SetAttributeViInt32(context.vi(), "", c.s->attribute, c.integer); break;
    }
    if (!context.Check(status, what)) return kExitDriver;
    // The value read back shows what the driver made of it (coercions included).
    Value v;
    if (!ReadSetting(context, *c.s, &v)) return kExitDriver;
    values.emplace_back(c.s, v);
  }
  PrintSettings(context, values);
  return kExitOk;
}

// ---- Instrument commands ---------------------------------------------------------------------

int RunIdentity(Context& context) {
  if (const int rc = context.Open()) return rc;
  Record result;
  const std::pair<const char*, const char*> rows[] = {{"manufacturer", "manufacturer"}, {"model", "model"},
                                                      {"firmware", "firmware"},         {"resource", "resource"},
                                                      {"logical_name", "logical-name"}, {"simulate", "simulate"}};
  for (const auto& [label, name] : rows) {
    Value v;
    if (!ReadSetting(context, *FindSetting(name), &v)) return kExitDriver;
    result.Add(label, v);
  }
  char driverRev[256] = "", instrRev[256] = "";
  if (!context.Check(halvx_revision_query(context.vi(), driverRev, instrRev), "revision query")) return kExitDriver;
  result.Add("driver_revision", driverRev);
  context.Print(result);
  return kExitOk;
}

int RunMeasure(Context& context, const std::string& what) {
  if (const int rc = context.Open()) return rc;
  Record result;
  // One measurement of both serves each choice; it is also what a simulated session answers.
  ViReal64 volts = 0, amperes = 0;
  if (!context.Check(halvx_MeasureAll(context.vi(), "", &amperes, &volts), "measuring")) return kExitDriver;
  if (what != "current") result.Add("voltage", volts);
  if (what != "voltage") result.Add("current", amperes);
  if (!context.globals().json) {
    Record text;
    for (const auto& [name, v] : result.fields)
      text.Add(name, FormatReal(std::get<double>(v.v)) + (name == "voltage" ? " V" : " A"));
    result = text;
  }
  context.Print(result);
  return kExitOk;
}

int RunMemory(Context& context, const std::string& action, int memory) {
  if (const int rc = context.Open()) return rc;
  Record result;
  result.Add("memory", memory);
  if (action == "save") {
    if (!context.Check(halvx_SaveMemory(context.vi(), memory), "saving memory " + std::to_string(memory))) return kExitDriver;
    result.Add("saved", true);
  } else if (action == "recall") {
    if (!context.Check(halvx_RecallMemory(context.vi(), memory), "recalling memory " + std::to_string(memory))) return kExitDriver;
    result.Add("recalled", true);
  } else {
    ViReal64 current = 0, voltage = 0, ocp = 0, ovp = 0;
    if (!context.Check(halvx_PreviewMemory(context.vi(), memory, &current, &voltage, &ocp, &ovp),
                       "previewing memory " + std::to_string(memory)))
      return kExitDriver;
    result.Add("voltage", voltage).Add("current", current).Add("ovp", ovp).Add("ocp", ocp);
  }
  context.Print(result);
  return kExitOk;
}

struct Register {
  const char* name;
  ViAttr attribute;
  const char* const* bits;  // 16 names, null for an unnamed bit
};

constexpr const char* kStatusByteBits[16] = {nullptr, nullptr, "EAV error available", "QUES questionable summary",
                                             "MAV message available", "ESB event summary", "MSS master summary",
                                             "OPER operation summary"};
constexpr const char* kEventBits[16] = {"OPC operation complete", "RQC request control", "QYE query error",
                                        "DDE device-dependent error", "EXE execution error", "CME command error",
                                        "URQ user request", "PON power on"};
constexpr const char* kOperationBits[16] = {nullptr, nullptr, nullptr, nullptr, nullptr, "WTG waiting for trigger",
                                            nullptr, nullptr, "CV constant voltage", nullptr, "CC constant current"};
constexpr const char* kQuestionableBits[16] = {"OV over-voltage", "OC over-current", nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, "WDOG watchdog"};

int RunStatus(Context& context, bool clear) {
  if (const int rc = context.Open()) return rc;
  const Register registers[] = {
      {"status_byte", HALVX_ATTR_STATUS_BYTE_CONDITION, kStatusByteBits},
      {"service_request_enable", HALVX_ATTR_STATUS_BYTE_ENABLE, kStatusByteBits},
      {"standard_event", HALVX_ATTR_STATUS_STANDARD_EVENT_EVENT, kEventBits},
      {"standard_event_enable", HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE, kEventBits},
      {"operation_condition", HALVX_ATTR_STATUS_OPERATION_CONDITION, kOperationBits},
      {"operation_event", HALVX_ATTR_STATUS_OPERATION_EVENT, kOperationBits},
      {"operation_enable", HALVX_ATTR_STATUS_OPERATION_ENABLE, kOperationBits},
      {"questionable_condition", HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION, kQuestionableBits},
      {"questionable_event", HALVX_ATTR_STATUS_QUESTIONABLE_EVENT, kQuestionableBits},
      {"questionable_enable", HALVX_ATTR_STATUS_QUESTIONABLE_ENABLE, kQuestionableBits},
  };
  Record result;
  for (const Register& r : registers) {
    ViInt32 value = 0;
    if (!context.Check(halvx_GetAttributeViInt32(context.vi(), "", r.attribute, &value), std::string("reading ") + r.name))
      return kExitDriver;
    std::vector<Value> bits;
    std::string text = std::to_string(value);
    for (int bit = 0; bit < 16; ++bit) {
      if (!(value & (1 << bit))) continue;
      const std::string label = r.bits[bit] ? r.bits[bit] : "bit " + std::to_string(bit);
      bits.push_back(Record().Add("bit", bit).Add("value", 1 << bit).Add("name", label));
      text += (bits.size() == 1 ? "  = " : " | ") + label;
    }
    if (context.globals().json)
      result.Add(r.name, Record().Add("value", static_cast<std::int64_t>(value)).Add("bits", bits));
    else
      result.Add(r.name, text);
  }
  if (clear && !context.Check(halvx_Clear(context.vi()), "clearing the status")) return kExitDriver;
  context.Print(result);
  return kExitOk;
}

int RunProtection(Context& context, bool clear) {
  if (const int rc = context.Open()) return rc;
  if (clear && !context.Check(halvx_ResetOutputProtection(context.vi(), ""), "clearing the protection")) return kExitDriver;
  // A tripped protection stays in the questionable condition register until it is cleared.
  ViInt32 questionable = 0;
  if (!context.Check(halvx_GetAttributeViInt32(context.vi(), "", HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION, &questionable),
                     "reading the questionable condition"))
    return kExitDriver;
  Record result;
  if (clear) result.Add("cleared", true);
  result.Add("over_voltage_tripped", (questionable & 1) != 0).Add("over_current_tripped", (questionable & 2) != 0);
  context.Print(result);
  return kExitOk;
}

int RunTrigger(Context& context, const std::string& action) {
  if (const int rc = context.Open()) return rc;
  ViStatus status = 0;
  if (action == "initiate") status = halvx_Initiate(context.vi());
  else if (action == "send") status = halvx_SendSoftwareTrigger(context.vi());
  else status = halvx_Abort(context.vi());
  if (!context.Check(status, "trigger " + action)) return kExitDriver;
  context.Print(Record().Add("trigger", action));
  return kExitOk;
}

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

// Repeats the failing error query so that its status and message are printed.
int ErrorQueryFailed(Context& context) {
  ViInt32 code = 0;
  char message[256] = "";
  context.Check(halvx_error_query(context.vi(), &code, message), "error query");
  return kExitDriver;
}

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
  if (action != "read" && !context.DrainInstrumentErrors(&errors)) return ErrorQueryFailed(context);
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

int RunErrors(Context& context) {
  if (const int rc = context.Open()) return rc;
  std::vector<std::pair<int, std::string>> errors;
  if (!context.DrainInstrumentErrors(&errors)) return ErrorQueryFailed(context);
  std::vector<Value> list;
  for (const auto& [code, message] : errors) list.push_back(Record().Add("code", code).Add("message", message));
  if (context.globals().json) {
    context.Print(Record().Add("errors", list));
  } else if (errors.empty()) {
    std::printf("no errors\n");
  } else {
    for (const auto& [code, message] : errors) std::printf("%d  %s\n", code, TerminalText(message).c_str());
  }
  return kExitOk;
}

int RunReset(Context& context, bool defaults) {
  if (const int rc = context.Open()) return rc;
  if (!context.Check(defaults ? halvx_ResetWithDefaults(context.vi()) : halvx_reset(context.vi()), "reset")) return kExitDriver;
  context.Print(Record().Add("reset", true).Add("defaults", defaults));
  return kExitOk;
}

int RunSelfTest(Context& context) {
  if (const int rc = context.Open()) return rc;
  ViInt16 result = 0;
  char message[256] = "";
  if (!context.Check(halvx_self_test(context.vi(), &result, message), "self-test")) return kExitDriver;
  context.Print(Record().Add("result", static_cast<int>(result)).Add("message", message).Add("passed", result == 0));
  return result == 0 ? kExitOk : kExitFailure;
}

int RunRegister(Context& context, bool install, bool perUser) {
  const HRESULT hr = DllInstall(install ? 1 : 0, perUser ? u"user" : nullptr);
  const std::string scope = perUser ? "for the current user" : "machine-wide";
  if (FAILED(hr)) {
    std::string reason;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
      halvx::com::Bstr description;
      if (SUCCEEDED(info->GetDescription(description.Receive()))) reason = description.Utf8();
      info->Release();
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
    context.Fail(std::string(install ? "registration " : "unregistration ") + scope + " failed: status " + hex +
                     (reason.empty() ? "" : ": " + reason),
                 hr);
    return kExitFailure;
  }
  context.Print(Record().Add(install ? "registered" : "unregistered", true).Add("scope", perUser ? "user" : "machine"));
  return kExitOk;
}

}  // namespace
}  // namespace halvx::cli

int main(int argc, char** argv) {
  using namespace halvx::cli;
  Globals globals;
  CLI::App app{"halvx: control a Halvex HLX-110 to HLX-160 DC power supply through the halvx driver.\n"
               "Exit codes: 0 success, 1 driver or instrument error, 2 usage error, 3 other failure."};
  app.set_help_all_flag("--help-all", "Help for every sub-command");
  app.require_subcommand(1);
  app.fallthrough();
  app.add_option("-r,--resource", globals.resource,
                 "VISA resource (TCPIP0::host::5025::SOCKET, TCPIP0::host::inst0::INSTR, ASRL/dev/ttyUSB0::INSTR) or a "
                 "logical name of the configuration store")
      ->envname("HALVX_RESOURCE");
  app.add_flag("-s,--simulate", globals.simulate, "Simulate the instrument (no I/O)");
  app.add_option("-o,--options", globals.options, "Option string, e.g. \"Cache=false, DriverSetup=Model=HLX-130\"");
  app.add_flag("--id-query", globals.idQuery, "Check the instrument's identity when opening");
  app.add_flag("--reset", globals.reset, "Reset the instrument when opening");
  app.add_option("-t,--timeout", globals.timeoutMs, "I/O time-out in milliseconds")->check(CLI::Range(1, 3600000));
  app.add_flag("-j,--json", globals.json, "Print results as JSON");

  std::function<int(Context&)> run;
  // Callbacks of nested sub-commands run first: the innermost command named wins.
  auto on = [&run](CLI::App* sub, std::function<int(Context&)> f) {
    sub->callback([&run, f] {
      if (!run) run = f;
    });
  };

  on(app.add_subcommand("identity", "Instrument and driver identity"), [](Context& c) { return RunIdentity(c); });

  bool listGet = false, allGet = false;
  std::vector<std::string> getNames;
  CLI::App* get = app.add_subcommand("get", "Read settings by short name");
  get->add_option("names", getNames, "Setting names");
  get->add_flag("-l,--list", listGet, "List the setting names, types and allowed values");
  get->add_flag("-a,--all", allGet, "Read every setting");
  on(get, [&](Context& c) { return listGet ? ListSettings(c) : RunGet(c, getNames, allGet); });

  bool listSet = false;
  std::vector<std::string> setPairs;
  CLI::App* set = app.add_subcommand("set", "Write settings: NAME VALUE [NAME VALUE ...]");
  set->add_option("pairs", setPairs, "Name and value pairs");
  set->add_flag("-l,--list", listSet, "List the setting names, types and allowed values");
  on(set, [&](Context& c) { return listSet ? ListSettings(c) : RunSet(c, setPairs); });

  std::string measureWhat = "both";
  CLI::App* measure = app.add_subcommand("measure", "Measure voltage, current or both");
  measure->add_option("what", measureWhat, "voltage, current or both")->check(CLI::IsMember({"voltage", "current", "both"}));
  on(measure, [&](Context& c) { return RunMeasure(c, measureWhat); });

  int memoryNumber = 0;
  CLI::App* memory = app.add_subcommand("memory", "Preset memories 1 to 3");
  memory->require_subcommand(1);
  for (const char* action : {"save", "recall", "preview"}) {
    CLI::App* sub = memory->add_subcommand(action, std::string(action) + " a memory");
    sub->add_option("number", memoryNumber, "Memory 1, 2 or 3")->required()->check(CLI::Range(1, 3));
    const std::string a = action;
    on(sub, [&memoryNumber, a](Context& c) { return RunMemory(c, a, memoryNumber); });
  }

  bool statusClear = false;
  CLI::App* status = app.add_subcommand("status", "Status registers, decoded bit by bit");
  status->add_flag("--clear", statusClear, "Clear the status registers and error queue afterwards");
  on(status, [&](Context& c) { return RunStatus(c, statusClear); });

  CLI::App* protection = app.add_subcommand("protection", "Show tripped protections; `protection clear` clears them");
  on(protection, [](Context& c) { return RunProtection(c, false); });
  on(protection->add_subcommand("clear", "Clear a tripped over-voltage or over-current protection"),
     [](Context& c) { return RunProtection(c, true); });

  CLI::App* trigger = app.add_subcommand("trigger", "Transient trigger");
  trigger->require_subcommand(1);
  for (const char* action : {"initiate", "send", "abort"}) {
    const std::string a = action;
    on(trigger->add_subcommand(action, a == "initiate" ? "Arm the transient system"
                                        : a == "send"  ? "Send a bus trigger"
                                                       : "Return to idle"),
       [a](Context& c) { return RunTrigger(c, a); });
  }

  std::string rawText;
  CLI::App* raw = app.add_subcommand("raw", "Raw messages to and from the instrument");
  raw->require_subcommand(1);
  for (const char* action : {"write", "query", "read"}) {
    const std::string a = action;
    CLI::App* sub = raw->add_subcommand(action, a == "write" ? "Send a message" : a == "query" ? "Send and read the reply" : "Read a reply");
    if (a != "read") sub->add_option("message", rawText, "The message")->required();
    on(sub, [&rawText, a](Context& c) { return RunRaw(c, a, rawText); });
  }

  on(app.add_subcommand("errors", "Drain and show the instrument's error queue"), [](Context& c) { return RunErrors(c); });

  bool resetDefaults = false;
  CLI::App* reset = app.add_subcommand("reset", "Reset the instrument");
  reset->add_flag("--defaults", resetDefaults, "Also apply the driver's default setup");
  on(reset, [&](Context& c) { return RunReset(c, resetDefaults); });

  on(app.add_subcommand("self-test", "Run the instrument's self-test"), [](Context& c) { return RunSelfTest(c); });

  MonitorArgs monitorArgs;
  CLI::App* monitor = app.add_subcommand("monitor", "Read voltage and current at an interval for a while");
  monitor->add_option("-i,--interval", monitorArgs.interval, "Seconds between readings (0.01 to 3600)")
      ->check(CLI::Range(0.01, 3600.0));
  monitor->add_option("-d,--duration", monitorArgs.duration, "Seconds to run (0 to 86400)")->check(CLI::Range(0.0, 86400.0));
  monitor->add_option("--csv", monitorArgs.csvPath, "Write the readings to this CSV file");
  monitor->add_option("--svg", monitorArgs.svgPath, "Draw the readings as an SVG chart into this file");
  monitor->add_option("--title", monitorArgs.title, "Title of the chart");
  monitor->add_flag("--live", monitorArgs.live, "Show the live line even when the output is not a terminal");
  on(monitor, [&](Context& c) {
    if (monitorArgs.duration / monitorArgs.interval > 1e6) {
      c.Fail("monitor: more than a million readings; use a longer interval or a shorter duration");
      return kExitUsage;
    }
    return RunMonitor(c, monitorArgs);
  });

  CLI::App* config = app.add_subcommand("config", "Logical names and sessions of the configuration store ($IVI_CONFIG_STORE)");
  config->require_subcommand(1);
  on(config->add_subcommand("list", "List logical names and driver sessions"), [](Context& c) { return RunConfigList(c); });
  std::string configName;
  CLI::App* show = config->add_subcommand("show", "Show what a logical name or session opens");
  show->add_option("name", configName, "Logical name or driver session")->required();
  on(show, [&](Context& c) { return RunConfigShow(c, configName); });
  ConfigAddArgs addArgs;
  CLI::App* add = config->add_subcommand("add", "Add a logical name with its driver session and hardware asset");
  add->add_option("name", addArgs.name, "Logical name")->required();
  add->add_option("resource", addArgs.resource, "VISA resource of the instrument")->required();
  add->add_option("--session", addArgs.session, "Name of the driver session (default: the logical name)");
  add->add_option("--description", addArgs.description, "Description");
  add->add_option("--driver-setup", addArgs.driverSetup, "DriverSetup text, e.g. \"Model=HLX-130\"");
  add->add_flag("--simulate", addArgs.simulate, "The session is simulated");
  on(add, [&](Context& c) { return RunConfigAdd(c, addArgs); });
  bool keepSession = false;
  CLI::App* remove = config->add_subcommand("remove", "Remove a logical name (and its session and asset when unused)");
  remove->add_option("name", configName, "Logical name")->required();
  remove->add_flag("--keep-session", keepSession, "Keep the driver session and hardware asset");
  on(remove, [&](Context& c) { return RunConfigRemove(c, configName, keepSession); });

  bool perUser = false;
  for (const char* action : {"register", "unregister"}) {
    const bool install = std::string(action) == "register";
    CLI::App* sub = app.add_subcommand(action, install ? "Register the driver's classes and type library"
                                                       : "Remove the driver's registration");
    sub->add_flag("--user", perUser, "For the current user only (else machine-wide)");
    on(sub, [&perUser, install](Context& c) { return RunRegister(c, install, perUser); });
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int rc = app.exit(e);
    return rc == 0 ? kExitOk : kExitUsage;
  }
  if (!run) {
    std::fprintf(stderr, "halvx: no command given (halvx --help lists them)\n");
    return kExitUsage;
  }
  Context context(globals);
  return run(context);
}
