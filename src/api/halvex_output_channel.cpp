// HalvexOutputChannel: the output's members. Properties are rows of member_specs.h served by the
// generic procedures; the few members with behaviour of their own are written out below.
#include "api/halvex_output_channel.h"

#include "api/child_interface.h"
#include "api/member_specs.h"
#include "api/method_macros.h"

namespace halvx::api {

using session::GetCachedProperty;
using session::GetLiveProperty;
using session::GetUncachedProperty;
using session::MethodFrame;
using session::PutCachedProperty;
using session::PutLiveProperty;
using session::QueryValue;
using session::RunMember;
using trace::In;
using trace::InBool;
using trace::InOut;
using trace::Out;
using trace::OutBool;

// Each channel instance shares this one table, which lists every interface the channel object
// answers to. The function-local static array is built on first use and lives for the rest of the
// program, so the returned span never dangles.
std::span<const com::InterfaceMapEntry> HalvexOutputChannel::InterfaceMap() {
  static const com::InterfaceMapEntry map[] = {
      HX_INTERFACE_ENTRY(HalvexOutputChannel, IHalvexOutputChannel),
      HX_INTERFACE_ENTRY(HalvexOutputChannel, IIviDCPwrOutput),
      HX_INTERFACE_ENTRY(HalvexOutputChannel, IHalvexOutputChannelStatus),
      HX_INTERFACE_ENTRY(HalvexOutputChannel, IHalvexOutputChannelStatusOperation),
      HX_INTERFACE_ENTRY(HalvexOutputChannel, IHalvexOutputChannelStatusQuestionable),
      HX_INTERFACE_ENTRY(HalvexOutputChannel, ISupportErrorInfo),
  };
  return map;
}

// The early check makes ISupportErrorInfo itself answer S_FALSE even though it is in the map. Each
// other mapped interface answers S_OK, and an IID not in the map falls through to S_FALSE.
HRESULT HalvexOutputChannel::InterfaceSupportsErrorInfo(REFIID riid) {
  if (riid == IidOf<ISupportErrorInfo>()) return S_FALSE;
  // This is a linear scan over the six entries, comparing the IID each entry points to.
  for (const auto& e : InterfaceMap())
    if (*e.iid == riid) return S_OK;
  return S_FALSE;
}

// The class implements the status interfaces itself, so each child getter passes this same object
// to GetChildInterface along with the out-pointer.
HRESULT HalvexOutputChannel::IHalvexOutputChannel_get_Status(IHalvexOutputChannelStatus** Val) {
  return GetChildInterface(*this, HX_METHOD(IHalvexOutputChannel, get_Status), Val);
}
HRESULT HalvexOutputChannel::IHalvexOutputChannelStatus_get_Operation(IHalvexOutputChannelStatusOperation** Val) {
  return GetChildInterface(*this, HX_METHOD(IHalvexOutputChannelStatus, get_Operation), Val);
}
HRESULT HalvexOutputChannel::IHalvexOutputChannelStatus_get_Questionable(IHalvexOutputChannelStatusQuestionable** Val) {
  return GetChildInterface(*this, HX_METHOD(IHalvexOutputChannelStatus, get_Questionable), Val);
}

// IIviDCPwrOutput
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, Enabled, VARIANT_BOOL, GetCachedProperty, specs::kEnabled)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, Enabled, VARIANT_BOOL, PutCachedProperty, specs::kEnabled)
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, TriggerSource, IviDCPwrTriggerSourceEnum, GetCachedProperty,
                specs::kDcTriggerSource)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, TriggerSource, IviDCPwrTriggerSourceEnum, PutCachedProperty,
                specs::kDcTriggerSource)
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, TriggeredCurrentLimit, double, GetCachedProperty,
                specs::kTriggeredCurrentLimit)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, TriggeredCurrentLimit, double, PutCachedProperty,
                specs::kTriggeredCurrentLimit)
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, TriggeredVoltageLevel, double, GetCachedProperty,
                specs::kTriggeredVoltageLevel)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, TriggeredVoltageLevel, double, PutCachedProperty,
                specs::kTriggeredVoltageLevel)
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, VoltageLevel, double, GetCachedProperty, specs::kVoltageLevel)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, VoltageLevel, double, PutCachedProperty, specs::kVoltageLevel)
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, CurrentLimit, double, GetCachedProperty, specs::kCurrentLimit)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, CurrentLimit, double, PutCachedProperty, specs::kCurrentLimit)
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, OVPLimit, double, GetCachedProperty, specs::kOVP)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, OVPLimit, double, PutCachedProperty, specs::kOVP)

HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, CurrentLimitBehavior, IviDCPwrCurrentLimitBehaviorEnum,
                GetCachedProperty, specs::kDcCurrentLimitBehavior)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, CurrentLimitBehavior, IviDCPwrCurrentLimitBehaviorEnum,
                PutCachedProperty, specs::kDcCurrentLimitBehavior)
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, OVPEnabled, VARIANT_BOOL, GetCachedProperty, specs::kDcOVPEnabled)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, OVPEnabled, VARIANT_BOOL, PutCachedProperty, specs::kDcOVPEnabled)

// No output range can be chosen, over-voltage protection is always on, and the output state is not
// reported: E_NOTIMPL in every mode, without error information.
HRESULT HalvexOutputChannel::IIviDCPwrOutput_ConfigureRange(IviDCPwrRangeTypeEnum RangeType, double Range) {
  // The lambda captures nothing and ignores the arguments. They are still recorded through
  // RunMember, so a trace shows the call and its inputs before E_NOTIMPL comes back.
  return RunMember(*this, HX_METHOD(IIviDCPwrOutput, ConfigureRange), {In("RangeType", RangeType), In("Range", Range)},
                   [] { return E_NOTIMPL; });
}

HRESULT HalvexOutputChannel::IIviDCPwrOutput_ConfigureOVP(VARIANT_BOOL Enabled, double Limit) {
  return RunMember(*this, HX_METHOD(IIviDCPwrOutput, ConfigureOVP), {InBool("Enabled", Enabled), In("Limit", Limit)},
                   [] { return E_NOTIMPL; });
}

// val is traced as an output but never written, so the caller's VARIANT_BOOL keeps whatever it
// held.
HRESULT HalvexOutputChannel::IIviDCPwrOutput_QueryState(IviDCPwrOutputStateEnum OutputState, VARIANT_BOOL* val) {
  return RunMember(*this, HX_METHOD(IIviDCPwrOutput, QueryState), {In("OutputState", OutputState), OutBool("val", val)},
                   [] { return E_NOTIMPL; });
}

// The output regulates its current; a limit that trips the output is not offered. So the
// regulating behaviour sets the current limit as put_CurrentLimit does, and tripping is not
// supported.
HRESULT HalvexOutputChannel::IIviDCPwrOutput_ConfigureCurrentLimit(IviDCPwrCurrentLimitBehaviorEnum Behavior,
                                                                   double Limit) {
  // Only the regulate behaviour is served. It goes through the same safety rule, cache slot and
  // write template as the CurrentLimit property, so both routes leave the instrument and the
  // simulated value in the same place.
  return RunMember(
      *this, HX_METHOD(IIviDCPwrOutput, ConfigureCurrentLimit), {In("Behavior", Behavior), In("Limit", Limit)},
      [&](MethodFrame& f) -> HRESULT {
        // Any behaviour other than regulate returns here, before the safety check. In that case
        // Limit is never validated, cached or sent.
        if (Behavior != IviDCPwrCurrentLimitRegulate) return E_NOTIMPL;
        // The limit is checked against the CurrentLimit row's safety rule before anything is
        // stored or sent. A rejection ends the call in both simulated and live modes.
        HX_RETURN_IF_FAILED(session::CheckSafety(f, specs::kCurrentLimit.safety, Limit));
        if (Simulate()) {
          // Simulating, the value lands where put_CurrentLimit keeps it.
          static const errors::MethodDescriptor kKey(IidOf<IIviDCPwrOutput>(), "IIviDCPwrOutput", "put_CurrentLimit");
          // The static descriptor is built once, on the first simulated call. Its qualified name
          // and hash form the cache key, and GetOrCreate returns the double entry under that key,
          // creating it when absent.
          auto* entry = Cache().GetOrCreate<double>(session::HashedKey{kKey.qualifiedName, kKey.qualifiedNameHash});
          if (!entry) return E_UNEXPECTED;  // the key is in use with another type
          // Storing into the entry is the whole simulated effect. No command is formatted and no
          // I/O takes place.
          entry->Store(Limit);
          return S_OK;
        }
        // When live, Limit is formatted into the CurrentLimit row's write template and sent.
        // Nothing in this branch writes the cache directly.
        return session::SendCommand(f, specs::kCurrentLimit.writeTemplate, Limit);
      });
}

// MeasurementType is passed on to QueryValue as the extra argument of the kDcMeasure row, and
// QueryValue fills val.
HRESULT HalvexOutputChannel::IIviDCPwrOutput_Measure(IviDCPwrMeasurementTypeEnum MeasurementType, double* val) {
  return RunMember(*this, HX_METHOD(IIviDCPwrOutput, Measure),
                   {In("MeasurementType", MeasurementType), Out("val", val)},
                   [&](MethodFrame& f) { return QueryValue(f, specs::kDcMeasure, val, MeasurementType); });
}

// The argument is traced but not sent: the instrument reports its one maximum.
HRESULT HalvexOutputChannel::IIviDCPwrOutput_QueryCurrentLimitMax(double VoltageLevel, double* val) {
  // QueryValue gets no extra argument here. The kCurrentLimitMax row's query is sent as it stands,
  // whatever VoltageLevel holds.
  return RunMember(*this, HX_METHOD(IIviDCPwrOutput, QueryCurrentLimitMax),
                   {In("VoltageLevel", VoltageLevel), Out("val", val)},
                   [&](MethodFrame& f) { return QueryValue(f, specs::kCurrentLimitMax, val); });
}

// As with the current maximum, CurrentLimit appears only in the trace. The kVoltageLevelMax row is
// queried without arguments.
HRESULT HalvexOutputChannel::IIviDCPwrOutput_QueryVoltageLevelMax(double CurrentLimit, double* val) {
  return RunMember(*this, HX_METHOD(IIviDCPwrOutput, QueryVoltageLevelMax),
                   {In("CurrentLimit", CurrentLimit), Out("val", val)},
                   [&](MethodFrame& f) { return QueryValue(f, specs::kVoltageLevelMax, val); });
}

// The macro generates the member from the kResetOutputProtection row. The IHalvexOutputChannel
// variant further down is built from the same row.
HX_COMMAND_METHOD(HalvexOutputChannel, IIviDCPwrOutput, ResetOutputProtection, specs::kResetOutputProtection)

// IHalvexOutputChannel
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, CurrentLimit, double, GetCachedProperty,
                specs::kCurrentLimit)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, CurrentLimit, double, PutCachedProperty,
                specs::kCurrentLimit)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, Enabled, VARIANT_BOOL, GetCachedProperty, specs::kEnabled)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, Enabled, VARIANT_BOOL, PutCachedProperty, specs::kEnabled)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, OCP, double, GetCachedProperty, specs::kChOCP)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, OCP, double, PutCachedProperty, specs::kChOCP)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, OVP, double, GetCachedProperty, specs::kOVP)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, OVP, double, PutCachedProperty, specs::kOVP)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, TriggeredCurrentLimit, double, GetCachedProperty,
                specs::kTriggeredCurrentLimit)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, TriggeredCurrentLimit, double, PutCachedProperty,
                specs::kTriggeredCurrentLimit)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, TriggeredVoltageLevel, double, GetCachedProperty,
                specs::kTriggeredVoltageLevel)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, TriggeredVoltageLevel, double, PutCachedProperty,
                specs::kTriggeredVoltageLevel)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, TriggerSource, HalvexTriggerSourceEnum, GetCachedProperty,
                specs::kChTriggerSource)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, TriggerSource, HalvexTriggerSourceEnum, PutCachedProperty,
                specs::kChTriggerSource)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, VoltageLevel, double, GetCachedProperty,
                specs::kVoltageLevel)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, VoltageLevel, double, PutCachedProperty,
                specs::kVoltageLevel)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, WatchDogDelay, double, GetCachedProperty,
                specs::kChWatchDogDelay)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, WatchDogDelay, double, PutCachedProperty,
                specs::kChWatchDogDelay)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, PonState, HalvexPonStateEnum, GetLiveProperty,
                specs::kChPonState)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, PonState, HalvexPonStateEnum, PutLiveProperty,
                specs::kChPonState)

HRESULT HalvexOutputChannel::IHalvexOutputChannel_Measure(HalvexMeasurementTypeEnum MeasurementType, double* Val) {
  // This instrument-specific Measure uses the kChMeasure row and a HalvexMeasurementTypeEnum
  // instead of kDcMeasure. The parameter is named Val, but it is traced under the name "val".
  return RunMember(*this, HX_METHOD(IHalvexOutputChannel, Measure),
                   {In("MeasurementType", MeasurementType), Out("val", Val)},
                   [&](MethodFrame& f) { return QueryValue(f, specs::kChMeasure, Val, MeasurementType); });
}

// Unlike the IIviDCPwrOutput version, this takes no argument. It queries the same kCurrentLimitMax
// row, so both interfaces report the same maximum.
HRESULT HalvexOutputChannel::IHalvexOutputChannel_QueryCurrentLimitMax(double* Val) {
  return RunMember(*this, HX_METHOD(IHalvexOutputChannel, QueryCurrentLimitMax), {Out("val", Val)},
                   [&](MethodFrame& f) { return QueryValue(f, specs::kCurrentLimitMax, Val); });
}

// This also takes no argument and shares the kVoltageLevelMax row with
// IIviDCPwrOutput_QueryVoltageLevelMax.
HRESULT HalvexOutputChannel::IHalvexOutputChannel_QueryVoltageLevelMax(double* Val) {
  return RunMember(*this, HX_METHOD(IHalvexOutputChannel, QueryVoltageLevelMax), {Out("val", Val)},
                   [&](MethodFrame& f) { return QueryValue(f, specs::kVoltageLevelMax, Val); });
}

HX_COMMAND_METHOD(HalvexOutputChannel, IHalvexOutputChannel, ResetOutputProtection, specs::kResetOutputProtection)

// Simulating, both read 0 without I/O; the two values are in/out and not cleared first.
HRESULT HalvexOutputChannel::IHalvexOutputChannel_MeasureAll(double* Current, double* Voltage) {
  // MeasureAll fetches current and voltage through one query on the kChMeasureAll row instead of
  // two separate Measure calls.
  return RunMember(*this, HX_METHOD(IHalvexOutputChannel, MeasureAll),
                   {InOut("Current", Current), InOut("Voltage", Voltage)}, [&](MethodFrame& f) -> HRESULT {
                     if (Simulate()) {
                       *Current = 0.0;
                       *Voltage = 0.0;
                       // The simulated branch returns before any argument list is built, so
                       // InvokeQuery is never reached.
                       return S_OK;
                     }
                     // The pointers are wrapped in the order Current, then Voltage. That is the
                     // order in which they are handed to InvokeQuery for the kChMeasureAll reply,
                     // so swapping them here would swap the results the caller receives.
                     const auto args = io::MakeArgs(Current, Voltage);
                     // outputs is built from args. Both are locals of this lambda, and args is
                     // declared first, so args outlives outputs.
                     io::ArgList outputs(args);
                     // The HRESULT of the query becomes the method's result unchanged.
                     return session::InvokeQuery(f, specs::kChMeasureAll, outputs);
                   });
}

// IHalvexOutputChannelStatusOperation and IHalvexOutputChannelStatusQuestionable
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannelStatusOperation, Condition, SHORT, GetUncachedProperty,
                specs::kOperationCondition)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannelStatusOperation, Event, SHORT, GetUncachedProperty,
                specs::kOperationEvent)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannelStatusOperation, Enable, SHORT, GetCachedProperty,
                specs::kOperationEnable)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannelStatusOperation, Enable, SHORT, PutCachedProperty,
                specs::kOperationEnable)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannelStatusQuestionable, Condition, SHORT, GetUncachedProperty,
                specs::kQuestionableCondition)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannelStatusQuestionable, Event, SHORT, GetUncachedProperty,
                specs::kQuestionableEvent)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannelStatusQuestionable, Enable, SHORT, GetCachedProperty,
                specs::kQuestionableEnable)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannelStatusQuestionable, Enable, SHORT, PutCachedProperty,
                specs::kQuestionableEnable)

}  // namespace halvx::api
