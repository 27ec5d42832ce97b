// The sub-commands' entry points, one block per file that implements them; main.cpp parses the
// command line and calls one of them.
#pragma once

#include <string>
#include <vector>

#include "context.h"

namespace halvx::cli {

// setting_commands.cpp: settings by short name, identity, measurements.
int ListSettings(Context& context);
int RunGet(Context& context, const std::vector<std::string>& names, bool all);
int RunSet(Context& context, const std::vector<std::string>& pairs);
int RunIdentity(Context& context);
int RunMeasure(Context& context, const std::string& what);

// memory_commands.cpp: "save", "recall" or "preview" of memory 1 to 3.
int RunMemory(Context& context, const std::string& action, int memory);

// status_commands.cpp: the status registers, the protection and the instrument's error queue.
int RunStatus(Context& context, bool clear);
int RunProtection(Context& context, bool clear);
int RunErrors(Context& context);

// trigger_commands.cpp: "initiate", "send" or "abort".
int RunTrigger(Context& context, const std::string& action);

// raw_commands.cpp: "write", "query" or "read" of a raw message.
int RunRaw(Context& context, const std::string& action, const std::string& text);

// utility_commands.cpp: reset and self-test.
int RunReset(Context& context, bool defaults);
int RunSelfTest(Context& context);

// monitor.cpp
struct MonitorArgs {
  double interval = 0.5;  // seconds
  double duration = -1;   // seconds; negative: until stopped
  std::string csvPath;
  std::string svgPath;
  std::string title;
  bool live = false;  // the live line even when stdout is not a terminal
  // The servers (monitor_servers.cpp): a port, 0 for a free one, -1 for none.
  int metricsPort = -1;
  int servePort = -1;
  std::string bindAddress = "127.0.0.1";
  std::vector<std::string> names;  // instruments for the metrics; empty: --resource
};
int RunMonitor(Context& context, const MonitorArgs& args);
// monitor_servers.cpp: `monitor --metrics` and `--serve`, until the duration ends or a stop signal.
int RunMonitorServers(Context& context, const MonitorArgs& args);

// srq_commands.cpp: service requests. `what` is "srq" (any request) or "opc" (operation complete);
// the wait ends with kExitTimeout when nothing came within timeoutMs. `monitor --events` prints
// each request until the duration ends (negative: until stopped) or a stop signal comes.
int RunWait(Context& context, const std::string& what, int timeoutMs);
int RunMonitorEvents(Context& context, double duration);

// shell_command.cpp: the interactive SCPI shell.
int RunShell(Context& context);

// config_commands.cpp: the configuration store.
struct ConfigAddArgs {
  std::string name;
  std::string resource;
  std::string session;  // the driver session's name; empty: the logical name
  std::string description;
  std::string driverSetup;
  bool simulate = false;
};
int RunConfigList(Context& context);
int RunConfigShow(Context& context, const std::string& name);
int RunConfigAdd(Context& context, const ConfigAddArgs& args);
int RunConfigRemove(Context& context, const std::string& name, bool keepSession);
// The safety envelope and safe state of a session in the store: shown, set (values given as
// text, checked here) or cleared.
struct ConfigEnvelopeArgs {
  std::string name;
  std::string maxVoltage, maxCurrent, maxOvp, maxOcp, outputAllowed;  // empty: unchanged
  std::string safeState, rampRate;
  bool clear = false;
};
int RunConfigEnvelope(Context& context, const ConfigEnvelopeArgs& args);

// discover_commands.cpp: instruments on the local networks; --add stores one as a logical name.
struct DiscoverArgs {
  int timeoutMs = 1500;
  bool loopback = false;
  std::string method = "all";  // "vxi11", "mdns" or "all"
  std::string addName;         // empty: list only
  int pick = 0;                // 1-based; 0: the only one found
  std::string description;
};
int RunDiscover(Context& context, const DiscoverArgs& args);

// ramp_commands.cpp and sequence_commands.cpp: ramps and sequences (run_progress.h has what they
// share: the progress display, Ctrl-C, the report and kExitAborted).
struct RunOptions {
  double period = 0;    // seconds between steps; 0: the library's 0.02
  double safeRate = 0;  // V/s of the ramp to 0 V after an abort; 0: the library's 10
};
struct RampArgs {
  double target = 0;
  double rate = 0;
  bool current = false;  // the current limit instead of the voltage
  RunOptions run;
};
int RunRamp(Context& context, const RampArgs& args);
struct SequenceArgs {
  std::string path;
  int repeat = 1;  // 0: until stopped
  RunOptions run;
};
int RunSequence(Context& context, const SequenceArgs& args);

// registration_commands.cpp: the driver's class registration.
int RunRegister(Context& context, bool install, bool perUser);

}  // namespace halvx::cli
