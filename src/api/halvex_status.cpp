// Halvex: the status registers (IHalvexStatus and its four registers) and the two trigger
// interfaces of the driver object.
#include "api/halvex.h"
#include "api/member_specs.h"
#include "api/method_macros.h"

namespace halvx::api {

using session::GetCachedProperty;
using session::GetUncachedProperty;
using session::PutCachedProperty;
using session::PutUncachedProperty;

// Each row defines one Halvex member of the named interface from its spec. The shims give
// IHalvexTrigger and IIviDCPwrTrigger separate virtuals for Abort, Initiate and
// SendSoftwareTrigger, so those rows appear once per interface. Both use the same kTriggerAbort,
// kTriggerInitiate and kSendSoftwareTrigger specs, so the two trigger interfaces behave the same.
// In the register rows below, every Condition and Event read goes through GetUncachedProperty. The
// Enable masks of Operation, StandardEvent and StatusByte use the cached get and put. The
// questionable Enable is the exception: it is uncached both ways.
HX_COMMAND_METHOD(Halvex, IHalvexStatus, Clear, specs::kStatusClear)
HX_COMMAND_METHOD(Halvex, IHalvexStatus, Preset, specs::kStatusPreset)
HX_COMMAND_METHOD(Halvex, IHalvexTrigger, Abort, specs::kTriggerAbort)
HX_COMMAND_METHOD(Halvex, IHalvexTrigger, Initiate, specs::kTriggerInitiate)
HX_COMMAND_METHOD(Halvex, IHalvexTrigger, SendSoftwareTrigger, specs::kSendSoftwareTrigger)
HX_COMMAND_METHOD(Halvex, IIviDCPwrTrigger, Abort, specs::kTriggerAbort)
HX_COMMAND_METHOD(Halvex, IIviDCPwrTrigger, Initiate, specs::kTriggerInitiate)
HX_COMMAND_METHOD(Halvex, IIviDCPwrTrigger, SendSoftwareTrigger, specs::kSendSoftwareTrigger)

// Registers: get (and put) through the procedure the row names.
HX_PROPERTY_GET(Halvex, IHalvexStatusOperation, Condition, SHORT, GetUncachedProperty, specs::kOperationCondition)
HX_PROPERTY_GET(Halvex, IHalvexStatusOperation, Event, SHORT, GetUncachedProperty, specs::kOperationEvent)
HX_PROPERTY_GET(Halvex, IHalvexStatusOperation, Enable, SHORT, GetCachedProperty, specs::kOperationEnable)
HX_PROPERTY_PUT(Halvex, IHalvexStatusOperation, Enable, SHORT, PutCachedProperty, specs::kOperationEnable)
HX_PROPERTY_GET(Halvex, IHalvexStatusQuestionable, Condition, SHORT, GetUncachedProperty, specs::kQuestionableCondition)
HX_PROPERTY_GET(Halvex, IHalvexStatusQuestionable, Event, SHORT, GetUncachedProperty, specs::kQuestionableEvent)
// The instrument-level questionable enable mask is not kept in simulation: it reads 0.
HX_PROPERTY_GET(Halvex, IHalvexStatusQuestionable, Enable, SHORT, GetUncachedProperty, specs::kQuestionableEnable)
HX_PROPERTY_PUT(Halvex, IHalvexStatusQuestionable, Enable, SHORT, PutUncachedProperty, specs::kQuestionableEnable)
HX_PROPERTY_GET(Halvex, IHalvexStatusStandardEvent, Enable, BYTE, GetCachedProperty, specs::kStandardEventEnable)
HX_PROPERTY_PUT(Halvex, IHalvexStatusStandardEvent, Enable, BYTE, PutCachedProperty, specs::kStandardEventEnable)
HX_PROPERTY_GET(Halvex, IHalvexStatusStandardEvent, Event, BYTE, GetUncachedProperty, specs::kStandardEventEvent)
HX_PROPERTY_GET(Halvex, IHalvexStatusStatusByte, Condition, BYTE, GetUncachedProperty, specs::kStatusByteCondition)
HX_PROPERTY_GET(Halvex, IHalvexStatusStatusByte, Enable, BYTE, GetCachedProperty, specs::kStatusByteEnable)
HX_PROPERTY_PUT(Halvex, IHalvexStatusStatusByte, Enable, BYTE, PutCachedProperty, specs::kStatusByteEnable)

}  // namespace halvx::api
