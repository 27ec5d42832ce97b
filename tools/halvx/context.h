// The session the sub-commands share: global options, opening, error reporting, result printing
// and the exit codes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "halvx.h"
#include "output.h"

namespace halvx::cli {

// Exit codes: distinct for each kind of failure so that scripts can tell them apart.
inline constexpr int kExitOk = 0;
inline constexpr int kExitDriver = 1;   // the driver or the instrument reported an error
inline constexpr int kExitUsage = 2;    // the command line is wrong
inline constexpr int kExitFailure = 3;  // anything else: files, the configuration store, registration, a failed self-test

struct Globals {
  std::string resource;
  bool simulate = false;
  std::string options;
  bool idQuery = false;
  bool reset = false;
  int timeoutMs = 0;  // 0: the driver's default
  bool json = false;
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
  int Open();
  // True for success and warnings; prints a driver error ("what" failed, status in hex and the
  // driver's description) and returns false for an error. Warnings go to stderr.
  bool Check(ViStatus status, const std::string& what);
  // Prints a failure that is not the driver's, in text and (with --json) as a JSON error.
  void Fail(const std::string& message, long long code = 0);
  // Reads the instrument's error queue (bounded): 0, or the status of the query that failed.
  ViStatus DrainInstrumentErrors(std::vector<std::pair<int, std::string>>* errors);
  // DrainInstrumentErrors with a failing query printed as a driver error; false then.
  bool ReadInstrumentErrors(std::vector<std::pair<int, std::string>>* errors);
  // Prints the command's result.
  void Print(const Record& result) const;

 private:
  Globals globals_;
  ViSession vi_ = 0;
};

}  // namespace halvx::cli
