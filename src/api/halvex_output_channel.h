// HalvexOutputChannel: the output, a repeated-capability instance of the driver. One object
// behind the class interface IIviDCPwrOutput and the four instrument-specific channel interfaces.
#pragma once

#include <span>

#include "api/interface_shims.h"
#include "halvx/com/error_info.h"
#include "halvx/com/object.h"
#include "repcap/rep_cap.h"

namespace halvx::api {

// One object serves as the class-compliant output and as the instrument-specific channel. It
// derives from com::ObjectRoot, from RepCapBase instantiated on itself, from one shim per
// interface, and from ISupportErrorInfo. Each method carries its interface's name as a prefix, so
// same-named members of two interfaces are separate overrides.
class HalvexOutputChannel : public com::ObjectRoot,
                            public repcap::RepCapBase<HalvexOutputChannel>,
                            public IHalvexOutputChannelShim,
                            public IIviDCPwrOutputShim,
                            public IHalvexOutputChannelStatusShim,
                            public IHalvexOutputChannelStatusOperationShim,
                            public IHalvexOutputChannelStatusQuestionableShim,
                            public ISupportErrorInfo {
 public:
  // This compile-time name for the class is held as a static constant, shared by all instances.
  static constexpr const char* kClassName = "HalvexOutputChannel";
  // InterfaceMap is static, so there is one table for every channel instance.
  static std::span<const com::InterfaceMapEntry> InterfaceMap();

  // IIviDCPwrOutput
  HRESULT IIviDCPwrOutput_ConfigureCurrentLimit(IviDCPwrCurrentLimitBehaviorEnum Behavior, double Limit) override;
  // ConfigureRange, ConfigureOVP and QueryState are declared like any other member, but their
  // bodies only trace the call and return E_NOTIMPL.
  HRESULT IIviDCPwrOutput_ConfigureRange(IviDCPwrRangeTypeEnum RangeType, double Range) override;
  HRESULT IIviDCPwrOutput_ConfigureOVP(VARIANT_BOOL Enabled, double Limit) override;
  HRESULT IIviDCPwrOutput_Measure(IviDCPwrMeasurementTypeEnum MeasurementType, double* val) override;
  // Only VoltageLevel is traced. The query sent to the instrument carries no argument.
  HRESULT IIviDCPwrOutput_QueryCurrentLimitMax(double VoltageLevel, double* val) override;
  HRESULT IIviDCPwrOutput_QueryState(IviDCPwrOutputStateEnum OutputState, VARIANT_BOOL* val) override;
  HRESULT IIviDCPwrOutput_QueryVoltageLevelMax(double CurrentLimit, double* val) override;
  HRESULT IIviDCPwrOutput_ResetOutputProtection() override;
  // Each property comes as a put taking the value and a get taking a pointer. Both are generated
  // by macros from a member-spec row.
  HRESULT IIviDCPwrOutput_put_Enabled(VARIANT_BOOL val) override;
  HRESULT IIviDCPwrOutput_get_Enabled(VARIANT_BOOL* val) override;
  HRESULT IIviDCPwrOutput_put_TriggerSource(IviDCPwrTriggerSourceEnum val) override;
  HRESULT IIviDCPwrOutput_get_TriggerSource(IviDCPwrTriggerSourceEnum* val) override;
  HRESULT IIviDCPwrOutput_put_TriggeredCurrentLimit(double val) override;
  HRESULT IIviDCPwrOutput_get_TriggeredCurrentLimit(double* val) override;
  HRESULT IIviDCPwrOutput_put_TriggeredVoltageLevel(double val) override;
  HRESULT IIviDCPwrOutput_get_TriggeredVoltageLevel(double* val) override;
  HRESULT IIviDCPwrOutput_put_VoltageLevel(double val) override;
  HRESULT IIviDCPwrOutput_get_VoltageLevel(double* val) override;
  HRESULT IIviDCPwrOutput_put_CurrentLimit(double val) override;
  HRESULT IIviDCPwrOutput_get_CurrentLimit(double* val) override;
  // The CurrentLimitBehavior property is a cached row of its own. It is separate from
  // ConfigureCurrentLimit, which accepts only the regulate behaviour.
  HRESULT IIviDCPwrOutput_put_CurrentLimitBehavior(IviDCPwrCurrentLimitBehaviorEnum val) override;
  HRESULT IIviDCPwrOutput_get_CurrentLimitBehavior(IviDCPwrCurrentLimitBehaviorEnum* val) override;
  // OVPLimit and IHalvexOutputChannel's OVP are built from the same kOVP row.
  HRESULT IIviDCPwrOutput_put_OVPLimit(double val) override;
  HRESULT IIviDCPwrOutput_get_OVPLimit(double* val) override;
  HRESULT IIviDCPwrOutput_put_OVPEnabled(VARIANT_BOOL val) override;
  HRESULT IIviDCPwrOutput_get_OVPEnabled(VARIANT_BOOL* val) override;

  // IHalvexOutputChannel
  HRESULT IHalvexOutputChannel_Measure(HalvexMeasurementTypeEnum MeasurementType, double* Val) override;
  // These take no argument, unlike the IIviDCPwrOutput queries of the same name. They query the
  // same spec rows.
  HRESULT IHalvexOutputChannel_QueryCurrentLimitMax(double* Val) override;
  HRESULT IHalvexOutputChannel_QueryVoltageLevelMax(double* Val) override;
  HRESULT IHalvexOutputChannel_ResetOutputProtection() override;
  // Current and Voltage are in/out pointers. They are traced as such and are overwritten only when
  // the query or simulation succeeds.
  HRESULT IHalvexOutputChannel_MeasureAll(double* Current, double* Voltage) override;
  HRESULT IHalvexOutputChannel_get_CurrentLimit(double* Val) override;
  HRESULT IHalvexOutputChannel_put_CurrentLimit(double val) override;
  HRESULT IHalvexOutputChannel_get_Enabled(VARIANT_BOOL* Val) override;
  HRESULT IHalvexOutputChannel_put_Enabled(VARIANT_BOOL val) override;
  // OCP uses the channel-specific kChOCP row. It has no counterpart on IIviDCPwrOutput.
  HRESULT IHalvexOutputChannel_get_OCP(double* Val) override;
  HRESULT IHalvexOutputChannel_put_OCP(double val) override;
  HRESULT IHalvexOutputChannel_get_OVP(double* Val) override;
  HRESULT IHalvexOutputChannel_put_OVP(double val) override;
  HRESULT IHalvexOutputChannel_get_TriggeredCurrentLimit(double* Val) override;
  HRESULT IHalvexOutputChannel_put_TriggeredCurrentLimit(double val) override;
  HRESULT IHalvexOutputChannel_get_TriggeredVoltageLevel(double* Val) override;
  HRESULT IHalvexOutputChannel_put_TriggeredVoltageLevel(double val) override;
  HRESULT IHalvexOutputChannel_get_TriggerSource(HalvexTriggerSourceEnum* Val) override;
  HRESULT IHalvexOutputChannel_put_TriggerSource(HalvexTriggerSourceEnum val) override;
  HRESULT IHalvexOutputChannel_get_VoltageLevel(double* Val) override;
  HRESULT IHalvexOutputChannel_put_VoltageLevel(double val) override;
  HRESULT IHalvexOutputChannel_get_WatchDogDelay(double* Val) override;
  HRESULT IHalvexOutputChannel_put_WatchDogDelay(double val) override;
  // The status getter hands back a child interface that this same object implements.
  HRESULT IHalvexOutputChannel_get_Status(IHalvexOutputChannelStatus** Val) override;
  // PonState is the only channel property read and written live rather than through the cache.
  HRESULT IHalvexOutputChannel_get_PonState(HalvexPonStateEnum* Val) override;
  HRESULT IHalvexOutputChannel_put_PonState(HalvexPonStateEnum val) override;

  // IHalvexOutputChannelStatus
  HRESULT IHalvexOutputChannelStatus_get_Operation(IHalvexOutputChannelStatusOperation** Val) override;
  // Operation and Questionable are two further interfaces on this object, reached from the status
  // child.
  HRESULT IHalvexOutputChannelStatus_get_Questionable(IHalvexOutputChannelStatusQuestionable** Val) override;

  // IHalvexOutputChannelStatusOperation
  HRESULT IHalvexOutputChannelStatusOperation_get_Condition(SHORT* Val) override;
  // Enable is cached. Condition and Event are read uncached, so every read goes through to the
  // instrument's status registers.
  HRESULT IHalvexOutputChannelStatusOperation_get_Enable(SHORT* Val) override;
  HRESULT IHalvexOutputChannelStatusOperation_put_Enable(SHORT val) override;
  HRESULT IHalvexOutputChannelStatusOperation_get_Event(SHORT* Val) override;

  // IHalvexOutputChannelStatusQuestionable
  HRESULT IHalvexOutputChannelStatusQuestionable_get_Enable(SHORT* Val) override;
  // The questionable group mirrors the operation group: Enable is cached, while Condition and
  // Event are uncached.
  HRESULT IHalvexOutputChannelStatusQuestionable_put_Enable(SHORT val) override;
  HRESULT IHalvexOutputChannelStatusQuestionable_get_Condition(SHORT* Val) override;
  HRESULT IHalvexOutputChannelStatusQuestionable_get_Event(SHORT* Val) override;

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
};

}  // namespace halvx::api
