// Halvex: IIviComponentIdentity and IIviDriverIdentity. Stored values only; nothing is sent.
#include "api/api_values.h"
#include "api/halvex.h"
#include "api/method_macros.h"

namespace halvx::api {

using session::MemberEntry;
using session::RunMember;
using trace::Out;

// The text is a function-local static std::string, built on the first call and reused by every
// object. It must outlive the lambda, because only a view of it is returned and copied into the
// BSTR later.
HRESULT Halvex::get_Description(BSTR* val) {
  return GetSessionString(HX_METHOD(IIviComponentIdentity, get_Description), MemberEntry::kAnyTime, val,
                          [](const Halvex& h) -> std::string_view {
                            static const std::string text =
                                std::string(h.Identity().description) + " [Compiled for 64-bit.]";
                            return text;
                          });
}

// Revision, vendor and identifier return views of the identity's strings. These are allowed at any
// time, also before Initialize.
HRESULT Halvex::get_Revision(BSTR* val) {
  return GetSessionString(HX_METHOD(IIviComponentIdentity, get_Revision), MemberEntry::kAnyTime, val,
                          [](const Halvex& h) -> std::string_view { return h.Identity().revision; });
}

HRESULT Halvex::get_Vendor(BSTR* val) {
  return GetSessionString(HX_METHOD(IIviComponentIdentity, get_Vendor), MemberEntry::kAnyTime, val,
                          [](const Halvex& h) -> std::string_view { return h.Identity().vendor; });
}

HRESULT Halvex::get_Identifier(BSTR* val) {
  return GetSessionString(HX_METHOD(IIviDriverIdentity, get_Identifier), MemberEntry::kAnyTime, val,
                          [](const Halvex& h) -> std::string_view { return h.Identity().identifier; });
}

HRESULT Halvex::get_SupportedInstrumentModels(BSTR* val) {
  return GetSessionString(HX_METHOD(IIviDriverIdentity, get_SupportedInstrumentModels), MemberEntry::kAnyTime, val,
                          [](const Halvex& h) -> std::string_view { return h.Identity().supportedModels; });
}

// Unlike the other identity strings, this one needs an initialized session (kInitialized).
HRESULT Halvex::get_GroupCapabilities(BSTR* val) {
  return GetSessionString(HX_METHOD(IIviDriverIdentity, get_GroupCapabilities), MemberEntry::kInitialized, val,
                          [](const Halvex& h) -> std::string_view { return h.Identity().groupCapabilities; });
}

// In simulation there is no instrument to ask, so the driver's own vendor stands in for the
// manufacturer.
HRESULT Halvex::get_InstrumentManufacturer(BSTR* val) {
  return GetSessionString(HX_METHOD(IIviDriverIdentity, get_InstrumentManufacturer), MemberEntry::kInitialized, val,
                          [](const Halvex& h) -> std::string_view {
                            return h.Simulate() ? std::string_view(h.Identity().vendor) : h.InstrumentManufacturer();
                          });
}

HRESULT Halvex::get_InstrumentModel(BSTR* val) {
  return GetSessionString(HX_METHOD(IIviDriverIdentity, get_InstrumentModel), MemberEntry::kInitialized, val,
                          [](const Halvex& h) -> std::string_view { return h.InstrumentModel(); });
}

HRESULT Halvex::get_InstrumentFirmwareRevision(BSTR* val) {
  return RunMember(*this, HX_METHOD(IIviDriverIdentity, get_InstrumentFirmwareRevision), {Out("val", val)}, [&] {
    if (Simulate()) return ReturnString(std::string("Sim") + Identity().revision, val);
    return ReturnString(FirmwareRevision(), val);
  });
}

// pick is a plain function pointer, so only captureless lambdas fit. The view it returns must stay
// valid until ReturnString has copied it into a new BSTR.
HRESULT Halvex::GetSessionString(session::MethodRef method, MemberEntry entry, BSTR* val,
                                 std::string_view (*pick)(const Halvex&)) {
  return RunMember(*this, method, entry, {Out("val", val)}, [&] { return ReturnString(pick(*this), val); });
}

namespace {
// The class specification version: constants, also before Initialize.
[[nodiscard]] HRESULT GetConstantLong(Halvex& self, session::MethodRef method, LONG* val, LONG value) {
  // The value is computed by the caller before the frame runs. The frame only traces the result
  // and stores it.
  return RunMember(self, method, MemberEntry::kAnyTime, {Out("val", val)}, [&] {
    *val = value;
    return S_OK;
  });
}
}  // namespace

// Identity() is read at the call, as an argument, before RunMember's checks run.
HRESULT Halvex::get_SpecificationMajorVersion(LONG* val) {
  return GetConstantLong(*this, HX_METHOD(IIviDriverIdentity, get_SpecificationMajorVersion), val,
                         Identity().specificationMajorVersion);
}

HRESULT Halvex::get_SpecificationMinorVersion(LONG* val) {
  return GetConstantLong(*this, HX_METHOD(IIviDriverIdentity, get_SpecificationMinorVersion), val,
                         Identity().specificationMinorVersion);
}

}  // namespace halvx::api
