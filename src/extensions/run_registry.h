// Which sessions have a ramp or sequence running, and their abort requests: a fixed table of
// lock-free slots, so that an abort may come from any thread or a signal handler.
#pragma once

#include "halvx.h"

namespace halvx::extensions {

// A run's claim on its session for its whole length. While one holds a session, another claim
// on it fails. A claim that failed (Held() false) holds nothing.
class RunClaim {
 public:
  enum class Result { kClaimed, kBusy, kFull };
  explicit RunClaim(ViSession vi);
  ~RunClaim();
  RunClaim(const RunClaim&) = delete;
  RunClaim& operator=(const RunClaim&) = delete;

  Result result() const { return result_; }
  // An abort was asked for this session since the claim.
  bool AbortRequested() const;

 private:
  Result result_ = Result::kFull;
  int slot_ = -1;
};

// Marks the run of vi (if any) to abort. Async-signal-safe: atomic operations only.
void RequestAbort(ViSession vi) noexcept;

}  // namespace halvx::extensions
