// Halvex: construction, interface map, creation entry point, IIviDriver and ISupportErrorInfo.
#include "api/halvex.h"

#include "api/method_macros.h"
#include "enums/model_family_table.h"
#include "errors/halvx_error_reporter.h"
#include "session/method_frame.h"

namespace halvx::api {

using session::MethodFrame;
using trace::In;
using trace::InBool;
using trace::OutBool;

const session::DriverIdentity Halvex::kIdentity = {
    .iviCPrefix = "halvx",
    .identifier = "Halvex",
    .vendor = "Tarnell",
    .description = "IVI Driver for Halvex",
    .revision = "1.0.0.0",
    .groupCapabilities = "IviDCPwrBase,IviDCPwrTrigger,IviDCPwrSoftwareTrigger,IviDCPwrMeasurement",
    .supportedModels = enums::kSupportedInstrumentModels.data(),
    .defaultModel = enums::kDefaultModel.data(),
    .specificationMajorVersion = 3,
    .specificationMinorVersion = 0,
    .interchangeCheckSupported = false,
    .selfTestTimeoutMs = 2000,
    .disableTimeoutMs = 2000,
    .resetTimeoutMs = 2000,
    .coercionQueueSize = 1000,
};

Halvex::Halvex() : _Driver(std::make_unique<errors::CHalvexErrorReporter>(CLSID_Halvex, this)) {}

std::span<const com::InterfaceMapEntry> Halvex::InterfaceMap() {
  static const com::InterfaceMapEntry map[] = {
      HX_INTERFACE_ENTRY(Halvex, IIviDriver),
      HX_INTERFACE_ENTRY(Halvex, IIviDriverOperation),
      HX_INTERFACE_ENTRY(Halvex, IIviDriverIdentity),
      HX_INTERFACE_ENTRY(Halvex, IIviComponentIdentity),
      HX_INTERFACE_ENTRY(Halvex, IIviDriverUtility),
      HX_INTERFACE_ENTRY(Halvex, ISupportErrorInfo),
  };
  return map;
}

HRESULT Halvex::InterfaceSupportsErrorInfo(REFIID riid) {
  for (const auto& e : InterfaceMap())
    if (*e.iid == riid && !(riid == IidOf<ISupportErrorInfo>())) return S_OK;
  return S_FALSE;
}

namespace {
// Hands out another interface of the same object; these children work before Initialize.
template <class I>
HRESULT ChildInterface(Halvex* self, I** val) {
  if (!val) return E_POINTER;
  *val = static_cast<I*>(self);
  (*val)->AddRef();
  return S_OK;
}
}  // namespace

HRESULT Halvex::get_DriverOperation(IIviDriverOperation** val) { return ChildInterface(this, val); }
HRESULT Halvex::get_Identity(IIviDriverIdentity** val) { return ChildInterface(this, val); }
HRESULT Halvex::get_Utility(IIviDriverUtility** val) { return ChildInterface(this, val); }

HRESULT Halvex::Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriver, Initialize);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter(/*requireInitialized=*/false));
  f.StartTrace({In("ResourceName", ResourceName), InBool("IdQuery", IdQuery), InBool("Reset", Reset),
                In("OptionString", OptionString)});
  return f.Return(InitializeCore(ResourceName, IdQuery, Reset, OptionString));
  HX_API_GUARD_END
}

HRESULT Halvex::Close() {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriver, Close);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter(/*requireInitialized=*/false));
  f.StartTrace({});
  return f.Return(CloseCore());
  HX_API_GUARD_END
}

HRESULT Halvex::get_Initialized(VARIANT_BOOL* val) {
  HX_API_GUARD_BEGIN
  HX_METHOD(IIviDriver, get_Initialized);
  MethodFrame f(*this, kMethod);
  HX_RETURN_IF_FAILED(f.Enter(/*requireInitialized=*/false));
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  f.StartTrace({OutBool("val", val)});
  *val = IsInitialized() ? VARIANT_TRUE : VARIANT_FALSE;
  return f.Return(S_OK);
  HX_API_GUARD_END
}

}  // namespace halvx::api

HRESULT HalvexCreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  return halvx::com::ComObject<halvx::api::Halvex>::CreateObject(outer, riid, ppv);
}
