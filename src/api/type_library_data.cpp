// Generated from idl/halvex.idl by idl/gen_idl.py: do not edit; change the IDL and regenerate.
// What a type library would answer: interfaces, members by dispatch id, help, enumerations.
#include "api/type_library.h"

namespace halvx::api::typelib {
namespace {

constexpr ParamInfo kParams_IIviDriver_get_DriverOperation[] = {{"val", "IIviDriverOperation*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriver_get_Identity[] = {{"val", "IIviDriverIdentity*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriver_get_Utility[] = {{"val", "IIviDriverUtility*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriver_Initialize[] = {{"ResourceName", "BSTR", ParamDirection::kIn}, {"IdQuery", "VARIANT_BOOL", ParamDirection::kIn}, {"Reset", "VARIANT_BOOL", ParamDirection::kIn}, {"OptionString", "BSTR", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDriver_get_Initialized[] = {{"val", "VARIANT_BOOL", ParamDirection::kRetval}};
constexpr MemberInfo kMembers_IIviDriver[] = {
    {3, 0x60010000, MemberKind::kGet, "DriverOperation", "get_DriverOperation", "Pointer to the IIviDriverOperation interface.", kParams_IIviDriver_get_DriverOperation},
    {4, 0x60010001, MemberKind::kGet, "Identity", "get_Identity", "Pointer to the IIviDriverIdentity interface.", kParams_IIviDriver_get_Identity},
    {5, 0x60010002, MemberKind::kGet, "Utility", "get_Utility", "Pointer to the IIviDriverUtility interface.", kParams_IIviDriver_get_Utility},
    {6, 0x60010003, MemberKind::kMethod, "Close", "Close", "Closes the I/O session to the instrument.", {}},
    {7, 0x60010004, MemberKind::kMethod, "Initialize", "Initialize", "Opens the I/O session to the instrument.", kParams_IIviDriver_Initialize},
    {8, 0x60010005, MemberKind::kGet, "Initialized", "get_Initialized", "Whether the driver has been initialized.", kParams_IIviDriver_get_Initialized},
};
constexpr ParamInfo kParams_IIviComponentIdentity_get_Description[] = {{"val", "BSTR", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviComponentIdentity_get_Revision[] = {{"val", "BSTR", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviComponentIdentity_get_Vendor[] = {{"val", "BSTR", ParamDirection::kRetval}};
constexpr MemberInfo kMembers_IIviComponentIdentity[] = {
    {3, 0x60010000, MemberKind::kGet, "Description", "get_Description", "Description of the component.", kParams_IIviComponentIdentity_get_Description},
    {4, 0x60010001, MemberKind::kGet, "Revision", "get_Revision", "Revision of the component.", kParams_IIviComponentIdentity_get_Revision},
    {5, 0x60010002, MemberKind::kGet, "Vendor", "get_Vendor", "Vendor of the component.", kParams_IIviComponentIdentity_get_Vendor},
};
constexpr ParamInfo kParams_IIviDriverIdentity_get_InstrumentManufacturer[] = {{"val", "BSTR", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverIdentity_get_InstrumentModel[] = {{"val", "BSTR", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverIdentity_get_InstrumentFirmwareRevision[] = {{"val", "BSTR", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverIdentity_get_Identifier[] = {{"val", "BSTR", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverIdentity_get_SupportedInstrumentModels[] = {{"val", "BSTR", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverIdentity_get_SpecificationMajorVersion[] = {{"val", "long", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverIdentity_get_SpecificationMinorVersion[] = {{"val", "long", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverIdentity_get_GroupCapabilities[] = {{"val", "BSTR", ParamDirection::kRetval}};
constexpr MemberInfo kMembers_IIviDriverIdentity[] = {
    {6, 0x60020000, MemberKind::kGet, "InstrumentManufacturer", "get_InstrumentManufacturer", "Manufacturer of the instrument.", kParams_IIviDriverIdentity_get_InstrumentManufacturer},
    {7, 0x60020001, MemberKind::kGet, "InstrumentModel", "get_InstrumentModel", "Model of the instrument.", kParams_IIviDriverIdentity_get_InstrumentModel},
    {8, 0x60020002, MemberKind::kGet, "InstrumentFirmwareRevision", "get_InstrumentFirmwareRevision", "Firmware revision of the instrument.", kParams_IIviDriverIdentity_get_InstrumentFirmwareRevision},
    {9, 0x60020003, MemberKind::kGet, "Identifier", "get_Identifier", "Identifier of the driver.", kParams_IIviDriverIdentity_get_Identifier},
    {10, 0x60020004, MemberKind::kGet, "SupportedInstrumentModels", "get_SupportedInstrumentModels", "Comma-separated list of the supported models.", kParams_IIviDriverIdentity_get_SupportedInstrumentModels},
    {11, 0x60020005, MemberKind::kGet, "SpecificationMajorVersion", "get_SpecificationMajorVersion", "Major version of the class specification.", kParams_IIviDriverIdentity_get_SpecificationMajorVersion},
    {12, 0x60020006, MemberKind::kGet, "SpecificationMinorVersion", "get_SpecificationMinorVersion", "Minor version of the class specification.", kParams_IIviDriverIdentity_get_SpecificationMinorVersion},
    {13, 0x60020007, MemberKind::kGet, "GroupCapabilities", "get_GroupCapabilities", "Comma-separated list of the class capability groups.", kParams_IIviDriverIdentity_get_GroupCapabilities},
};
constexpr ParamInfo kParams_IIviDriverOperation_get_LogicalName[] = {{"val", "BSTR", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverOperation_get_IoResourceDescriptor[] = {{"val", "BSTR", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverOperation_get_RangeCheck[] = {{"val", "VARIANT_BOOL", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverOperation_put_RangeCheck[] = {{"val", "VARIANT_BOOL", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDriverOperation_get_QueryInstrumentStatus[] = {{"val", "VARIANT_BOOL", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverOperation_put_QueryInstrumentStatus[] = {{"val", "VARIANT_BOOL", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDriverOperation_get_Cache[] = {{"val", "VARIANT_BOOL", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverOperation_put_Cache[] = {{"val", "VARIANT_BOOL", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDriverOperation_get_Simulate[] = {{"val", "VARIANT_BOOL", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverOperation_put_Simulate[] = {{"val", "VARIANT_BOOL", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDriverOperation_get_RecordCoercions[] = {{"val", "VARIANT_BOOL", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverOperation_put_RecordCoercions[] = {{"val", "VARIANT_BOOL", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDriverOperation_get_InterchangeCheck[] = {{"val", "VARIANT_BOOL", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverOperation_put_InterchangeCheck[] = {{"val", "VARIANT_BOOL", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDriverOperation_get_DriverSetup[] = {{"val", "BSTR", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverOperation_GetNextCoercionRecord[] = {{"val", "BSTR", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDriverOperation_GetNextInterchangeWarning[] = {{"pbstrWarning", "BSTR", ParamDirection::kRetval}};
constexpr MemberInfo kMembers_IIviDriverOperation[] = {
    {3, 0x60010000, MemberKind::kGet, "LogicalName", "get_LogicalName", "The logical name of the session.", kParams_IIviDriverOperation_get_LogicalName},
    {4, 0x60010001, MemberKind::kGet, "IoResourceDescriptor", "get_IoResourceDescriptor", "The I/O resource of the session.", kParams_IIviDriverOperation_get_IoResourceDescriptor},
    {5, 0x60010002, MemberKind::kGet, "RangeCheck", "get_RangeCheck", "Whether the driver checks ranges.", kParams_IIviDriverOperation_get_RangeCheck},
    {6, 0x60010002, MemberKind::kPut, "RangeCheck", "put_RangeCheck", "Whether the driver checks ranges.", kParams_IIviDriverOperation_put_RangeCheck},
    {7, 0x60010004, MemberKind::kGet, "QueryInstrumentStatus", "get_QueryInstrumentStatus", "Whether the driver polls the instrument status after each call.", kParams_IIviDriverOperation_get_QueryInstrumentStatus},
    {8, 0x60010004, MemberKind::kPut, "QueryInstrumentStatus", "put_QueryInstrumentStatus", "Whether the driver polls the instrument status after each call.", kParams_IIviDriverOperation_put_QueryInstrumentStatus},
    {9, 0x60010006, MemberKind::kGet, "Cache", "get_Cache", "Whether the driver caches attribute values.", kParams_IIviDriverOperation_get_Cache},
    {10, 0x60010006, MemberKind::kPut, "Cache", "put_Cache", "Whether the driver caches attribute values.", kParams_IIviDriverOperation_put_Cache},
    {11, 0x60010008, MemberKind::kGet, "Simulate", "get_Simulate", "Whether the driver simulates the instrument.", kParams_IIviDriverOperation_get_Simulate},
    {12, 0x60010008, MemberKind::kPut, "Simulate", "put_Simulate", "Whether the driver simulates the instrument.", kParams_IIviDriverOperation_put_Simulate},
    {13, 0x6001000A, MemberKind::kGet, "RecordCoercions", "get_RecordCoercions", "Whether the driver records coercions.", kParams_IIviDriverOperation_get_RecordCoercions},
    {14, 0x6001000A, MemberKind::kPut, "RecordCoercions", "put_RecordCoercions", "Whether the driver records coercions.", kParams_IIviDriverOperation_put_RecordCoercions},
    {15, 0x6001000C, MemberKind::kGet, "InterchangeCheck", "get_InterchangeCheck", "Whether the driver checks interchangeability.", kParams_IIviDriverOperation_get_InterchangeCheck},
    {16, 0x6001000C, MemberKind::kPut, "InterchangeCheck", "put_InterchangeCheck", "Whether the driver checks interchangeability.", kParams_IIviDriverOperation_put_InterchangeCheck},
    {17, 0x6001000E, MemberKind::kGet, "DriverSetup", "get_DriverSetup", "The DriverSetup text of the option string.", kParams_IIviDriverOperation_get_DriverSetup},
    {18, 0x6001000F, MemberKind::kMethod, "InvalidateAllAttributes", "InvalidateAllAttributes", "Invalidates every cached attribute value.", {}},
    {19, 0x60010010, MemberKind::kMethod, "ResetInterchangeCheck", "ResetInterchangeCheck", "Resets the interchangeability check.", {}},
    {20, 0x60010011, MemberKind::kMethod, "ClearInterchangeWarnings", "ClearInterchangeWarnings", "Clears the interchangeability warnings.", {}},
    {21, 0x60010012, MemberKind::kMethod, "GetNextCoercionRecord", "GetNextCoercionRecord", "Returns the oldest coercion record.", kParams_IIviDriverOperation_GetNextCoercionRecord},
    {22, 0x60010013, MemberKind::kMethod, "GetNextInterchangeWarning", "GetNextInterchangeWarning", "Returns the oldest interchangeability warning.", kParams_IIviDriverOperation_GetNextInterchangeWarning},
};
constexpr ParamInfo kParams_IIviDriverUtility_SelfTest[] = {{"TestResult", "long", ParamDirection::kOut}, {"TestMessage", "BSTR", ParamDirection::kOut}};
constexpr ParamInfo kParams_IIviDriverUtility_ErrorQuery[] = {{"ErrorCode", "long", ParamDirection::kOut}, {"ErrorMessage", "BSTR", ParamDirection::kOut}};
constexpr MemberInfo kMembers_IIviDriverUtility[] = {
    {3, 0x60010000, MemberKind::kMethod, "Reset", "Reset", "Resets the instrument.", {}},
    {4, 0x60010001, MemberKind::kMethod, "ResetWithDefaults", "ResetWithDefaults", "Resets the instrument and restores the initial session options.", {}},
    {5, 0x60010002, MemberKind::kMethod, "Disable", "Disable", "Puts the instrument in a quiescent state.", {}},
    {6, 0x60010003, MemberKind::kMethod, "SelfTest", "SelfTest", "Runs the instrument's self-test.", kParams_IIviDriverUtility_SelfTest},
    {7, 0x60010004, MemberKind::kMethod, "ErrorQuery", "ErrorQuery", "Reads an error from the instrument's error queue.", kParams_IIviDriverUtility_ErrorQuery},
    {8, 0x60010005, MemberKind::kMethod, "LockObject", "LockObject", "Locks the driver session.", {}},
    {9, 0x60010006, MemberKind::kMethod, "UnlockObject", "UnlockObject", "Unlocks the driver session.", {}},
};
constexpr ParamInfo kParams_IIviDCPwr_get_Outputs[] = {{"val", "IIviDCPwrOutputs*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwr_get_Trigger[] = {{"val", "IIviDCPwrTrigger*", ParamDirection::kRetval}};
constexpr MemberInfo kMembers_IIviDCPwr[] = {
    {9, 0x60020000, MemberKind::kGet, "Outputs", "get_Outputs", "Pointer to the IIviDCPwrOutputs interface.", kParams_IIviDCPwr_get_Outputs},
    {10, 0x60020001, MemberKind::kGet, "Trigger", "get_Trigger", "Pointer to the IIviDCPwrTrigger interface.", kParams_IIviDCPwr_get_Trigger},
};
constexpr ParamInfo kParams_IIviDCPwrOutputs_get_Item[] = {{"OutputName", "BSTR", ParamDirection::kIn}, {"val", "IIviDCPwrOutput*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwrOutputs_get_Count[] = {{"val", "long", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwrOutputs_get_Name[] = {{"Index", "long", ParamDirection::kIn}, {"val", "BSTR", ParamDirection::kRetval}};
constexpr MemberInfo kMembers_IIviDCPwrOutputs[] = {
    {3, 0x60010000, MemberKind::kGet, "Item", "get_Item", "Pointer to the IIviDCPwrOutput interface of an output.", kParams_IIviDCPwrOutputs_get_Item},
    {4, 0x60010001, MemberKind::kGet, "Count", "get_Count", "Number of outputs.", kParams_IIviDCPwrOutputs_get_Count},
    {5, 0x60010002, MemberKind::kGet, "Name", "get_Name", "Name of the output with the given index.", kParams_IIviDCPwrOutputs_get_Name},
};
constexpr ParamInfo kParams_IIviDCPwrOutput_ConfigureCurrentLimit[] = {{"Behavior", "IviDCPwrCurrentLimitBehaviorEnum", ParamDirection::kIn}, {"Limit", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDCPwrOutput_ConfigureRange[] = {{"RangeType", "IviDCPwrRangeTypeEnum", ParamDirection::kIn}, {"Range", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDCPwrOutput_ConfigureOVP[] = {{"Enabled", "VARIANT_BOOL", ParamDirection::kIn}, {"Limit", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDCPwrOutput_Measure[] = {{"MeasurementType", "IviDCPwrMeasurementTypeEnum", ParamDirection::kIn}, {"val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwrOutput_QueryCurrentLimitMax[] = {{"VoltageLevel", "double", ParamDirection::kIn}, {"val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwrOutput_QueryState[] = {{"OutputState", "IviDCPwrOutputStateEnum", ParamDirection::kIn}, {"val", "VARIANT_BOOL", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwrOutput_QueryVoltageLevelMax[] = {{"CurrentLimit", "double", ParamDirection::kIn}, {"val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwrOutput_put_Enabled[] = {{"val", "VARIANT_BOOL", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDCPwrOutput_get_Enabled[] = {{"val", "VARIANT_BOOL", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwrOutput_put_TriggerSource[] = {{"val", "IviDCPwrTriggerSourceEnum", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDCPwrOutput_get_TriggerSource[] = {{"val", "IviDCPwrTriggerSourceEnum", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwrOutput_put_TriggeredCurrentLimit[] = {{"val", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDCPwrOutput_get_TriggeredCurrentLimit[] = {{"val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwrOutput_put_TriggeredVoltageLevel[] = {{"val", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDCPwrOutput_get_TriggeredVoltageLevel[] = {{"val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwrOutput_put_VoltageLevel[] = {{"val", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDCPwrOutput_get_VoltageLevel[] = {{"val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwrOutput_put_CurrentLimit[] = {{"val", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDCPwrOutput_get_CurrentLimit[] = {{"val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwrOutput_put_CurrentLimitBehavior[] = {{"val", "IviDCPwrCurrentLimitBehaviorEnum", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDCPwrOutput_get_CurrentLimitBehavior[] = {{"val", "IviDCPwrCurrentLimitBehaviorEnum", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwrOutput_put_OVPLimit[] = {{"val", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDCPwrOutput_get_OVPLimit[] = {{"val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IIviDCPwrOutput_put_OVPEnabled[] = {{"val", "VARIANT_BOOL", ParamDirection::kIn}};
constexpr ParamInfo kParams_IIviDCPwrOutput_get_OVPEnabled[] = {{"val", "VARIANT_BOOL", ParamDirection::kRetval}};
constexpr MemberInfo kMembers_IIviDCPwrOutput[] = {
    {3, 0x60010000, MemberKind::kMethod, "ConfigureCurrentLimit", "ConfigureCurrentLimit", "Configures the current limit.", kParams_IIviDCPwrOutput_ConfigureCurrentLimit},
    {4, 0x60010001, MemberKind::kMethod, "ConfigureRange", "ConfigureRange", "Configures the output range.", kParams_IIviDCPwrOutput_ConfigureRange},
    {5, 0x60010002, MemberKind::kMethod, "ConfigureOVP", "ConfigureOVP", "Configures the over-voltage protection.", kParams_IIviDCPwrOutput_ConfigureOVP},
    {6, 0x60010003, MemberKind::kMethod, "Measure", "Measure", "Takes a measurement on the output.", kParams_IIviDCPwrOutput_Measure},
    {7, 0x60010004, MemberKind::kMethod, "QueryCurrentLimitMax", "QueryCurrentLimitMax", "Queries the maximum current limit.", kParams_IIviDCPwrOutput_QueryCurrentLimitMax},
    {8, 0x60010005, MemberKind::kMethod, "QueryState", "QueryState", "Queries an output state.", kParams_IIviDCPwrOutput_QueryState},
    {9, 0x60010006, MemberKind::kMethod, "QueryVoltageLevelMax", "QueryVoltageLevelMax", "Queries the maximum voltage level.", kParams_IIviDCPwrOutput_QueryVoltageLevelMax},
    {10, 0x60010007, MemberKind::kMethod, "ResetOutputProtection", "ResetOutputProtection", "Resets the output protection.", {}},
    {11, 0x60010008, MemberKind::kPut, "Enabled", "put_Enabled", "Whether the output is enabled.", kParams_IIviDCPwrOutput_put_Enabled},
    {12, 0x60010008, MemberKind::kGet, "Enabled", "get_Enabled", "Whether the output is enabled.", kParams_IIviDCPwrOutput_get_Enabled},
    {13, 0x6001000A, MemberKind::kPut, "TriggerSource", "put_TriggerSource", "The trigger source.", kParams_IIviDCPwrOutput_put_TriggerSource},
    {14, 0x6001000A, MemberKind::kGet, "TriggerSource", "get_TriggerSource", "The trigger source.", kParams_IIviDCPwrOutput_get_TriggerSource},
    {15, 0x6001000C, MemberKind::kPut, "TriggeredCurrentLimit", "put_TriggeredCurrentLimit", "The current limit applied at a trigger.", kParams_IIviDCPwrOutput_put_TriggeredCurrentLimit},
    {16, 0x6001000C, MemberKind::kGet, "TriggeredCurrentLimit", "get_TriggeredCurrentLimit", "The current limit applied at a trigger.", kParams_IIviDCPwrOutput_get_TriggeredCurrentLimit},
    {17, 0x6001000E, MemberKind::kPut, "TriggeredVoltageLevel", "put_TriggeredVoltageLevel", "The voltage level applied at a trigger.", kParams_IIviDCPwrOutput_put_TriggeredVoltageLevel},
    {18, 0x6001000E, MemberKind::kGet, "TriggeredVoltageLevel", "get_TriggeredVoltageLevel", "The voltage level applied at a trigger.", kParams_IIviDCPwrOutput_get_TriggeredVoltageLevel},
    {19, 0x60010010, MemberKind::kPut, "VoltageLevel", "put_VoltageLevel", "The voltage level.", kParams_IIviDCPwrOutput_put_VoltageLevel},
    {20, 0x60010010, MemberKind::kGet, "VoltageLevel", "get_VoltageLevel", "The voltage level.", kParams_IIviDCPwrOutput_get_VoltageLevel},
    {21, 0x60010012, MemberKind::kPut, "CurrentLimit", "put_CurrentLimit", "The current limit.", kParams_IIviDCPwrOutput_put_CurrentLimit},
    {22, 0x60010012, MemberKind::kGet, "CurrentLimit", "get_CurrentLimit", "The current limit.", kParams_IIviDCPwrOutput_get_CurrentLimit},
    {23, 0x60010014, MemberKind::kPut, "CurrentLimitBehavior", "put_CurrentLimitBehavior", "The current limit behavior.", kParams_IIviDCPwrOutput_put_CurrentLimitBehavior},
    {24, 0x60010014, MemberKind::kGet, "CurrentLimitBehavior", "get_CurrentLimitBehavior", "The current limit behavior.", kParams_IIviDCPwrOutput_get_CurrentLimitBehavior},
    {25, 0x60010016, MemberKind::kPut, "OVPLimit", "put_OVPLimit", "The over-voltage protection limit.", kParams_IIviDCPwrOutput_put_OVPLimit},
    {26, 0x60010016, MemberKind::kGet, "OVPLimit", "get_OVPLimit", "The over-voltage protection limit.", kParams_IIviDCPwrOutput_get_OVPLimit},
    {27, 0x60010018, MemberKind::kPut, "OVPEnabled", "put_OVPEnabled", "Whether the over-voltage protection is enabled.", kParams_IIviDCPwrOutput_put_OVPEnabled},
    {28, 0x60010018, MemberKind::kGet, "OVPEnabled", "get_OVPEnabled", "Whether the over-voltage protection is enabled.", kParams_IIviDCPwrOutput_get_OVPEnabled},
};
constexpr MemberInfo kMembers_IIviDCPwrTrigger[] = {
    {3, 0x60010000, MemberKind::kMethod, "Abort", "Abort", "Aborts a pending trigger.", {}},
    {4, 0x60010001, MemberKind::kMethod, "Initiate", "Initiate", "Initiates the trigger system.", {}},
    {5, 0x60010002, MemberKind::kMethod, "SendSoftwareTrigger", "SendSoftwareTrigger", "Sends a software trigger.", {}},
};
constexpr ParamInfo kParams_IHalvex_get_Outputs[] = {{"Val", "IHalvexOutputs*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvex_get_System[] = {{"Val", "IHalvexSystem*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvex_get_Status[] = {{"Val", "IHalvexStatus*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvex_get_Trigger[] = {{"Val", "IHalvexTrigger*", ParamDirection::kRetval}};
constexpr MemberInfo kMembers_IHalvex[] = {
    {9, 0x60020000, MemberKind::kGet, "Outputs", "get_Outputs", "Pointer to the IHalvexOutputs interface.", kParams_IHalvex_get_Outputs},
    {10, 0x60020001, MemberKind::kGet, "System", "get_System", "Pointer to the IHalvexSystem interface.", kParams_IHalvex_get_System},
    {11, 0x60020002, MemberKind::kGet, "Status", "get_Status", "Pointer to the IHalvexStatus interface.", kParams_IHalvex_get_Status},
    {12, 0x60020003, MemberKind::kGet, "Trigger", "get_Trigger", "Pointer to the IHalvexTrigger interface.", kParams_IHalvex_get_Trigger},
};
constexpr ParamInfo kParams_IHalvexOutputs_get_Count[] = {{"Val", "long", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputs_get_Item[] = {{"Name", "BSTR", ParamDirection::kIn}, {"Val", "IHalvexOutputChannel*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputs_get_Name[] = {{"Index", "long", ParamDirection::kIn}, {"Val", "BSTR", ParamDirection::kRetval}};
constexpr MemberInfo kMembers_IHalvexOutputs[] = {
    {3, 0x60010000, MemberKind::kGet, "Count", "get_Count", "Returns the number of OutputChannels.", kParams_IHalvexOutputs_get_Count},
    {4, 0x60010001, MemberKind::kGet, "Item", "get_Item", "Pointer to the IHalvexOutputChannel interface.", kParams_IHalvexOutputs_get_Item},
    {5, 0x60010002, MemberKind::kGet, "Name", "get_Name", "Returns the OutputChannel name for a given index.", kParams_IHalvexOutputs_get_Name},
};
constexpr ParamInfo kParams_IHalvexOutputChannel_Measure[] = {{"MeasurementType", "HalvexMeasurementTypeEnum", ParamDirection::kIn}, {"Val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannel_QueryCurrentLimitMax[] = {{"Val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannel_QueryVoltageLevelMax[] = {{"Val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannel_MeasureAll[] = {{"Current", "double", ParamDirection::kInOut}, {"Voltage", "double", ParamDirection::kInOut}};
constexpr ParamInfo kParams_IHalvexOutputChannel_get_CurrentLimit[] = {{"Val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannel_put_CurrentLimit[] = {{"val", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexOutputChannel_get_Enabled[] = {{"Val", "VARIANT_BOOL", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannel_put_Enabled[] = {{"val", "VARIANT_BOOL", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexOutputChannel_get_OCP[] = {{"Val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannel_put_OCP[] = {{"val", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexOutputChannel_get_OVP[] = {{"Val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannel_put_OVP[] = {{"val", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexOutputChannel_get_TriggeredCurrentLimit[] = {{"Val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannel_put_TriggeredCurrentLimit[] = {{"val", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexOutputChannel_get_TriggeredVoltageLevel[] = {{"Val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannel_put_TriggeredVoltageLevel[] = {{"val", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexOutputChannel_get_TriggerSource[] = {{"Val", "HalvexTriggerSourceEnum", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannel_put_TriggerSource[] = {{"val", "HalvexTriggerSourceEnum", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexOutputChannel_get_VoltageLevel[] = {{"Val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannel_put_VoltageLevel[] = {{"val", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexOutputChannel_get_WatchDogDelay[] = {{"Val", "double", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannel_put_WatchDogDelay[] = {{"val", "double", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexOutputChannel_get_Status[] = {{"Val", "IHalvexOutputChannelStatus*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannel_get_PonState[] = {{"Val", "HalvexPonStateEnum", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannel_put_PonState[] = {{"val", "HalvexPonStateEnum", ParamDirection::kIn}};
constexpr MemberInfo kMembers_IHalvexOutputChannel[] = {
    {3, 0x60010000, MemberKind::kMethod, "Measure", "Measure", "Takes a measurement on the output signal for the specified item,  and returns the measurement value. The unit is Amps or Volts.", kParams_IHalvexOutputChannel_Measure},
    {4, 0x60010001, MemberKind::kMethod, "QueryCurrentLimitMax", "QueryCurrentLimitMax", "Queries the max value of the Constant Current value, in Amps unit.", kParams_IHalvexOutputChannel_QueryCurrentLimitMax},
    {5, 0x60010002, MemberKind::kMethod, "QueryVoltageLevelMax", "QueryVoltageLevelMax", "Queries the max value of the Constant Voltage value, in Volts unit.", kParams_IHalvexOutputChannel_QueryVoltageLevelMax},
    {6, 0x60010003, MemberKind::kMethod, "ResetOutputProtection", "ResetOutputProtection", "Resets the power supply's output protection.", {}},
    {7, 0x60010004, MemberKind::kMethod, "MeasureAll", "MeasureAll", "Takes a measurement on the output signal for both Current and Voltage at once.  The unit is Amps or Volts.", kParams_IHalvexOutputChannel_MeasureAll},
    {8, 0x60010005, MemberKind::kGet, "CurrentLimit", "get_CurrentLimit", "Sets Constant Current value in Amps unit.", kParams_IHalvexOutputChannel_get_CurrentLimit},
    {9, 0x60010005, MemberKind::kPut, "CurrentLimit", "put_CurrentLimit", "Sets Constant Current value in Amps unit.", kParams_IHalvexOutputChannel_put_CurrentLimit},
    {10, 0x60010007, MemberKind::kGet, "Enabled", "get_Enabled", "Turns ON or OFF the power supply's output.", kParams_IHalvexOutputChannel_get_Enabled},
    {11, 0x60010007, MemberKind::kPut, "Enabled", "put_Enabled", "Turns ON or OFF the power supply's output.", kParams_IHalvexOutputChannel_put_Enabled},
    {12, 0x60010009, MemberKind::kGet, "OCP", "get_OCP", "Sets Over-Current Protection value in Amps unit.", kParams_IHalvexOutputChannel_get_OCP},
    {13, 0x60010009, MemberKind::kPut, "OCP", "put_OCP", "Sets Over-Current Protection value in Amps unit.", kParams_IHalvexOutputChannel_put_OCP},
    {14, 0x6001000B, MemberKind::kGet, "OVP", "get_OVP", "Sets Over-Voltage Protection value in Volts unit.", kParams_IHalvexOutputChannel_get_OVP},
    {15, 0x6001000B, MemberKind::kPut, "OVP", "put_OVP", "Sets Over-Voltage Protection value in Volts unit.", kParams_IHalvexOutputChannel_put_OVP},
    {16, 0x6001000D, MemberKind::kGet, "TriggeredCurrentLimit", "get_TriggeredCurrentLimit", "Sets triggered Constant Current value in Amps unit. The settings are applied when the trigger is executed.", kParams_IHalvexOutputChannel_get_TriggeredCurrentLimit},
    {17, 0x6001000D, MemberKind::kPut, "TriggeredCurrentLimit", "put_TriggeredCurrentLimit", "Sets triggered Constant Current value in Amps unit. The settings are applied when the trigger is executed.", kParams_IHalvexOutputChannel_put_TriggeredCurrentLimit},
    {18, 0x6001000F, MemberKind::kGet, "TriggeredVoltageLevel", "get_TriggeredVoltageLevel", "Sets triggered Constant Voltage value in Volts unit. The settings are applied when the trigger is executed.", kParams_IHalvexOutputChannel_get_TriggeredVoltageLevel},
    {19, 0x6001000F, MemberKind::kPut, "TriggeredVoltageLevel", "put_TriggeredVoltageLevel", "Sets triggered Constant Voltage value in Volts unit. The settings are applied when the trigger is executed.", kParams_IHalvexOutputChannel_put_TriggeredVoltageLevel},
    {20, 0x60010011, MemberKind::kGet, "TriggerSource", "get_TriggerSource", "Specifies trigger source for TRANsient subsystem.", kParams_IHalvexOutputChannel_get_TriggerSource},
    {21, 0x60010011, MemberKind::kPut, "TriggerSource", "put_TriggerSource", "Specifies trigger source for TRANsient subsystem.", kParams_IHalvexOutputChannel_put_TriggerSource},
    {22, 0x60010013, MemberKind::kGet, "VoltageLevel", "get_VoltageLevel", "Sets Constant Voltage value in Volts unit.", kParams_IHalvexOutputChannel_get_VoltageLevel},
    {23, 0x60010013, MemberKind::kPut, "VoltageLevel", "put_VoltageLevel", "Sets Constant Voltage value in Volts unit.", kParams_IHalvexOutputChannel_put_VoltageLevel},
    {24, 0x60010015, MemberKind::kGet, "WatchDogDelay", "get_WatchDogDelay", "Set the communication monitoring timer.  If an alarm occurs, set the value to zero and then clear the alarm. The values that can be set are 0 (OFF), 1, 3, 10, 30, 100, 300, 1000, 3000.", kParams_IHalvexOutputChannel_get_WatchDogDelay},
    {25, 0x60010015, MemberKind::kPut, "WatchDogDelay", "put_WatchDogDelay", "Set the communication monitoring timer.  If an alarm occurs, set the value to zero and then clear the alarm. The values that can be set are 0 (OFF), 1, 3, 10, 30, 100, 300, 1000, 3000.", kParams_IHalvexOutputChannel_put_WatchDogDelay},
    {26, 0x60010017, MemberKind::kGet, "Status", "get_Status", "Pointer to the IHalvexOutputChannelStatus interface.", kParams_IHalvexOutputChannel_get_Status},
    {27, 0x60010018, MemberKind::kGet, "PonState", "get_PonState", "Sets the output state at power-on.", kParams_IHalvexOutputChannel_get_PonState},
    {28, 0x60010018, MemberKind::kPut, "PonState", "put_PonState", "Sets the output state at power-on.", kParams_IHalvexOutputChannel_put_PonState},
};
constexpr ParamInfo kParams_IHalvexOutputChannelStatus_get_Operation[] = {{"Val", "IHalvexOutputChannelStatusOperation*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannelStatus_get_Questionable[] = {{"Val", "IHalvexOutputChannelStatusQuestionable*", ParamDirection::kRetval}};
constexpr MemberInfo kMembers_IHalvexOutputChannelStatus[] = {
    {3, 0x60010000, MemberKind::kGet, "Operation", "get_Operation", "Pointer to the IHalvexOutputChannelStatusOperation interface.", kParams_IHalvexOutputChannelStatus_get_Operation},
    {4, 0x60010001, MemberKind::kGet, "Questionable", "get_Questionable", "Pointer to the IHalvexOutputChannelStatusQuestionable interface.", kParams_IHalvexOutputChannelStatus_get_Questionable},
};
constexpr ParamInfo kParams_IHalvexOutputChannelStatusOperation_get_Condition[] = {{"Val", "short", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannelStatusOperation_get_Enable[] = {{"Val", "short", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannelStatusOperation_put_Enable[] = {{"val", "short", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexOutputChannelStatusOperation_get_Event[] = {{"Val", "short", ParamDirection::kRetval}};
constexpr MemberInfo kMembers_IHalvexOutputChannelStatusOperation[] = {
    {3, 0x60010000, MemberKind::kGet, "Condition", "get_Condition", "Queries the condition of the OPERation subregister.", kParams_IHalvexOutputChannelStatusOperation_get_Condition},
    {4, 0x60010001, MemberKind::kGet, "Enable", "get_Enable", "Sets/gets the ENABle sub register.", kParams_IHalvexOutputChannelStatusOperation_get_Enable},
    {5, 0x60010001, MemberKind::kPut, "Enable", "put_Enable", "Sets/gets the ENABle sub register.", kParams_IHalvexOutputChannelStatusOperation_put_Enable},
    {6, 0x60010003, MemberKind::kGet, "Event", "get_Event", "Reads the EVENt sub register.", kParams_IHalvexOutputChannelStatusOperation_get_Event},
};
constexpr ParamInfo kParams_IHalvexOutputChannelStatusQuestionable_get_Enable[] = {{"Val", "short", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannelStatusQuestionable_put_Enable[] = {{"val", "short", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexOutputChannelStatusQuestionable_get_Condition[] = {{"Val", "short", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexOutputChannelStatusQuestionable_get_Event[] = {{"Val", "short", ParamDirection::kRetval}};
constexpr MemberInfo kMembers_IHalvexOutputChannelStatusQuestionable[] = {
    {3, 0x60010000, MemberKind::kGet, "Enable", "get_Enable", "Sets/gets the ENABle sub register.", kParams_IHalvexOutputChannelStatusQuestionable_get_Enable},
    {4, 0x60010000, MemberKind::kPut, "Enable", "put_Enable", "Sets/gets the ENABle sub register.", kParams_IHalvexOutputChannelStatusQuestionable_put_Enable},
    {5, 0x60010002, MemberKind::kGet, "Condition", "get_Condition", "Queries the condition of the QUEStionable subregister.", kParams_IHalvexOutputChannelStatusQuestionable_get_Condition},
    {6, 0x60010003, MemberKind::kGet, "Event", "get_Event", "Reads the EVENt sub register.", kParams_IHalvexOutputChannelStatusQuestionable_get_Event},
};
constexpr ParamInfo kParams_IHalvexSystem_ReadBytes[] = {{"Val", "SAFEARRAY(unsigned char)", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystem_ReadString[] = {{"Val", "BSTR", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystem_WriteBytes[] = {{"Buffer", "SAFEARRAY(unsigned char)", ParamDirection::kIn}, {"Val", "int64", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystem_WriteString[] = {{"Data", "BSTR", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexSystem_RecallMemory[] = {{"MemoryNo", "long", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexSystem_SaveMemory[] = {{"MemoryNo", "long", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexSystem_PreviewMemory[] = {{"MemoryNo", "long", ParamDirection::kIn}, {"Current", "double", ParamDirection::kInOut}, {"Voltage", "double", ParamDirection::kInOut}, {"OCP", "double", ParamDirection::kInOut}, {"OVP", "double", ParamDirection::kInOut}};
constexpr ParamInfo kParams_IHalvexSystem_get_IOTimeout[] = {{"Val", "long", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystem_put_IOTimeout[] = {{"val", "long", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexSystem_get_DirectIO[] = {{"Val", "IFormattedIO488*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystem_get_ExternalControl[] = {{"Val", "IHalvexSystemExternalControl*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystem_get_CONFigure[] = {{"Val", "IHalvexSystemCONFigure*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystem_get_RecallConfirmation[] = {{"Val", "VARIANT_BOOL", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystem_put_RecallConfirmation[] = {{"val", "VARIANT_BOOL", ParamDirection::kIn}};
constexpr MemberInfo kMembers_IHalvexSystem[] = {
    {3, 0x60010000, MemberKind::kMethod, "ReadBytes", "ReadBytes", "Reads a complete response from the instrument.", kParams_IHalvexSystem_ReadBytes},
    {4, 0x60010001, MemberKind::kMethod, "ReadString", "ReadString", "Reads a complete response from the instrument and returns it as a string.", kParams_IHalvexSystem_ReadString},
    {5, 0x60010002, MemberKind::kMethod, "WriteBytes", "WriteBytes", "Write an array of bytes to the device.", kParams_IHalvexSystem_WriteBytes},
    {6, 0x60010003, MemberKind::kMethod, "WriteString", "WriteString", "Write a string to the device.", kParams_IHalvexSystem_WriteString},
    {7, 0x60010004, MemberKind::kMethod, "RecallMemory", "RecallMemory", "Recalls the Current, Voltage, OVP, OCP values saved in the preset memory.", kParams_IHalvexSystem_RecallMemory},
    {8, 0x60010005, MemberKind::kMethod, "SaveMemory", "SaveMemory", "Saves the present voltage, current, OVP, OCP values in the preset memory.", kParams_IHalvexSystem_SaveMemory},
    {9, 0x60010006, MemberKind::kMethod, "PreviewMemory", "PreviewMemory", "Queries the settings that are stored in the preset memory.", kParams_IHalvexSystem_PreviewMemory},
    {10, 0x60010007, MemberKind::kGet, "IOTimeout", "get_IOTimeout", "Gets or sets the I/O timeout in milliseconds.", kParams_IHalvexSystem_get_IOTimeout},
    {11, 0x60010007, MemberKind::kPut, "IOTimeout", "put_IOTimeout", "Gets or sets the I/O timeout in milliseconds.", kParams_IHalvexSystem_put_IOTimeout},
    {12, 0x60010009, MemberKind::kGet, "DirectIO", "get_DirectIO", "Pointer to the IFormattedIO488 interface.", kParams_IHalvexSystem_get_DirectIO},
    {13, 0x6001000A, MemberKind::kGet, "ExternalControl", "get_ExternalControl", "Pointer to the IHalvexSystemExternalControl interface.", kParams_IHalvexSystem_get_ExternalControl},
    {14, 0x6001000B, MemberKind::kGet, "CONFigure", "get_CONFigure", "Pointer to the IHalvexSystemCONFigure interface.", kParams_IHalvexSystem_get_CONFigure},
    {15, 0x6001000C, MemberKind::kGet, "RecallConfirmation", "get_RecallConfirmation", "When recalling the current, voltage, OVP, and OCP values stored in the preset memory, check the setting values before recalling, or it is set whether to recall immediately.", kParams_IHalvexSystem_get_RecallConfirmation},
    {16, 0x6001000C, MemberKind::kPut, "RecallConfirmation", "put_RecallConfirmation", "When recalling the current, voltage, OVP, and OCP values stored in the preset memory, check the setting values before recalling, or it is set whether to recall immediately.", kParams_IHalvexSystem_put_RecallConfirmation},
};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_get_CCStatusPolarity[] = {{"Val", "HalvexStatusLevelPolarityEnum", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_put_CCStatusPolarity[] = {{"val", "HalvexStatusLevelPolarityEnum", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_get_CVStatusPolarity[] = {{"Val", "HalvexStatusLevelPolarityEnum", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_put_CVStatusPolarity[] = {{"val", "HalvexStatusLevelPolarityEnum", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_get_OutputStatusPolarity[] = {{"Val", "HalvexStatusLevelPolarityEnum", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_put_OutputStatusPolarity[] = {{"val", "HalvexStatusLevelPolarityEnum", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_get_ProtectionStatusPolarity[] = {{"Val", "HalvexStatusLevelPolarityEnum", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_put_ProtectionStatusPolarity[] = {{"val", "HalvexStatusLevelPolarityEnum", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_get_OutputControlEnabled[] = {{"Val", "VARIANT_BOOL", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_put_OutputControlEnabled[] = {{"val", "VARIANT_BOOL", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_get_OutputControlLogic[] = {{"Val", "HalvexExternalLogicEnum", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_put_OutputControlLogic[] = {{"val", "HalvexExternalLogicEnum", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_get_CCControl[] = {{"Val", "HalvexExternalSourceEnum", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_put_CCControl[] = {{"val", "HalvexExternalSourceEnum", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_get_CVControl[] = {{"Val", "HalvexExternalSourceEnum", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystemExternalControl_put_CVControl[] = {{"val", "HalvexExternalSourceEnum", ParamDirection::kIn}};
constexpr MemberInfo kMembers_IHalvexSystemExternalControl[] = {
    {3, 0x60010000, MemberKind::kGet, "CCStatusPolarity", "get_CCStatusPolarity", "Sets the polarity of the status output signal for constant-current mode.", kParams_IHalvexSystemExternalControl_get_CCStatusPolarity},
    {4, 0x60010000, MemberKind::kPut, "CCStatusPolarity", "put_CCStatusPolarity", "Sets the polarity of the status output signal for constant-current mode.", kParams_IHalvexSystemExternalControl_put_CCStatusPolarity},
    {5, 0x60010002, MemberKind::kGet, "CVStatusPolarity", "get_CVStatusPolarity", "Sets the polarity of the status output signal for constant-voltage mode.", kParams_IHalvexSystemExternalControl_get_CVStatusPolarity},
    {6, 0x60010002, MemberKind::kPut, "CVStatusPolarity", "put_CVStatusPolarity", "Sets the polarity of the status output signal for constant-voltage mode.", kParams_IHalvexSystemExternalControl_put_CVStatusPolarity},
    {7, 0x60010004, MemberKind::kGet, "OutputStatusPolarity", "get_OutputStatusPolarity", "Sets the polarity of the status output signal for output.", kParams_IHalvexSystemExternalControl_get_OutputStatusPolarity},
    {8, 0x60010004, MemberKind::kPut, "OutputStatusPolarity", "put_OutputStatusPolarity", "Sets the polarity of the status output signal for output.", kParams_IHalvexSystemExternalControl_put_OutputStatusPolarity},
    {9, 0x60010006, MemberKind::kGet, "ProtectionStatusPolarity", "get_ProtectionStatusPolarity", "Sets the polarity of the status output signal for protection operation.", kParams_IHalvexSystemExternalControl_get_ProtectionStatusPolarity},
    {10, 0x60010006, MemberKind::kPut, "ProtectionStatusPolarity", "put_ProtectionStatusPolarity", "Sets the polarity of the status output signal for protection operation.", kParams_IHalvexSystemExternalControl_put_ProtectionStatusPolarity},
    {11, 0x60010008, MemberKind::kGet, "OutputControlEnabled", "get_OutputControlEnabled", "Enables / disables the output on / off control by the external contact.", kParams_IHalvexSystemExternalControl_get_OutputControlEnabled},
    {12, 0x60010008, MemberKind::kPut, "OutputControlEnabled", "put_OutputControlEnabled", "Enables / disables the output on / off control by the external contact.", kParams_IHalvexSystemExternalControl_put_OutputControlEnabled},
    {13, 0x6001000A, MemberKind::kGet, "OutputControlLogic", "get_OutputControlLogic", "Specifies the signal logic for the External Output Control function.", kParams_IHalvexSystemExternalControl_get_OutputControlLogic},
    {14, 0x6001000A, MemberKind::kPut, "OutputControlLogic", "put_OutputControlLogic", "Specifies the signal logic for the External Output Control function.", kParams_IHalvexSystemExternalControl_put_OutputControlLogic},
    {15, 0x6001000C, MemberKind::kGet, "CCControl", "get_CCControl", "Specifies whether if the CC External Control function is used.", kParams_IHalvexSystemExternalControl_get_CCControl},
    {16, 0x6001000C, MemberKind::kPut, "CCControl", "put_CCControl", "Specifies whether if the CC External Control function is used.", kParams_IHalvexSystemExternalControl_put_CCControl},
    {17, 0x6001000E, MemberKind::kGet, "CVControl", "get_CVControl", "Specifies whether if the CV External Control function is used.", kParams_IHalvexSystemExternalControl_get_CVControl},
    {18, 0x6001000E, MemberKind::kPut, "CVControl", "put_CVControl", "Specifies whether if the CV External Control function is used.", kParams_IHalvexSystemExternalControl_put_CVControl},
};
constexpr ParamInfo kParams_IHalvexSystemCONFigure_get_StartupPriority[] = {{"Val", "HalvexStartupPriorityEnum", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystemCONFigure_put_StartupPriority[] = {{"val", "HalvexStartupPriorityEnum", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexSystemCONFigure_get_RemoteSensing[] = {{"Val", "VARIANT_BOOL", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystemCONFigure_put_RemoteSensing[] = {{"val", "VARIANT_BOOL", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexSystemCONFigure_get_OneControl[] = {{"Val", "HalvexOneControlEnum", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexSystemCONFigure_put_OneControl[] = {{"val", "HalvexOneControlEnum", ParamDirection::kIn}};
constexpr MemberInfo kMembers_IHalvexSystemCONFigure[] = {
    {3, 0x60010000, MemberKind::kGet, "StartupPriority", "get_StartupPriority", "Specifies the output's startup characteristic when the output is turned on.", kParams_IHalvexSystemCONFigure_get_StartupPriority},
    {4, 0x60010000, MemberKind::kPut, "StartupPriority", "put_StartupPriority", "Specifies the output's startup characteristic when the output is turned on.", kParams_IHalvexSystemCONFigure_put_StartupPriority},
    {5, 0x60010002, MemberKind::kGet, "RemoteSensing", "get_RemoteSensing", "Enable / disable the remote sensing function.", kParams_IHalvexSystemCONFigure_get_RemoteSensing},
    {6, 0x60010002, MemberKind::kPut, "RemoteSensing", "put_RemoteSensing", "Enable / disable the remote sensing function.", kParams_IHalvexSystemCONFigure_put_RemoteSensing},
    {7, 0x60010004, MemberKind::kGet, "OneControl", "get_OneControl", "Set parallel / series operation. Only one master machine can be controlled during parallel / series operation with multiple units connected.", kParams_IHalvexSystemCONFigure_get_OneControl},
    {8, 0x60010004, MemberKind::kPut, "OneControl", "put_OneControl", "Set parallel / series operation. Only one master machine can be controlled during parallel / series operation with multiple units connected.", kParams_IHalvexSystemCONFigure_put_OneControl},
};
constexpr ParamInfo kParams_IHalvexStatus_get_Operation[] = {{"Val", "IHalvexStatusOperation*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexStatus_get_Questionable[] = {{"Val", "IHalvexStatusQuestionable*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexStatus_get_StandardEvent[] = {{"Val", "IHalvexStatusStandardEvent*", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexStatus_get_StatusByte[] = {{"Val", "IHalvexStatusStatusByte*", ParamDirection::kRetval}};
constexpr MemberInfo kMembers_IHalvexStatus[] = {
    {3, 0x60010000, MemberKind::kMethod, "Clear", "Clear", "Clears all the event status registers.", {}},
    {4, 0x60010001, MemberKind::kMethod, "Preset", "Preset", "Resets the ENABle / PTRansition / NTRansition filter registers of all status registers,  including sub-registers, to their default settings.", {}},
    {5, 0x60010002, MemberKind::kGet, "Operation", "get_Operation", "Pointer to the IHalvexStatusOperation interface.", kParams_IHalvexStatus_get_Operation},
    {6, 0x60010003, MemberKind::kGet, "Questionable", "get_Questionable", "Pointer to the IHalvexStatusQuestionable interface.", kParams_IHalvexStatus_get_Questionable},
    {7, 0x60010004, MemberKind::kGet, "StandardEvent", "get_StandardEvent", "Pointer to the IHalvexStatusStandardEvent interface.", kParams_IHalvexStatus_get_StandardEvent},
    {8, 0x60010005, MemberKind::kGet, "StatusByte", "get_StatusByte", "Pointer to the IHalvexStatusStatusByte interface.", kParams_IHalvexStatus_get_StatusByte},
};
constexpr ParamInfo kParams_IHalvexStatusOperation_get_Condition[] = {{"Val", "short", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexStatusOperation_get_Event[] = {{"Val", "short", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexStatusOperation_get_Enable[] = {{"Val", "short", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexStatusOperation_put_Enable[] = {{"val", "short", ParamDirection::kIn}};
constexpr MemberInfo kMembers_IHalvexStatusOperation[] = {
    {3, 0x60010000, MemberKind::kGet, "Condition", "get_Condition", "Queries the condition of the OPERation subregister.", kParams_IHalvexStatusOperation_get_Condition},
    {4, 0x60010001, MemberKind::kGet, "Event", "get_Event", "Reads the EVENt sub register.", kParams_IHalvexStatusOperation_get_Event},
    {5, 0x60010002, MemberKind::kGet, "Enable", "get_Enable", "Sets/gets the ENABle sub register.", kParams_IHalvexStatusOperation_get_Enable},
    {6, 0x60010002, MemberKind::kPut, "Enable", "put_Enable", "Sets/gets the ENABle sub register.", kParams_IHalvexStatusOperation_put_Enable},
};
constexpr ParamInfo kParams_IHalvexStatusQuestionable_get_Condition[] = {{"Val", "short", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexStatusQuestionable_get_Event[] = {{"Val", "short", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexStatusQuestionable_get_Enable[] = {{"Val", "short", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexStatusQuestionable_put_Enable[] = {{"val", "short", ParamDirection::kIn}};
constexpr MemberInfo kMembers_IHalvexStatusQuestionable[] = {
    {3, 0x60010000, MemberKind::kGet, "Condition", "get_Condition", "Queries the condition of the QUEStionable subregister.", kParams_IHalvexStatusQuestionable_get_Condition},
    {4, 0x60010001, MemberKind::kGet, "Event", "get_Event", "Reads the EVENt sub register.", kParams_IHalvexStatusQuestionable_get_Event},
    {5, 0x60010002, MemberKind::kGet, "Enable", "get_Enable", "Sets/gets the ENABle sub register.", kParams_IHalvexStatusQuestionable_get_Enable},
    {6, 0x60010002, MemberKind::kPut, "Enable", "put_Enable", "Sets/gets the ENABle sub register.", kParams_IHalvexStatusQuestionable_put_Enable},
};
constexpr ParamInfo kParams_IHalvexStatusStandardEvent_get_Enable[] = {{"Val", "unsigned char", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexStatusStandardEvent_put_Enable[] = {{"val", "unsigned char", ParamDirection::kIn}};
constexpr ParamInfo kParams_IHalvexStatusStandardEvent_get_Event[] = {{"Val", "unsigned char", ParamDirection::kRetval}};
constexpr MemberInfo kMembers_IHalvexStatusStandardEvent[] = {
    {3, 0x60010000, MemberKind::kGet, "Enable", "get_Enable", "Sets/gets the IEEE488.2 *ESE register.", kParams_IHalvexStatusStandardEvent_get_Enable},
    {4, 0x60010000, MemberKind::kPut, "Enable", "put_Enable", "Sets/gets the IEEE488.2 *ESE register.", kParams_IHalvexStatusStandardEvent_put_Enable},
    {5, 0x60010002, MemberKind::kGet, "Event", "get_Event", "Reads the IEEE488.2 *ESR register.", kParams_IHalvexStatusStandardEvent_get_Event},
};
constexpr ParamInfo kParams_IHalvexStatusStatusByte_get_Condition[] = {{"Val", "unsigned char", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexStatusStatusByte_get_Enable[] = {{"Val", "unsigned char", ParamDirection::kRetval}};
constexpr ParamInfo kParams_IHalvexStatusStatusByte_put_Enable[] = {{"val", "unsigned char", ParamDirection::kIn}};
constexpr MemberInfo kMembers_IHalvexStatusStatusByte[] = {
    {3, 0x60010000, MemberKind::kGet, "Condition", "get_Condition", "Reads the IEEE488.2 *STB register.", kParams_IHalvexStatusStatusByte_get_Condition},
    {4, 0x60010001, MemberKind::kGet, "Enable", "get_Enable", "Sets/gets the IEEE488.2 *SRE register.", kParams_IHalvexStatusStatusByte_get_Enable},
    {5, 0x60010001, MemberKind::kPut, "Enable", "put_Enable", "Sets/gets the IEEE488.2 *SRE register.", kParams_IHalvexStatusStatusByte_put_Enable},
};
constexpr MemberInfo kMembers_IHalvexTrigger[] = {
    {3, 0x60010000, MemberKind::kMethod, "Abort", "Abort", "Aborts the setting change operation. The trigger state immediately after turning on the POWER switch is the same as when the Abort command was sent.", {}},
    {4, 0x60010001, MemberKind::kMethod, "Initiate", "Initiate", "Initiates the Trigger subsystem.  This will apply the TriggeredCurrentLimit and TriggeredVoltageLevel settings to the power supply's output. If the trigger source is set to IMM, change it immediately. For BUS, wait for a software trigger.", {}},
    {5, 0x60010002, MemberKind::kMethod, "SendSoftwareTrigger", "SendSoftwareTrigger", "Executes a software trigger. If TriggerSource is set to BUS Execute after calling the Initiate function.", {}},
};

constexpr EnumMemberInfo kEnum_HalvexTriggerSourceEnum[] = {{"HalvexTriggerSourceImmediate", 0}, {"HalvexTriggerSourceSwTrigFunc", 2}};
constexpr EnumMemberInfo kEnum_HalvexMeasurementTypeEnum[] = {{"HalvexMeasurementTypeCurrent", 0}, {"HalvexMeasurementTypeVoltage", 1}};
constexpr EnumMemberInfo kEnum_HalvexPonStateEnum[] = {{"HalvexPonStateSafe", 0}, {"HalvexPonStateAuto", 1}, {"HalvexPonStateForce", 2}};
constexpr EnumMemberInfo kEnum_HalvexStartupPriorityEnum[] = {{"HalvexStartupPriorityCV", 0}, {"HalvexStartupPriorityCC", 1}};
constexpr EnumMemberInfo kEnum_HalvexOneControlEnum[] = {{"HalvexOneControlMaster", 0}, {"HalvexOneControlParallel", 1}, {"HalvexOneControlSeries", 2}};
constexpr EnumMemberInfo kEnum_HalvexStatusLevelPolarityEnum[] = {{"HalvexStatusLevelPolarityNegative", 0}, {"HalvexStatusLevelPolarityPositive", 1}};
constexpr EnumMemberInfo kEnum_HalvexExternalLogicEnum[] = {{"HalvexExternalLogicLow", 0}, {"HalvexExternalLogicHigh", 1}};
constexpr EnumMemberInfo kEnum_HalvexExternalSourceEnum[] = {{"HalvexExternalSourceNone", 0}, {"HalvexExternalSourceVoltage", 1}, {"HalvexExternalSourceResistanceP", 2}, {"HalvexExternalSourceResistanceN", 3}};
constexpr EnumMemberInfo kEnum_HalvexErrorCodesEnum[] = {{"E_HALVEX_IO_GENERAL", static_cast<std::int32_t>(0x80044214u)}, {"E_HALVEX_IO_TIMEOUT", static_cast<std::int32_t>(0x80044215u)}, {"E_HALVEX_MODEL_NOT_SUPPORTED", static_cast<std::int32_t>(0x80044216u)}};
constexpr EnumMemberInfo kEnum_IviDCPwrTriggerSourceEnum[] = {{"IviDCPwrTriggerSourceImmediate", 0}, {"IviDCPwrTriggerSourceExternal", 1}, {"IviDCPwrTriggerSourceSwTrigFunc", 2}, {"IviDCPwrTriggerSourceTTL0", 3}, {"IviDCPwrTriggerSourceTTL1", 4}, {"IviDCPwrTriggerSourceTTL2", 5}, {"IviDCPwrTriggerSourceTTL3", 6}, {"IviDCPwrTriggerSourceTTL4", 7}, {"IviDCPwrTriggerSourceTTL5", 8}, {"IviDCPwrTriggerSourceTTL6", 9}, {"IviDCPwrTriggerSourceTTL7", 10}, {"IviDCPwrTriggerSourceECL0", 11}, {"IviDCPwrTriggerSourceECL1", 12}, {"IviDCPwrTriggerSourcePXIStar", 13}, {"IviDCPwrTriggerSourceRTSI0", 14}, {"IviDCPwrTriggerSourceRTSI1", 15}, {"IviDCPwrTriggerSourceRTSI2", 16}, {"IviDCPwrTriggerSourceRTSI3", 17}, {"IviDCPwrTriggerSourceRTSI4", 18}, {"IviDCPwrTriggerSourceRTSI5", 19}, {"IviDCPwrTriggerSourceRTSI6", 20}};
constexpr EnumMemberInfo kEnum_IviDCPwrCurrentLimitBehaviorEnum[] = {{"IviDCPwrCurrentLimitRegulate", 0}, {"IviDCPwrCurrentLimitTrip", 1}};
constexpr EnumMemberInfo kEnum_IviDCPwrRangeTypeEnum[] = {{"IviDCPwrRangeCurrent", 0}, {"IviDCPwrRangeVoltage", 1}};
constexpr EnumMemberInfo kEnum_IviDCPwrOutputStateEnum[] = {{"IviDCPwrOutputConstantVoltage", 0}, {"IviDCPwrOutputConstantCurrent", 1}, {"IviDCPwrOutputOverVoltage", 2}, {"IviDCPwrOutputOverCurrent", 3}, {"IviDCPwrOutputUnregulated", 4}};
constexpr EnumMemberInfo kEnum_IviDCPwrMeasurementTypeEnum[] = {{"IviDCPwrMeasurementCurrent", 0}, {"IviDCPwrMeasurementVoltage", 1}};
constexpr const char* kCoclass_Halvex[] = {"IHalvex", "IIviDriver", "IIviDriverOperation", "IIviDriverIdentity", "IIviComponentIdentity", "IIviDriverUtility", "IHalvexOutputs", "IIviDCPwr", "IIviDCPwrOutputs", "IIviDCPwrTrigger", "IHalvexSystem", "IHalvexStatus", "IHalvexSystemExternalControl", "IHalvexTrigger", "IHalvexSystemCONFigure", "IHalvexStatusOperation", "IHalvexStatusQuestionable", "IHalvexStatusStandardEvent", "IHalvexStatusStatusByte"};
constexpr const char* kCoclass_HalvexOutputChannel[] = {"IHalvexOutputChannel", "IIviDCPwrOutput", "IHalvexOutputChannelStatus", "IHalvexOutputChannelStatusOperation", "IHalvexOutputChannelStatusQuestionable"};

}  // namespace

const LibraryInfo& Library() {
  static constexpr InterfaceInfo kInterfaces[] = {
      {"IIviDriver", halvx::com::MakeGuid("{47ED5184-A398-11D4-BA58-000064657374}"), "IUnknown", "IVI driver root interface.", kMembers_IIviDriver},
      {"IIviComponentIdentity", halvx::com::MakeGuid("{47ED5185-A398-11D4-BA58-000064657374}"), "IUnknown", "Identity of a software component.", kMembers_IIviComponentIdentity},
      {"IIviDriverIdentity", halvx::com::MakeGuid("{47ED5186-A398-11D4-BA58-000064657374}"), "IIviComponentIdentity", "Identity of the driver and of the instrument.", kMembers_IIviDriverIdentity},
      {"IIviDriverOperation", halvx::com::MakeGuid("{47ED5188-A398-11D4-BA58-000064657374}"), "IUnknown", "Session options and operation of the driver.", kMembers_IIviDriverOperation},
      {"IIviDriverUtility", halvx::com::MakeGuid("{47ED5189-A398-11D4-BA58-000064657374}"), "IUnknown", "Utility operations of the driver.", kMembers_IIviDriverUtility},
      {"IIviDCPwr", halvx::com::MakeGuid("{47ED51B6-A398-11D4-BA58-000064657374}"), "IIviDriver", "DC power supply class interface.", kMembers_IIviDCPwr},
      {"IIviDCPwrOutputs", halvx::com::MakeGuid("{47ED51B7-A398-11D4-BA58-000064657374}"), "IUnknown", "The outputs of a DC power supply.", kMembers_IIviDCPwrOutputs},
      {"IIviDCPwrOutput", halvx::com::MakeGuid("{47ED51B8-A398-11D4-BA58-000064657374}"), "IUnknown", "One output of a DC power supply.", kMembers_IIviDCPwrOutput},
      {"IIviDCPwrTrigger", halvx::com::MakeGuid("{47ED51B9-A398-11D4-BA58-000064657374}"), "IUnknown", "The trigger of a DC power supply.", kMembers_IIviDCPwrTrigger},
      {"IHalvex", halvx::com::MakeGuid("{C1FCC2BF-CAF6-4981-8851-FE73BF72BB16}"), "IIviDriver", "IHalvex interface.", kMembers_IHalvex},
      {"IHalvexOutputs", halvx::com::MakeGuid("{9DB3C88F-2217-440D-BF1D-CD6BBE0A6D63}"), "IUnknown", "IHalvexOutputs interface.", kMembers_IHalvexOutputs},
      {"IHalvexOutputChannel", halvx::com::MakeGuid("{FD5AEF87-BB78-4D89-BE73-C9A538662DF6}"), "IUnknown", "IHalvexOutputChannel interface.", kMembers_IHalvexOutputChannel},
      {"IHalvexOutputChannelStatus", halvx::com::MakeGuid("{FC7B2FB4-9039-4854-9328-A3DBB7FC0BFC}"), "IUnknown", "IHalvexOutputChannelStatus interface.", kMembers_IHalvexOutputChannelStatus},
      {"IHalvexOutputChannelStatusOperation", halvx::com::MakeGuid("{8A976676-3BD2-4035-9460-115862E79DA1}"), "IUnknown", "IHalvexOutputChannelStatusOperation interface.", kMembers_IHalvexOutputChannelStatusOperation},
      {"IHalvexOutputChannelStatusQuestionable", halvx::com::MakeGuid("{9815F84D-187C-4E7C-A914-C11643525E4E}"), "IUnknown", "IHalvexOutputChannelStatusQuestionable interface.", kMembers_IHalvexOutputChannelStatusQuestionable},
      {"IHalvexSystem", halvx::com::MakeGuid("{EBB8A9E8-C1F9-4EB7-B384-2024899D2733}"), "IUnknown", "IHalvexSystem interface.", kMembers_IHalvexSystem},
      {"IHalvexSystemExternalControl", halvx::com::MakeGuid("{E0506852-72D4-4FF4-BD95-DE6CBD338969}"), "IUnknown", "IHalvexSystemExternalControl interface.", kMembers_IHalvexSystemExternalControl},
      {"IHalvexSystemCONFigure", halvx::com::MakeGuid("{D8A677B6-AB23-4FF2-91B4-A24F863CE240}"), "IUnknown", "IHalvexSystemCONFigure interface.", kMembers_IHalvexSystemCONFigure},
      {"IHalvexStatus", halvx::com::MakeGuid("{AE51D1F1-8DB9-44D0-BA41-019CBC361CED}"), "IUnknown", "IHalvexStatus interface.", kMembers_IHalvexStatus},
      {"IHalvexStatusOperation", halvx::com::MakeGuid("{8C422941-C433-42B5-82F1-2EB40D867619}"), "IUnknown", "IHalvexStatusOperation interface.", kMembers_IHalvexStatusOperation},
      {"IHalvexStatusQuestionable", halvx::com::MakeGuid("{0492FFB4-512D-4A4A-B542-261DD0F6DDE8}"), "IUnknown", "IHalvexStatusQuestionable interface.", kMembers_IHalvexStatusQuestionable},
      {"IHalvexStatusStandardEvent", halvx::com::MakeGuid("{A7D88F51-5777-4A8F-AB70-C43AD3325896}"), "IUnknown", "IHalvexStatusStandardEvent interface.", kMembers_IHalvexStatusStandardEvent},
      {"IHalvexStatusStatusByte", halvx::com::MakeGuid("{72071639-95D8-42C0-894E-929F22BD7258}"), "IUnknown", "IHalvexStatusStatusByte interface.", kMembers_IHalvexStatusStatusByte},
      {"IHalvexTrigger", halvx::com::MakeGuid("{24A1B9EF-FF3B-4A53-A9BB-BFC59C3F0B47}"), "IUnknown", "IHalvexTrigger interface.", kMembers_IHalvexTrigger},
  };
  static constexpr EnumInfo kEnums[] = {
      {"HalvexTriggerSourceEnum", halvx::com::MakeGuid("{27DE6BED-D28F-4EBB-BCAA-CF5996D9A566}"), kEnum_HalvexTriggerSourceEnum},
      {"HalvexMeasurementTypeEnum", halvx::com::MakeGuid("{AFC3163C-42EE-4E29-8AC2-B380726596C6}"), kEnum_HalvexMeasurementTypeEnum},
      {"HalvexPonStateEnum", halvx::com::MakeGuid("{2C169919-4AD1-4174-90BD-B7584717E204}"), kEnum_HalvexPonStateEnum},
      {"HalvexStartupPriorityEnum", halvx::com::MakeGuid("{813A502A-66F7-4C32-9B8E-434ECAE2D773}"), kEnum_HalvexStartupPriorityEnum},
      {"HalvexOneControlEnum", halvx::com::MakeGuid("{E1DB9272-160E-49C4-8A45-1B12CA828331}"), kEnum_HalvexOneControlEnum},
      {"HalvexStatusLevelPolarityEnum", halvx::com::MakeGuid("{08340F42-B180-49F6-A1E9-302AD038F502}"), kEnum_HalvexStatusLevelPolarityEnum},
      {"HalvexExternalLogicEnum", halvx::com::MakeGuid("{09FBE4A4-7E1D-4F32-9228-2456A25EFCBE}"), kEnum_HalvexExternalLogicEnum},
      {"HalvexExternalSourceEnum", halvx::com::MakeGuid("{D955671D-63F2-4801-9E6E-53C516DA0FE9}"), kEnum_HalvexExternalSourceEnum},
      {"HalvexErrorCodesEnum", halvx::com::MakeGuid("{8F1DD7F6-E91B-4175-8ED9-C416675AB50C}"), kEnum_HalvexErrorCodesEnum},
      {"IviDCPwrTriggerSourceEnum", halvx::com::MakeGuid("{A61EFD5B-AB3C-4B53-81D3-CF434686BD25}"), kEnum_IviDCPwrTriggerSourceEnum},
      {"IviDCPwrCurrentLimitBehaviorEnum", halvx::com::MakeGuid("{13BD743E-9AF5-437C-874E-143C374327B1}"), kEnum_IviDCPwrCurrentLimitBehaviorEnum},
      {"IviDCPwrRangeTypeEnum", halvx::com::MakeGuid("{66AF58C8-EA08-47DD-804E-6EA638BF20F6}"), kEnum_IviDCPwrRangeTypeEnum},
      {"IviDCPwrOutputStateEnum", halvx::com::MakeGuid("{35C62447-BA7C-4567-9374-4303C06C0943}"), kEnum_IviDCPwrOutputStateEnum},
      {"IviDCPwrMeasurementTypeEnum", halvx::com::MakeGuid("{39316943-26DE-4DCA-B210-501BA37E26D5}"), kEnum_IviDCPwrMeasurementTypeEnum},
  };
  static constexpr CoclassInfo kCoclasses[] = {
      {"Halvex", halvx::com::MakeGuid("{39DD9E4F-78F7-4DDC-B071-1A71F8306D3C}"), "IHalvex", "Halvex driver class.", true, kCoclass_Halvex},
      {"HalvexOutputChannel", halvx::com::MakeGuid("{FC278DCD-26FD-4BB3-990F-EF1545857ED1}"), "IHalvexOutputChannel", "IviDCPwrOutputChannel repeated capability class.", true, kCoclass_HalvexOutputChannel},
  };
  static constexpr LibraryInfo kLibrary = {"HalvexLib", halvx::com::MakeGuid("{3DF63166-5CE2-483D-951E-91FC513E26D3}"), "1.0", 1033, "IVI Halvex 1.0 Type Library", "Halvex.chm", kInterfaces, kEnums, kCoclasses};
  return kLibrary;
}

}  // namespace halvx::api::typelib
