// The session the sub-commands share: global options, opening, error reporting, result printing
// and the exit codes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halvx.h"
#include "output.h"

namespace halvx::cli {

// Exit codes: distinct for each kind of failure so that scripts can tell them apart.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDriver = 1;  // the driver or the instrument reported an error
inline constexpr int kExitUsage = 2;   // the command line is wrong
inline constexpr int kExitFailure =
    3;  // anything else: files, the configuration store, registration, a failed self-test
inline constexpr int kExitTimeout = 4;  // `wait`: what was waited for did not come in time
inline constexpr int kExitAborted = 4;  // `ramp`, `sequence run`: aborted into the safe state

// A failure of the driver or the instrument as the tool reports it: one line naming its kind, the
// resource, what was being done and the reason, with the status's name and code in hex.
struct Failure {
  std::string label{};      // the kind: "time-out", "connection failed" ...
  std::string operation{};  // what the tool was doing; empty while opening
  std::string reason{};     // on one line (unescaped), without what the line says already
  ViStatus status = 0;      // 0: no driver status belongs to the failure
  std::vector<std::pair<int, std::string>> instrumentErrors{};  // the instrument's own words, when it gave any
  std::string hint{};                                           // what may help; empty when nothing does
  std::string description{};  // the driver's whole description on one line; empty when there is none
};

struct Globals {
  std::string resource;
  bool simulate = false;
  std::string options;
  bool idQuery = false;
  bool reset = false;
  int timeoutMs = 0;  // 0: the driver's default
  bool json = false;
  bool verbose = false;  // the I/O log on stderr
};

// How a command opens its session.
enum class OpenMode {
  // The driver checks the instrument's status after every call (QueryInstrStatus, unless the
  // user's options say otherwise), so a refused setting fails at once; opening clears the
  // instrument's status registers and error queue ("*CLS").
  kChecked,
  // The instrument as found: nothing is cleared and no status query follows a call, so the error
  // queue and event registers keep what an earlier program left (errors, status, shell).
  kAsFound,
};

class Context {
 public:
  explicit Context(Globals globals) : globals_(std::move(globals)) {}
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  const Globals& globals() const { return globals_; }
  ViSession vi() const { return vi_; }

  // Opens the session the global options describe: 0, or the exit code (with the error printed).
  int Open(OpenMode mode = OpenMode::kChecked);
  // Failures print their line without the hint line (the shell's one line per error).
  void SetHints(bool on) { hints_ = on; }
  // True for success and warnings; prints a driver error as a Failure (for the instrument's
  // error, with what its error queue holds) and returns false for an error. Warnings go to stderr.
  bool Check(ViStatus status, const std::string& what);
  // Prints a driver or instrument failure: the line on stderr and, with --json, the JSON error
  // object on stdout.
  void Report(const Failure& failure);
  // Prints a failure that is not the driver's ("usage error", "configuration store", "file" ...):
  // the message on stderr and, with --json, the JSON error object (kind, message, status, code)
  // on stdout.
  void Fail(std::string_view kind, const std::string& message, long long code = 0);
  // The resource as failure lines name it.
  std::string ResourceShown() const;
  // Reads the instrument's error queue (bounded): 0, or the status of the query that failed.
  ViStatus DrainInstrumentErrors(std::vector<std::pair<int, std::string>>* errors);
  // DrainInstrumentErrors with a failing query printed as a driver error; false then.
  bool ReadInstrumentErrors(std::vector<std::pair<int, std::string>>* errors);
  // Prints the command's result.
  void Print(const Record& result) const;

 private:
  // A hint for an instrument's settings conflict while its output protection is tripped.
  std::string ProtectionHint(const std::vector<std::pair<int, std::string>>& errors);

  Globals globals_;
  ViSession vi_ = 0;
  bool hints_ = true;
};

}  // namespace halvx::cli
