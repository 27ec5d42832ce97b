// Generated from idl/halvex.idl by idl/gen_idl.py: do not edit; change the IDL and regenerate.
// The driver's COM-style interfaces (operations in slot order), enumerations and class ids.
#pragma once

#include <cstdint>

#include "halvx/com/bstr.h"
#include "halvx/com/safearray.h"
#include "halvx/com/unknown.h"

inline constexpr GUID LIBID_HalvexLib = halvx::com::MakeGuid("{3DF63166-5CE2-483D-951E-91FC513E26D3}");

enum HalvexTriggerSourceEnum : std::int32_t {
  HalvexTriggerSourceImmediate = 0,
  HalvexTriggerSourceSwTrigFunc = 2,
};
enum HalvexMeasurementTypeEnum : std::int32_t {
  HalvexMeasurementTypeCurrent = 0,
  HalvexMeasurementTypeVoltage = 1,
};
enum HalvexPonStateEnum : std::int32_t {
  HalvexPonStateSafe = 0,
  HalvexPonStateAuto = 1,
  HalvexPonStateForce = 2,
};
enum HalvexStartupPriorityEnum : std::int32_t {
  HalvexStartupPriorityCV = 0,
  HalvexStartupPriorityCC = 1,
};
enum HalvexOneControlEnum : std::int32_t {
  HalvexOneControlMaster = 0,
  HalvexOneControlParallel = 1,
  HalvexOneControlSeries = 2,
};
enum HalvexStatusLevelPolarityEnum : std::int32_t {
  HalvexStatusLevelPolarityNegative = 0,
  HalvexStatusLevelPolarityPositive = 1,
};
enum HalvexExternalLogicEnum : std::int32_t {
  HalvexExternalLogicLow = 0,
  HalvexExternalLogicHigh = 1,
};
enum HalvexExternalSourceEnum : std::int32_t {
  HalvexExternalSourceNone = 0,
  HalvexExternalSourceVoltage = 1,
  HalvexExternalSourceResistanceP = 2,
  HalvexExternalSourceResistanceN = 3,
};
enum IviDCPwrTriggerSourceEnum : std::int32_t {
  IviDCPwrTriggerSourceImmediate = 0,
  IviDCPwrTriggerSourceExternal = 1,
  IviDCPwrTriggerSourceSwTrigFunc = 2,
  IviDCPwrTriggerSourceTTL0 = 3,
  IviDCPwrTriggerSourceTTL1 = 4,
  IviDCPwrTriggerSourceTTL2 = 5,
  IviDCPwrTriggerSourceTTL3 = 6,
  IviDCPwrTriggerSourceTTL4 = 7,
  IviDCPwrTriggerSourceTTL5 = 8,
  IviDCPwrTriggerSourceTTL6 = 9,
  IviDCPwrTriggerSourceTTL7 = 10,
  IviDCPwrTriggerSourceECL0 = 11,
  IviDCPwrTriggerSourceECL1 = 12,
  IviDCPwrTriggerSourcePXIStar = 13,
  IviDCPwrTriggerSourceRTSI0 = 14,
  IviDCPwrTriggerSourceRTSI1 = 15,
  IviDCPwrTriggerSourceRTSI2 = 16,
  IviDCPwrTriggerSourceRTSI3 = 17,
  IviDCPwrTriggerSourceRTSI4 = 18,
  IviDCPwrTriggerSourceRTSI5 = 19,
  IviDCPwrTriggerSourceRTSI6 = 20,
};
enum IviDCPwrCurrentLimitBehaviorEnum : std::int32_t {
  IviDCPwrCurrentLimitRegulate = 0,
  IviDCPwrCurrentLimitTrip = 1,
};
enum IviDCPwrRangeTypeEnum : std::int32_t {
  IviDCPwrRangeCurrent = 0,
  IviDCPwrRangeVoltage = 1,
};
enum IviDCPwrOutputStateEnum : std::int32_t {
  IviDCPwrOutputConstantVoltage = 0,
  IviDCPwrOutputConstantCurrent = 1,
  IviDCPwrOutputOverVoltage = 2,
  IviDCPwrOutputOverCurrent = 3,
  IviDCPwrOutputUnregulated = 4,
};
enum IviDCPwrMeasurementTypeEnum : std::int32_t {
  IviDCPwrMeasurementCurrent = 0,
  IviDCPwrMeasurementVoltage = 1,
};

struct IFormattedIO488;
struct IIviDriver;
struct IIviComponentIdentity;
struct IIviDriverIdentity;
struct IIviDriverOperation;
struct IIviDriverUtility;
struct IIviDCPwr;
struct IIviDCPwrOutputs;
struct IIviDCPwrOutput;
struct IIviDCPwrTrigger;
struct IHalvex;
struct IHalvexOutputs;
struct IHalvexOutputChannel;
struct IHalvexOutputChannelStatus;
struct IHalvexOutputChannelStatusOperation;
struct IHalvexOutputChannelStatusQuestionable;
struct IHalvexSystem;
struct IHalvexSystemExternalControl;
struct IHalvexSystemCONFigure;
struct IHalvexStatus;
struct IHalvexStatusOperation;
struct IHalvexStatusQuestionable;
struct IHalvexStatusStandardEvent;
struct IHalvexStatusStatusByte;
struct IHalvexTrigger;

struct IIviDriver : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{47ED5184-A398-11D4-BA58-000064657374}");
  virtual HRESULT get_DriverOperation(IIviDriverOperation** val) = 0;
  virtual HRESULT get_Identity(IIviDriverIdentity** val) = 0;
  virtual HRESULT get_Utility(IIviDriverUtility** val) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString) = 0;
  virtual HRESULT get_Initialized(VARIANT_BOOL* val) = 0;
};

struct IIviComponentIdentity : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{47ED5185-A398-11D4-BA58-000064657374}");
  virtual HRESULT get_Description(BSTR* val) = 0;
  virtual HRESULT get_Revision(BSTR* val) = 0;
  virtual HRESULT get_Vendor(BSTR* val) = 0;
};

struct IIviDriverIdentity : IIviComponentIdentity {
  static constexpr IID kIid = halvx::com::MakeGuid("{47ED5186-A398-11D4-BA58-000064657374}");
  virtual HRESULT get_InstrumentManufacturer(BSTR* val) = 0;
  virtual HRESULT get_InstrumentModel(BSTR* val) = 0;
  virtual HRESULT get_InstrumentFirmwareRevision(BSTR* val) = 0;
  virtual HRESULT get_Identifier(BSTR* val) = 0;
  virtual HRESULT get_SupportedInstrumentModels(BSTR* val) = 0;
  virtual HRESULT get_SpecificationMajorVersion(LONG* val) = 0;
  virtual HRESULT get_SpecificationMinorVersion(LONG* val) = 0;
  virtual HRESULT get_GroupCapabilities(BSTR* val) = 0;
};

struct IIviDriverOperation : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{47ED5188-A398-11D4-BA58-000064657374}");
  virtual HRESULT get_LogicalName(BSTR* val) = 0;
  virtual HRESULT get_IoResourceDescriptor(BSTR* val) = 0;
  virtual HRESULT get_RangeCheck(VARIANT_BOOL* val) = 0;
  virtual HRESULT put_RangeCheck(VARIANT_BOOL val) = 0;
  virtual HRESULT get_QueryInstrumentStatus(VARIANT_BOOL* val) = 0;
  virtual HRESULT put_QueryInstrumentStatus(VARIANT_BOOL val) = 0;
  virtual HRESULT get_Cache(VARIANT_BOOL* val) = 0;
  virtual HRESULT put_Cache(VARIANT_BOOL val) = 0;
  virtual HRESULT get_Simulate(VARIANT_BOOL* val) = 0;
  virtual HRESULT put_Simulate(VARIANT_BOOL val) = 0;
  virtual HRESULT get_RecordCoercions(VARIANT_BOOL* val) = 0;
  virtual HRESULT put_RecordCoercions(VARIANT_BOOL val) = 0;
  virtual HRESULT get_InterchangeCheck(VARIANT_BOOL* val) = 0;
  virtual HRESULT put_InterchangeCheck(VARIANT_BOOL val) = 0;
  virtual HRESULT get_DriverSetup(BSTR* val) = 0;
  virtual HRESULT InvalidateAllAttributes() = 0;
  virtual HRESULT ResetInterchangeCheck() = 0;
  virtual HRESULT ClearInterchangeWarnings() = 0;
  virtual HRESULT GetNextCoercionRecord(BSTR* val) = 0;
  virtual HRESULT GetNextInterchangeWarning(BSTR* pbstrWarning) = 0;
};

struct IIviDriverUtility : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{47ED5189-A398-11D4-BA58-000064657374}");
  virtual HRESULT Reset() = 0;
  virtual HRESULT ResetWithDefaults() = 0;
  virtual HRESULT Disable() = 0;
  virtual HRESULT SelfTest(LONG* TestResult, BSTR* TestMessage) = 0;
  virtual HRESULT ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage) = 0;
  virtual HRESULT LockObject() = 0;
  virtual HRESULT UnlockObject() = 0;
};

struct IIviDCPwr : IIviDriver {
  static constexpr IID kIid = halvx::com::MakeGuid("{47ED51B6-A398-11D4-BA58-000064657374}");
  virtual HRESULT get_Outputs(IIviDCPwrOutputs** val) = 0;
  virtual HRESULT get_Trigger(IIviDCPwrTrigger** val) = 0;
};

struct IIviDCPwrOutputs : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{47ED51B7-A398-11D4-BA58-000064657374}");
  virtual HRESULT get_Item(BSTR OutputName, IIviDCPwrOutput** val) = 0;
  virtual HRESULT get_Count(LONG* val) = 0;
  virtual HRESULT get_Name(LONG Index, BSTR* val) = 0;
};

struct IIviDCPwrOutput : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{47ED51B8-A398-11D4-BA58-000064657374}");
  virtual HRESULT ConfigureCurrentLimit(IviDCPwrCurrentLimitBehaviorEnum Behavior, double Limit) = 0;
  virtual HRESULT ConfigureRange(IviDCPwrRangeTypeEnum RangeType, double Range) = 0;
  virtual HRESULT ConfigureOVP(VARIANT_BOOL Enabled, double Limit) = 0;
  virtual HRESULT Measure(IviDCPwrMeasurementTypeEnum MeasurementType, double* val) = 0;
  virtual HRESULT QueryCurrentLimitMax(double VoltageLevel, double* val) = 0;
  virtual HRESULT QueryState(IviDCPwrOutputStateEnum OutputState, VARIANT_BOOL* val) = 0;
  virtual HRESULT QueryVoltageLevelMax(double CurrentLimit, double* val) = 0;
  virtual HRESULT ResetOutputProtection() = 0;
  virtual HRESULT put_Enabled(VARIANT_BOOL val) = 0;
  virtual HRESULT get_Enabled(VARIANT_BOOL* val) = 0;
  virtual HRESULT put_TriggerSource(IviDCPwrTriggerSourceEnum val) = 0;
  virtual HRESULT get_TriggerSource(IviDCPwrTriggerSourceEnum* val) = 0;
  virtual HRESULT put_TriggeredCurrentLimit(double val) = 0;
  virtual HRESULT get_TriggeredCurrentLimit(double* val) = 0;
  virtual HRESULT put_TriggeredVoltageLevel(double val) = 0;
  virtual HRESULT get_TriggeredVoltageLevel(double* val) = 0;
  virtual HRESULT put_VoltageLevel(double val) = 0;
  virtual HRESULT get_VoltageLevel(double* val) = 0;
  virtual HRESULT put_CurrentLimit(double val) = 0;
  virtual HRESULT get_CurrentLimit(double* val) = 0;
  virtual HRESULT put_CurrentLimitBehavior(IviDCPwrCurrentLimitBehaviorEnum val) = 0;
  virtual HRESULT get_CurrentLimitBehavior(IviDCPwrCurrentLimitBehaviorEnum* val) = 0;
  virtual HRESULT put_OVPLimit(double val) = 0;
  virtual HRESULT get_OVPLimit(double* val) = 0;
  virtual HRESULT put_OVPEnabled(VARIANT_BOOL val) = 0;
  virtual HRESULT get_OVPEnabled(VARIANT_BOOL* val) = 0;
};

struct IIviDCPwrTrigger : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{47ED51B9-A398-11D4-BA58-000064657374}");
  virtual HRESULT Abort() = 0;
  virtual HRESULT Initiate() = 0;
  virtual HRESULT SendSoftwareTrigger() = 0;
};

struct IHalvex : IIviDriver {
  static constexpr IID kIid = halvx::com::MakeGuid("{C1FCC2BF-CAF6-4981-8851-FE73BF72BB16}");
  virtual HRESULT get_Outputs(IHalvexOutputs** Val) = 0;
  virtual HRESULT get_System(IHalvexSystem** Val) = 0;
  virtual HRESULT get_Status(IHalvexStatus** Val) = 0;
  virtual HRESULT get_Trigger(IHalvexTrigger** Val) = 0;
};

struct IHalvexOutputs : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{9DB3C88F-2217-440D-BF1D-CD6BBE0A6D63}");
  virtual HRESULT get_Count(LONG* Val) = 0;
  virtual HRESULT get_Item(BSTR Name, IHalvexOutputChannel** Val) = 0;
  virtual HRESULT get_Name(LONG Index, BSTR* Val) = 0;
};

struct IHalvexOutputChannel : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{FD5AEF87-BB78-4D89-BE73-C9A538662DF6}");
  virtual HRESULT Measure(HalvexMeasurementTypeEnum MeasurementType, double* Val) = 0;
  virtual HRESULT QueryCurrentLimitMax(double* Val) = 0;
  virtual HRESULT QueryVoltageLevelMax(double* Val) = 0;
  virtual HRESULT ResetOutputProtection() = 0;
  virtual HRESULT MeasureAll(double* Current, double* Voltage) = 0;
  virtual HRESULT get_CurrentLimit(double* Val) = 0;
  virtual HRESULT put_CurrentLimit(double val) = 0;
  virtual HRESULT get_Enabled(VARIANT_BOOL* Val) = 0;
  virtual HRESULT put_Enabled(VARIANT_BOOL val) = 0;
  virtual HRESULT get_OCP(double* Val) = 0;
  virtual HRESULT put_OCP(double val) = 0;
  virtual HRESULT get_OVP(double* Val) = 0;
  virtual HRESULT put_OVP(double val) = 0;
  virtual HRESULT get_TriggeredCurrentLimit(double* Val) = 0;
  virtual HRESULT put_TriggeredCurrentLimit(double val) = 0;
  virtual HRESULT get_TriggeredVoltageLevel(double* Val) = 0;
  virtual HRESULT put_TriggeredVoltageLevel(double val) = 0;
  virtual HRESULT get_TriggerSource(HalvexTriggerSourceEnum* Val) = 0;
  virtual HRESULT put_TriggerSource(HalvexTriggerSourceEnum val) = 0;
  virtual HRESULT get_VoltageLevel(double* Val) = 0;
  virtual HRESULT put_VoltageLevel(double val) = 0;
  virtual HRESULT get_WatchDogDelay(double* Val) = 0;
  virtual HRESULT put_WatchDogDelay(double val) = 0;
  virtual HRESULT get_Status(IHalvexOutputChannelStatus** Val) = 0;
  virtual HRESULT get_PonState(HalvexPonStateEnum* Val) = 0;
  virtual HRESULT put_PonState(HalvexPonStateEnum val) = 0;
};

struct IHalvexOutputChannelStatus : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{FC7B2FB4-9039-4854-9328-A3DBB7FC0BFC}");
  virtual HRESULT get_Operation(IHalvexOutputChannelStatusOperation** Val) = 0;
  virtual HRESULT get_Questionable(IHalvexOutputChannelStatusQuestionable** Val) = 0;
};

struct IHalvexOutputChannelStatusOperation : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{8A976676-3BD2-4035-9460-115862E79DA1}");
  virtual HRESULT get_Condition(SHORT* Val) = 0;
  virtual HRESULT get_Enable(SHORT* Val) = 0;
  virtual HRESULT put_Enable(SHORT val) = 0;
  virtual HRESULT get_Event(SHORT* Val) = 0;
};

struct IHalvexOutputChannelStatusQuestionable : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{9815F84D-187C-4E7C-A914-C11643525E4E}");
  virtual HRESULT get_Enable(SHORT* Val) = 0;
  virtual HRESULT put_Enable(SHORT val) = 0;
  virtual HRESULT get_Condition(SHORT* Val) = 0;
  virtual HRESULT get_Event(SHORT* Val) = 0;
};

struct IHalvexSystem : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{EBB8A9E8-C1F9-4EB7-B384-2024899D2733}");
  virtual HRESULT ReadBytes(SAFEARRAY** Val) = 0;
  virtual HRESULT ReadString(BSTR* Val) = 0;
  virtual HRESULT WriteBytes(SAFEARRAY* Buffer, LONGLONG* Val) = 0;
  virtual HRESULT WriteString(BSTR Data) = 0;
  virtual HRESULT RecallMemory(LONG MemoryNo) = 0;
  virtual HRESULT SaveMemory(LONG MemoryNo) = 0;
  virtual HRESULT PreviewMemory(LONG MemoryNo, double* Current, double* Voltage, double* OCP, double* OVP) = 0;
  virtual HRESULT get_IOTimeout(LONG* Val) = 0;
  virtual HRESULT put_IOTimeout(LONG val) = 0;
  virtual HRESULT get_DirectIO(IFormattedIO488** Val) = 0;
  virtual HRESULT get_ExternalControl(IHalvexSystemExternalControl** Val) = 0;
  virtual HRESULT get_CONFigure(IHalvexSystemCONFigure** Val) = 0;
  virtual HRESULT get_RecallConfirmation(VARIANT_BOOL* Val) = 0;
  virtual HRESULT put_RecallConfirmation(VARIANT_BOOL val) = 0;
};

struct IHalvexSystemExternalControl : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{E0506852-72D4-4FF4-BD95-DE6CBD338969}");
  virtual HRESULT get_CCStatusPolarity(HalvexStatusLevelPolarityEnum* Val) = 0;
  virtual HRESULT put_CCStatusPolarity(HalvexStatusLevelPolarityEnum val) = 0;
  virtual HRESULT get_CVStatusPolarity(HalvexStatusLevelPolarityEnum* Val) = 0;
  virtual HRESULT put_CVStatusPolarity(HalvexStatusLevelPolarityEnum val) = 0;
  virtual HRESULT get_OutputStatusPolarity(HalvexStatusLevelPolarityEnum* Val) = 0;
  virtual HRESULT put_OutputStatusPolarity(HalvexStatusLevelPolarityEnum val) = 0;
  virtual HRESULT get_ProtectionStatusPolarity(HalvexStatusLevelPolarityEnum* Val) = 0;
  virtual HRESULT put_ProtectionStatusPolarity(HalvexStatusLevelPolarityEnum val) = 0;
  virtual HRESULT get_OutputControlEnabled(VARIANT_BOOL* Val) = 0;
  virtual HRESULT put_OutputControlEnabled(VARIANT_BOOL val) = 0;
  virtual HRESULT get_OutputControlLogic(HalvexExternalLogicEnum* Val) = 0;
  virtual HRESULT put_OutputControlLogic(HalvexExternalLogicEnum val) = 0;
  virtual HRESULT get_CCControl(HalvexExternalSourceEnum* Val) = 0;
  virtual HRESULT put_CCControl(HalvexExternalSourceEnum val) = 0;
  virtual HRESULT get_CVControl(HalvexExternalSourceEnum* Val) = 0;
  virtual HRESULT put_CVControl(HalvexExternalSourceEnum val) = 0;
};

struct IHalvexSystemCONFigure : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{D8A677B6-AB23-4FF2-91B4-A24F863CE240}");
  virtual HRESULT get_StartupPriority(HalvexStartupPriorityEnum* Val) = 0;
  virtual HRESULT put_StartupPriority(HalvexStartupPriorityEnum val) = 0;
  virtual HRESULT get_RemoteSensing(VARIANT_BOOL* Val) = 0;
  virtual HRESULT put_RemoteSensing(VARIANT_BOOL val) = 0;
  virtual HRESULT get_OneControl(HalvexOneControlEnum* Val) = 0;
  virtual HRESULT put_OneControl(HalvexOneControlEnum val) = 0;
};

struct IHalvexStatus : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{AE51D1F1-8DB9-44D0-BA41-019CBC361CED}");
  virtual HRESULT Clear() = 0;
  virtual HRESULT Preset() = 0;
  virtual HRESULT get_Operation(IHalvexStatusOperation** Val) = 0;
  virtual HRESULT get_Questionable(IHalvexStatusQuestionable** Val) = 0;
  virtual HRESULT get_StandardEvent(IHalvexStatusStandardEvent** Val) = 0;
  virtual HRESULT get_StatusByte(IHalvexStatusStatusByte** Val) = 0;
};

struct IHalvexStatusOperation : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{8C422941-C433-42B5-82F1-2EB40D867619}");
  virtual HRESULT get_Condition(SHORT* Val) = 0;
  virtual HRESULT get_Event(SHORT* Val) = 0;
  virtual HRESULT get_Enable(SHORT* Val) = 0;
  virtual HRESULT put_Enable(SHORT val) = 0;
};

struct IHalvexStatusQuestionable : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{0492FFB4-512D-4A4A-B542-261DD0F6DDE8}");
  virtual HRESULT get_Condition(SHORT* Val) = 0;
  virtual HRESULT get_Event(SHORT* Val) = 0;
  virtual HRESULT get_Enable(SHORT* Val) = 0;
  virtual HRESULT put_Enable(SHORT val) = 0;
};

struct IHalvexStatusStandardEvent : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{A7D88F51-5777-4A8F-AB70-C43AD3325896}");
  virtual HRESULT get_Enable(BYTE* Val) = 0;
  virtual HRESULT put_Enable(BYTE val) = 0;
  virtual HRESULT get_Event(BYTE* Val) = 0;
};

struct IHalvexStatusStatusByte : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{72071639-95D8-42C0-894E-929F22BD7258}");
  virtual HRESULT get_Condition(BYTE* Val) = 0;
  virtual HRESULT get_Enable(BYTE* Val) = 0;
  virtual HRESULT put_Enable(BYTE val) = 0;
};

struct IHalvexTrigger : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{24A1B9EF-FF3B-4A53-A9BB-BFC59C3F0B47}");
  virtual HRESULT Abort() = 0;
  virtual HRESULT Initiate() = 0;
  virtual HRESULT SendSoftwareTrigger() = 0;
};

inline constexpr CLSID CLSID_Halvex = halvx::com::MakeGuid("{39DD9E4F-78F7-4DDC-B071-1A71F8306D3C}");
inline constexpr CLSID CLSID_HalvexOutputChannel = halvx::com::MakeGuid("{FC278DCD-26FD-4BB3-990F-EF1545857ED1}");
