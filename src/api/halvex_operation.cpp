// Halvex: IIviDriverOperation (session options, instrument strings, cache and coercion records).
#include "api/api_values.h"
#include "api/halvex.h"
#include "api/method_macros.h"
#include "session/method_frame.h"

namespace halvx::api {

using session::MethodFrame;
using session::SessionOptions;
using trace::In;
using trace::InBool;
using trace::Out;
using trace::OutBool;


HRESULT Halvex::GetOption(const errors::MethodDescriptor& d, VARIANT_BOOL* val, OptionFlag flag) {
  HX_API_GUARD_BEGIN
  MethodFrame f(*this, d);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  f.StartTrace({OutBool("val", val)});
  *val = ToVariantBool(Options().*flag);
  return f.Return(S_OK);
  HX_API_GUARD_END
}

HRESULT Halvex::GetSessionString(const errors::MethodDescriptor& d, BSTR* val, bool requireInitialized,
                                 std::string_view (*pick)(const Halvex&)) {
  HX_API_GUARD_BEGIN
  MethodFrame f(*this, d);
  HX_RETURN_IF_FAILED(f.Enter(requireInitialized));
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  f.StartTrace({Out("val", val)});
  return f.Return(ReturnString(pick(*this), val));
  HX_API_GUARD_END
}

// Puts of the plain flags: the frame, then the store.
#define HX_SIMPLE_OPTION_PUT(Member, field)              \
  HRESULT Halvex::put_##Member(VARIANT_BOOL val) {       \
    HX_API_GUARD_BEGIN                                   \
    HX_METHOD(IIviDriverOperation, put_##Member);        \
    MethodFrame f(*this, kMethod);                       \
    HX_RETURN_IF_FAILED(f.Enter());                      \
    f.StartTrace({InBool("val", val)});                  \
    MutableOptions().field = val != VARIANT_FALSE;       \
    return f.Return(S_OK);                               \
    HX_API_GUARD_END                                     \
  }
#define HX_OPTION_GET(Member, field)                                 \
  HRESULT Halvex::get_##Member(VARIANT_BOOL* val) {                  \
    HX_API_GUARD_BEGIN                                               \
    HX_METHOD(IIviDriverOperation, get_##Member);                    \
    return GetOption(kMethod, val, &SessionOptions::field);          \
    HX_API_GUARD_END                                                 \
  }

HX_OPTION_GET(RangeCheck, rangeCheck)
HX_OPTION_GET(QueryInstrumentStatus, queryInstrumentStatus)
HX_OPTION_GET(Cache, cache)
HX_OPTION_GET(Simulate, simulate)
HX_OPTION_GET(RecordCoercions, recordCoercions)
HX_OPTION_GET(InterchangeCheck, interchangeCheck)
HX_SIMPLE_OPTION_PUT(RangeCheck, rangeCheck)
HX_SIMPLE_OPTION_PUT(RecordCoercions, recordCoercions)

HRESULT Halvex::put_Cache(VARIANT_BOOL val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverOperation, put_Cache);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({InBool("val", val)});
  MutableOptions().cache = val != VARIANT_FALSE;
  if (!Options().cache) CDriver::InvalidateAllAttributes();
  return f.Return(S_OK);
  HX_API_GUARD_END
}

HRESULT Halvex::put_QueryInstrumentStatus(VARIANT_BOOL val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverOperation, put_QueryInstrumentStatus);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({InBool("val", val)});
  MutableOptions().queryInstrumentStatus = val != VARIANT_FALSE;
  if (Options().queryInstrumentStatus && !Simulate()) return f.Return(ClearInstrumentStatus());
  return f.Return(S_OK);
  HX_API_GUARD_END
}

HRESULT Halvex::put_Simulate(VARIANT_BOOL val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverOperation, put_Simulate);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({InBool("val", val)});
  // A session opened in simulation has no I/O session to go live with.
  if (val == VARIANT_FALSE && InitialOptions().simulate)
    return f.Return(Reporter().ReportCannotChangeSimulationState(""));
  MutableOptions().simulate = val != VARIANT_FALSE;
  return f.Return(S_OK);
  HX_API_GUARD_END
}

HRESULT Halvex::put_InterchangeCheck(VARIANT_BOOL val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverOperation, put_InterchangeCheck);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({InBool("val", val)});
  if (val != VARIANT_FALSE)
    return f.Return(Reporter().ReportValueNotSupported("VARIANT_TRUE", "val", "put_InterchangeCheck", ""));
  MutableOptions().interchangeCheck = false;
  return f.Return(S_OK);
  HX_API_GUARD_END
}

HRESULT Halvex::get_LogicalName(BSTR* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverOperation, get_LogicalName);
  return GetSessionString(kMethod, val, true, [](const Halvex& h) -> std::string_view { return h.LogicalName(); });
  HX_API_GUARD_END
}

HRESULT Halvex::get_IoResourceDescriptor(BSTR* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverOperation, get_IoResourceDescriptor);
  return GetSessionString(kMethod, val, true,
                          [](const Halvex& h) -> std::string_view { return h.ResourceDescriptor(); });
  HX_API_GUARD_END
}

HRESULT Halvex::get_DriverSetup(BSTR* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverOperation, get_DriverSetup);
  return GetSessionString(kMethod, val, true, [](const Halvex& h) -> std::string_view { return h.DriverSetup(); });
  HX_API_GUARD_END
}

HRESULT Halvex::InvalidateAllAttributes() {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverOperation, InvalidateAllAttributes);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({});
  CDriver::InvalidateAllAttributes();
  return f.Return(S_OK);
  HX_API_GUARD_END
}

HRESULT Halvex::ResetInterchangeCheck() {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverOperation, ResetInterchangeCheck);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({});
  return f.Return(Reporter().ReportFunctionNotSupported("ResetInterchangeCheck", ""));
  HX_API_GUARD_END
}

HRESULT Halvex::ClearInterchangeWarnings() {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverOperation, ClearInterchangeWarnings);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({});
  return f.Return(Reporter().ReportFunctionNotSupported("ClearInterchangeWarnings", ""));
  HX_API_GUARD_END
}

HRESULT Halvex::GetNextCoercionRecord(BSTR* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverOperation, GetNextCoercionRecord);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  f.StartTrace({Out("val", val)});
  const std::string record = Options().recordCoercions ? TakeNextCoercionRecord() : std::string();
  return f.Return(ReturnString(record, val));
  HX_API_GUARD_END
}

HRESULT Halvex::GetNextInterchangeWarning(BSTR* pbstrWarning) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverOperation, GetNextInterchangeWarning);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(pbstrWarning, "pbstrWarning"));
  f.StartTrace({Out("pbstrWarning", pbstrWarning)});
  return f.Return(Reporter().ReportFunctionNotSupported("GetNextInterchangeWarning", ""));
  HX_API_GUARD_END
}

}  // namespace halvx::api
