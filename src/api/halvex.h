// Halvex: the driver class. One object behind the driver's nineteen interfaces; each member runs
// the method frame and then the session core or one of the generic member procedures.
#pragma once

#include <span>

#include "api/interface_shims.h"
#include "halvx/com/class_info.h"
#include "halvx/com/object.h"
#include "halvx/halvx.hpp"
#include "halvx/safety.h"
#include "repcap/rep_cap_collection.h"
#include "repcap/rep_cap_names.h"
#include "repcap/rep_cap_registry.h"
#include "session/driver_template.h"
#include "session/run_member.h"
#include "session/session_options.h"

namespace halvx::session {
// The forward declaration is enough, because MemoryCommand takes a CommandSpec only by const
// reference.
struct CommandSpec;
}  // namespace halvx::session

namespace halvx::api {

// A single COM object holds every interface by multiple inheritance. DriverBase<Halvex> is given
// the class itself as its parameter, and the session code can ask the driver for channel names
// through IRepCapNameSource.
class Halvex : public com::ObjectRoot,
               public session::DriverBase<Halvex>,
               public IHalvexShim,
               public IIviDCPwrShim,
               public IIviDriverOperation,
               public IIviDriverIdentity,
               public IIviDriverUtility,
               public IHalvexOutputsShim,
               public IIviDCPwrOutputsShim,
               public IIviDCPwrTriggerShim,
               public IHalvexSystemShim,
               public IHalvexStatusShim,
               public IHalvexSystemExternalControlShim,
               public IHalvexTriggerShim,
               public IHalvexSystemCONFigureShim,
               public IHalvexStatusOperationShim,
               public IHalvexStatusQuestionableShim,
               public IHalvexStatusStandardEventShim,
               public IHalvexStatusStatusByteShim,
               public ISupportErrorInfo,
               public IProvideClassInfo2,
               public IHalvexSafety,
               public repcap::IRepCapNameSource {
 public:
  // This is defined in halvex.cpp. It is shared by all objects.
  static const session::DriverIdentity kIdentity;
  // This is the same name GetClassInfo passes to CreateClassTypeInfo.
  static constexpr const char* kClassName = "Halvex";

  // The first construction in the process also installs the default I/O opener and the
  // trace-folder lookup.
  Halvex();
  // This is static, so GetChildInterface can call it as Self::InterfaceMap() without an object.
  static std::span<const com::InterfaceMapEntry> InterfaceMap();
  // Run by ComObject as the last reference goes, before anything is destroyed: channels a client
  // still holds leave the session under its lock.
  void FinalRelease() { DetachFromSession(); }

  // IIviDriver (shared by IHalvex and IIviDCPwr)
  HRESULT get_DriverOperation(IIviDriverOperation** val) override;
  // Like get_DriverOperation, these getters return another interface of this object, even before
  // Initialize.
  HRESULT get_Identity(IIviDriverIdentity** val) override;
  HRESULT get_Utility(IIviDriverUtility** val) override;
  // Close and Initialize delegate to CloseCore and InitializeCore inside the method frame.
  HRESULT Close() override;
  HRESULT Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString) override;
  HRESULT get_Initialized(VARIANT_BOOL* val) override;

  // IIviComponentIdentity, IIviDriverIdentity
  HRESULT get_Description(BSTR* val) override;
  // These are defined in halvex_identity.cpp. Most return stored strings, and nothing here is sent
  // to the instrument.
  HRESULT get_Revision(BSTR* val) override;
  HRESULT get_Vendor(BSTR* val) override;
  HRESULT get_InstrumentManufacturer(BSTR* val) override;
  HRESULT get_InstrumentModel(BSTR* val) override;
  HRESULT get_InstrumentFirmwareRevision(BSTR* val) override;
  // The identifier, supported models and specification versions come from the driver identity and
  // are allowed at any time.
  HRESULT get_Identifier(BSTR* val) override;
  HRESULT get_SupportedInstrumentModels(BSTR* val) override;
  HRESULT get_SpecificationMajorVersion(LONG* val) override;
  HRESULT get_SpecificationMinorVersion(LONG* val) override;
  HRESULT get_GroupCapabilities(BSTR* val) override;

  // IIviDriverOperation
  HRESULT get_LogicalName(BSTR* val) override;
  // The IIviDriverOperation members are declared here; their bodies are not in this header.
  HRESULT get_IoResourceDescriptor(BSTR* val) override;
  HRESULT get_RangeCheck(VARIANT_BOOL* val) override;
  HRESULT put_RangeCheck(VARIANT_BOOL val) override;
  HRESULT get_QueryInstrumentStatus(VARIANT_BOOL* val) override;
  HRESULT put_QueryInstrumentStatus(VARIANT_BOOL val) override;
  HRESULT get_Cache(VARIANT_BOOL* val) override;
  HRESULT put_Cache(VARIANT_BOOL val) override;
  HRESULT get_Simulate(VARIANT_BOOL* val) override;
  HRESULT put_Simulate(VARIANT_BOOL val) override;
  HRESULT get_RecordCoercions(VARIANT_BOOL* val) override;
  HRESULT put_RecordCoercions(VARIANT_BOOL val) override;
  HRESULT get_InterchangeCheck(VARIANT_BOOL* val) override;
  HRESULT put_InterchangeCheck(VARIANT_BOOL val) override;
  HRESULT get_DriverSetup(BSTR* val) override;
  HRESULT InvalidateAllAttributes() override;
  HRESULT ResetInterchangeCheck() override;
  HRESULT ClearInterchangeWarnings() override;
  HRESULT GetNextCoercionRecord(BSTR* val) override;
  HRESULT GetNextInterchangeWarning(BSTR* pbstrWarning) override;

  // IIviDriverUtility
  HRESULT Reset() override;
  // The IIviDriverUtility members are declared here; ResetCore below reports through its flag
  // whether the instrument failed.
  HRESULT ResetWithDefaults() override;
  HRESULT Disable() override;
  HRESULT SelfTest(LONG* TestResult, BSTR* TestMessage) override;
  HRESULT ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage) override;
  HRESULT LockObject() override;
  HRESULT UnlockObject() override;

  // IIviDCPwr
  HRESULT IIviDCPwr_get_Outputs(IIviDCPwrOutputs** val) override;
  HRESULT IIviDCPwr_get_Trigger(IIviDCPwrTrigger** val) override;

  // IIviDCPwrOutputs
  HRESULT IIviDCPwrOutputs_get_Item(BSTR OutputName, IIviDCPwrOutput** val) override;
  HRESULT IIviDCPwrOutputs_get_Count(LONG* val) override;
  HRESULT IIviDCPwrOutputs_get_Name(LONG Index, BSTR* val) override;

  // IIviDCPwrTrigger
  HRESULT IIviDCPwrTrigger_Abort() override;
  HRESULT IIviDCPwrTrigger_Initiate() override;
  HRESULT IIviDCPwrTrigger_SendSoftwareTrigger() override;

  // IHalvex
  HRESULT IHalvex_get_Outputs(IHalvexOutputs** Val) override;
  HRESULT IHalvex_get_System(IHalvexSystem** Val) override;
  HRESULT IHalvex_get_Status(IHalvexStatus** Val) override;
  HRESULT IHalvex_get_Trigger(IHalvexTrigger** Val) override;

  // IHalvexOutputs
  HRESULT IHalvexOutputs_get_Count(LONG* Val) override;
  HRESULT IHalvexOutputs_get_Item(BSTR Name, IHalvexOutputChannel** Val) override;
  HRESULT IHalvexOutputs_get_Name(LONG Index, BSTR* Val) override;

  // IHalvexSystem
  HRESULT IHalvexSystem_ReadBytes(SAFEARRAY** Val) override;
  HRESULT IHalvexSystem_ReadString(BSTR* Val) override;
  HRESULT IHalvexSystem_WriteBytes(SAFEARRAY* Buffer, LONGLONG* Val) override;
  HRESULT IHalvexSystem_WriteString(BSTR Data) override;
  HRESULT IHalvexSystem_RecallMemory(LONG MemoryNo) override;
  HRESULT IHalvexSystem_SaveMemory(LONG MemoryNo) override;
  HRESULT IHalvexSystem_PreviewMemory(LONG MemoryNo, double* Current, double* Voltage, double* OCP,
                                      double* OVP) override;
  HRESULT IHalvexSystem_get_IOTimeout(LONG* Val) override;
  HRESULT IHalvexSystem_put_IOTimeout(LONG val) override;
  // DirectIoSession decides whether direct I/O is available: it is refused in simulation.
  HRESULT IHalvexSystem_get_DirectIO(IFormattedIO488** Val) override;
  HRESULT IHalvexSystem_get_ExternalControl(IHalvexSystemExternalControl** Val) override;
  // Like ExternalControl, this getter comes from HX_CHILD and returns another interface of this
  // object.
  HRESULT IHalvexSystem_get_CONFigure(IHalvexSystemCONFigure** Val) override;
  HRESULT IHalvexSystem_get_RecallConfirmation(VARIANT_BOOL* Val) override;
  HRESULT IHalvexSystem_put_RecallConfirmation(VARIANT_BOOL val) override;

  // IHalvexSystemExternalControl
  HRESULT IHalvexSystemExternalControl_get_CCStatusPolarity(HalvexStatusLevelPolarityEnum* Val) override;
  HRESULT IHalvexSystemExternalControl_put_CCStatusPolarity(HalvexStatusLevelPolarityEnum val) override;
  HRESULT IHalvexSystemExternalControl_get_CVStatusPolarity(HalvexStatusLevelPolarityEnum* Val) override;
  HRESULT IHalvexSystemExternalControl_put_CVStatusPolarity(HalvexStatusLevelPolarityEnum val) override;
  HRESULT IHalvexSystemExternalControl_get_OutputStatusPolarity(HalvexStatusLevelPolarityEnum* Val) override;
  HRESULT IHalvexSystemExternalControl_put_OutputStatusPolarity(HalvexStatusLevelPolarityEnum val) override;
  HRESULT IHalvexSystemExternalControl_get_ProtectionStatusPolarity(HalvexStatusLevelPolarityEnum* Val) override;
  HRESULT IHalvexSystemExternalControl_put_ProtectionStatusPolarity(HalvexStatusLevelPolarityEnum val) override;
  HRESULT IHalvexSystemExternalControl_get_OutputControlEnabled(VARIANT_BOOL* Val) override;
  HRESULT IHalvexSystemExternalControl_put_OutputControlEnabled(VARIANT_BOOL val) override;
  HRESULT IHalvexSystemExternalControl_get_OutputControlLogic(HalvexExternalLogicEnum* Val) override;
  HRESULT IHalvexSystemExternalControl_put_OutputControlLogic(HalvexExternalLogicEnum val) override;
  HRESULT IHalvexSystemExternalControl_get_CCControl(HalvexExternalSourceEnum* Val) override;
  HRESULT IHalvexSystemExternalControl_put_CCControl(HalvexExternalSourceEnum val) override;
  HRESULT IHalvexSystemExternalControl_get_CVControl(HalvexExternalSourceEnum* Val) override;
  HRESULT IHalvexSystemExternalControl_put_CVControl(HalvexExternalSourceEnum val) override;

  // IHalvexSystemCONFigure
  HRESULT IHalvexSystemCONFigure_get_StartupPriority(HalvexStartupPriorityEnum* Val) override;
  HRESULT IHalvexSystemCONFigure_put_StartupPriority(HalvexStartupPriorityEnum val) override;
  HRESULT IHalvexSystemCONFigure_get_RemoteSensing(VARIANT_BOOL* Val) override;
  HRESULT IHalvexSystemCONFigure_put_RemoteSensing(VARIANT_BOOL val) override;
  HRESULT IHalvexSystemCONFigure_get_OneControl(HalvexOneControlEnum* Val) override;
  HRESULT IHalvexSystemCONFigure_put_OneControl(HalvexOneControlEnum val) override;

  // IHalvexStatus
  HRESULT IHalvexStatus_Clear() override;
  HRESULT IHalvexStatus_Preset() override;
  HRESULT IHalvexStatus_get_Operation(IHalvexStatusOperation** Val) override;
  HRESULT IHalvexStatus_get_Questionable(IHalvexStatusQuestionable** Val) override;
  HRESULT IHalvexStatus_get_StandardEvent(IHalvexStatusStandardEvent** Val) override;
  HRESULT IHalvexStatus_get_StatusByte(IHalvexStatusStatusByte** Val) override;

  // IHalvexStatusOperation
  HRESULT IHalvexStatusOperation_get_Condition(SHORT* Val) override;
  HRESULT IHalvexStatusOperation_get_Event(SHORT* Val) override;
  HRESULT IHalvexStatusOperation_get_Enable(SHORT* Val) override;
  HRESULT IHalvexStatusOperation_put_Enable(SHORT val) override;

  // IHalvexStatusQuestionable
  HRESULT IHalvexStatusQuestionable_get_Condition(SHORT* Val) override;
  HRESULT IHalvexStatusQuestionable_get_Event(SHORT* Val) override;
  HRESULT IHalvexStatusQuestionable_get_Enable(SHORT* Val) override;
  HRESULT IHalvexStatusQuestionable_put_Enable(SHORT val) override;

  // IHalvexStatusStandardEvent
  HRESULT IHalvexStatusStandardEvent_get_Enable(BYTE* Val) override;
  HRESULT IHalvexStatusStandardEvent_put_Enable(BYTE val) override;
  HRESULT IHalvexStatusStandardEvent_get_Event(BYTE* Val) override;

  // IHalvexStatusStatusByte
  HRESULT IHalvexStatusStatusByte_get_Condition(BYTE* Val) override;
  HRESULT IHalvexStatusStatusByte_get_Enable(BYTE* Val) override;
  HRESULT IHalvexStatusStatusByte_put_Enable(BYTE val) override;

  // IHalvexTrigger
  HRESULT IHalvexTrigger_Abort() override;
  HRESULT IHalvexTrigger_Initiate() override;
  HRESULT IHalvexTrigger_SendSoftwareTrigger() override;

  // IHalvexSafety (halvex_safety.cpp)
  HRESULT GetSafetyLimit(LONG which, double* value, LONG* source) override;
  HRESULT SetSafetyLimit(LONG which, double value) override;
  HRESULT ClearSafetyLimit(LONG which) override;
  HRESULT EnterSafeState() override;
  HRESULT GetSafeState(VARIANT_BOOL* enabled, double* rampRateVoltsPerSecond) override;
  HRESULT EnterSafeStateCore() override;

  // ISupportErrorInfo, IProvideClassInfo2
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  HRESULT GetClassInfo(ITypeInfo** info) override;
  HRESULT GetGUID(DWORD guidKind, GUID* guid) override;

  // The output channels, in creation order (one for this family); null while there are none.
  const repcap::RepCapList* OutputChannels() const;
  // Virtual and qualified channel names of the session.
  const repcap::IRepCapNameSource& NameSource() const { return *this; }
  // The IRepCapNameSource overrides forward to CDriver's versions, so name lookups always use the
  // session's own tables. The caller passes the virtual name already lower-cased.
  bool FindPhysicalName(std::string_view lowerVirtualName, std::string* physicalName) const override {
    return CDriver::FindPhysicalName(lowerVirtualName, physicalName);
  }
  // This forwards to CDriver in the same way, with the qualified name passed exactly as the caller
  // gives it.
  bool HasQualifiedName(std::string_view qualifiedName) const override {
    return CDriver::HasQualifiedName(qualifiedName);
  }

 protected:
  // These are session-base hooks that build, tear down and list the channel instances held in
  // repCaps_.
  HRESULT CreateRepCapInstances() override;
  void DestroyRepCapInstances() override;
  void AppendChildNodes(std::vector<session::CNode*>* out) override;

 private:
  using OptionFlag = bool session::SessionOptions::*;
  // The flag options' get and plain put: each is its member's whole body, inlined into the member
  // as the generic procedures are (these are the calls a client makes most often without I/O).
  template <class Method>
  [[nodiscard, gnu::always_inline]] inline HRESULT GetOption(const Method& method, VARIANT_BOOL* val, OptionFlag flag);
  // A pointer to a member selects which SessionOptions flag to read or write. One template serves
  // every flag option, with the member's trace reference passed in.
  template <class Method>
  [[nodiscard, gnu::always_inline]] inline HRESULT PutOption(const Method& method, VARIANT_BOOL val, OptionFlag flag);
  // A string of the session or the driver, picked by pick.
  [[nodiscard]] HRESULT GetSessionString(session::MethodRef method, session::MemberEntry entry, BSTR* val,
                                         std::string_view (*pick)(const Halvex&));
  // The HRESULT covers the call as a whole. *instrumentFailed separately tells the caller whether
  // the instrument's own part failed.
  [[nodiscard]] HRESULT ResetCore(bool* instrumentFailed);
  // Item, Count and Name of the two output collections; Item's trace names its input nameParameter.
  template <class I>
  [[nodiscard]] HRESULT GetItem(session::MethodRef method, const char* nameParameter, BSTR name, I** val);
  // Count and Name are shared by both output collections, with the method reference choosing how
  // the call is traced.
  [[nodiscard]] HRESULT GetCount(session::MethodRef method, LONG* val);
  [[nodiscard]] HRESULT GetName(session::MethodRef method, LONG index, BSTR* val);
  // This returns the collection view of the output channels that Item, Count and Name work on.
  repcap::RepCapCollection OutputCollection();
  // The three preset-memory members share their number check; save and recall their shape.
  [[nodiscard]] HRESULT CheckMemoryNumber(LONG memoryNo, const char* method);
  // checkName is the method name CheckMemoryNumber reports when the number is refused.
  [[nodiscard]] HRESULT MemoryCommand(session::MethodRef method, LONG memoryNo, const session::CommandSpec& command,
                                      const char* checkName);
  // The safety envelope where it cannot judge a number on its way: a memory's values (previewed)
  // before a recall, and the settings a reset raised above a maximum (brought down to it).
  [[nodiscard]] HRESULT CheckRecallWithinEnvelope(LONG memoryNo);
  // This runs after a reset and brings down to the maximum any setting the reset raised above it.
  [[nodiscard]] HRESULT KeepWithinEnvelopeAfterReset();
  // The safe state's ramp on the I/O session: the level read, then lowered step by step to 0 V.
  [[nodiscard]] HRESULT RampDown(io::IIoSession& io);
  // Refuses direct I/O in simulation; live, hands back the session.
  [[nodiscard]] HRESULT DirectIoSession(io::IIoSession** io);

  // This registry holds the repeated-capability instances that CreateRepCapInstances fills and
  // DestroyRepCapInstances empties.
  repcap::CRepCapRegistry repCaps_;
};

}  // namespace halvx::api
