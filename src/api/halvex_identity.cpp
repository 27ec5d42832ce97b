// Halvex: IIviComponentIdentity and IIviDriverIdentity. Stored values only; nothing is sent.
#include "api/api_values.h"
#include "api/halvex.h"
#include "api/method_macros.h"
#include "session/method_frame.h"

namespace halvx::api {

using session::MethodFrame;
using trace::Out;

HRESULT Halvex::get_Description(BSTR* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviComponentIdentity, get_Description);
  return GetSessionString(kMethod, val, false, [](const Halvex& h) -> std::string_view {
    static const std::string text = std::string(h.Identity().description) + " [Compiled for 64-bit.]";
    return text;
  });
  HX_API_GUARD_END
}

HRESULT Halvex::get_Revision(BSTR* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviComponentIdentity, get_Revision);
  return GetSessionString(kMethod, val, false,
                          [](const Halvex& h) -> std::string_view { return h.Identity().revision; });
  HX_API_GUARD_END
}

HRESULT Halvex::get_Vendor(BSTR* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviComponentIdentity, get_Vendor);
  return GetSessionString(kMethod, val, false, [](const Halvex& h) -> std::string_view { return h.Identity().vendor; });
  HX_API_GUARD_END
}

HRESULT Halvex::get_Identifier(BSTR* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverIdentity, get_Identifier);
  return GetSessionString(kMethod, val, false,
                          [](const Halvex& h) -> std::string_view { return h.Identity().identifier; });
  HX_API_GUARD_END
}

HRESULT Halvex::get_SupportedInstrumentModels(BSTR* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverIdentity, get_SupportedInstrumentModels);
  return GetSessionString(kMethod, val, false,
                          [](const Halvex& h) -> std::string_view { return h.Identity().supportedModels; });
  HX_API_GUARD_END
}

HRESULT Halvex::get_GroupCapabilities(BSTR* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverIdentity, get_GroupCapabilities);
  return GetSessionString(kMethod, val, true,
                          [](const Halvex& h) -> std::string_view { return h.Identity().groupCapabilities; });
  HX_API_GUARD_END
}

HRESULT Halvex::get_InstrumentManufacturer(BSTR* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverIdentity, get_InstrumentManufacturer);
  return GetSessionString(kMethod, val, true, [](const Halvex& h) -> std::string_view {
    return h.Simulate() ? std::string_view(h.Identity().vendor) : h.InstrumentManufacturer();
  });
  HX_API_GUARD_END
}

HRESULT Halvex::get_InstrumentModel(BSTR* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverIdentity, get_InstrumentModel);
  return GetSessionString(kMethod, val, true, [](const Halvex& h) -> std::string_view { return h.InstrumentModel(); });
  HX_API_GUARD_END
}

HRESULT Halvex::get_InstrumentFirmwareRevision(BSTR* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverIdentity, get_InstrumentFirmwareRevision);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  f.StartTrace({Out("val", val)});
  if (Simulate()) return f.Return(ReturnString(std::string("Sim") + Identity().revision, val));
  return f.Return(ReturnString(FirmwareRevision(), val));
  HX_API_GUARD_END
}

namespace {
HRESULT GetConstantLong(Halvex& self, const errors::MethodDescriptor& d, LONG* val, LONG value) {
  HX_API_GUARD_BEGIN
  MethodFrame f(self, d);
  HX_RETURN_IF_FAILED(f.Enter(/*requireInitialized=*/false));
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  f.StartTrace({Out("val", val)});
  *val = value;
  return f.Return(S_OK);
  HX_API_GUARD_END
}
}  // namespace

HRESULT Halvex::get_SpecificationMajorVersion(LONG* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverIdentity, get_SpecificationMajorVersion);
  return GetConstantLong(*this, kMethod, val, Identity().specificationMajorVersion);
  HX_API_GUARD_END
}

HRESULT Halvex::get_SpecificationMinorVersion(LONG* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriverIdentity, get_SpecificationMinorVersion);
  return GetConstantLong(*this, kMethod, val, Identity().specificationMinorVersion);
  HX_API_GUARD_END
}

}  // namespace halvx::api
