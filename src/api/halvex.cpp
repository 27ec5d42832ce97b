// Halvex: construction, interface map, creation entry point, IIviDriver and ISupportErrorInfo.
#include "api/halvex.h"

#include <mutex>

#include "api/child_interface.h"
#include "api/method_macros.h"
#include "api/type_info_object.h"
#include "enums/model_family_table.h"
#include "errors/halvx_error_reporter.h"
#include "io/session/visa_com_opener.h"
#include "platform/registry/registry.h"
#include "trace/trace_file.h"

namespace halvx::api {

using session::MemberEntry;
using session::RunMember;
using trace::In;
using trace::InBool;
using trace::OutBool;

// Designated initializers must follow the member order of session::DriverIdentity, or the build
// fails. The constructor's trace-folder lookup reads the vendor from here. The supported and
// default models are taken from the model family table through .data().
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

// The error reporter is given the class id and this object. Everything below runs once per
// process, for the first Halvex constructed; every later object shares the same opener and folder
// lookup.
Halvex::Halvex() : DriverBase(std::make_unique<errors::CHalvexErrorReporter>(CLSID_Halvex, this)) {
  // Live sessions go through the VISA-COM layer unless someone installed another way in.
  static std::once_flag transports;
  // std::call_once makes concurrent first constructions on several threads run the setup exactly
  // once. The other threads wait until it has finished.
  std::call_once(transports, [] {
    // Checking first keeps an opener that was installed before any Halvex existed, instead of
    // overwriting it with the VISA-COM one.
    if (!session::CDriver::HasDefaultIoSessionOpener())
      session::CDriver::SetDefaultIoSessionOpener(io::VisaComIoSessionOpener());
    // Trace files and their stylesheet live in the component folder under the IVI root.
    trace::SetTraceComponentFolderLookup([] {
      // The registry is read inside the stored lookup, when the trace asks for the folder, not
      // during construction.
      std::string folder = registry::ComponentFolder(Halvex::kIdentity.vendor);
      // No component folder (an empty result) falls back to the trace module's default folder, so
      // a trace can still be written.
      return folder.empty() ? trace::DefaultTraceComponentFolder() : folder;
    });
  });
}

// Order matters: GetChildInterface takes the first entry as the object's identity, so IHalvex must
// stay first. IIviDriver is served through the IHalvex base, because IHalvex and IIviDCPwr both
// derive from it and the cast must pick one.
std::span<const com::InterfaceMapEntry> Halvex::InterfaceMap() {
  static const com::InterfaceMapEntry map[] = {
      HX_INTERFACE_ENTRY(Halvex, IHalvex),
      HX_INTERFACE_ENTRY_VIA(Halvex, IIviDriver, IHalvex),
      HX_INTERFACE_ENTRY(Halvex, IIviDriverOperation),
      HX_INTERFACE_ENTRY(Halvex, IIviDriverIdentity),
      HX_INTERFACE_ENTRY(Halvex, IIviComponentIdentity),
      HX_INTERFACE_ENTRY(Halvex, IIviDriverUtility),
      HX_INTERFACE_ENTRY(Halvex, IHalvexOutputs),
      HX_INTERFACE_ENTRY(Halvex, IIviDCPwr),
      HX_INTERFACE_ENTRY(Halvex, IIviDCPwrOutputs),
      HX_INTERFACE_ENTRY(Halvex, IIviDCPwrTrigger),
      HX_INTERFACE_ENTRY(Halvex, IHalvexSystem),
      HX_INTERFACE_ENTRY(Halvex, IHalvexStatus),
      HX_INTERFACE_ENTRY(Halvex, IHalvexSystemExternalControl),
      HX_INTERFACE_ENTRY(Halvex, IHalvexTrigger),
      HX_INTERFACE_ENTRY(Halvex, IHalvexSystemCONFigure),
      HX_INTERFACE_ENTRY(Halvex, IHalvexStatusOperation),
      HX_INTERFACE_ENTRY(Halvex, IHalvexStatusQuestionable),
      HX_INTERFACE_ENTRY(Halvex, IHalvexStatusStandardEvent),
      HX_INTERFACE_ENTRY(Halvex, IHalvexStatusStatusByte),
      HX_INTERFACE_ENTRY(Halvex, ISupportErrorInfo),
      HX_INTERFACE_ENTRY(Halvex, IProvideClassInfo),
      HX_INTERFACE_ENTRY(Halvex, IProvideClassInfo2),
      HX_INTERFACE_ENTRY(Halvex, IHalvexSafety),
  };
  // The span views a function-local static, which is built once (thread-safe in C++11 and later)
  // and lives until the program ends, so callers may keep it.
  return map;
}

// The answer is S_OK for each interface in the map, except ISupportErrorInfo itself. Any interface
// not in the map gets S_FALSE.
HRESULT Halvex::InterfaceSupportsErrorInfo(REFIID riid) {
  if (riid == IidOf<ISupportErrorInfo>()) return S_FALSE;
  for (const auto& e : InterfaceMap())
    if (*e.iid == riid) return S_OK;
  return S_FALSE;
}

HRESULT Halvex::GetClassInfo(ITypeInfo** info) { return CreateClassTypeInfo("Halvex", info); }

// On a null pointer, E_POINTER is returned and nothing is written. Otherwise the GUID is zeroed
// before either error is returned, so the caller never reads an unset value.
HRESULT Halvex::GetGUID(DWORD guidKind, GUID* guid) {
  if (!guid) return E_POINTER;
  *guid = GUID_NULL;
  // The class has no outgoing interface; other kinds are not defined.
  return guidKind == GUIDKIND_DEFAULT_SOURCE_DISP_IID ? E_NOINTERFACE : E_INVALIDARG;
}

// These three IIviDriver getters are written out by hand, because their names carry no interface
// prefix the HX_CHILD macro could build.
HRESULT Halvex::get_DriverOperation(IIviDriverOperation** val) {
  return GetChildInterface(*this, HX_METHOD(IIviDriver, get_DriverOperation), val);
}
HRESULT Halvex::get_Identity(IIviDriverIdentity** val) {
  return GetChildInterface(*this, HX_METHOD(IIviDriver, get_Identity), val);
}
HRESULT Halvex::get_Utility(IIviDriverUtility** val) {
  return GetChildInterface(*this, HX_METHOD(IIviDriver, get_Utility), val);
}

// For example, HX_CHILD(IHalvex, Outputs, IHalvexOutputs) defines HRESULT
// Halvex::IHalvex_get_Outputs(IHalvexOutputs** val), which traces as IHalvex::get_Outputs and
// queries this object for IHalvexOutputs.
#define HX_CHILD(Itf, Member, Child)                                    \
  HRESULT Halvex::Itf##_get_##Member(Child** val) {                     \
    return GetChildInterface(*this, HX_METHOD(Itf, get_##Member), val); \
  }
// Each child getter answers with an interface of this same object, not a separate one, so every
// returned pointer shares the driver's reference count.
HX_CHILD(IHalvex, Outputs, IHalvexOutputs)
HX_CHILD(IHalvex, System, IHalvexSystem)
HX_CHILD(IHalvex, Status, IHalvexStatus)
HX_CHILD(IHalvex, Trigger, IHalvexTrigger)
HX_CHILD(IIviDCPwr, Outputs, IIviDCPwrOutputs)
HX_CHILD(IIviDCPwr, Trigger, IIviDCPwrTrigger)
HX_CHILD(IHalvexSystem, ExternalControl, IHalvexSystemExternalControl)
HX_CHILD(IHalvexSystem, CONFigure, IHalvexSystemCONFigure)
HX_CHILD(IHalvexStatus, Operation, IHalvexStatusOperation)
HX_CHILD(IHalvexStatus, Questionable, IHalvexStatusQuestionable)
HX_CHILD(IHalvexStatus, StandardEvent, IHalvexStatusStandardEvent)
HX_CHILD(IHalvexStatus, StatusByte, IHalvexStatusStatusByte)
#undef HX_CHILD

HRESULT Halvex::Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset, BSTR OptionString) {
  // kAnyTime lets Initialize run on an object that is not yet initialized. All four inputs are
  // traced before InitializeCore does the work.
  return RunMember(*this, HX_METHOD(IIviDriver, Initialize), MemberEntry::kAnyTime,
                   {In("ResourceName", ResourceName), InBool("IdQuery", IdQuery), InBool("Reset", Reset),
                    In("OptionString", OptionString)},
                   [&] { return InitializeCore(ResourceName, IdQuery, Reset, OptionString); });
}

// Close is also allowed at any time. It has no parameters to trace.
HRESULT Halvex::Close() {
  return RunMember(*this, HX_METHOD(IIviDriver, Close), MemberEntry::kAnyTime, {}, [&] { return CloseCore(); });
}

// This getter reports the state instead of requiring one, so it runs at any time.
HRESULT Halvex::get_Initialized(VARIANT_BOOL* val) {
  return RunMember(*this, HX_METHOD(IIviDriver, get_Initialized), MemberEntry::kAnyTime, {OutBool("val", val)}, [&] {
    *val = IsInitialized() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

}  // namespace halvx::api

// The outer unknown and the riid pass straight to ComObject::CreateObject.
HRESULT HalvexCreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  // The object's construction allocates; a failure there must not leave as an exception, and
  // ends as the object's own allocation does.
  try {
    // CreateObject's own HRESULT, success or failure, is returned unchanged. Only a thrown
    // std::bad_alloc is translated.
    return halvx::com::ComObject<halvx::api::Halvex>::CreateObject(outer, riid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
