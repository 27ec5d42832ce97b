// halvx: the Halvex HLX supplies from a shell, over the driver's IVI-C interface. This file holds
// the global options and the sub-command tree; each command family lives in its own file.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"

namespace {

// Whether the command line asks for JSON, read before (or without) a parse that may fail.
bool JsonAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--json" || arg == "-j") return true;
  }
  return false;
}

// A usage error in JSON: the error object on stdout, as for every other failure.
void PrintUsageErrorJson(const std::string& message) {
  using halvx::cli::Record;
  std::printf("%s\n", halvx::cli::ToJson(Record().Add("error", Record().Add("kind", "usage error").Add("message", message))).c_str());
}

}  // namespace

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
      c.Fail("usage error", "monitor: more than a million readings; use a longer interval or a shorter duration");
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
    if (rc == 0) return kExitOk;
    if (globals.json || JsonAsked(argc, argv)) PrintUsageErrorJson(e.what());
    return kExitUsage;
  }
  if (!run) {
    const std::string message = "no command given (halvx --help lists them)";
    std::fprintf(stderr, "halvx: %s\n", message.c_str());
    if (globals.json) PrintUsageErrorJson(message);
    return kExitUsage;
  }
  Context context(globals);
  return run(context);
}
