// Generated from idl/halvex.idl by idl/gen_idl.py: do not edit; change the IDL and regenerate.
// Shims that forward each member of an interface to a virtual named <Interface>_<member>, so that
// one object can implement interfaces whose members share a signature but not a behaviour.
#pragma once

#include "halvx/interfaces.h"

namespace halvx::api {

struct IIviDCPwrShim : IIviDCPwr {
  HRESULT get_Outputs(IIviDCPwrOutputs** val) final { return IIviDCPwr_get_Outputs(val); }
  HRESULT get_Trigger(IIviDCPwrTrigger** val) final { return IIviDCPwr_get_Trigger(val); }
  virtual HRESULT IIviDCPwr_get_Outputs(IIviDCPwrOutputs** val) = 0;
  virtual HRESULT IIviDCPwr_get_Trigger(IIviDCPwrTrigger** val) = 0;
};

struct IIviDCPwrOutputsShim : IIviDCPwrOutputs {
  HRESULT get_Item(BSTR OutputName, IIviDCPwrOutput** val) final { return IIviDCPwrOutputs_get_Item(OutputName, val); }
  HRESULT get_Count(LONG* val) final { return IIviDCPwrOutputs_get_Count(val); }
  HRESULT get_Name(LONG Index, BSTR* val) final { return IIviDCPwrOutputs_get_Name(Index, val); }
  virtual HRESULT IIviDCPwrOutputs_get_Item(BSTR OutputName, IIviDCPwrOutput** val) = 0;
  virtual HRESULT IIviDCPwrOutputs_get_Count(LONG* val) = 0;
  virtual HRESULT IIviDCPwrOutputs_get_Name(LONG Index, BSTR* val) = 0;
};

struct IIviDCPwrOutputShim : IIviDCPwrOutput {
  HRESULT ConfigureCurrentLimit(IviDCPwrCurrentLimitBehaviorEnum Behavior, double Limit) final { return IIviDCPwrOutput_ConfigureCurrentLimit(Behavior, Limit); }
  HRESULT ConfigureRange(IviDCPwrRangeTypeEnum RangeType, double Range) final { return IIviDCPwrOutput_ConfigureRange(RangeType, Range); }
  HRESULT ConfigureOVP(VARIANT_BOOL Enabled, double Limit) final { return IIviDCPwrOutput_ConfigureOVP(Enabled, Limit); }
  HRESULT Measure(IviDCPwrMeasurementTypeEnum MeasurementType, double* val) final { return IIviDCPwrOutput_Measure(MeasurementType, val); }
  HRESULT QueryCurrentLimitMax(double VoltageLevel, double* val) final { return IIviDCPwrOutput_QueryCurrentLimitMax(VoltageLevel, val); }
  HRESULT QueryState(IviDCPwrOutputStateEnum OutputState, VARIANT_BOOL* val) final { return IIviDCPwrOutput_QueryState(OutputState, val); }
  HRESULT QueryVoltageLevelMax(double CurrentLimit, double* val) final { return IIviDCPwrOutput_QueryVoltageLevelMax(CurrentLimit, val); }
  HRESULT ResetOutputProtection() final { return IIviDCPwrOutput_ResetOutputProtection(); }
  HRESULT put_Enabled(VARIANT_BOOL val) final { return IIviDCPwrOutput_put_Enabled(val); }
  HRESULT get_Enabled(VARIANT_BOOL* val) final { return IIviDCPwrOutput_get_Enabled(val); }
  HRESULT put_TriggerSource(IviDCPwrTriggerSourceEnum val) final { return IIviDCPwrOutput_put_TriggerSource(val); }
  HRESULT get_TriggerSource(IviDCPwrTriggerSourceEnum* val) final { return IIviDCPwrOutput_get_TriggerSource(val); }
  HRESULT put_TriggeredCurrentLimit(double val) final { return IIviDCPwrOutput_put_TriggeredCurrentLimit(val); }
  HRESULT get_TriggeredCurrentLimit(double* val) final { return IIviDCPwrOutput_get_TriggeredCurrentLimit(val); }
  HRESULT put_TriggeredVoltageLevel(double val) final { return IIviDCPwrOutput_put_TriggeredVoltageLevel(val); }
  HRESULT get_TriggeredVoltageLevel(double* val) final { return IIviDCPwrOutput_get_TriggeredVoltageLevel(val); }
  HRESULT put_VoltageLevel(double val) final { return IIviDCPwrOutput_put_VoltageLevel(val); }
  HRESULT get_VoltageLevel(double* val) final { return IIviDCPwrOutput_get_VoltageLevel(val); }
  HRESULT put_CurrentLimit(double val) final { return IIviDCPwrOutput_put_CurrentLimit(val); }
  HRESULT get_CurrentLimit(double* val) final { return IIviDCPwrOutput_get_CurrentLimit(val); }
  HRESULT put_CurrentLimitBehavior(IviDCPwrCurrentLimitBehaviorEnum val) final { return IIviDCPwrOutput_put_CurrentLimitBehavior(val); }
  HRESULT get_CurrentLimitBehavior(IviDCPwrCurrentLimitBehaviorEnum* val) final { return IIviDCPwrOutput_get_CurrentLimitBehavior(val); }
  HRESULT put_OVPLimit(double val) final { return IIviDCPwrOutput_put_OVPLimit(val); }
  HRESULT get_OVPLimit(double* val) final { return IIviDCPwrOutput_get_OVPLimit(val); }
  HRESULT put_OVPEnabled(VARIANT_BOOL val) final { return IIviDCPwrOutput_put_OVPEnabled(val); }
  HRESULT get_OVPEnabled(VARIANT_BOOL* val) final { return IIviDCPwrOutput_get_OVPEnabled(val); }
  virtual HRESULT IIviDCPwrOutput_ConfigureCurrentLimit(IviDCPwrCurrentLimitBehaviorEnum Behavior, double Limit) = 0;
  virtual HRESULT IIviDCPwrOutput_ConfigureRange(IviDCPwrRangeTypeEnum RangeType, double Range) = 0;
  virtual HRESULT IIviDCPwrOutput_ConfigureOVP(VARIANT_BOOL Enabled, double Limit) = 0;
  virtual HRESULT IIviDCPwrOutput_Measure(IviDCPwrMeasurementTypeEnum MeasurementType, double* val) = 0;
  virtual HRESULT IIviDCPwrOutput_QueryCurrentLimitMax(double VoltageLevel, double* val) = 0;
  virtual HRESULT IIviDCPwrOutput_QueryState(IviDCPwrOutputStateEnum OutputState, VARIANT_BOOL* val) = 0;
  virtual HRESULT IIviDCPwrOutput_QueryVoltageLevelMax(double CurrentLimit, double* val) = 0;
  virtual HRESULT IIviDCPwrOutput_ResetOutputProtection() = 0;
  virtual HRESULT IIviDCPwrOutput_put_Enabled(VARIANT_BOOL val) = 0;
  virtual HRESULT IIviDCPwrOutput_get_Enabled(VARIANT_BOOL* val) = 0;
  virtual HRESULT IIviDCPwrOutput_put_TriggerSource(IviDCPwrTriggerSourceEnum val) = 0;
  virtual HRESULT IIviDCPwrOutput_get_TriggerSource(IviDCPwrTriggerSourceEnum* val) = 0;
  virtual HRESULT IIviDCPwrOutput_put_TriggeredCurrentLimit(double val) = 0;
  virtual HRESULT IIviDCPwrOutput_get_TriggeredCurrentLimit(double* val) = 0;
  virtual HRESULT IIviDCPwrOutput_put_TriggeredVoltageLevel(double val) = 0;
  virtual HRESULT IIviDCPwrOutput_get_TriggeredVoltageLevel(double* val) = 0;
  virtual HRESULT IIviDCPwrOutput_put_VoltageLevel(double val) = 0;
  virtual HRESULT IIviDCPwrOutput_get_VoltageLevel(double* val) = 0;
  virtual HRESULT IIviDCPwrOutput_put_CurrentLimit(double val) = 0;
  virtual HRESULT IIviDCPwrOutput_get_CurrentLimit(double* val) = 0;
  virtual HRESULT IIviDCPwrOutput_put_CurrentLimitBehavior(IviDCPwrCurrentLimitBehaviorEnum val) = 0;
  virtual HRESULT IIviDCPwrOutput_get_CurrentLimitBehavior(IviDCPwrCurrentLimitBehaviorEnum* val) = 0;
  virtual HRESULT IIviDCPwrOutput_put_OVPLimit(double val) = 0;
  virtual HRESULT IIviDCPwrOutput_get_OVPLimit(double* val) = 0;
  virtual HRESULT IIviDCPwrOutput_put_OVPEnabled(VARIANT_BOOL val) = 0;
  virtual HRESULT IIviDCPwrOutput_get_OVPEnabled(VARIANT_BOOL* val) = 0;
};

struct IIviDCPwrTriggerShim : IIviDCPwrTrigger {
  HRESULT Abort() final { return IIviDCPwrTrigger_Abort(); }
  HRESULT Initiate() final { return IIviDCPwrTrigger_Initiate(); }
  HRESULT SendSoftwareTrigger() final { return IIviDCPwrTrigger_SendSoftwareTrigger(); }
  virtual HRESULT IIviDCPwrTrigger_Abort() = 0;
  virtual HRESULT IIviDCPwrTrigger_Initiate() = 0;
  virtual HRESULT IIviDCPwrTrigger_SendSoftwareTrigger() = 0;
};

struct IHalvexShim : IHalvex {
  HRESULT get_Outputs(IHalvexOutputs** Val) final { return IHalvex_get_Outputs(Val); }
  HRESULT get_System(IHalvexSystem** Val) final { return IHalvex_get_System(Val); }
  HRESULT get_Status(IHalvexStatus** Val) final { return IHalvex_get_Status(Val); }
  HRESULT get_Trigger(IHalvexTrigger** Val) final { return IHalvex_get_Trigger(Val); }
  virtual HRESULT IHalvex_get_Outputs(IHalvexOutputs** Val) = 0;
  virtual HRESULT IHalvex_get_System(IHalvexSystem** Val) = 0;
  virtual HRESULT IHalvex_get_Status(IHalvexStatus** Val) = 0;
  virtual HRESULT IHalvex_get_Trigger(IHalvexTrigger** Val) = 0;
};

struct IHalvexOutputsShim : IHalvexOutputs {
  HRESULT get_Count(LONG* Val) final { return IHalvexOutputs_get_Count(Val); }
  HRESULT get_Item(BSTR Name, IHalvexOutputChannel** Val) final { return IHalvexOutputs_get_Item(Name, Val); }
  HRESULT get_Name(LONG Index, BSTR* Val) final { return IHalvexOutputs_get_Name(Index, Val); }
  virtual HRESULT IHalvexOutputs_get_Count(LONG* Val) = 0;
  virtual HRESULT IHalvexOutputs_get_Item(BSTR Name, IHalvexOutputChannel** Val) = 0;
  virtual HRESULT IHalvexOutputs_get_Name(LONG Index, BSTR* Val) = 0;
};

struct IHalvexOutputChannelShim : IHalvexOutputChannel {
  HRESULT Measure(HalvexMeasurementTypeEnum MeasurementType, double* Val) final { return IHalvexOutputChannel_Measure(MeasurementType, Val); }
  HRESULT QueryCurrentLimitMax(double* Val) final { return IHalvexOutputChannel_QueryCurrentLimitMax(Val); }
  HRESULT QueryVoltageLevelMax(double* Val) final { return IHalvexOutputChannel_QueryVoltageLevelMax(Val); }
  HRESULT ResetOutputProtection() final { return IHalvexOutputChannel_ResetOutputProtection(); }
  HRESULT MeasureAll(double* Current, double* Voltage) final { return IHalvexOutputChannel_MeasureAll(Current, Voltage); }
  HRESULT get_CurrentLimit(double* Val) final { return IHalvexOutputChannel_get_CurrentLimit(Val); }
  HRESULT put_CurrentLimit(double val) final { return IHalvexOutputChannel_put_CurrentLimit(val); }
  HRESULT get_Enabled(VARIANT_BOOL* Val) final { return IHalvexOutputChannel_get_Enabled(Val); }
  HRESULT put_Enabled(VARIANT_BOOL val) final { return IHalvexOutputChannel_put_Enabled(val); }
  HRESULT get_OCP(double* Val) final { return IHalvexOutputChannel_get_OCP(Val); }
  HRESULT put_OCP(double val) final { return IHalvexOutputChannel_put_OCP(val); }
  HRESULT get_OVP(double* Val) final { return IHalvexOutputChannel_get_OVP(Val); }
  HRESULT put_OVP(double val) final { return IHalvexOutputChannel_put_OVP(val); }
  HRESULT get_TriggeredCurrentLimit(double* Val) final { return IHalvexOutputChannel_get_TriggeredCurrentLimit(Val); }
  HRESULT put_TriggeredCurrentLimit(double val) final { return IHalvexOutputChannel_put_TriggeredCurrentLimit(val); }
  HRESULT get_TriggeredVoltageLevel(double* Val) final { return IHalvexOutputChannel_get_TriggeredVoltageLevel(Val); }
  HRESULT put_TriggeredVoltageLevel(double val) final { return IHalvexOutputChannel_put_TriggeredVoltageLevel(val); }
  HRESULT get_TriggerSource(HalvexTriggerSourceEnum* Val) final { return IHalvexOutputChannel_get_TriggerSource(Val); }
  HRESULT put_TriggerSource(HalvexTriggerSourceEnum val) final { return IHalvexOutputChannel_put_TriggerSource(val); }
  HRESULT get_VoltageLevel(double* Val) final { return IHalvexOutputChannel_get_VoltageLevel(Val); }
  HRESULT put_VoltageLevel(double val) final { return IHalvexOutputChannel_put_VoltageLevel(val); }
  HRESULT get_WatchDogDelay(double* Val) final { return IHalvexOutputChannel_get_WatchDogDelay(Val); }
  HRESULT put_WatchDogDelay(double val) final { return IHalvexOutputChannel_put_WatchDogDelay(val); }
  HRESULT get_Status(IHalvexOutputChannelStatus** Val) final { return IHalvexOutputChannel_get_Status(Val); }
  HRESULT get_PonState(HalvexPonStateEnum* Val) final { return IHalvexOutputChannel_get_PonState(Val); }
  HRESULT put_PonState(HalvexPonStateEnum val) final { return IHalvexOutputChannel_put_PonState(val); }
  virtual HRESULT IHalvexOutputChannel_Measure(HalvexMeasurementTypeEnum MeasurementType, double* Val) = 0;
  virtual HRESULT IHalvexOutputChannel_QueryCurrentLimitMax(double* Val) = 0;
  virtual HRESULT IHalvexOutputChannel_QueryVoltageLevelMax(double* Val) = 0;
  virtual HRESULT IHalvexOutputChannel_ResetOutputProtection() = 0;
  virtual HRESULT IHalvexOutputChannel_MeasureAll(double* Current, double* Voltage) = 0;
  virtual HRESULT IHalvexOutputChannel_get_CurrentLimit(double* Val) = 0;
  virtual HRESULT IHalvexOutputChannel_put_CurrentLimit(double val) = 0;
  virtual HRESULT IHalvexOutputChannel_get_Enabled(VARIANT_BOOL* Val) = 0;
  virtual HRESULT IHalvexOutputChannel_put_Enabled(VARIANT_BOOL val) = 0;
  virtual HRESULT IHalvexOutputChannel_get_OCP(double* Val) = 0;
  virtual HRESULT IHalvexOutputChannel_put_OCP(double val) = 0;
  virtual HRESULT IHalvexOutputChannel_get_OVP(double* Val) = 0;
  virtual HRESULT IHalvexOutputChannel_put_OVP(double val) = 0;
  virtual HRESULT IHalvexOutputChannel_get_TriggeredCurrentLimit(double* Val) = 0;
  virtual HRESULT IHalvexOutputChannel_put_TriggeredCurrentLimit(double val) = 0;
  virtual HRESULT IHalvexOutputChannel_get_TriggeredVoltageLevel(double* Val) = 0;
  virtual HRESULT IHalvexOutputChannel_put_TriggeredVoltageLevel(double val) = 0;
  virtual HRESULT IHalvexOutputChannel_get_TriggerSource(HalvexTriggerSourceEnum* Val) = 0;
  virtual HRESULT IHalvexOutputChannel_put_TriggerSource(HalvexTriggerSourceEnum val) = 0;
  virtual HRESULT IHalvexOutputChannel_get_VoltageLevel(double* Val) = 0;
  virtual HRESULT IHalvexOutputChannel_put_VoltageLevel(double val) = 0;
  virtual HRESULT IHalvexOutputChannel_get_WatchDogDelay(double* Val) = 0;
  virtual HRESULT IHalvexOutputChannel_put_WatchDogDelay(double val) = 0;
  virtual HRESULT IHalvexOutputChannel_get_Status(IHalvexOutputChannelStatus** Val) = 0;
  virtual HRESULT IHalvexOutputChannel_get_PonState(HalvexPonStateEnum* Val) = 0;
  virtual HRESULT IHalvexOutputChannel_put_PonState(HalvexPonStateEnum val) = 0;
};

struct IHalvexOutputChannelStatusShim : IHalvexOutputChannelStatus {
  HRESULT get_Operation(IHalvexOutputChannelStatusOperation** Val) final { return IHalvexOutputChannelStatus_get_Operation(Val); }
  HRESULT get_Questionable(IHalvexOutputChannelStatusQuestionable** Val) final { return IHalvexOutputChannelStatus_get_Questionable(Val); }
  virtual HRESULT IHalvexOutputChannelStatus_get_Operation(IHalvexOutputChannelStatusOperation** Val) = 0;
  virtual HRESULT IHalvexOutputChannelStatus_get_Questionable(IHalvexOutputChannelStatusQuestionable** Val) = 0;
};

struct IHalvexOutputChannelStatusOperationShim : IHalvexOutputChannelStatusOperation {
  HRESULT get_Condition(SHORT* Val) final { return IHalvexOutputChannelStatusOperation_get_Condition(Val); }
  HRESULT get_Enable(SHORT* Val) final { return IHalvexOutputChannelStatusOperation_get_Enable(Val); }
  HRESULT put_Enable(SHORT val) final { return IHalvexOutputChannelStatusOperation_put_Enable(val); }
  HRESULT get_Event(SHORT* Val) final { return IHalvexOutputChannelStatusOperation_get_Event(Val); }
  virtual HRESULT IHalvexOutputChannelStatusOperation_get_Condition(SHORT* Val) = 0;
  virtual HRESULT IHalvexOutputChannelStatusOperation_get_Enable(SHORT* Val) = 0;
  virtual HRESULT IHalvexOutputChannelStatusOperation_put_Enable(SHORT val) = 0;
  virtual HRESULT IHalvexOutputChannelStatusOperation_get_Event(SHORT* Val) = 0;
};

struct IHalvexOutputChannelStatusQuestionableShim : IHalvexOutputChannelStatusQuestionable {
  HRESULT get_Enable(SHORT* Val) final { return IHalvexOutputChannelStatusQuestionable_get_Enable(Val); }
  HRESULT put_Enable(SHORT val) final { return IHalvexOutputChannelStatusQuestionable_put_Enable(val); }
  HRESULT get_Condition(SHORT* Val) final { return IHalvexOutputChannelStatusQuestionable_get_Condition(Val); }
  HRESULT get_Event(SHORT* Val) final { return IHalvexOutputChannelStatusQuestionable_get_Event(Val); }
  virtual HRESULT IHalvexOutputChannelStatusQuestionable_get_Enable(SHORT* Val) = 0;
  virtual HRESULT IHalvexOutputChannelStatusQuestionable_put_Enable(SHORT val) = 0;
  virtual HRESULT IHalvexOutputChannelStatusQuestionable_get_Condition(SHORT* Val) = 0;
  virtual HRESULT IHalvexOutputChannelStatusQuestionable_get_Event(SHORT* Val) = 0;
};

struct IHalvexSystemShim : IHalvexSystem {
  HRESULT ReadBytes(SAFEARRAY** Val) final { return IHalvexSystem_ReadBytes(Val); }
  HRESULT ReadString(BSTR* Val) final { return IHalvexSystem_ReadString(Val); }
  HRESULT WriteBytes(SAFEARRAY* Buffer, LONGLONG* Val) final { return IHalvexSystem_WriteBytes(Buffer, Val); }
  HRESULT WriteString(BSTR Data) final { return IHalvexSystem_WriteString(Data); }
  HRESULT RecallMemory(LONG MemoryNo) final { return IHalvexSystem_RecallMemory(MemoryNo); }
  HRESULT SaveMemory(LONG MemoryNo) final { return IHalvexSystem_SaveMemory(MemoryNo); }
  HRESULT PreviewMemory(LONG MemoryNo, double* Current, double* Voltage, double* OCP, double* OVP) final { return IHalvexSystem_PreviewMemory(MemoryNo, Current, Voltage, OCP, OVP); }
  HRESULT get_IOTimeout(LONG* Val) final { return IHalvexSystem_get_IOTimeout(Val); }
  HRESULT put_IOTimeout(LONG val) final { return IHalvexSystem_put_IOTimeout(val); }
  HRESULT get_DirectIO(IFormattedIO488** Val) final { return IHalvexSystem_get_DirectIO(Val); }
  HRESULT get_ExternalControl(IHalvexSystemExternalControl** Val) final { return IHalvexSystem_get_ExternalControl(Val); }
  HRESULT get_CONFigure(IHalvexSystemCONFigure** Val) final { return IHalvexSystem_get_CONFigure(Val); }
  HRESULT get_RecallConfirmation(VARIANT_BOOL* Val) final { return IHalvexSystem_get_RecallConfirmation(Val); }
  HRESULT put_RecallConfirmation(VARIANT_BOOL val) final { return IHalvexSystem_put_RecallConfirmation(val); }
  virtual HRESULT IHalvexSystem_ReadBytes(SAFEARRAY** Val) = 0;
  virtual HRESULT IHalvexSystem_ReadString(BSTR* Val) = 0;
  virtual HRESULT IHalvexSystem_WriteBytes(SAFEARRAY* Buffer, LONGLONG* Val) = 0;
  virtual HRESULT IHalvexSystem_WriteString(BSTR Data) = 0;
  virtual HRESULT IHalvexSystem_RecallMemory(LONG MemoryNo) = 0;
  virtual HRESULT IHalvexSystem_SaveMemory(LONG MemoryNo) = 0;
  virtual HRESULT IHalvexSystem_PreviewMemory(LONG MemoryNo, double* Current, double* Voltage, double* OCP, double* OVP) = 0;
  virtual HRESULT IHalvexSystem_get_IOTimeout(LONG* Val) = 0;
  virtual HRESULT IHalvexSystem_put_IOTimeout(LONG val) = 0;
  virtual HRESULT IHalvexSystem_get_DirectIO(IFormattedIO488** Val) = 0;
  virtual HRESULT IHalvexSystem_get_ExternalControl(IHalvexSystemExternalControl** Val) = 0;
  virtual HRESULT IHalvexSystem_get_CONFigure(IHalvexSystemCONFigure** Val) = 0;
  virtual HRESULT IHalvexSystem_get_RecallConfirmation(VARIANT_BOOL* Val) = 0;
  virtual HRESULT IHalvexSystem_put_RecallConfirmation(VARIANT_BOOL val) = 0;
};

struct IHalvexSystemExternalControlShim : IHalvexSystemExternalControl {
  HRESULT get_CCStatusPolarity(HalvexStatusLevelPolarityEnum* Val) final { return IHalvexSystemExternalControl_get_CCStatusPolarity(Val); }
  HRESULT put_CCStatusPolarity(HalvexStatusLevelPolarityEnum val) final { return IHalvexSystemExternalControl_put_CCStatusPolarity(val); }
  HRESULT get_CVStatusPolarity(HalvexStatusLevelPolarityEnum* Val) final { return IHalvexSystemExternalControl_get_CVStatusPolarity(Val); }
  HRESULT put_CVStatusPolarity(HalvexStatusLevelPolarityEnum val) final { return IHalvexSystemExternalControl_put_CVStatusPolarity(val); }
  HRESULT get_OutputStatusPolarity(HalvexStatusLevelPolarityEnum* Val) final { return IHalvexSystemExternalControl_get_OutputStatusPolarity(Val); }
  HRESULT put_OutputStatusPolarity(HalvexStatusLevelPolarityEnum val) final { return IHalvexSystemExternalControl_put_OutputStatusPolarity(val); }
  HRESULT get_ProtectionStatusPolarity(HalvexStatusLevelPolarityEnum* Val) final { return IHalvexSystemExternalControl_get_ProtectionStatusPolarity(Val); }
  HRESULT put_ProtectionStatusPolarity(HalvexStatusLevelPolarityEnum val) final { return IHalvexSystemExternalControl_put_ProtectionStatusPolarity(val); }
  HRESULT get_OutputControlEnabled(VARIANT_BOOL* Val) final { return IHalvexSystemExternalControl_get_OutputControlEnabled(Val); }
  HRESULT put_OutputControlEnabled(VARIANT_BOOL val) final { return IHalvexSystemExternalControl_put_OutputControlEnabled(val); }
  HRESULT get_OutputControlLogic(HalvexExternalLogicEnum* Val) final { return IHalvexSystemExternalControl_get_OutputControlLogic(Val); }
  HRESULT put_OutputControlLogic(HalvexExternalLogicEnum val) final { return IHalvexSystemExternalControl_put_OutputControlLogic(val); }
  HRESULT get_CCControl(HalvexExternalSourceEnum* Val) final { return IHalvexSystemExternalControl_get_CCControl(Val); }
  HRESULT put_CCControl(HalvexExternalSourceEnum val) final { return IHalvexSystemExternalControl_put_CCControl(val); }
  HRESULT get_CVControl(HalvexExternalSourceEnum* Val) final { return IHalvexSystemExternalControl_get_CVControl(Val); }
  HRESULT put_CVControl(HalvexExternalSourceEnum val) final { return IHalvexSystemExternalControl_put_CVControl(val); }
  virtual HRESULT IHalvexSystemExternalControl_get_CCStatusPolarity(HalvexStatusLevelPolarityEnum* Val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_put_CCStatusPolarity(HalvexStatusLevelPolarityEnum val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_get_CVStatusPolarity(HalvexStatusLevelPolarityEnum* Val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_put_CVStatusPolarity(HalvexStatusLevelPolarityEnum val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_get_OutputStatusPolarity(HalvexStatusLevelPolarityEnum* Val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_put_OutputStatusPolarity(HalvexStatusLevelPolarityEnum val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_get_ProtectionStatusPolarity(HalvexStatusLevelPolarityEnum* Val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_put_ProtectionStatusPolarity(HalvexStatusLevelPolarityEnum val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_get_OutputControlEnabled(VARIANT_BOOL* Val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_put_OutputControlEnabled(VARIANT_BOOL val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_get_OutputControlLogic(HalvexExternalLogicEnum* Val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_put_OutputControlLogic(HalvexExternalLogicEnum val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_get_CCControl(HalvexExternalSourceEnum* Val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_put_CCControl(HalvexExternalSourceEnum val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_get_CVControl(HalvexExternalSourceEnum* Val) = 0;
  virtual HRESULT IHalvexSystemExternalControl_put_CVControl(HalvexExternalSourceEnum val) = 0;
};

struct IHalvexSystemCONFigureShim : IHalvexSystemCONFigure {
  HRESULT get_StartupPriority(HalvexStartupPriorityEnum* Val) final { return IHalvexSystemCONFigure_get_StartupPriority(Val); }
  HRESULT put_StartupPriority(HalvexStartupPriorityEnum val) final { return IHalvexSystemCONFigure_put_StartupPriority(val); }
  HRESULT get_RemoteSensing(VARIANT_BOOL* Val) final { return IHalvexSystemCONFigure_get_RemoteSensing(Val); }
  HRESULT put_RemoteSensing(VARIANT_BOOL val) final { return IHalvexSystemCONFigure_put_RemoteSensing(val); }
  HRESULT get_OneControl(HalvexOneControlEnum* Val) final { return IHalvexSystemCONFigure_get_OneControl(Val); }
  HRESULT put_OneControl(HalvexOneControlEnum val) final { return IHalvexSystemCONFigure_put_OneControl(val); }
  virtual HRESULT IHalvexSystemCONFigure_get_StartupPriority(HalvexStartupPriorityEnum* Val) = 0;
  virtual HRESULT IHalvexSystemCONFigure_put_StartupPriority(HalvexStartupPriorityEnum val) = 0;
  virtual HRESULT IHalvexSystemCONFigure_get_RemoteSensing(VARIANT_BOOL* Val) = 0;
  virtual HRESULT IHalvexSystemCONFigure_put_RemoteSensing(VARIANT_BOOL val) = 0;
  virtual HRESULT IHalvexSystemCONFigure_get_OneControl(HalvexOneControlEnum* Val) = 0;
  virtual HRESULT IHalvexSystemCONFigure_put_OneControl(HalvexOneControlEnum val) = 0;
};

struct IHalvexStatusShim : IHalvexStatus {
  HRESULT Clear() final { return IHalvexStatus_Clear(); }
  HRESULT Preset() final { return IHalvexStatus_Preset(); }
  HRESULT get_Operation(IHalvexStatusOperation** Val) final { return IHalvexStatus_get_Operation(Val); }
  HRESULT get_Questionable(IHalvexStatusQuestionable** Val) final { return IHalvexStatus_get_Questionable(Val); }
  HRESULT get_StandardEvent(IHalvexStatusStandardEvent** Val) final { return IHalvexStatus_get_StandardEvent(Val); }
  HRESULT get_StatusByte(IHalvexStatusStatusByte** Val) final { return IHalvexStatus_get_StatusByte(Val); }
  virtual HRESULT IHalvexStatus_Clear() = 0;
  virtual HRESULT IHalvexStatus_Preset() = 0;
  virtual HRESULT IHalvexStatus_get_Operation(IHalvexStatusOperation** Val) = 0;
  virtual HRESULT IHalvexStatus_get_Questionable(IHalvexStatusQuestionable** Val) = 0;
  virtual HRESULT IHalvexStatus_get_StandardEvent(IHalvexStatusStandardEvent** Val) = 0;
  virtual HRESULT IHalvexStatus_get_StatusByte(IHalvexStatusStatusByte** Val) = 0;
};

struct IHalvexStatusOperationShim : IHalvexStatusOperation {
  HRESULT get_Condition(SHORT* Val) final { return IHalvexStatusOperation_get_Condition(Val); }
  HRESULT get_Event(SHORT* Val) final { return IHalvexStatusOperation_get_Event(Val); }
  HRESULT get_Enable(SHORT* Val) final { return IHalvexStatusOperation_get_Enable(Val); }
  HRESULT put_Enable(SHORT val) final { return IHalvexStatusOperation_put_Enable(val); }
  virtual HRESULT IHalvexStatusOperation_get_Condition(SHORT* Val) = 0;
  virtual HRESULT IHalvexStatusOperation_get_Event(SHORT* Val) = 0;
  virtual HRESULT IHalvexStatusOperation_get_Enable(SHORT* Val) = 0;
  virtual HRESULT IHalvexStatusOperation_put_Enable(SHORT val) = 0;
};

struct IHalvexStatusQuestionableShim : IHalvexStatusQuestionable {
  HRESULT get_Condition(SHORT* Val) final { return IHalvexStatusQuestionable_get_Condition(Val); }
  HRESULT get_Event(SHORT* Val) final { return IHalvexStatusQuestionable_get_Event(Val); }
  HRESULT get_Enable(SHORT* Val) final { return IHalvexStatusQuestionable_get_Enable(Val); }
  HRESULT put_Enable(SHORT val) final { return IHalvexStatusQuestionable_put_Enable(val); }
  virtual HRESULT IHalvexStatusQuestionable_get_Condition(SHORT* Val) = 0;
  virtual HRESULT IHalvexStatusQuestionable_get_Event(SHORT* Val) = 0;
  virtual HRESULT IHalvexStatusQuestionable_get_Enable(SHORT* Val) = 0;
  virtual HRESULT IHalvexStatusQuestionable_put_Enable(SHORT val) = 0;
};

struct IHalvexStatusStandardEventShim : IHalvexStatusStandardEvent {
  HRESULT get_Enable(BYTE* Val) final { return IHalvexStatusStandardEvent_get_Enable(Val); }
  HRESULT put_Enable(BYTE val) final { return IHalvexStatusStandardEvent_put_Enable(val); }
  HRESULT get_Event(BYTE* Val) final { return IHalvexStatusStandardEvent_get_Event(Val); }
  virtual HRESULT IHalvexStatusStandardEvent_get_Enable(BYTE* Val) = 0;
  virtual HRESULT IHalvexStatusStandardEvent_put_Enable(BYTE val) = 0;
  virtual HRESULT IHalvexStatusStandardEvent_get_Event(BYTE* Val) = 0;
};

struct IHalvexStatusStatusByteShim : IHalvexStatusStatusByte {
  HRESULT get_Condition(BYTE* Val) final { return IHalvexStatusStatusByte_get_Condition(Val); }
  HRESULT get_Enable(BYTE* Val) final { return IHalvexStatusStatusByte_get_Enable(Val); }
  HRESULT put_Enable(BYTE val) final { return IHalvexStatusStatusByte_put_Enable(val); }
  virtual HRESULT IHalvexStatusStatusByte_get_Condition(BYTE* Val) = 0;
  virtual HRESULT IHalvexStatusStatusByte_get_Enable(BYTE* Val) = 0;
  virtual HRESULT IHalvexStatusStatusByte_put_Enable(BYTE val) = 0;
};

struct IHalvexTriggerShim : IHalvexTrigger {
  HRESULT Abort() final { return IHalvexTrigger_Abort(); }
  HRESULT Initiate() final { return IHalvexTrigger_Initiate(); }
  HRESULT SendSoftwareTrigger() final { return IHalvexTrigger_SendSoftwareTrigger(); }
  virtual HRESULT IHalvexTrigger_Abort() = 0;
  virtual HRESULT IHalvexTrigger_Initiate() = 0;
  virtual HRESULT IHalvexTrigger_SendSoftwareTrigger() = 0;
};

}  // namespace halvx::api
