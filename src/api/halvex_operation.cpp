// Halvex: IIviDriverOperation (session options, instrument strings, cache and coercion records).
#include "api/api_values.h"
#include "api/halvex.h"
#include "api/method_macros.h"

namespace halvx::api {

using session::MemberEntry;
using session::RunMember;
using session::SessionOptions;
using trace::InBool;
using trace::Out;
using trace::OutBool;

// GetOption reads one flag of the current session options through the pointer to member `flag`. It
// runs inside RunMember, so the call is traced with `val` as its output. ToVariantBool turns the
// bool into the VARIANT_BOOL the caller receives.
template <class Method>
HRESULT Halvex::GetOption(const Method& method, VARIANT_BOOL* val, OptionFlag flag) {
  return RunMember(*this, method, {OutBool("val", val)}, [&] {
    *val = ToVariantBool(Options().*flag);
    return S_OK;
  });
}

// PutOption only stores the flag and has no side effects. Only RangeCheck and RecordCoercions use
// it, because each of the other setters must act on the new value.
template <class Method>
HRESULT Halvex::PutOption(const Method& method, VARIANT_BOOL val, OptionFlag flag) {
  return RunMember(*this, method, {InBool("val", val)}, [&] {
    // Any value other than VARIANT_FALSE counts as true. A caller that passes 1 instead of
    // VARIANT_TRUE (-1) still turns the option on.
    MutableOptions().*flag = val != VARIANT_FALSE;
    return S_OK;
  });
}

// The macro expands to get_<Member>, which forwards to GetOption with the SessionOptions field
// named by its second argument. All six getters come from it, and it is undefined right after
// them.
#define HX_OPTION_GET(Member, field)                                                             \
  HRESULT Halvex::get_##Member(VARIANT_BOOL* val) {                                              \
    return GetOption(HX_METHOD(IIviDriverOperation, get_##Member), val, &SessionOptions::field); \
  }
HX_OPTION_GET(RangeCheck, rangeCheck)
HX_OPTION_GET(QueryInstrumentStatus, queryInstrumentStatus)
HX_OPTION_GET(Cache, cache)
HX_OPTION_GET(Simulate, simulate)
HX_OPTION_GET(RecordCoercions, recordCoercions)
HX_OPTION_GET(InterchangeCheck, interchangeCheck)
#undef HX_OPTION_GET

HRESULT Halvex::put_RangeCheck(VARIANT_BOOL val) {
  return PutOption(HX_METHOD(IIviDriverOperation, put_RangeCheck), val, &SessionOptions::rangeCheck);
}

HRESULT Halvex::put_RecordCoercions(VARIANT_BOOL val) {
  return PutOption(HX_METHOD(IIviDriverOperation, put_RecordCoercions), val, &SessionOptions::recordCoercions);
}

HRESULT Halvex::put_Cache(VARIANT_BOOL val) {
  return RunMember(*this, HX_METHOD(IIviDriverOperation, put_Cache), {InBool("val", val)}, [&] {
    MutableOptions().cache = val != VARIANT_FALSE;
    // Invalidation happens only on the transition to off. Setting the cache on again does not
    // invalidate, and neither does setting it off when it is already off, which still invalidates
    // again.
    if (!Options().cache) CDriver::InvalidateAllAttributes();
    return S_OK;
  });
}

HRESULT Halvex::put_QueryInstrumentStatus(VARIANT_BOOL val) {
  return RunMember(*this, HX_METHOD(IIviDriverOperation, put_QueryInstrumentStatus), {InBool("val", val)}, [&] {
    MutableOptions().queryInstrumentStatus = val != VARIANT_FALSE;
    // The option is stored before ClearInstrumentStatus runs, so it stays on even when clearing
    // fails and the failure becomes the setter's result. Switching it off, or switching it on
    // while simulating, does no I/O.
    if (Options().queryInstrumentStatus && !Simulate()) return ClearInstrumentStatus();
    return S_OK;
  });
}

HRESULT Halvex::put_Simulate(VARIANT_BOOL val) {
  return RunMember(*this, HX_METHOD(IIviDriverOperation, put_Simulate), {InBool("val", val)}, [&] {
    // A session opened in simulation has no I/O session to go live with.
    if (val == VARIANT_FALSE && InitialOptions().simulate) return Reporter().ReportCannotChangeSimulationState("");
    // The guard above checks the options the session was opened with, not the current ones. A
    // session opened live may toggle simulation either way. A session opened simulated may only be
    // set to true again.
    MutableOptions().simulate = val != VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT Halvex::put_InterchangeCheck(VARIANT_BOOL val) {
  return RunMember(*this, HX_METHOD(IIviDriverOperation, put_InterchangeCheck), {InBool("val", val)}, [&] {
    // Only false is accepted. True is reported as not supported, and the stored option is left as
    // it was.
    if (val != VARIANT_FALSE)
      return Reporter().ReportValueNotSupported("VARIANT_TRUE", "val", "put_InterchangeCheck", "");
    MutableOptions().interchangeCheck = false;
    return S_OK;
  });
}

// The three string getters differ only in the lambda that picks which session string to read.
// GetSessionString is told the member needs an initialized session (MemberEntry::kInitialized),
// unlike the option getters and setters.
HRESULT Halvex::get_LogicalName(BSTR* val) {
  return GetSessionString(HX_METHOD(IIviDriverOperation, get_LogicalName), MemberEntry::kInitialized, val,
                          [](const Halvex& h) -> std::string_view { return h.LogicalName(); });
}

HRESULT Halvex::get_IoResourceDescriptor(BSTR* val) {
  return GetSessionString(HX_METHOD(IIviDriverOperation, get_IoResourceDescriptor), MemberEntry::kInitialized, val,
                          [](const Halvex& h) -> std::string_view { return h.ResourceDescriptor(); });
}

HRESULT Halvex::get_DriverSetup(BSTR* val) {
  return GetSessionString(HX_METHOD(IIviDriverOperation, get_DriverSetup), MemberEntry::kInitialized, val,
                          [](const Halvex& h) -> std::string_view { return h.DriverSetup(); });
}

// This performs the same invalidation as put_Cache(false), but it leaves the Cache option
// unchanged.
HRESULT Halvex::InvalidateAllAttributes() {
  return RunMember(*this, HX_METHOD(IIviDriverOperation, InvalidateAllAttributes), {}, [&] {
    CDriver::InvalidateAllAttributes();
    return S_OK;
  });
}

// Interchange checking is not offered (InterchangeCheck stays false).
HRESULT Halvex::ResetInterchangeCheck() {
  // Each of the three interchange members only traces the call and returns what
  // ReportFunctionNotSupported yields.
  return RunMember(*this, HX_METHOD(IIviDriverOperation, ResetInterchangeCheck), {},
                   [&] { return Reporter().ReportFunctionNotSupported("ResetInterchangeCheck", ""); });
}

HRESULT Halvex::ClearInterchangeWarnings() {
  return RunMember(*this, HX_METHOD(IIviDriverOperation, ClearInterchangeWarnings), {},
                   [&] { return Reporter().ReportFunctionNotSupported("ClearInterchangeWarnings", ""); });
}

// pbstrWarning is listed as an output for the trace, but nothing is written to it.
HRESULT Halvex::GetNextInterchangeWarning(BSTR* pbstrWarning) {
  return RunMember(*this, HX_METHOD(IIviDriverOperation, GetNextInterchangeWarning),
                   {Out("pbstrWarning", pbstrWarning)},
                   [&] { return Reporter().ReportFunctionNotSupported("GetNextInterchangeWarning", ""); });
}

HRESULT Halvex::GetNextCoercionRecord(BSTR* val) {
  return RunMember(*this, HX_METHOD(IIviDriverOperation, GetNextCoercionRecord), {Out("val", val)}, [&] {
    // When RecordCoercions is off, TakeNextCoercionRecord is not called at all and the caller gets
    // an empty string.
    const std::string record = Options().recordCoercions ? TakeNextCoercionRecord() : std::string();
    // ReturnString turns the record into the BSTR out-parameter and gives the call its result.
    return ReturnString(record, val);
  });
}

}  // namespace halvx::api
