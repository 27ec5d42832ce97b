// Test doubles for the workbench: a clock that only moves when slept on (or when the fake output
// spends time), and an output channel that records every setting with its time and can be told
// to fail, to be slow, or to report maxima.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "halvx/workbench.hpp"

namespace halvx::testing {

class FakeClock final : public workbench::Clock {
 public:
  TimePoint Now() override { return now_; }
  // Wakes `oversleep` after the instant asked for (a loaded machine), never before it.
  void SleepUntil(TimePoint when) override {
    ++sleeps_;
    if (when > now_) now_ = when;
    now_ += oversleep_(sleeps_);
  }
  void Advance(workbench::Seconds s) { now_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(s); }
  void SetOversleep(std::function<std::chrono::nanoseconds(int)> f) { oversleep_ = std::move(f); }
  double SecondsSince(TimePoint t) const { return std::chrono::duration<double>(now_ - t).count(); }

 private:
  TimePoint now_{std::chrono::seconds(1000)};
  int sleeps_ = 0;
  std::function<std::chrono::nanoseconds(int)> oversleep_ = [](int) { return std::chrono::nanoseconds(0); };
};

// One call the fake output took: what it set, and when on the fake clock.
struct Setting {
  enum class What { kVoltage, kCurrent, kEnabled } what;
  double value;
  double at;  // when the call began: seconds since the fake output was made
};

class FakeOutput final : public IHalvexOutputChannel {
 public:
  explicit FakeOutput(FakeClock* clock) : clock_(clock), zero_(clock->Now()) {}

  double volts = 0, amps = 0;
  bool enabled = false;
  double maxVolts = 0, maxAmps = 0;
  HRESULT maxResult = S_OK;        // what reading a maximum returns (a simulated session: E_IVI_NOT_INITIALIZED)
  workbench::Seconds callCost{0};  // each call takes this long on the fake clock
  // Fails the n-th setting (1-based, counted over every put) with this result; 0: none. With
  // failOnward, every setting from the n-th on fails (a link that went down).
  int failAt = 0;
  bool failOnward = false;
  HRESULT failWith = E_FAIL;
  std::vector<Setting> log;

  int Puts() const { return puts_; }
  std::vector<double> Voltages() const {
    std::vector<double> v;
    for (const Setting& s : log)
      if (s.what == Setting::What::kVoltage) v.push_back(s.value);
    return v;
  }

  // IUnknown: a stack object for the test's lifetime.
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT get_VoltageLevel(double* v) override { return Get(volts, v); }
  HRESULT put_VoltageLevel(double v) override { return Put(Setting::What::kVoltage, v, &volts); }
  HRESULT get_CurrentLimit(double* v) override { return Get(amps, v); }
  HRESULT put_CurrentLimit(double v) override { return Put(Setting::What::kCurrent, v, &amps); }
  HRESULT get_Enabled(VARIANT_BOOL* v) override {
    Spend();
    *v = enabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_Enabled(VARIANT_BOOL v) override {
    double value = v ? 1 : 0;
    const HRESULT hr = Put(Setting::What::kEnabled, value, &value);
    if (SUCCEEDED(hr)) enabled = v != VARIANT_FALSE;
    return hr;
  }
  HRESULT QueryCurrentLimitMax(double* v) override { return FAILED(maxResult) ? maxResult : Get(maxAmps, v); }
  HRESULT QueryVoltageLevelMax(double* v) override { return FAILED(maxResult) ? maxResult : Get(maxVolts, v); }

  // Not used by the workbench.
  HRESULT Measure(HalvexMeasurementTypeEnum, double*) override { return E_NOTIMPL; }
  HRESULT ResetOutputProtection() override { return E_NOTIMPL; }
  HRESULT MeasureAll(double*, double*) override { return E_NOTIMPL; }
  HRESULT get_OCP(double*) override { return E_NOTIMPL; }
  HRESULT put_OCP(double) override { return E_NOTIMPL; }
  HRESULT get_OVP(double*) override { return E_NOTIMPL; }
  HRESULT put_OVP(double) override { return E_NOTIMPL; }
  HRESULT get_TriggeredCurrentLimit(double*) override { return E_NOTIMPL; }
  HRESULT put_TriggeredCurrentLimit(double) override { return E_NOTIMPL; }
  HRESULT get_TriggeredVoltageLevel(double*) override { return E_NOTIMPL; }
  HRESULT put_TriggeredVoltageLevel(double) override { return E_NOTIMPL; }
  HRESULT get_TriggerSource(HalvexTriggerSourceEnum*) override { return E_NOTIMPL; }
  HRESULT put_TriggerSource(HalvexTriggerSourceEnum) override { return E_NOTIMPL; }
  HRESULT get_WatchDogDelay(double*) override { return E_NOTIMPL; }
  HRESULT put_WatchDogDelay(double) override { return E_NOTIMPL; }
  HRESULT get_Status(IHalvexOutputChannelStatus**) override { return E_NOTIMPL; }
  HRESULT get_PonState(HalvexPonStateEnum*) override { return E_NOTIMPL; }
  HRESULT put_PonState(HalvexPonStateEnum) override { return E_NOTIMPL; }

 private:
  void Spend() { clock_->Advance(callCost); }
  HRESULT Get(double value, double* out) {
    Spend();
    *out = value;
    return S_OK;
  }
  HRESULT Put(Setting::What what, double value, double* target) {
    const double at = clock_->SecondsSince(zero_);
    Spend();
    ++puts_;
    if (failAt > 0 && (puts_ == failAt || (failOnward && puts_ > failAt))) return failWith;
    *target = value;
    log.push_back({what, value, at});
    return S_OK;
  }

  FakeClock* clock_;
  FakeClock::TimePoint zero_;
  int puts_ = 0;
};

}  // namespace halvx::testing
