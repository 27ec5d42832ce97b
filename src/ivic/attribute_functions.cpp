// Exported IVI-C attribute functions and the fixed-ID accessors built on them.
#include "halvx.h"
#include "ivic/attribute_table.h"
#include "ivic/ivic_session.h"

using halvx::ivic::AttrType;
using halvx::ivic::Guard;

// Every typed getter hands Guard the session and a lambda that captures the arguments by
// reference. The lambda calls the shared GetAttribute with the AttrType matching value's type, and
// Guard's result is returned as the status. Non-string getters pass 0 as the buffer size, since
// only text needs one.
ViStatus halvx_GetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32* value) {
  return Guard(vi, [&] { return halvx::ivic::GetAttribute(vi, channelName, attributeId, AttrType::kInt32, 0, value); });
}
// Same path as the ViInt32 getter, tagged kReal64 so the shared code treats value as a ViReal64.
ViStatus halvx_GetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64* value) {
  return Guard(vi,
               [&] { return halvx::ivic::GetAttribute(vi, channelName, attributeId, AttrType::kReal64, 0, value); });
}
// Tagged kBoolean, so value is filled as a ViBoolean.
ViStatus halvx_GetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean* value) {
  return Guard(vi,
               [&] { return halvx::ivic::GetAttribute(vi, channelName, attributeId, AttrType::kBoolean, 0, value); });
}
// Tagged kSession; the attribute comes back as a ViSession handle, distinct from vi, the session
// it is read from.
ViStatus halvx_GetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession* value) {
  return Guard(vi,
               [&] { return halvx::ivic::GetAttribute(vi, channelName, attributeId, AttrType::kSession, 0, value); });
}
// This is the only getter that passes a real size: bufferSize and the caller's array reach
// GetAttribute unchanged with tag kString, and how the size limits the copy is decided there.
ViStatus halvx_GetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 bufferSize,
                                    ViChar value[]) {
  return Guard(vi, [&] {
    return halvx::ivic::GetAttribute(vi, channelName, attributeId, AttrType::kString, bufferSize, value);
  });
}

// Setters take the value by copy and pass its address, typed as the tag says. The pointer refers
// to this function's parameter, so the shared code can use it only while this call runs.
ViStatus halvx_SetAttributeViInt32(ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 value) {
  return Guard(vi, [&] { return halvx::ivic::SetAttribute(vi, channelName, attributeId, AttrType::kInt32, &value); });
}
// Tagged kReal64; the shared code reads the ViReal64 copy through its address.
ViStatus halvx_SetAttributeViReal64(ViSession vi, ViConstString channelName, ViAttr attributeId, ViReal64 value) {
  return Guard(vi, [&] { return halvx::ivic::SetAttribute(vi, channelName, attributeId, AttrType::kReal64, &value); });
}
// Tagged kBoolean; the caller's ViBoolean is passed on as given, with no mapping to VI_TRUE or
// VI_FALSE here.
ViStatus halvx_SetAttributeViBoolean(ViSession vi, ViConstString channelName, ViAttr attributeId, ViBoolean value) {
  return Guard(vi, [&] { return halvx::ivic::SetAttribute(vi, channelName, attributeId, AttrType::kBoolean, &value); });
}
// Tagged kSession; the handle is a value to store on vi, not the session the call works on.
ViStatus halvx_SetAttributeViSession(ViSession vi, ViConstString channelName, ViAttr attributeId, ViSession value) {
  return Guard(vi, [&] { return halvx::ivic::SetAttribute(vi, channelName, attributeId, AttrType::kSession, &value); });
}
// For text, the address of the ViConstString pointer is passed, not the characters, so with
// kString the shared code receives a pointer to the pointer.
ViStatus halvx_SetAttributeViString(ViSession vi, ViConstString channelName, ViAttr attributeId, ViConstString value) {
  return Guard(vi, [&] { return halvx::ivic::SetAttribute(vi, channelName, attributeId, AttrType::kString, &value); });
}

// Accessors: channel ones pass their channel name, the others a null one.
#define HX_CHANNEL_GET(fn, Type, id)                                \
  ViStatus fn(ViSession vi, ViConstString channelName, Type* val) { \
    return halvx_GetAttribute##Type(vi, channelName, id, val);      \
  }
// Type is pasted onto halvx_SetAttribute, so it must name one of the typed setters above; for
// example, ViReal64 gives halvx_SetAttributeViReal64. The channel name goes through as given.
#define HX_CHANNEL_SET(fn, Type, id)                               \
  ViStatus fn(ViSession vi, ViConstString channelName, Type val) { \
    return halvx_SetAttribute##Type(vi, channelName, id, val);     \
  }
// VI_NULL takes the place of the channel name. Only the non-string types fit these accessor
// macros, because the string getter also needs a buffer size and so would not match the call.
#define HX_GET(fn, Type, id) \
  ViStatus fn(ViSession vi, Type* val) { return halvx_GetAttribute##Type(vi, VI_NULL, id, val); }
// This is the setter counterpart of HX_GET: the value goes by copy to the typed setter, with a
// null channel name.
#define HX_SET(fn, Type, id) \
  ViStatus fn(ViSession vi, Type val) { return halvx_SetAttribute##Type(vi, VI_NULL, id, val); }

// Each line defines one exported accessor. Attributes with only a Get line, such as the condition
// and event ones, get no setter here, so they are read-only through these accessors. The function
// name does not decide the attribute: halvx_GetEvent2 reads HALVX_ATTR_STATUS_OPERATION_ENABLE,
// and halvx_GetEnable2 reads the questionable enable, so check the ID argument when changing a
// line. Channel accessors come first, then those without a channel.
HX_CHANNEL_GET(halvx_GetCurrentLimit2, ViReal64, HALVX_ATTR_OUTPUT_CURRENT_LIMIT)
HX_CHANNEL_SET(halvx_SetCurrentLimit2, ViReal64, HALVX_ATTR_OUTPUT_CURRENT_LIMIT)
HX_CHANNEL_GET(halvx_GetEnabled, ViBoolean, HALVX_ATTR_OUTPUT_ENABLED)
HX_CHANNEL_SET(halvx_SetEnabled, ViBoolean, HALVX_ATTR_OUTPUT_ENABLED)
HX_CHANNEL_GET(halvx_GetOcp, ViReal64, HALVX_ATTR_OUTPUT_OCP)
HX_CHANNEL_SET(halvx_SetOcp, ViReal64, HALVX_ATTR_OUTPUT_OCP)
HX_CHANNEL_GET(halvx_GetOvp, ViReal64, HALVX_ATTR_OUTPUT_OVP)
HX_CHANNEL_SET(halvx_SetOvp, ViReal64, HALVX_ATTR_OUTPUT_OVP)
HX_CHANNEL_GET(halvx_GetTriggeredCurrentLimit2, ViReal64, HALVX_ATTR_OUTPUT_TRIGGERED_CURRENT_LIMIT)
HX_CHANNEL_SET(halvx_SetTriggeredCurrentLimit2, ViReal64, HALVX_ATTR_OUTPUT_TRIGGERED_CURRENT_LIMIT)
HX_CHANNEL_GET(halvx_GetTriggeredVoltageLevel2, ViReal64, HALVX_ATTR_OUTPUT_TRIGGERED_VOLTAGE_LEVEL)
HX_CHANNEL_SET(halvx_SetTriggeredVoltageLevel2, ViReal64, HALVX_ATTR_OUTPUT_TRIGGERED_VOLTAGE_LEVEL)
HX_CHANNEL_GET(halvx_GetTriggerSource2, ViInt32, HALVX_ATTR_OUTPUT_TRIGGER_SOURCE)
HX_CHANNEL_SET(halvx_SetTriggerSource2, ViInt32, HALVX_ATTR_OUTPUT_TRIGGER_SOURCE)
HX_CHANNEL_GET(halvx_GetVoltageLevel2, ViReal64, HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL)
HX_CHANNEL_SET(halvx_SetVoltageLevel2, ViReal64, HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL)
HX_CHANNEL_GET(halvx_GetWatchDogDelay, ViReal64, HALVX_ATTR_OUTPUT_WATCH_DOG_DELAY)
HX_CHANNEL_SET(halvx_SetWatchDogDelay, ViReal64, HALVX_ATTR_OUTPUT_WATCH_DOG_DELAY)
HX_CHANNEL_GET(halvx_GetCondition, ViInt32, HALVX_ATTR_OUTPUT_STATUS_OPERATION_CONDITION)
HX_CHANNEL_GET(halvx_GetEnable, ViInt32, HALVX_ATTR_OUTPUT_STATUS_OPERATION_ENABLE)
HX_CHANNEL_SET(halvx_SetEnable, ViInt32, HALVX_ATTR_OUTPUT_STATUS_OPERATION_ENABLE)
HX_CHANNEL_GET(halvx_GetEvent, ViInt32, HALVX_ATTR_OUTPUT_STATUS_OPERATION_EVENT)
HX_CHANNEL_GET(halvx_GetProperty4, ViInt32, HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_ENABLE)
HX_CHANNEL_SET(halvx_SetProperty4, ViInt32, HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_ENABLE)
HX_CHANNEL_GET(halvx_GetProperty5, ViInt32, HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_CONDITION)
HX_CHANNEL_GET(halvx_GetProperty6, ViInt32, HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_EVENT)
HX_CHANNEL_GET(halvx_GetPonState2, ViInt32, HALVX_ATTR_OUTPUT_PON_STATE)
HX_CHANNEL_SET(halvx_SetPonState2, ViInt32, HALVX_ATTR_OUTPUT_PON_STATE)
HX_GET(halvx_GetStartupPriority, ViInt32, HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY)
HX_SET(halvx_SetStartupPriority, ViInt32, HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY)
HX_GET(halvx_GetRemoteSensing, ViBoolean, HALVX_ATTR_CONFIGURE_REMOTE_SENSING)
HX_SET(halvx_SetRemoteSensing, ViBoolean, HALVX_ATTR_CONFIGURE_REMOTE_SENSING)
HX_GET(halvx_GetOneControl, ViInt32, HALVX_ATTR_CONFIGURE_ONE_CONTROL)
HX_SET(halvx_SetOneControl, ViInt32, HALVX_ATTR_CONFIGURE_ONE_CONTROL)
HX_GET(halvx_GetCcStatusPolarity, ViInt32, HALVX_ATTR_EXTERNAL_CC_STATUS_POLARITY)
HX_SET(halvx_SetCcStatusPolarity, ViInt32, HALVX_ATTR_EXTERNAL_CC_STATUS_POLARITY)
HX_GET(halvx_GetCvStatusPolarity, ViInt32, HALVX_ATTR_EXTERNAL_CV_STATUS_POLARITY)
HX_SET(halvx_SetCvStatusPolarity, ViInt32, HALVX_ATTR_EXTERNAL_CV_STATUS_POLARITY)
HX_GET(halvx_GetOutputStatusPolarity, ViInt32, HALVX_ATTR_EXTERNAL_OUTPUT_STATUS_POLARITY)
HX_SET(halvx_SetOutputStatusPolarity, ViInt32, HALVX_ATTR_EXTERNAL_OUTPUT_STATUS_POLARITY)
HX_GET(halvx_GetProtectionStatusPolarity, ViInt32, HALVX_ATTR_EXTERNAL_PROTECTION_STATUS_POLARITY)
HX_SET(halvx_SetProtectionStatusPolarity, ViInt32, HALVX_ATTR_EXTERNAL_PROTECTION_STATUS_POLARITY)
HX_GET(halvx_GetOutputControlEnabled, ViBoolean, HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_ENABLED)
HX_SET(halvx_SetOutputControlEnabled, ViBoolean, HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_ENABLED)
HX_GET(halvx_GetOutputControlLogic, ViInt32, HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_LOGIC)
HX_SET(halvx_SetOutputControlLogic, ViInt32, HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_LOGIC)
HX_GET(halvx_GetCondition2, ViInt32, HALVX_ATTR_STATUS_OPERATION_CONDITION)
HX_GET(halvx_GetEvent3, ViInt32, HALVX_ATTR_STATUS_OPERATION_EVENT)
HX_GET(halvx_GetEvent2, ViInt32, HALVX_ATTR_STATUS_OPERATION_ENABLE)
HX_SET(halvx_SetEvent2, ViInt32, HALVX_ATTR_STATUS_OPERATION_ENABLE)
HX_GET(halvx_GetProperty7, ViInt32, HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION)
HX_GET(halvx_GetProperty9, ViInt32, HALVX_ATTR_STATUS_QUESTIONABLE_EVENT)
HX_GET(halvx_GetEnable2, ViInt32, HALVX_ATTR_STATUS_QUESTIONABLE_ENABLE)
HX_SET(halvx_SetEnable2, ViInt32, HALVX_ATTR_STATUS_QUESTIONABLE_ENABLE)
HX_GET(halvx_GetEnable3, ViInt32, HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE)
HX_SET(halvx_SetEnable3, ViInt32, HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE)
HX_GET(halvx_GetEvent4, ViInt32, HALVX_ATTR_STATUS_STANDARD_EVENT_EVENT)
HX_GET(halvx_GetCondition3, ViInt32, HALVX_ATTR_STATUS_BYTE_CONDITION)
HX_GET(halvx_GetEnable4, ViInt32, HALVX_ATTR_STATUS_BYTE_ENABLE)
HX_SET(halvx_SetEnable4, ViInt32, HALVX_ATTR_STATUS_BYTE_ENABLE)
HX_GET(halvx_GetCcControl, ViInt32, HALVX_ATTR_EXTERNAL_CC_CONTROL)
HX_SET(halvx_SetCcControl, ViInt32, HALVX_ATTR_EXTERNAL_CC_CONTROL)
HX_GET(halvx_GetCvControl, ViInt32, HALVX_ATTR_EXTERNAL_CV_CONTROL)
HX_SET(halvx_SetCvControl, ViInt32, HALVX_ATTR_EXTERNAL_CV_CONTROL)
HX_GET(halvx_GetRecallConfirmation, ViBoolean, HALVX_ATTR_SYSTEM_RECALL_CONFIRMATION)
HX_SET(halvx_SetRecallConfirmation, ViBoolean, HALVX_ATTR_SYSTEM_RECALL_CONFIRMATION)
