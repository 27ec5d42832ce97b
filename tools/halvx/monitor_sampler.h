// The sampling loop behind `monitor --metrics` and `monitor --serve`: one thread per instrument
// reads its measurements and states at an interval into a cache, so that a scrape or a page never
// waits for an instrument; an instrument that cannot be reached is "down" and opened again later.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvx::cli {

// One reading of an instrument.
struct Reading {
  std::uint64_t seq = 0;          // 1, 2, ... per sampler
  double seconds = 0;             // since the sampler started
  double unixSeconds = 0;         // wall clock
  double volts = 0, amperes = 0;  // measured
  double voltsSet = 0, amperesLimit = 0;
  bool outputOn = false;
  bool overVoltage = false, overCurrent = false, watchdog = false;  // tripped protections
};

// What a scrape shows of an instrument.
struct SamplerState {
  std::string name;  // as given: logical name or resource
  bool up = false;
  bool everRead = false;
  Reading last{};
  std::string model, firmware;  // from the instrument, once opened
  double joules = 0;            // energy delivered while sampled (trapezoids)
  std::uint64_t errors = 0;     // readings (and opens) that failed
  std::string lastError;        // the last failure, one line
};

struct SamplerOptions {
  std::string name;          // logical name or VISA resource
  std::string extraOptions;  // the user's --options
  int timeoutMs = 0;         // I/O time-out; 0: the driver's default
  bool simulate = false;
  std::chrono::milliseconds interval{500};
  std::size_t keep = 0;  // readings kept for the page and the CSV (0: none)
};

class Sampler {
 public:
  explicit Sampler(SamplerOptions options);
  ~Sampler();  // stops the thread and closes the session
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;

  void Start();
  void Stop();

  SamplerState State() const;
  // The kept readings after seq (all of them for 0), oldest first.
  std::vector<Reading> Since(std::uint64_t seq) const;
  // Waits until a reading newer than seq is there, the sampler stops, or the time passes; true
  // when a newer reading is there.
  bool WaitNewer(std::uint64_t seq, std::chrono::milliseconds limit) const;
  // Wakes every WaitNewer at once and for good (the servers stop); Stopping() is true after it.
  void WakeAll();
  bool Stopping() const;

 private:
  void Run();
  bool OpenSession();
  bool ReadOnce(Reading* reading);
  void Fail(const std::string& what);

  SamplerOptions options_;
  std::uint32_t vi_ = 0;  // the thread's own
  std::chrono::steady_clock::time_point start_{};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  SamplerState state_;
  std::deque<Reading> kept_;
  std::thread thread_;
};

}  // namespace halvx::cli
