// Exported IVI-C class and instrument-specific functions: configure, measure and query the
// output, triggers, status, preset memories, raw byte I/O and channel names.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "halvx.h"
#include "halvx/com/safearray.h"
#include "ivic/ivic_session.h"
#include "ivic/resolve_selector.h"

using halvx::ivic::CallSite;
using halvx::ivic::DriverCall;
using halvx::ivic::Guard;
using halvx::ivic::kStatusFailure;
using halvx::ivic::kStatusNullPointer;
using halvx::ivic::MapCallResult;
using halvx::ivic::SetSessionError;
using halvx::ivic::ToVariantBool;
using halvx::ivic::ToViBoolean;

namespace {

// The channel write frame: every selected output in order, until a result other than 0.
template <class I, class Call>
[[nodiscard]] ViStatus ChannelWrite(ViSession vi, const CallSite& site, ViConstString channelName, Call call) {
  // Everything from resolving the selector to the last driver call runs inside Guard; the resolver
  // is asked with true here, while the read frame below passes false.
  return Guard(vi, [&] {
    std::vector<ComPtr<I>> refs;
    // If resolution fails, st is already not VI_SUCCESS, so the loop's first check stops it before
    // any output is touched and that status is returned.
    ViStatus st = halvx::ivic::ResolveSelector(vi, channelName, true, &refs);
    for (const ComPtr<I>& ref : refs) {
      // The check comes before each call, so outputs after a failing one are never written: with
      // three outputs where the second returns E_FAIL, the third is skipped and the second's
      // mapped status is returned.
      if (st != VI_SUCCESS) break;
      const HRESULT hr = call(ref.Get());
      // Only S_OK counts as success here; any other HRESULT, including success codes such as
      // S_FALSE, goes through MapCallResult, and the loop goes on only if that maps it to
      // VI_SUCCESS.
      st = hr == S_OK ? VI_SUCCESS : MapCallResult(vi, hr, site);
    }
    // A selector that resolves to an empty list returns VI_SUCCESS without calling the driver.
    return st;
  });
}

// The channel read frame (after the caller's null checks): the first selected output.
template <class I, class Call>
[[nodiscard]] ViStatus ChannelRead(ViSession vi, const CallSite& site, ViConstString channelName, Call call) {
  // Not wrapped in Guard itself; every caller wraps it and does its null checks first, so a null
  // output pointer fails before the selector is resolved.
  std::vector<ComPtr<I>> refs;
  if (const ViStatus st = halvx::ivic::ResolveSelector(vi, channelName, false, &refs); st != VI_SUCCESS) return st;
  // Only the first resolved output is read, even if the selector names several; the lambda writes
  // the caller's output only when its HRESULT succeeded, and that HRESULT is mapped as is.
  return MapCallResult(vi, call(refs.front().Get()), site);
}

// Driver-level calls with no arguments and no channel: the operation is a member pointer on I, the
// function name becomes the whole CallSite, and the call runs through DriverCall inside Guard.
template <class I>
[[nodiscard]] ViStatus Plain(ViSession vi, const char* function, HRESULT (I::*operation)()) {
  return Guard(vi, [&] { return DriverCall<I>(vi, {function}, [&](I* itf) { return (itf->*operation)(); }); });
}

[[nodiscard]] ViStatus NullPointer(ViSession vi, const char* parameter) {
  // For parameter "Measurement" this stores "Parameter Measurement is VI_NULL." with
  // kStatusNullPointer.
  return SetSessionError(vi, kStatusNullPointer, std::string("Parameter ") + parameter + " is VI_NULL.");
}

// Takes long long so both the ViInt64 count of halvx_viWrite and the ViInt32 count of halvx_viRead
// fit; a count of -5 for halvx_viWrite gives "Invalid value '-5' for function 'halvx_viWrite',
// parameter 'Count'."
[[nodiscard]] ViStatus NegativeCount(ViSession vi, const char* function, long long count) {
  return SetSessionError(
      vi, halvx::ivic::kStatusInvalidValue,
      "Invalid value '" + std::to_string(count) + "' for function '" + function + "', parameter 'Count'.");
}

}  // namespace

// ---- Class functions ----------------------------------------------------------------------------

ViStatus halvx_ConfigureCurrentLimit(ViSession vi, ViConstString channelName, ViInt32 behavior, ViReal64 limit) {
  // The driver regulates only: any other behavior is the value it does not support.
  return ChannelWrite<IIviDCPwrOutput>(
      vi, {"halvx_ConfigureCurrentLimit", "Behavior", behavior}, channelName, [&](IIviDCPwrOutput* o) {
        // The raw behavior is cast to the enum without a check here; unlike most configure calls,
        // its CallSite also carries the parameter name and value.
        return o->ConfigureCurrentLimit(static_cast<IviDCPwrCurrentLimitBehaviorEnum>(behavior), limit);
      });
}
ViStatus halvx_ConfigureOVP(ViSession vi, ViConstString channelName, ViBoolean enabled, ViReal64 limit) {
  return ChannelWrite<IIviDCPwrOutput>(vi, {"halvx_ConfigureOVP"}, channelName, [&](IIviDCPwrOutput* o) {
    // The lambda captures by reference and converts enabled again for each selected output.
    return o->ConfigureOVP(ToVariantBool(enabled), limit);
  });
}
ViStatus halvx_ConfigureOutputEnabled(ViSession vi, ViConstString channelName, ViBoolean enabled) {
  return ChannelWrite<IIviDCPwrOutput>(vi, {"halvx_ConfigureOutputEnabled"}, channelName,
                                       [&](IIviDCPwrOutput* o) { return o->put_Enabled(ToVariantBool(enabled)); });
}
// As with the current-limit behavior, rangeType is cast unchecked and its name and value go into
// the CallSite.
ViStatus halvx_ConfigureOutputRange(ViSession vi, ViConstString channelName, ViInt32 rangeType, ViReal64 range) {
  // No output range can be chosen on these supplies: the range type asked for is not supported.
  return ChannelWrite<IIviDCPwrOutput>(
      vi, {"halvx_ConfigureOutputRange", "RangeType", rangeType}, channelName,
      [&](IIviDCPwrOutput* o) { return o->ConfigureRange(static_cast<IviDCPwrRangeTypeEnum>(rangeType), range); });
}
ViStatus halvx_ConfigureTriggerSource(ViSession vi, ViConstString channelName, ViInt32 source) {
  return ChannelWrite<IIviDCPwrOutput>(vi, {"halvx_ConfigureTriggerSource"}, channelName, [&](IIviDCPwrOutput* o) {
    // source is cast unchecked, and this CallSite holds only the function name.
    return o->put_TriggerSource(static_cast<IviDCPwrTriggerSourceEnum>(source));
  });
}
ViStatus halvx_ConfigureTriggeredCurrentLimit(ViSession vi, ViConstString channelName, ViReal64 limit) {
  return ChannelWrite<IIviDCPwrOutput>(vi, {"halvx_ConfigureTriggeredCurrentLimit"}, channelName,
                                       [&](IIviDCPwrOutput* o) { return o->put_TriggeredCurrentLimit(limit); });
}
ViStatus halvx_ConfigureTriggeredVoltageLevel(ViSession vi, ViConstString channelName, ViReal64 level) {
  return ChannelWrite<IIviDCPwrOutput>(vi, {"halvx_ConfigureTriggeredVoltageLevel"}, channelName,
                                       [&](IIviDCPwrOutput* o) { return o->put_TriggeredVoltageLevel(level); });
}
ViStatus halvx_ConfigureVoltageLevel(ViSession vi, ViConstString channelName, ViReal64 level) {
  return ChannelWrite<IIviDCPwrOutput>(vi, {"halvx_ConfigureVoltageLevel"}, channelName,
                                       [&](IIviDCPwrOutput* o) { return o->put_VoltageLevel(level); });
}
ViStatus halvx_ResetOutputProtection(ViSession vi, ViConstString channelName) {
  return ChannelWrite<IIviDCPwrOutput>(vi, {"halvx_ResetOutputProtection"}, channelName,
                                       [](IIviDCPwrOutput* o) { return o->ResetOutputProtection(); });
}

// The null check runs inside Guard and before any selector resolution, so a null Measurement is
// reported without calling the driver.
ViStatus halvx_Measure(ViSession vi, ViConstString channelName, ViInt32 measurementType, ViReal64* measurement) {
  return Guard(vi, [&] {
    if (!measurement) return NullPointer(vi, "Measurement");
    return ChannelRead<IIviDCPwrOutput>(vi, {"halvx_Measure"}, channelName, [&](IIviDCPwrOutput* o) {
      // The result goes into a local first, so the caller's variable keeps its old value when
      // Measure fails.
      double value = 0;
      const HRESULT hr = o->Measure(static_cast<IviDCPwrMeasurementTypeEnum>(measurementType), &value);
      if (SUCCEEDED(hr)) *measurement = value;
      return hr;
    });
  });
}
ViStatus halvx_QueryMaxCurrentLimit(ViSession vi, ViConstString channelName, ViReal64 voltageLevel,
                                    ViReal64* maxCurrentLimit) {
  return Guard(vi, [&] {
    if (!maxCurrentLimit) return NullPointer(vi, "MaxCurrentLimit");
    return ChannelRead<IIviDCPwrOutput>(vi, {"halvx_QueryMaxCurrentLimit"}, channelName, [&](IIviDCPwrOutput* o) {
      double value = 0;
      // voltageLevel is passed through as the argument of the query; the result is copied out only
      // on success.
      const HRESULT hr = o->QueryCurrentLimitMax(voltageLevel, &value);
      if (SUCCEEDED(hr)) *maxCurrentLimit = value;
      return hr;
    });
  });
}
ViStatus halvx_QueryMaxVoltageLevel(ViSession vi, ViConstString channelName, ViReal64 currentLimit,
                                    ViReal64* maxVoltageLevel) {
  return Guard(vi, [&] {
    if (!maxVoltageLevel) return NullPointer(vi, "MaxVoltageLevel");
    return ChannelRead<IIviDCPwrOutput>(vi, {"halvx_QueryMaxVoltageLevel"}, channelName, [&](IIviDCPwrOutput* o) {
      double value = 0;
      const HRESULT hr = o->QueryVoltageLevelMax(currentLimit, &value);
      if (SUCCEEDED(hr)) *maxVoltageLevel = value;
      return hr;
    });
  });
}
// The reply arrives as a VARIANT_BOOL and is turned into a ViBoolean only when the query succeeds.
ViStatus halvx_QueryOutputState(ViSession vi, ViConstString channelName, ViInt32 outputState, ViBoolean* inState) {
  return Guard(vi, [&] {
    if (!inState) return NullPointer(vi, "InState");
    return ChannelRead<IIviDCPwrOutput>(vi, {"halvx_QueryOutputState"}, channelName, [&](IIviDCPwrOutput* o) {
      VARIANT_BOOL value = VARIANT_FALSE;
      const HRESULT hr = o->QueryState(static_cast<IviDCPwrOutputStateEnum>(outputState), &value);
      if (SUCCEEDED(hr)) *inState = ToViBoolean(value);
      return hr;
    });
  });
}

// These three use the class trigger interface; the instrument-specific versions further down use
// IHalvexTrigger.
ViStatus halvx_Abort(ViSession vi) { return Plain(vi, "halvx_Abort", &IIviDCPwrTrigger::Abort); }
ViStatus halvx_Initiate(ViSession vi) { return Plain(vi, "halvx_Initiate", &IIviDCPwrTrigger::Initiate); }
ViStatus halvx_SendSoftwareTrigger(ViSession vi) {
  return Plain(vi, "halvx_SendSoftwareTrigger", &IIviDCPwrTrigger::SendSoftwareTrigger);
}

// ---- Instrument-specific functions -----------------------------------------------------------

ViStatus halvx_ResetOutputProtection2(ViSession vi, ViConstString channelName) {
  // Same frame as halvx_ResetOutputProtection, but it resolves to the instrument-specific channel
  // interface.
  return ChannelWrite<IHalvexOutputChannel>(vi, {"halvx_ResetOutputProtection2"}, channelName,
                                            [](IHalvexOutputChannel* o) { return o->ResetOutputProtection(); });
}

ViStatus halvx_Measure2(ViSession vi, ViConstString channelName, ViInt32 measurementType, ViReal64* val) {
  return Guard(vi, [&] {
    if (!val) return NullPointer(vi, "Val");
    return ChannelRead<IHalvexOutputChannel>(vi, {"halvx_Measure2"}, channelName, [&](IHalvexOutputChannel* o) {
      double value = 0;
      const HRESULT hr = o->Measure(static_cast<HalvexMeasurementTypeEnum>(measurementType), &value);
      if (SUCCEEDED(hr)) *val = value;
      return hr;
    });
  });
}
ViStatus halvx_MeasureAll(ViSession vi, ViConstString channelName, ViReal64* current, ViReal64* voltage) {
  return Guard(vi, [&] {
    // Current is checked before Voltage, so when both are null the error names Current.
    if (!current) return NullPointer(vi, "Current");
    if (!voltage) return NullPointer(vi, "Voltage");
    return ChannelRead<IHalvexOutputChannel>(vi, {"halvx_MeasureAll"}, channelName, [&](IHalvexOutputChannel* o) {
      double i = 0, v = 0;
      const HRESULT hr = o->MeasureAll(&i, &v);
      // Both outputs are written together, and only on success; on failure neither is changed.
      if (SUCCEEDED(hr)) {
        *current = i;
        *voltage = v;
      }
      return hr;
    });
  });
}
// Unlike halvx_QueryMaxCurrentLimit, this query takes no voltage level and returns the channel's
// own maximum.
ViStatus halvx_QueryCurrentLimitMax(ViSession vi, ViConstString channelName, ViReal64* val) {
  return Guard(vi, [&] {
    if (!val) return NullPointer(vi, "Val");
    return ChannelRead<IHalvexOutputChannel>(vi, {"halvx_QueryCurrentLimitMax"}, channelName,
                                             [&](IHalvexOutputChannel* o) {
                                               double value = 0;
                                               const HRESULT hr = o->QueryCurrentLimitMax(&value);
                                               if (SUCCEEDED(hr)) *val = value;
                                               return hr;
                                             });
  });
}
ViStatus halvx_QueryVoltageLevelMax(ViSession vi, ViConstString channelName, ViReal64* val) {
  return Guard(vi, [&] {
    if (!val) return NullPointer(vi, "Val");
    return ChannelRead<IHalvexOutputChannel>(vi, {"halvx_QueryVoltageLevelMax"}, channelName,
                                             [&](IHalvexOutputChannel* o) {
                                               double value = 0;
                                               const HRESULT hr = o->QueryVoltageLevelMax(&value);
                                               if (SUCCEEDED(hr)) *val = value;
                                               return hr;
                                             });
  });
}

ViStatus halvx_Abort2(ViSession vi) { return Plain(vi, "halvx_Abort2", &IHalvexTrigger::Abort); }
ViStatus halvx_Initiate2(ViSession vi) { return Plain(vi, "halvx_Initiate2", &IHalvexTrigger::Initiate); }
ViStatus halvx_SendSoftwareTrigger2(ViSession vi) {
  return Plain(vi, "halvx_SendSoftwareTrigger2", &IHalvexTrigger::SendSoftwareTrigger);
}
ViStatus halvx_Clear(ViSession vi) { return Plain(vi, "halvx_Clear", &IHalvexStatus::Clear); }
ViStatus halvx_Preset(ViSession vi) { return Plain(vi, "halvx_Preset", &IHalvexStatus::Preset); }

// memoryNo is forwarded unchanged; no range check is made in this function.
ViStatus halvx_RecallMemory(ViSession vi, ViInt32 memoryNo) {
  return Guard(vi, [&] {
    return DriverCall<IHalvexSystem>(vi, {"halvx_RecallMemory"},
                                     [&](IHalvexSystem* s) { return s->RecallMemory(memoryNo); });
  });
}
ViStatus halvx_SaveMemory(ViSession vi, ViInt32 memoryNo) {
  return Guard(vi, [&] {
    return DriverCall<IHalvexSystem>(vi, {"halvx_SaveMemory"},
                                     [&](IHalvexSystem* s) { return s->SaveMemory(memoryNo); });
  });
}
ViStatus halvx_PreviewMemory(ViSession vi, ViInt32 memoryNo, ViReal64* current, ViReal64* voltage, ViReal64* ocp,
                             ViReal64* ovp) {
  // The four pointers are checked in parameter order, so the first null one is the one reported.
  return Guard(vi, [&] {
    if (!current) return NullPointer(vi, "Current");
    if (!voltage) return NullPointer(vi, "Voltage");
    if (!ocp) return NullPointer(vi, "OCP");
    if (!ovp) return NullPointer(vi, "OVP");
    return DriverCall<IHalvexSystem>(vi, {"halvx_PreviewMemory"}, [&](IHalvexSystem* s) {
      double values[4] = {};
      // The local array holds current, voltage, OCP and OVP in the order of the driver's output
      // arguments and is copied out only on success.
      const HRESULT hr = s->PreviewMemory(memoryNo, &values[0], &values[1], &values[2], &values[3]);
      if (SUCCEEDED(hr)) {
        *current = values[0];
        *voltage = values[1];
        *ocp = values[2];
        *ovp = values[3];
      }
      return hr;
    });
  });
}

ViStatus halvx_viWrite(ViSession vi, ViInt64 count, ViConstBuf buffer, ViInt64* returnCount) {
  return Guard(vi, [&]() -> ViStatus {
    if (!returnCount) return NullPointer(vi, "ReturnCount");
    // A negative count is rejected before any array is built; returnCount is left untouched on
    // both early returns.
    if (count < 0) return NegativeCount(vi, "halvx_viWrite", count);
    SAFEARRAY* bytes = nullptr;
    // With a null buffer no array is made, and WriteBytes receives a null array whatever count
    // says.
    if (buffer) {
      // The count is clamped to the largest 32-bit signed value: a count of 3,000,000,000 makes a
      // vector of 2,147,483,647 bytes, and only that many bytes are copied from buffer.
      const auto n = static_cast<ULONG>(std::min<ViInt64>(count, std::numeric_limits<std::int32_t>::max()));
      bytes = SafeArrayCreateVector(VT_UI1, 0, n);
      if (!bytes) return halvx::ivic::ReportOutOfMemory(vi);
      // A zero count still makes an empty array but copies nothing.
      if (n > 0) std::memcpy(bytes->pvData, buffer, n);
    }
    LONGLONG written = 0;
    const ViStatus st = DriverCall<IHalvexSystem>(vi, {"halvx_viWrite"}, [&](IHalvexSystem* s) {
      const HRESULT hr = s->WriteBytes(bytes, &written);
      // returnCount is set only when WriteBytes succeeds; the array is destroyed after the call
      // either way.
      if (SUCCEEDED(hr)) *returnCount = written;
      return hr;
    });
    // Our own array, made above: destroying it cannot fail.
    (void)SafeArrayDestroy(bytes);
    return st;
  });
}

ViStatus halvx_viRead(ViSession vi, ViInt32 count, ViBuf buffer, ViInt64* returnCount) {
  return Guard(vi, [&]() -> ViStatus {
    if (!returnCount) return NullPointer(vi, "ReturnCount");
    if (count < 0) return NegativeCount(vi, "halvx_viRead", count);
    SAFEARRAY* response = nullptr;
    HRESULT hr = E_FAIL;
    // The lambda stores the driver's HRESULT in hr, so the copy below depends on the raw result
    // rather than on the mapped status; hr starts as E_FAIL so nothing is copied if the lambda
    // never runs.
    ViStatus st =
        DriverCall<IHalvexSystem>(vi, {"halvx_viRead"}, [&](IHalvexSystem* s) { return hr = s->ReadBytes(&response); });
    ViStatus copyStatus = VI_SUCCESS;
    if (SUCCEEDED(hr)) {
      VARTYPE vt = 0;
      void* data = nullptr;
      // A null buffer still lets the driver read, but the reply is discarded, the status is
      // kStatusFailure and returnCount is left unchanged.
      if (!buffer) {
        copyStatus = kStatusFailure;  // the response is read and dropped
      } else if (response && (SafeArrayGetDim(response) != 1 || FAILED(SafeArrayGetVartype(response, &vt)) ||
                              (vt != VT_UI1 && vt != VT_I1))) {
        copyStatus = kStatusFailure;
      } else {
        // A null reply counts as zero bytes, so returnCount becomes 0.
        const ULONG length = response ? SafeArrayGetElementCount(response) : 0;
        // At most count bytes are copied and the rest of the reply is dropped: a 10-byte reply
        // with count 4 copies 4 and sets returnCount to 4.
        const ULONG copied = std::min<ULONG>(length, static_cast<ULONG>(count));
        if (copied > 0) {
          if (FAILED(SafeArrayAccessData(response, &data))) {
            copyStatus = kStatusFailure;
          } else {
            std::memcpy(buffer, data, copied);
            // Balances the access just granted, which cannot fail then.
            (void)SafeArrayUnaccessData(response);
          }
        }
        if (copyStatus == VI_SUCCESS) *returnCount = copied;
      }
    }
    // The reply's array is ours to free (a null one is accepted); nothing is left to report.
    (void)SafeArrayDestroy(response);
    // A non-success status from the driver call takes precedence over the copy status.
    return st != VI_SUCCESS ? st : copyStatus;
  });
}

ViStatus halvx_GetChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize, ViChar name[]) {
  return Guard(vi, [&]() -> ViStatus {
    halvx::com::Bstr text;
    HRESULT hr = E_FAIL;
    const ViStatus st = DriverCall<IIviDCPwrOutputs>(
        vi, {"halvx_GetChannelName"}, [&](IIviDCPwrOutputs* o) { return hr = o->get_Name(index, text.Receive()); });
    // On failure the caller's buffer is not touched and the mapped status is returned.
    if (FAILED(hr)) return st;
    const ViStatus copied = halvx::ivic::CopyStringResult(text.Get(), name, bufferSize);
    // A non-success status from the driver call, such as a warning, takes precedence over the
    // result of copying the name into the buffer.
    return st != VI_SUCCESS ? st : copied;
  });
}
