// HalvexOutputChannel: the output's members. Properties are rows of member_specs.h served by the
// generic procedures; the few members with behaviour of their own are written out below.
#include "api/halvex_output_channel.h"

#include "api/member_specs.h"
#include "api/method_macros.h"

namespace halvx::api {

using session::GetCachedProperty;
using session::GetLiveProperty;
using session::GetUncachedProperty;
using session::MethodFrame;
using session::PutCachedProperty;
using session::PutLiveProperty;
using session::RunQueryMember;
using trace::In;
using trace::ParamDirection;
using trace::ParamKind;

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

HRESULT HalvexOutputChannel::InterfaceSupportsErrorInfo(REFIID riid) {
  if (riid == IidOf<ISupportErrorInfo>()) return S_FALSE;
  for (const auto& e : InterfaceMap())
    if (*e.iid == riid) return S_OK;
  return S_FALSE;
}

template <class I>
HRESULT HalvexOutputChannel::GetChild(const errors::MethodDescriptor& d, I** val) {
  HX_API_GUARD_BEGIN
  MethodFrame f(*this, d);
  // Children of the interface tree answer also on a channel cut off from its session.
  if (f.Attached()) HX_RETURN_IF_FAILED(f.Enter(/*requireInitialized=*/false));
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  f.StartTrace({});
  return f.Return(static_cast<IHalvexOutputChannel*>(this)->QueryInterface(val));
  HX_API_GUARD_END
}

HRESULT HalvexOutputChannel::IHalvexOutputChannel_get_Status(IHalvexOutputChannelStatus** Val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexOutputChannel, get_Status);
  return GetChild(kMethod, Val);
  HX_API_GUARD_END
}
HRESULT HalvexOutputChannel::IHalvexOutputChannelStatus_get_Operation(IHalvexOutputChannelStatusOperation** Val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexOutputChannelStatus, get_Operation);
  return GetChild(kMethod, Val);
  HX_API_GUARD_END
}
HRESULT HalvexOutputChannel::IHalvexOutputChannelStatus_get_Questionable(IHalvexOutputChannelStatusQuestionable** Val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexOutputChannelStatus, get_Questionable);
  return GetChild(kMethod, Val);
  HX_API_GUARD_END
}

// IIviDCPwrOutput
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, Enabled, VARIANT_BOOL, GetCachedProperty, specs::kDcEnabled)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, Enabled, VARIANT_BOOL, PutCachedProperty, specs::kDcEnabled)
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, TriggerSource, IviDCPwrTriggerSourceEnum, GetCachedProperty, specs::kDcTriggerSource)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, TriggerSource, IviDCPwrTriggerSourceEnum, PutCachedProperty, specs::kDcTriggerSource)
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, TriggeredCurrentLimit, double, GetCachedProperty, specs::kDcTriggeredCurrentLimit)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, TriggeredCurrentLimit, double, PutCachedProperty, specs::kDcTriggeredCurrentLimit)
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, TriggeredVoltageLevel, double, GetCachedProperty, specs::kDcTriggeredVoltageLevel)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, TriggeredVoltageLevel, double, PutCachedProperty, specs::kDcTriggeredVoltageLevel)
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, VoltageLevel, double, GetCachedProperty, specs::kDcVoltageLevel)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, VoltageLevel, double, PutCachedProperty, specs::kDcVoltageLevel)
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, CurrentLimit, double, GetCachedProperty, specs::kDcCurrentLimit)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, CurrentLimit, double, PutCachedProperty, specs::kDcCurrentLimit)
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, OVPLimit, double, GetCachedProperty, specs::kDcOVPLimit)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, OVPLimit, double, PutCachedProperty, specs::kDcOVPLimit)

HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, CurrentLimitBehavior, IviDCPwrCurrentLimitBehaviorEnum, GetCachedProperty, specs::kDcCurrentLimitBehavior)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, CurrentLimitBehavior, IviDCPwrCurrentLimitBehaviorEnum, PutCachedProperty, specs::kDcCurrentLimitBehavior)
HX_PROPERTY_GET(HalvexOutputChannel, IIviDCPwrOutput, OVPEnabled, VARIANT_BOOL, GetCachedProperty, specs::kDcOVPEnabled)
HX_PROPERTY_PUT(HalvexOutputChannel, IIviDCPwrOutput, OVPEnabled, VARIANT_BOOL, PutCachedProperty, specs::kDcOVPEnabled)

HRESULT HalvexOutputChannel::NotSupported(const errors::MethodDescriptor& d,
                                          std::initializer_list<trace::TraceParameter> params) {
  HX_API_GUARD_BEGIN
  MethodFrame f(*this, d);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace(params);
  return f.Return(E_NOTIMPL);
  HX_API_GUARD_END
}

HRESULT HalvexOutputChannel::IIviDCPwrOutput_ConfigureRange(IviDCPwrRangeTypeEnum RangeType, double Range) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDCPwrOutput, ConfigureRange);
  return NotSupported(kMethod, {{"RangeType", ParamKind::kI4, ParamDirection::kIn, &RangeType}, In("Range", Range)});
  HX_API_GUARD_END
}

HRESULT HalvexOutputChannel::IIviDCPwrOutput_ConfigureOVP(VARIANT_BOOL Enabled, double Limit) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDCPwrOutput, ConfigureOVP);
  return NotSupported(kMethod, {trace::InBool("Enabled", Enabled), In("Limit", Limit)});
  HX_API_GUARD_END
}

HRESULT HalvexOutputChannel::IIviDCPwrOutput_QueryState(IviDCPwrOutputStateEnum OutputState, VARIANT_BOOL* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDCPwrOutput, QueryState);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  f.StartTrace({{"OutputState", ParamKind::kI4, ParamDirection::kIn, &OutputState}, trace::OutBool("val", val)});
  return f.Return(E_NOTIMPL);
  HX_API_GUARD_END
}

// The output regulates its current; a limit that trips the output is not offered. So the
// regulating behaviour sets the current limit as put_CurrentLimit does, and tripping is not
// supported.
HRESULT HalvexOutputChannel::IIviDCPwrOutput_ConfigureCurrentLimit(IviDCPwrCurrentLimitBehaviorEnum Behavior,
                                                                   double Limit) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDCPwrOutput, ConfigureCurrentLimit);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({{"Behavior", ParamKind::kI4, ParamDirection::kIn, &Behavior}, In("Limit", Limit)});
  if (Behavior != IviDCPwrCurrentLimitRegulate) return f.Return(E_NOTIMPL);
  if (Simulate()) {
    static const errors::MethodDescriptor kKey(IidOf<IIviDCPwrOutput>(), "IIviDCPwrOutput", "put_CurrentLimit");
    auto* entry = Cache().GetOrCreate<double>(session::HashedKey{kKey.qualifiedName, kKey.qualifiedNameHash});
    if (!entry) return f.Return(E_UNEXPECTED);  // the key is in use with another type
    entry->Store(Limit);
    return f.Return(S_OK);
  }
  return f.Return(session::SendCommand(f, specs::kDcCurrentLimit.writeTemplate, Limit));
  HX_API_GUARD_END
}

HRESULT HalvexOutputChannel::IIviDCPwrOutput_Measure(IviDCPwrMeasurementTypeEnum MeasurementType, double* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDCPwrOutput, Measure);
  return RunQueryMember(*this, kMethod, val, {{"MeasurementType", ParamKind::kI4, ParamDirection::kIn, &MeasurementType}},
                        "MEAS:%{IviDCPwrMeasurementTypeEnum}s?", "%lf", static_cast<std::int32_t>(MeasurementType));
  HX_API_GUARD_END
}

HRESULT HalvexOutputChannel::IIviDCPwrOutput_QueryCurrentLimitMax(double VoltageLevel, double* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDCPwrOutput, QueryCurrentLimitMax);
  return RunQueryMember(*this, kMethod, val, {In("VoltageLevel", VoltageLevel)}, "CURR? MAX", "%lf");
  HX_API_GUARD_END
}

HRESULT HalvexOutputChannel::IIviDCPwrOutput_QueryVoltageLevelMax(double CurrentLimit, double* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDCPwrOutput, QueryVoltageLevelMax);
  return RunQueryMember(*this, kMethod, val, {In("CurrentLimit", CurrentLimit)}, "VOLT? MAX", "%lf");
  HX_API_GUARD_END
}

HX_COMMAND_METHOD(HalvexOutputChannel, IIviDCPwrOutput, ResetOutputProtection, "OUTP:PROT:CLE")

// IHalvexOutputChannel
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, CurrentLimit, double, GetCachedProperty, specs::kChCurrentLimit)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, CurrentLimit, double, PutCachedProperty, specs::kChCurrentLimit)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, Enabled, VARIANT_BOOL, GetCachedProperty, specs::kChEnabled)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, Enabled, VARIANT_BOOL, PutCachedProperty, specs::kChEnabled)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, OCP, double, GetCachedProperty, specs::kChOCP)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, OCP, double, PutCachedProperty, specs::kChOCP)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, OVP, double, GetCachedProperty, specs::kChOVP)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, OVP, double, PutCachedProperty, specs::kChOVP)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, TriggeredCurrentLimit, double, GetCachedProperty, specs::kChTriggeredCurrentLimit)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, TriggeredCurrentLimit, double, PutCachedProperty, specs::kChTriggeredCurrentLimit)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, TriggeredVoltageLevel, double, GetCachedProperty, specs::kChTriggeredVoltageLevel)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, TriggeredVoltageLevel, double, PutCachedProperty, specs::kChTriggeredVoltageLevel)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, TriggerSource, HalvexTriggerSourceEnum, GetCachedProperty, specs::kChTriggerSource)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, TriggerSource, HalvexTriggerSourceEnum, PutCachedProperty, specs::kChTriggerSource)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, VoltageLevel, double, GetCachedProperty, specs::kChVoltageLevel)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, VoltageLevel, double, PutCachedProperty, specs::kChVoltageLevel)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, WatchDogDelay, double, GetCachedProperty, specs::kChWatchDogDelay)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, WatchDogDelay, double, PutCachedProperty, specs::kChWatchDogDelay)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannel, PonState, HalvexPonStateEnum, GetLiveProperty, specs::kChPonState)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannel, PonState, HalvexPonStateEnum, PutLiveProperty, specs::kChPonState)

HRESULT HalvexOutputChannel::IHalvexOutputChannel_Measure(HalvexMeasurementTypeEnum MeasurementType, double* Val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexOutputChannel, Measure);
  return RunQueryMember(*this, kMethod, Val, {{"MeasurementType", ParamKind::kI4, ParamDirection::kIn, &MeasurementType}},
                        "MEAS:%{HalvexMeasurementTypeEnum}s?", "%lf", static_cast<std::int32_t>(MeasurementType));
  HX_API_GUARD_END
}

HRESULT HalvexOutputChannel::IHalvexOutputChannel_QueryCurrentLimitMax(double* Val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexOutputChannel, QueryCurrentLimitMax);
  return RunQueryMember(*this, kMethod, Val, {}, "CURR? MAX", "%lf");
  HX_API_GUARD_END
}

HRESULT HalvexOutputChannel::IHalvexOutputChannel_QueryVoltageLevelMax(double* Val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexOutputChannel, QueryVoltageLevelMax);
  return RunQueryMember(*this, kMethod, Val, {}, "VOLT? MAX", "%lf");
  HX_API_GUARD_END
}

HX_COMMAND_METHOD(HalvexOutputChannel, IHalvexOutputChannel, ResetOutputProtection, "OUTP:PROT:CLE")

HRESULT HalvexOutputChannel::IHalvexOutputChannel_MeasureAll(double* Current, double* Voltage) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IHalvexOutputChannel, MeasureAll);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  if (!Current) return f.Return(ErrorReporter().ReportNullPointer("MeasureAll", "Current", ""));
  if (!Voltage) return f.Return(ErrorReporter().ReportNullPointer("MeasureAll", "Voltage", ""));
  f.StartTrace({{"Current", ParamKind::kR8, ParamDirection::kInOut, Current},
                {"Voltage", ParamKind::kR8, ParamDirection::kInOut, Voltage}});
  // Both readings in one message, so that they describe the same moment.
  PushCommand("MEAS:CURR?;VOLT?");
  PushResponseFormat("%lf;%lf");
  HRESULT hr = S_OK;
  if (Simulate()) {
    *Current = 0.0;
    *Voltage = 0.0;
  } else {
    const auto args = io::MakeArgs(Current, Voltage);
    io::ArgList outputs(args);
    hr = InvokeImplementation(kMethod, &outputs);
  }
  PopResponseFormat();
  PopCommand();
  return f.Return(hr);
  HX_API_GUARD_END
}

// IHalvexOutputChannelStatusOperation and IHalvexOutputChannelStatusQuestionable
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannelStatusOperation, Condition, SHORT, GetUncachedProperty, specs::kOperationCondition)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannelStatusOperation, Event, SHORT, GetUncachedProperty, specs::kOperationEvent)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannelStatusOperation, Enable, SHORT, GetCachedProperty, specs::kOperationEnable)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannelStatusOperation, Enable, SHORT, PutCachedProperty, specs::kOperationEnable)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannelStatusQuestionable, Condition, SHORT, GetUncachedProperty, specs::kQuestionableCondition)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannelStatusQuestionable, Event, SHORT, GetUncachedProperty, specs::kQuestionableEvent)
HX_PROPERTY_GET(HalvexOutputChannel, IHalvexOutputChannelStatusQuestionable, Enable, SHORT, GetCachedProperty, specs::kQuestionableEnable)
HX_PROPERTY_PUT(HalvexOutputChannel, IHalvexOutputChannelStatusQuestionable, Enable, SHORT, PutCachedProperty, specs::kQuestionableEnable)

}  // namespace halvx::api
