// halvx: the Halvex HLX supplies from a shell, over the driver's IVI-C interface. This file holds
// the global options and the sub-command tree; each command family lives in its own file.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "halvx/extensions.h"
#include "help_format.h"
#include "settings.h"

namespace {

// Whether the command line asks for JSON, read before (or without) a parse that may fail.
bool JsonAsked(int argc, char** argv) {
  // Looks at each argument after the program name for the exact spellings --json or -j. The scan
  // ends at "--", after which CLI11 takes every word as a positional value, so in `halvx raw write
  // -- --json` the message is not read as the flag.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--json" || arg == "-j") return true;
  }
  // Also false when argv holds only the program name, since the loop starts at 1.
  return false;
}

// A usage error in JSON: the error object on stdout, as for every other failure.
void PrintUsageErrorJson(const std::string& message) {
  using halvx::cli::Record;
  // Prints one line shaped as {"error": {"kind": "usage error", "message": ...}} on stdout, with
  // the same kind string that the monitor and discover callbacks pass to Context::Fail.
  std::printf(
      "%s\n",
      halvx::cli::ToJson(Record().Add("error", Record().Add("kind", "usage error").Add("message", message))).c_str());
}

// The tool's version (the build's project version) and the library's, as the library itself
// reports it (the driver's revision, readable without a session).
void PrintVersion(bool json) {
  // Starts as an empty string; its 256-byte size is passed to the driver as the buffer length.
  char revision[256] = "";
  // Read with VI_NULL for the session and an empty channel name, so --version opens no instrument.
  const ViStatus status = halvx_GetAttributeViString(VI_NULL, "", IVI_ATTR_SPECIFIC_DRIVER_REVISION,
                                                     static_cast<ViInt32>(sizeof revision), revision);
  // A negative status is an error by the VISA convention; zero, or a positive warning, keeps the
  // text that was read.
  const std::string library = status >= 0 ? revision : "unknown";
  using halvx::cli::Record;
  // The JSON form is one object holding both versions; the text form puts them on one line for a
  // person.
  if (json) {
    std::printf("%s\n",
                halvx::cli::ToJson(Record().Add("halvx", HALVX_VERSION).Add("driver_revision", library)).c_str());
  } else {
    // The driver's revision passes through TerminalText before it reaches the terminal;
    // HALVX_VERSION comes from the build and is printed as is.
    std::printf("halvx %s (libhalvx driver revision %s)\n", HALVX_VERSION, halvx::cli::TerminalText(library).c_str());
  }
}

// What `set` checks before it sends anything, from the settings table itself.
std::string SetHelp() {
  // Collects the names of the settings whose rating is not kNone. The first name gets no separator
  // and each later one gets ", " before it, so three rated settings read "a, b, c".
  std::string rated;
  for (const halvx::cli::Setting& s : halvx::cli::Settings())
    if (s.rating != halvx::cli::Rating::kNone) rated += std::string(rated.empty() ? "" : ", ") + std::string(s.name);
  // The text is built from the table when main sets up `set`, so a change of rating in the table
  // changes this footer without any edit here.
  return "Before anything is sent, halvx looks up every name and checks every value's form (a number, a whole\n"
         "number, on|off, or one of the listed words); and it checks " +
         rated +
         "\n"
         "against the connected model's ratings, 0 to its rated voltage or current and 0 to its highest OVP or\n"
         "OCP level. One bad value and nothing is sent. Nothing else is checked: the driver checks no ranges\n"
         "itself, and the instrument refuses what it cannot take.\n";
}

// Shown in the top-level help only. ramp and sequence run carry their own exit-status list in
// kRunFooter, where 3 and 4 mean narrower things.
constexpr const char* kFooter =
    "Environment:\n"
    "  HALVX_RESOURCE    the instrument when --resource is not given\n"
    "  HALVX_IO_LOG      'stderr', or a file to append the I/O log to (what --verbose shows)\n"
    "  IVI_CONFIG_STORE  the configuration store file, where logical names live\n"
    "  XDG_STATE_HOME    where the shell keeps its history: $XDG_STATE_HOME/halvx/history\n"
    "                    (~/.local/state/halvx/history without it)\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  the driver or the instrument reported an error\n"
    "  2  the command line is wrong, or a value is outside the model's ratings\n"
    "  3  anything else: files, the configuration store, registration, a failed self-test\n"
    "  4  wait: what was waited for did not come within its --timeout; ramp, sequence run: aborted by\n"
    "     Ctrl-C or SIGTERM into the safe state\n";

// Placed ahead of kRunFooter in the footer of sequence run; its closing blank line separates the
// two texts.
constexpr const char* kSequenceFooter =
    "The file: a header line voltage,current,dwell or voltage,current,dwell,ramp, then one step a line:\n"
    "volts, amperes, seconds to hold, and volts per second to ramp the voltage at (empty or 0: at\n"
    "once). Blank lines and lines starting with # are skipped. The whole file is checked before the\n"
    "instrument is opened; a complaint names the line. Each step sets the current limit, then the\n"
    "voltage, then holds; all steps lie on one timeline, so a late step does not delay the rest. An\n"
    "output that is off is put at 0 V and switched on first; at the end the last step's levels stay.\n"
    "\n";

// Shared by ramp and sequence run, which also share their timing options through addRunOptions.
constexpr const char* kRunFooter =
    "Every value is checked before anything is sent, also against the instrument's maxima. Progress\n"
    "shows as one updating line on a terminal, as plain lines otherwise (with --json, sequence steps\n"
    "as {\"step\": ...} lines), then the report: steps, planned and actual time, the end's drift and\n"
    "the largest lateness of a step. Ctrl-C or SIGTERM aborts within a period: the voltage ramps to\n"
    "0 V at --safe-rate, then the output goes off (a second Ctrl-C quits at once, leaving the output\n"
    "as it is). A failure once something was sent does the same before it is reported.\n"
    "\n"
    "Exit status:\n"
    "  0  the run completed\n"
    "  1  the driver or the instrument reported an error (or the safe state failed after an abort)\n"
    "  2  the command line is wrong\n"
    "  3  the sequence file cannot be read or is malformed\n"
    "  4  aborted by Ctrl-C or SIGTERM; the output is at 0 V and off\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace halvx::cli;
  // Filled by the global options during parsing, then handed to Context once a command has been
  // chosen.
  Globals globals;
  CLI::App app{"halvx: control a Halvex HLX-110 to HLX-160 DC power supply through the halvx driver."};
  // Help output for the app and for every sub-command made from it goes through HelpFormatter.
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_all_flag("--help-all", "Help for every sub-command");
  // The callback's string is never printed: CLI11 raises CallForVersion for this flag, and the
  // catch below prints both versions itself, as JSON when that is asked for.
  app.set_version_flag(
      "--version", [] { return std::string(); }, "Print the version of halvx and of the library");
  // Exactly one sub-command must be named at the top level. The families that need an action
  // (memory, trigger, raw, wait, sequence, config) set the same rule one level down.
  app.require_subcommand(1);
  // Set before any sub-command is added, so each one inherits it. An option a sub-command does not
  // know passes up to its parent, which lets global options such as --json follow the command
  // name.
  app.fallthrough();
  // When --resource is absent from the command line, CLI11 takes the value from HALVX_RESOURCE.
  app.add_option("-r,--resource", globals.resource,
                 "VISA resource (TCPIP0::host::5025::SOCKET, TCPIP0::host::inst0::INSTR, ASRL/dev/ttyUSB0::INSTR) or a "
                 "logical name of the configuration store")
      ->envname("HALVX_RESOURCE")
      ->group(kGlobalOptions);
  app.add_flag("-s,--simulate", globals.simulate, "Simulate the instrument (no I/O)")->group(kGlobalOptions);
  app.add_option("-o,--options", globals.options, "Option string, e.g. \"Cache=false, DriverSetup=Model=HLX-130\"")
      ->group(kGlobalOptions);
  app.add_flag("--id-query", globals.idQuery, "Check the instrument's identity when opening")->group(kGlobalOptions);
  app.add_flag("--reset", globals.reset, "Reset the instrument when opening")->group(kGlobalOptions);
  // Allows one millisecond to one hour; a value outside that range is a parse error and ends with
  // kExitUsage.
  app.add_option("-t,--timeout", globals.timeoutMs, "I/O time-out in milliseconds")
      ->check(CLI::Range(1, 3600000))
      ->group(kGlobalOptions);
  app.add_flag("-j,--json", globals.json, "Print results as JSON")->group(kGlobalOptions);
  app.add_flag("-v,--verbose", globals.verbose,
               "Show every message sent to and received from the instrument, with time stamps, on stderr (the I/O log)")
      ->group(kGlobalOptions);

  // Stays empty until a sub-command's callback stores the command to run; main calls it only after
  // parsing has succeeded.
  std::function<int(Context&)> run;
  // Callbacks of nested sub-commands run first: the innermost command named wins.
  auto on = [&run](CLI::App* sub, std::function<int(Context&)> f) {
    // f is copied into each callback, while run is captured by reference: it lives in main's frame
    // for the whole parse.
    sub->callback([&run, f] {
      // For `protection clear`, the callback of clear runs first and stores RunProtection(c,
      // true). The callback of protection then finds run already set and leaves it, so the plain
      // listing does not replace the clear.
      if (!run) run = f;
    });
  };

  on(app.add_subcommand("identity", "Instrument and driver identity"), [](Context& c) { return RunIdentity(c); });

  // These flags and names, like the other locals below, are captured by reference. They are read
  // only when run is called, after parsing has filled them.
  bool listGet = false, allGet = false;
  std::vector<std::string> getNames;
  CLI::App* get = app.add_subcommand("get", "Read settings by short name");
  get->add_option("names", getNames, "Setting names");
  get->add_flag("-l,--list", listGet, "List the setting names, types and allowed values");
  get->add_flag("-a,--all", allGet, "Read every setting");
  // --list wins over names and --all: with it, only the table of settings is listed and nothing is
  // read.
  on(get, [&](Context& c) { return listGet ? ListSettings(c) : RunGet(c, getNames, allGet); });

  bool listSet = false;
  std::vector<std::string> setPairs;
  CLI::App* set =
      app.add_subcommand("set", "Write settings: NAME VALUE [NAME VALUE ...], checked first, then read back");
  set->footer(SetHelp());
  set->add_option("pairs", setPairs, "Name and value pairs");
  set->add_flag("-l,--list", listSet, "List the setting names, types and allowed values");
  // With --list, any pairs given are ignored.
  on(set, [&](Context& c) { return listSet ? ListSettings(c) : RunSet(c, setPairs); });

  // This value is kept when the positional is left out; IsMember refuses any word other than the
  // three.
  std::string measureWhat = "both";
  CLI::App* measure = app.add_subcommand("measure", "Measure voltage, current or both");
  measure->add_option("what", measureWhat, "voltage, current or both")
      ->check(CLI::IsMember({"voltage", "current", "both"}));
  on(measure, [&](Context& c) { return RunMeasure(c, measureWhat); });

  int memoryNumber = 0;
  CLI::App* memory = app.add_subcommand("memory", "Preset memories 1 to 3");
  memory->require_subcommand(1);
  for (const char* action : {"save", "recall", "preview"}) {
    const std::string a = action;
    CLI::App* sub = memory->add_subcommand(action, a == "save"     ? "Save the present settings in a memory"
                                                   : a == "recall" ? "Apply the settings a memory holds"
                                                                   : "Show the settings a memory holds");
    // One number serves all three actions, since require_subcommand(1) lets only one of them run
    // per call.
    sub->add_option("number", memoryNumber, "Memory 1, 2 or 3")->required()->check(CLI::Range(1, 3));
    // a is copied because the string is destroyed at the end of each iteration, before the
    // callback runs. memoryNumber is captured by reference so that the callback sees the parsed
    // value.
    on(sub, [&memoryNumber, a](Context& c) { return RunMemory(c, a, memoryNumber); });
  }

  bool statusClear = false;
  CLI::App* status = app.add_subcommand("status", "Status registers, decoded bit by bit");
  status->footer(
      "The registers as an earlier program left them: opening the session for this command clears nothing\n"
      "and sends no status query after each call. The event registers clear as they are read.\n");
  status->add_flag("--clear", statusClear, "Clear the status registers and error queue afterwards");
  on(status, [&](Context& c) { return RunStatus(c, statusClear); });

  CLI::App* protection = app.add_subcommand("protection", "Show tripped protections; `protection clear` clears them");
  // A plain `protection` only shows the tripped protections. Its callback stores run only when no
  // `clear` came first.
  on(protection, [](Context& c) { return RunProtection(c, false); });
  on(protection->add_subcommand("clear", "Clear a tripped over-voltage or over-current protection"),
     [](Context& c) { return RunProtection(c, true); });

  CLI::App* trigger = app.add_subcommand("trigger", "Transient trigger");
  trigger->require_subcommand(1);
  for (const char* action : {"initiate", "send", "abort"}) {
    const std::string a = action;
    // As with memory, each action's name is copied into its callback.
    on(trigger->add_subcommand(action, a == "initiate" ? "Arm the transient system"
                                       : a == "send"   ? "Send a bus trigger"
                                                       : "Return to idle"),
       [a](Context& c) { return RunTrigger(c, a); });
  }

  std::string rawText;
  CLI::App* raw = app.add_subcommand("raw", "Raw messages to and from the instrument");
  raw->require_subcommand(1);
  for (const char* action : {"write", "query", "read"}) {
    const std::string a = action;
    CLI::App* sub = raw->add_subcommand(action, a == "write"   ? "Send a message"
                                                : a == "query" ? "Send and read the reply"
                                                               : "Read a reply");
    // read takes no message, so rawText keeps its empty starting value when RunRaw runs.
    if (a != "read") sub->add_option("message", rawText, "The message")->required();
    on(sub, [&rawText, a](Context& c) { return RunRaw(c, a, rawText); });
  }

  CLI::App* errors = app.add_subcommand("errors", "Drain and show the instrument's error queue");
  errors->footer(
      "What an earlier program left in the queue is shown too: opening the session for this command clears\n"
      "nothing.\n");
  on(errors, [](Context& c) { return RunErrors(c); });

  CLI::App* shell = app.add_subcommand("shell", "Interactive SCPI shell");
  shell->footer(
      "A line ending in '?' is a query: it is sent and the reply printed. Any other line is sent as it is.\n"
      "`exit`, `quit` or Ctrl-D leaves. A failure prints one line and the shell goes on; the exit status is\n"
      "1 when any line failed. On a terminal, lines can be edited and the last 1000 are kept in\n"
      "$XDG_STATE_HOME/halvx/history (~/.local/state/halvx/history), recalled with the arrow keys. Without\n"
      "a terminal, lines are read plainly from standard input. Opening the session clears nothing; the\n"
      "instrument's error queue tells what it made of a line (SYST:ERR?).\n");
  on(shell, [](Context& c) { return RunShell(c); });

  bool resetDefaults = false;
  CLI::App* reset = app.add_subcommand("reset", "Reset the instrument");
  reset->add_flag("--defaults", resetDefaults, "Also apply the driver's default setup");
  on(reset, [&](Context& c) { return RunReset(c, resetDefaults); });

  on(app.add_subcommand("self-test", "Run the instrument's self-test"), [](Context& c) { return RunSelfTest(c); });

  // Filled by the options below, then passed whole to RunMonitor or RunMonitorServers.
  MonitorArgs monitorArgs;
  CLI::App* monitor = app.add_subcommand("monitor", "Measure voltage and current at an interval, until stopped");
  monitor->footer(
      "Runs until --duration ends, or until Ctrl-C or SIGTERM (a second one ends it at once). Each sample\n"
      "is written as it is taken: a CSV row (time_s, timestamp_utc, voltage_V, current_A, power_W), and\n"
      "with --json a line {\"sample\": {...}} on standard output. At the end the chart is drawn and a\n"
      "summary printed (with --json a line {\"summary\": {...}}): minimum, maximum and mean of voltage,\n"
      "current and power, and the charge (Ah) and energy (Wh) delivered, by trapezoids over the samples'\n"
      "real times.\n"
      "\n"
      "--events prints service requests instead (see `halvx wait`). --metrics and --serve read the instruments\n"
      "in threads of their own at the interval and serve what they last read: GET /metrics (Prometheus text\n"
      "0.0.4, or OpenMetrics 1.0 when the Accept header asks for it) for every instrument named, and for one\n"
      "instrument a live page at / with its event stream /events, /samples.csv and /state.json. Both listen\n"
      "on 127.0.0.1 unless --bind says otherwise; the first line printed names their URLs. An instrument\n"
      "that cannot be reached is reported down (halvx_up 0) and opened again a second later.\n");
  monitor->add_option("-i,--interval", monitorArgs.interval, "Seconds between samples (0.01 to 3600; default 0.5)")
      ->check(CLI::Range(0.01, 3600.0));
  monitor->add_option("-d,--duration", monitorArgs.duration, "Seconds to run (0 to 86400); without it, until stopped")
      ->check(CLI::Range(0.0, 86400.0));
  monitor->add_option("--csv", monitorArgs.csvPath, "Write the samples to this CSV file, each row as it is taken");
  monitor->add_option("--svg", monitorArgs.svgPath,
                      "Draw the samples as an SVG chart into this file at the end (keeps every sample in memory)");
  monitor->add_option("--title", monitorArgs.title, "Title of the chart");
  monitor->add_flag("--live", monitorArgs.live, "Show the live line even when the output is not a terminal");
  bool monitorEvents = false;
  monitor->add_flag("--events", monitorEvents,
                    "Print each service request instead of sampling: its status byte and the event registers it "
                    "summarises, decoded (they are read, which clears them)");
  // expected(0, 1) lets --metrics stand alone or take a port. count() below tells whether the
  // option was given at all, whatever its value.
  CLI::Option* metricsOption =
      monitor
          ->add_option("--metrics", monitorArgs.metricsPort,
                       "Serve the readings of the instruments named (or of --resource) as Prometheus and OpenMetrics "
                       "metrics at http://ADDRESS:PORT/metrics (default port 9464; 0: a free one)")
          ->expected(0, 1)
          ->default_str("9464")
          ->check(CLI::Range(0, 65535));
  // Takes the same form as --metrics; the two may be given together.
  CLI::Option* serveOption =
      monitor
          ->add_option("--serve", monitorArgs.servePort,
                       "Serve a live page of the instrument at http://ADDRESS:PORT/ (chart, output and protection "
                       "state, samples.csv; default port 8464; 0: a free one)")
          ->expected(0, 1)
          ->default_str("8464")
          ->check(CLI::Range(0, 65535));
  monitor->add_option("--bind", monitorArgs.bindAddress,
                      "Address the --metrics and --serve servers listen on (default 127.0.0.1: this machine only)");
  monitor->add_option("names", monitorArgs.names,
                      "Instruments for --metrics: logical names or resources (without them: --resource)");
  on(monitor, [&](Context& c) {
    // --events takes precedence: with it, the servers and every sampling option other than
    // --duration go unused.
    if (monitorEvents) return RunMonitorEvents(c, monitorArgs.duration);
    // Naming either server leads to RunMonitorServers. The port of the server not named is set to
    // -1, so only the options actually given carry a port.
    if (metricsOption->count() > 0 || serveOption->count() > 0) {
      if (metricsOption->count() == 0) monitorArgs.metricsPort = -1;
      if (serveOption->count() == 0) monitorArgs.servePort = -1;
      return RunMonitorServers(c, monitorArgs);
    }
    // Plain sampling reads the one instrument of --resource, so positional names are refused here
    // as a usage error.
    if (!monitorArgs.names.empty()) {
      c.Fail("usage error", "monitor: instrument names are for --metrics and --serve; use --resource");
      return kExitUsage;
    }
    // Only a non-negative duration is limited. 86400 s at 0.01 s would be 8.64 million readings
    // and is refused, while 3600 s at 0.01 s gives 360000 and passes.
    if (monitorArgs.duration >= 0 && monitorArgs.duration / monitorArgs.interval > 1e6) {
      c.Fail("usage error", "monitor: more than a million readings; use a longer interval or a shorter duration");
      return kExitUsage;
    }
    return RunMonitor(c, monitorArgs);
  });

  // One value is shared by srq and opc, since wait lets only one of them run; it is 10000 ms when
  // --timeout is not given.
  int waitTimeoutMs = 10000;
  CLI::App* wait = app.add_subcommand("wait", "Wait for a service request or an operation complete");
  wait->require_subcommand(1);
  wait->footer(
      "srq waits for any service request the instrument raises (what raises one is its *SRE mask: set it first,\n"
      "e.g. `halvx raw write \"*CLS;:STAT:QUES:ENAB 1;*SRE 8\"` for a protection trip) and prints its status\n"
      "byte decoded. opc sends *OPC with *ESE 1;*SRE 32 and waits until the instrument has finished what was\n"
      "sent before (a triggered step ...); it reads *ESR? first (clearing it) and restores *ESE and *SRE.\n"
      "Both open the session as found (no *CLS). Over VXI-11 the instrument calls back; over a socket or a\n"
      "serial line *STB? is polled every 100 ms. Exit status 4 when nothing came within --timeout (the I/O\n"
      "time-out is the global -t, given before `wait`).\n");
  for (const char* what : {"srq", "opc"}) {
    const std::string w = what;
    CLI::App* sub = wait->add_subcommand(
        what, w == "srq" ? "Wait for a service request" : "Send *OPC and wait for the operation complete");
    // This --timeout belongs to the sub-command and shadows the global -t/--timeout, which must
    // therefore come before `wait`.
    sub->add_option("--timeout", waitTimeoutMs, "Milliseconds to wait (0 to 86400000; default 10000)")
        ->check(CLI::Range(0, 86400000));
    on(sub, [&waitTimeoutMs, w](Context& c) { return RunWait(c, w, waitTimeoutMs); });
  }

  // Numbers for ramp and sequence, with messages a person reads (CLI11's ranges print their
  // limits in full).
  const auto number = [](bool zeroAllowed) {
    // Builds a new validator on each use. zeroAllowed decides whether 0 passes (ramp's target) or
    // not (the rates).
    return CLI::Validator(
        [zeroAllowed](std::string& text) -> std::string {
          double value = 0;
          // Refuses text that is not a number, as well as NaN, infinity and negatives. For
          // example, "-2" gives "'-2' is not a number of 0 or more", and "0" for --rate gives "'0'
          // is not a number above 0".
          if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value < 0 ||
              (!zeroAllowed && value == 0))
            return "'" + text + "' is not a number " + (zeroAllowed ? "of 0 or more" : "above 0");
          // An empty string tells CLI11 that the value is accepted; the second argument below is
          // the description shown in help.
          return {};
        },
        zeroAllowed ? "NUMBER >= 0" : "NUMBER > 0");
  };
  // ramp and sequence share their timing options and what Ctrl-C does.
  auto addRunOptions = [&number](CLI::App* sub, RunOptions& run) {
    // Allows 1 ms to 10 s; per kRunFooter, the period also sets how soon Ctrl-C is noticed.
    sub->add_option("--period", run.period,
                    "Seconds between steps and between looks for Ctrl-C (0.001 to 10; default 0.02)")
        ->check(CLI::Range(0.001, 10.0));
    // Must be above 0, since a rate of 0 V/s would never bring the voltage down to 0 V.
    sub->add_option("--safe-rate", run.safeRate, "Volts per second of the ramp to 0 V after Ctrl-C (default 10)")
        ->check(number(false));
  };
  RampArgs rampArgs;
  CLI::App* ramp = app.add_subcommand(
      "ramp", "Ramp the voltage (or the current limit) from its set point to a target at a rate limit");
  ramp->footer(kRunFooter);
  // A target of 0 is allowed (a ramp down to 0 V or 0 A), while the rate must be above 0.
  ramp->add_option("target", rampArgs.target, "Target: volts, or amperes with --current")
      ->required()
      ->check(number(true));
  ramp->add_option("--rate", rampArgs.rate, "Rate limit: volts (amperes with --current) per second")
      ->required()
      ->check(number(false));
  ramp->add_flag("--current", rampArgs.current, "Ramp the current limit instead of the voltage");
  // The same RunOptions fields are added to sequence run below.
  addRunOptions(ramp, rampArgs.run);
  on(ramp, [&](Context& c) { return RunRamp(c, rampArgs); });

  SequenceArgs sequenceArgs;
  CLI::App* sequence = app.add_subcommand("sequence", "Steps of voltage, current limit and dwell from a CSV file");
  sequence->require_subcommand(1);
  CLI::App* sequenceRun = sequence->add_subcommand("run", "Run the steps of a CSV file, once or --repeat times");
  // The help of sequence run shows the file format first, then the run and exit-status text it
  // shares with ramp.
  sequenceRun->footer(std::string(kSequenceFooter) + kRunFooter);
  sequenceRun->add_option("file", sequenceArgs.path, "The CSV file: voltage,current,dwell[,ramp]")->required();
  // 0 means until stopped, per the option's help; the upper bound is one billion passes.
  sequenceRun->add_option("-n,--repeat", sequenceArgs.repeat, "Passes through the steps (0: until stopped; default 1)")
      ->check(CLI::Range(0, 1000000000));
  addRunOptions(sequenceRun, sequenceArgs.run);
  on(sequenceRun, [&](Context& c) { return RunSequence(c, sequenceArgs); });

  CLI::App* config =
      app.add_subcommand("config", "Logical names and sessions of the configuration store ($IVI_CONFIG_STORE)");
  config->require_subcommand(1);
  on(config->add_subcommand("list", "List logical names and driver sessions"),
     [](Context& c) { return RunConfigList(c); });
  // Shared by show and remove: config requires exactly one action, so only one of them fills it.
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
  ConfigEnvelopeArgs envelopeArgs;
  CLI::App* envelope = config->add_subcommand(
      "envelope", "Show, set or clear a session's safety envelope and safe state (no option: show)");
  // Only the name is required. Per the sub-command's description, giving none of the other options
  // shows the envelope.
  envelope->add_option("name", envelopeArgs.name, "Logical name or driver session")->required();
  envelope->add_option("--max-voltage", envelopeArgs.maxVoltage, "Highest voltage level, V");
  envelope->add_option("--max-current", envelopeArgs.maxCurrent, "Highest current limit, A");
  envelope->add_option("--max-ovp", envelopeArgs.maxOvp, "Highest OVP level, V");
  envelope->add_option("--max-ocp", envelopeArgs.maxOcp, "Highest OCP level, A");
  envelope->add_option("--output-allowed", envelopeArgs.outputAllowed, "Whether the output may be on: true or false");
  envelope->add_option("--safe-state", envelopeArgs.safeState,
                       "Safe state when a program ends unclosed: true or false");
  envelope->add_option("--ramp-rate", envelopeArgs.rampRate, "The safe state's ramp rate, V/s");
  envelope->add_flag("--clear", envelopeArgs.clear, "Remove the session's envelope and safe state");
  on(envelope, [&](Context& c) { return RunConfigEnvelope(c, envelopeArgs); });

  DiscoverArgs discoverArgs;
  CLI::App* discover =
      app.add_subcommand("discover", "Find instruments on the local networks (VXI-11 broadcast, mDNS)");
  discover->footer(
      "Broadcasts a VXI-11 portmapper query on every IPv4 interface and asks mDNS/DNS-SD for the services\n"
      "_lxi, _vxi-11, _scpi-raw and _hislip; asks *IDN? of whoever did not say who it is; lists each\n"
      "instrument once, with a resource name per protocol and how it was found. Loopback interfaces are\n"
      "searched with --loopback, or when nothing else is up. --add NAME stores the instrument's resource\n"
      "(VXI-11, else socket, else HiSLIP) as logical name NAME, as `config add` does; with several\n"
      "found, --pick N chooses the N-th of the list.\n");
  // Bounds the whole search to between 1 ms and 60 s.
  discover
      ->add_option("--timeout", discoverArgs.timeoutMs, "Milliseconds the whole search takes at most (default 1500)")
      ->check(CLI::Range(1, 60000));
  discover->add_flag("--loopback", discoverArgs.loopback, "Search loopback interfaces too");
  discover->add_option("--method", discoverArgs.method, "vxi11, mdns or all (default)")
      ->check(CLI::IsMember({"vxi11", "mdns", "all"}));
  discover->add_option("--add", discoverArgs.addName, "Store the instrument found as this logical name");
  discover->add_option("--pick", discoverArgs.pick, "With --add: the N-th instrument of the list (from 1)")
      ->check(CLI::Range(1, 1000000));
  discover->add_option("--description", discoverArgs.description,
                       "With --add: the description (default: manufacturer, model, serial number)");
  on(discover, [&](Context& c) {
    // --pick's check starts at 1, so a nonzero pick means the option was given. Both --pick and
    // --description are refused without --add, before any search starts.
    if ((discoverArgs.pick != 0 || !discoverArgs.description.empty()) && discoverArgs.addName.empty()) {
      c.Fail("usage error", "discover: --pick and --description go with --add");
      return kExitUsage;
    }
    return RunDiscover(c, discoverArgs);
  });

  // One flag serves both register and unregister; install is a bool copied into each callback.
  bool perUser = false;
  for (const char* action : {"register", "unregister"}) {
    const bool install = std::string(action) == "register";
    CLI::App* sub = app.add_subcommand(
        action, install ? "Register the driver's classes and type library" : "Remove the driver's registration");
    sub->add_flag("--user", perUser, "For the current user only (else machine-wide)");
    on(sub, [&perUser, install](Context& c) { return RunRegister(c, install, perUser); });
  }

  // Last: a sub-command takes its parent's footer when it is made.
  app.footer(kFooter);
  // Sub-command callbacks run inside parse, so on success run already holds the chosen command.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion&) {
    // --version can end parsing before a later --json has been stored in globals, so argv is
    // scanned as well.
    PrintVersion(globals.json || JsonAsked(argc, argv));
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    // app.exit prints CLI11's own message (help on stdout, errors on stderr) and returns its exit
    // code. A help request gives 0 and ends with kExitOk.
    const int rc = app.exit(e);
    if (rc == 0) return kExitOk;
    // Any other parse error, a validator's message included, also produces the JSON error object
    // when JSON was asked for, and always exits with kExitUsage.
    if (globals.json || JsonAsked(argc, argv)) PrintUsageErrorJson(e.what());
    return kExitUsage;
  }
  // Parsing succeeded, but no callback stored a command.
  if (!run) {
    const std::string message = "no command given (halvx --help lists them)";
    std::fprintf(stderr, "halvx: %s\n", message.c_str());
    // globals.json is enough here: the parse completed, so --json was stored if it was given.
    if (globals.json) PrintUsageErrorJson(message);
    return kExitUsage;
  }
  // Before the session opens, so that the open itself is logged.
  if (globals.verbose) (void)hvx_set_io_log_file("stderr");
  // Context receives the globals; each command opens the instrument itself through it, as
  // RunMemory does with context.Open().
  Context context(globals);
  // The command's return value becomes the process's exit status.
  return run(context);
}
