// The monitor's sampling thread per instrument: open (again) when needed, read, cache.
#include "monitor_sampler.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "halvx.h"

namespace halvx::cli {
namespace {

using Clock = std::chrono::steady_clock;

// How long a down instrument waits before the next open: the interval, at least this.
constexpr std::chrono::milliseconds kReopenDelay{1000};

std::string LastErrorText(ViSession vi, ViStatus status) {
  ViStatus code = 0;
  char text[512] = "";
  if (halvx_GetError(vi, &code, static_cast<ViInt32>(sizeof text), text) < 0 || code != status)
    (void)halvx_error_message(vi, status, text);  // the fixed text is all there is then
  std::string line = text;
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line;
}

}  // namespace

Sampler::Sampler(SamplerOptions options) : options_(std::move(options)) { state_.name = options_.name; }

Sampler::~Sampler() { Stop(); }

void Sampler::Start() {
  start_ = Clock::now();
  thread_ = std::thread([this] { Run(); });
}

void Sampler::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (vi_) {
    (void)halvx_close(vi_);  // nothing to report at the end of the run
    vi_ = 0;
  }
}

void Sampler::WakeAll() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

bool Sampler::Stopping() const {
  const std::lock_guard lock(mutex_);
  return stopping_;
}

SamplerState Sampler::State() const {
  const std::lock_guard lock(mutex_);
  return state_;
}

std::vector<Reading> Sampler::Since(std::uint64_t seq) const {
  const std::lock_guard lock(mutex_);
  // Readings are kept in order of seq: find the first newer one from the end.
  auto it = std::partition_point(kept_.begin(), kept_.end(), [seq](const Reading& r) { return r.seq <= seq; });
  return {it, kept_.end()};
}

bool Sampler::WaitNewer(std::uint64_t seq, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return stopping_ || state_.last.seq > seq; });
  return state_.last.seq > seq;
}

void Sampler::Fail(const std::string& what) {
  {
    const std::lock_guard lock(mutex_);
    state_.up = false;
    ++state_.errors;
    state_.lastError = what;
  }
  changed_.notify_all();
  if (vi_) {
    // A failed reading may have left the link in any state: the next cycle opens afresh.
    (void)halvx_close(vi_);
    vi_ = 0;
  }
}

bool Sampler::OpenSession() {
  // No status query after each call and no cache: every reading is the instrument's own, and
  // nothing here clears what other programs left in its status registers.
  std::string options = "QueryInstrStatus=false, Cache=false";
  if (options_.simulate) options += ", Simulate=true";
  if (options_.timeoutMs > 0) options += ", IoTimeout=" + std::to_string(options_.timeoutMs);
  if (!options_.extraOptions.empty()) options += ", " + options_.extraOptions;
  ViSession vi = 0;
  const ViStatus status = halvx_InitWithOptions(options_.name.c_str(), VI_FALSE, VI_FALSE, options.c_str(), &vi);
  if (status < 0) {
    Fail("opening: " + LastErrorText(VI_NULL, status));
    return false;
  }
  vi_ = vi;
  char model[256] = "", firmware[256] = "";
  // Identity is for the info metric only: a failure leaves it empty.
  (void)halvx_GetAttributeViString(vi_, "", IVI_ATTR_INSTRUMENT_MODEL, static_cast<ViInt32>(sizeof model), model);
  (void)halvx_GetAttributeViString(vi_, "", IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION,
                                   static_cast<ViInt32>(sizeof firmware), firmware);
  const std::lock_guard lock(mutex_);
  state_.model = model;
  state_.firmware = firmware;
  return true;
}

bool Sampler::ReadOnce(Reading* r) {
  ViReal64 amperes = 0, volts = 0, voltsSet = 0, amperesLimit = 0;
  ViBoolean on = VI_FALSE;
  ViInt32 questionable = 0;
  const auto wall = std::chrono::system_clock::now();
  const auto before = Clock::now();
  // Each call runs only when the one before succeeded: one time-out at most per failing cycle.
  ViStatus status = VI_SUCCESS;
  const char* what = "";
  auto step = [&](const char* name, auto&& call) {
    if (status < 0) return;
    what = name;
    status = call();
  };
  step("measuring", [&] { return halvx_MeasureAll(vi_, "", &amperes, &volts); });
  step("reading the voltage level",
       [&] { return halvx_GetAttributeViReal64(vi_, "", IVIDCPWR_ATTR_VOLTAGE_LEVEL, &voltsSet); });
  step("reading the current limit",
       [&] { return halvx_GetAttributeViReal64(vi_, "", IVIDCPWR_ATTR_CURRENT_LIMIT, &amperesLimit); });
  step("reading the output state",
       [&] { return halvx_GetAttributeViBoolean(vi_, "", IVIDCPWR_ATTR_OUTPUT_ENABLED, &on); });
  step("reading the questionable condition",
       [&] { return halvx_GetAttributeViInt32(vi_, "", HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION, &questionable); });
  if (status < 0) {
    Fail(std::string(what) + ": " + LastErrorText(vi_, status));
    return false;
  }
  const auto after = Clock::now();
  r->seconds = std::chrono::duration<double>(before - start_).count() +
               std::chrono::duration<double>(after - before).count() / 2;
  r->unixSeconds = std::chrono::duration<double>(wall.time_since_epoch()).count();
  r->volts = volts, r->amperes = amperes, r->voltsSet = voltsSet, r->amperesLimit = amperesLimit;
  r->outputOn = on != VI_FALSE;
  r->overVoltage = (questionable & 1) != 0;
  r->overCurrent = (questionable & 2) != 0;
  r->watchdog = (questionable & 512) != 0;
  return true;
}

void Sampler::Run() {
  auto next = Clock::now();
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (changed_.wait_until(lock, next, [this] { return stopping_; })) return;
    }
    next = std::max(next + options_.interval, Clock::now());
    if (!vi_ && !OpenSession()) {
      next = std::max(next, Clock::now() + kReopenDelay);
      continue;
    }
    Reading reading;
    if (!ReadOnce(&reading)) continue;
    {
      const std::lock_guard lock(mutex_);
      reading.seq = state_.last.seq + 1;
      if (state_.up && state_.everRead) {
        const Reading& prev = state_.last;
        state_.joules +=
            (prev.volts * prev.amperes + reading.volts * reading.amperes) / 2 * (reading.seconds - prev.seconds);
      }
      state_.up = true;
      state_.everRead = true;
      state_.last = reading;
      if (options_.keep > 0) {
        kept_.push_back(reading);
        if (kept_.size() > options_.keep) kept_.pop_front();
      }
    }
    changed_.notify_all();
  }
}

}  // namespace halvx::cli
