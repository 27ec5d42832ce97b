// Halvex: IHalvexSafety (the envelope's limits, the safe state's ramp), and what the envelope
// cannot see as a number on its way: a preset memory before it is recalled, the settings a reset
// leaves behind.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "api/halvex.h"
#include "api/member_specs.h"
#include "api/method_macros.h"
#include "io/format/formatted_io.h"
#include "repcap/rep_cap.h"
#include "session/option_text.h"
#include "session/safe_state.h"

namespace halvx::api {

using session::MemberEntry;
using session::RunMember;
using session::SafetyLimit;
using session::SafetySetting;
using session::SafetySource;
using trace::In;
using trace::Out;

namespace {

// The ramp's step: fine enough that a load sees a slope, coarse enough for a slow link.
constexpr double kRampStepSeconds = 0.05;

// The channel settings a reset may leave above their maximum, with the limit that judges them.
struct ChannelLimit {
  SafetyLimit limit;
  HRESULT (IHalvexOutputChannel::*get)(double*);
  HRESULT (IHalvexOutputChannel::*put)(double);
};
constexpr ChannelLimit kChannelLimits[] = {
    {SafetyLimit::kMaxVoltage, &IHalvexOutputChannel::get_VoltageLevel, &IHalvexOutputChannel::put_VoltageLevel},
    {SafetyLimit::kMaxVoltage, &IHalvexOutputChannel::get_TriggeredVoltageLevel,
     &IHalvexOutputChannel::put_TriggeredVoltageLevel},
    {SafetyLimit::kMaxCurrent, &IHalvexOutputChannel::get_CurrentLimit, &IHalvexOutputChannel::put_CurrentLimit},
    {SafetyLimit::kMaxCurrent, &IHalvexOutputChannel::get_TriggeredCurrentLimit,
     &IHalvexOutputChannel::put_TriggeredCurrentLimit},
    {SafetyLimit::kMaxOvp, &IHalvexOutputChannel::get_OVP, &IHalvexOutputChannel::put_OVP},
    {SafetyLimit::kMaxOcp, &IHalvexOutputChannel::get_OCP, &IHalvexOutputChannel::put_OCP},
};

}  // namespace

HRESULT Halvex::GetSafetyLimit(LONG which, double* value, LONG* source) {
  return RunMember(*this, HX_METHOD(IHalvexSafety, GetSafetyLimit),
                   {In("which", which), Out("value", value), Out("source", source)}, [&]() -> HRESULT {
                     const auto limit = session::SafetyLimitFromNumber(which);
                     if (!limit) return Reporter().ReportInvalidValue("which", which, "%d", "");
                     const session::SafetyEnvelope::Active active = Safety().Get(*limit);
                     *value = active.value;
                     *source = static_cast<LONG>(active.source);
                     return S_OK;
                   });
}

HRESULT Halvex::SetSafetyLimit(LONG which, double value) {
  return RunMember(
      *this, HX_METHOD(IHalvexSafety, SetSafetyLimit), {In("which", which), In("value", value)}, [&]() -> HRESULT {
        const auto limit = session::SafetyLimitFromNumber(which);
        if (!limit) return Reporter().ReportInvalidValue("which", which, "%d", "");
        const bool valid = *limit == SafetyLimit::kOutputAllowed ? value == 0.0 || value == 1.0 : std::isfinite(value);
        if (!valid) return Reporter().ReportInvalidValue("value", value, "%lf", "");
        Safety().Set(*limit, SafetySource::kProgram, value);
        return S_OK;
      });
}

HRESULT Halvex::ClearSafetyLimit(LONG which) {
  return RunMember(*this, HX_METHOD(IHalvexSafety, ClearSafetyLimit), {In("which", which)}, [&]() -> HRESULT {
    const auto limit = session::SafetyLimitFromNumber(which);
    if (!limit) return Reporter().ReportInvalidValue("which", which, "%d", "");
    Safety().Clear(*limit, SafetySource::kProgram);
    return S_OK;
  });
}

HRESULT Halvex::EnterSafeState() {
  return RunMember(*this, HX_METHOD(IHalvexSafety, EnterSafeState), {}, [&] { return EnterSafeStateCore(); });
}

HRESULT Halvex::GetSafeState(VARIANT_BOOL* enabled, double* rampRateVoltsPerSecond) {
  return RunMember(*this, HX_METHOD(IHalvexSafety, GetSafeState),
                   {trace::OutBool("enabled", enabled), Out("rampRate", rampRateVoltsPerSecond)}, [&] {
                     *enabled = SafeState().enabled ? VARIANT_TRUE : VARIANT_FALSE;
                     *rampRateVoltsPerSecond = SafeState().rampRateVoltsPerSecond;
                     return S_OK;
                   });
}

// Simulated: the cached values through the members. Live: straight on the I/O session, under the
// session and exchange locks, with the rows' own texts: it also runs from the atexit hook, after
// static objects created later than the hook (member descriptors, enumeration tables) are gone,
// so it needs none of them.
HRESULT Halvex::EnterSafeStateCore() {
  const session::SafeStateScope scope;
  if (Simulate()) {
    const repcap::RepCapList* channels = OutputChannels();
    if (!channels) return S_OK;
    for (const repcap::RepCapRef& ref : *channels) {
      ComPtr<IHalvexOutputChannel> channel;
      HX_RETURN_IF_FAILED(ref->GetUnknown()->QueryInterface(IidOf<IHalvexOutputChannel>(),
                                                            reinterpret_cast<void**>(channel.GetAddressOf())));
      HX_RETURN_IF_FAILED(channel->put_VoltageLevel(0.0));
      HX_RETURN_IF_FAILED(channel->put_Enabled(VARIANT_FALSE));
    }
    return S_OK;
  }
  const std::lock_guard<com::ReentrantMutex> session(SessionLock());
  io::IIoSession* io = Io();
  if (!io) return Reporter().ReportNotInitialized("");
  const io::ExchangeLock exchange(io);
  const HRESULT ramp = RampDown(*io);
  // Off in any case: a ramp that failed half-way leaves the output at its last level otherwise.
  const HRESULT off = io->WriteText(specs::kOutputOff.text, true, io::kCurrentTimeout);
  return FAILED(ramp) ? ramp : off;
}

HRESULT Halvex::RampDown(io::IIoSession& io) {
  std::string reply;
  HX_RETURN_IF_FAILED(io.FlushRead(io::kCurrentTimeout));
  HX_RETURN_IF_FAILED(io.WriteText(specs::kVoltageLevel.query, true, io::kCurrentTimeout));
  HX_RETURN_IF_FAILED(io.ReadToEnd(&reply, io::kCurrentTimeout));
  char* end = nullptr;
  const double level = std::strtod(reply.c_str(), &end);
  if (end == reply.c_str() || !std::isfinite(level)) return Reporter().ReportUnexpectedResponse("");
  if (level <= 0.0) return S_OK;
  HX_RETURN_IF_FAILED(io.WriteText(specs::kEnabled.query, true, io::kCurrentTimeout));
  HX_RETURN_IF_FAILED(io.ReadToEnd(&reply, io::kCurrentTimeout));
  // An output that is off has nothing to ramp; a reply that is no "0" is taken as on.
  const bool on = session::TrimWhitespace(reply) != "0";
  double rate = SafeState().rampRateVoltsPerSecond;
  if (!(rate > 0.0)) rate = session::kDefaultSafeStateRampRate;
  const double seconds = on ? std::min(level / rate, session::kMaxSafeStateRampSeconds) : 0.0;
  const long steps = std::max(1L, static_cast<long>(std::ceil(seconds / kRampStepSeconds)));
  const auto start = std::chrono::steady_clock::now();
  std::string command;
  for (long i = 1; i <= steps; ++i) {
    std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                              std::chrono::duration<double>(seconds * i / steps)));
    const double next = i == steps ? 0.0 : level * static_cast<double>(steps - i) / steps;
    command.clear();  // FormatCommand appends
    HX_RETURN_IF_FAILED(io::FormatCommand(&command, this, specs::kVoltageLevel.writeTemplate, next));
    HX_RETURN_IF_FAILED(io.WriteText(command, true, io::kCurrentTimeout));
  }
  return S_OK;
}

HRESULT Halvex::CheckRecallWithinEnvelope(LONG memoryNo) {
  if (Simulate() || !Safety().Any()) return S_OK;
  double current = 0.0, voltage = 0.0, ocp = 0.0, ovp = 0.0;
  HX_RETURN_IF_FAILED(IHalvexSystem_PreviewMemory(memoryNo, &current, &voltage, &ocp, &ovp));
  HX_RETURN_IF_FAILED(CheckSafety(SafetySetting::kRecalledVoltage, voltage));
  HX_RETURN_IF_FAILED(CheckSafety(SafetySetting::kRecalledCurrent, current));
  HX_RETURN_IF_FAILED(CheckSafety(SafetySetting::kRecalledOvp, ovp));
  return CheckSafety(SafetySetting::kRecalledOcp, ocp);
}

HRESULT Halvex::KeepWithinEnvelopeAfterReset() {
  if (Simulate() || !Safety().Any()) return S_OK;
  const repcap::RepCapList* channels = OutputChannels();
  if (!channels) return S_OK;
  for (const repcap::RepCapRef& ref : *channels) {
    ComPtr<IHalvexOutputChannel> channel;
    HX_RETURN_IF_FAILED(ref->GetUnknown()->QueryInterface(IidOf<IHalvexOutputChannel>(),
                                                          reinterpret_cast<void**>(channel.GetAddressOf())));
    // The reset switched the output off; it stays so when the envelope allows no output.
    if (Safety().Get(SafetyLimit::kOutputAllowed).value == 0.0) {
      VARIANT_BOOL on = VARIANT_TRUE;
      HX_RETURN_IF_FAILED(channel->get_Enabled(&on));
      if (on != VARIANT_FALSE) HX_RETURN_IF_FAILED(channel->put_Enabled(VARIANT_FALSE));
    }
    // A lower level is always the safer one: what the reset raised above a maximum comes down to it.
    for (const ChannelLimit& row : kChannelLimits) {
      const session::SafetyEnvelope::Active active = Safety().Get(row.limit);
      if (active.source == SafetySource::kNone) continue;
      double value = 0.0;
      HX_RETURN_IF_FAILED((channel.Get()->*row.get)(&value));
      if (!(value <= active.value)) HX_RETURN_IF_FAILED((channel.Get()->*row.put)(active.value));
    }
  }
  return S_OK;
}

}  // namespace halvx::api
