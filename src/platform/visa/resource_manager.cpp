// The resource manager: opens a session by resource name and parses names; class registration.
#include <memory>

#include "halvx/com/class_registry.h"
#include "halvx/com/com_ptr.h"
#include "halvx/com/object.h"
#include "platform/visa/io_log.h"
#include "platform/visa/message_session.h"
#include "platform/visa/visa_com.h"

namespace halvx::visa {
namespace {

// Checks the open arguments, parses the options and the resource name, opens the kind's transport,
// and only then wraps it in a new MessageSession, so a failure never leaves a session behind.
class ResourceManager : public com::ObjectRoot, public IResourceManager, public ISupportErrorInfo {
 public:
  static std::span<const com::InterfaceMapEntry> InterfaceMap() {
    static const com::InterfaceMapEntry map[] = {
        HX_INTERFACE_ENTRY(ResourceManager, IResourceManager),
        HX_INTERFACE_ENTRY(ResourceManager, ISupportErrorInfo),
    };
    return map;
  }

  [[nodiscard]] HRESULT Open(BSTR resourceName, LONG accessMode, LONG openTimeout, BSTR options,
                             IVisaSession** session) override {
    REFIID iid = IidOf<IResourceManager>();
    if (!session) return Fail(E_POINTER, iid, "null pointer for 'session'");
    *session = nullptr;
    // Only the exclusive-lock and load-config bits may be set; any other bit fails here, before
    // the options or the name are parsed.
    if ((accessMode & ~(VI_EXCLUSIVE_LOCK | VI_LOAD_CONFIG)) != 0)
      return Fail(VI_ERROR_INV_ACC_MODE, iid, "access mode " + std::to_string(accessMode));
    // Values below VI_TMO_INFINITE are rejected; anything from VI_TMO_INFINITE up is passed to the
    // transport's Open unchanged.
    if (openTimeout < VI_TMO_INFINITE)
      return Fail(VI_ERROR_INV_PARAMETER, iid, "open timeout " + std::to_string(openTimeout) + " ms");

    ApplyIoLogEnvironment();
    IoLogScope log;
    std::string detail;
    TransportOptions transportOptions;
    HRESULT hr = ParseTransportOptions(com::Utf8FromBstr(options), &transportOptions, &detail);
    if (FAILED(hr)) return Fail(hr, iid, detail);
    ResourceName name;
    hr = ParseResourceName(com::Utf8FromBstr(resourceName), &name, &detail);
    // The name did not parse, so no canonical form exists yet and the event is logged under the
    // raw text.
    if (FAILED(hr) && log) log.Event(com::Utf8FromBstr(resourceName), "open", hr, detail);
    if (FAILED(hr)) return Fail(hr, iid, detail);

    const TransportKind& kind = FindTransportKind(name.kind);
    const bool lockDevice = (accessMode & VI_EXCLUSIVE_LOCK) != 0;
    // An exclusive lock asked of a kind without canLock becomes VI_ERROR_NSUP_OPER here, before
    // any transport is created.
    HX_RETURN_IF_FAILED(RequireOffered(kind.canLock || !lockDevice, kind, "an exclusive lock", iid));
    std::unique_ptr<ITransport> transport = kind.create();
    IoSettings io;
    // The reply-size limit reaches the transport before Open, and the same io is handed to Attach,
    // so the session and the transport start from one setting.
    io.maxReplyBytes = transportOptions.maxReplyBytes;
    transport->SetIoSettings(io);
    hr = transport->Open(name, transportOptions, openTimeout, lockDevice, &detail);
    if (log) log.Event(name.canonical, "open", hr, detail);
    // The transport's detail is prefixed with the canonical name.
    if (FAILED(hr)) return Fail(hr, iid, name.canonical + ": " + detail);

    com::ComObject<MessageSession>* object = nullptr;
    hr = com::ComObject<MessageSession>::Create(&object);
    // Whatever Create returned is reported as VI_ERROR_ALLOC, and the opened transport is
    // destroyed with its unique_ptr when this returns.
    if (FAILED(hr)) return Fail(VI_ERROR_ALLOC, iid, "session object");
    // Only the lock state derived from VI_EXCLUSIVE_LOCK is stored; the VI_LOAD_CONFIG bit has no
    // effect past the argument check.
    object->Attach(std::move(name), kind, std::move(transport), transportOptions, io,
                   lockDevice ? VI_EXCLUSIVE_LOCK : VI_NO_LOCK);
    *session = static_cast<IMessage*>(object);  // the reference Create handed out
    return S_OK;
  }

  [[nodiscard]] HRESULT ParseRsrc(BSTR resourceName, SHORT* interfaceType, SHORT* interfaceNumber, BSTR* resourceClass,
                                  BSTR* canonicalName) override {
    REFIID iid = IidOf<IResourceManager>();
    ResourceName name;
    std::string detail;
    const HRESULT hr = ParseResourceName(com::Utf8FromBstr(resourceName), &name, &detail);
    if (FAILED(hr)) return Fail(hr, iid, detail);
    // Each output is optional and null pointers are skipped; on a parse failure none is written.
    if (interfaceType) *interfaceType = static_cast<SHORT>(name.interfaceType);
    if (interfaceNumber) *interfaceNumber = static_cast<SHORT>(name.board);
    if (resourceClass) *resourceClass = com::BstrFromUtf8(name.row->classKeyword);
    if (canonicalName) *canonicalName = com::BstrFromUtf8(name.canonical);
    return S_OK;
  }

  [[nodiscard]] HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    // Only IResourceManager reports rich error information; every other interface,
    // ISupportErrorInfo included, gets S_FALSE.
    return riid == IidOf<IResourceManager>() ? S_OK : S_FALSE;
  }
};

constexpr std::u16string_view kManagerProgIds[] = {u"Halvx.VISA.GlobalRM"};
constexpr std::u16string_view kFormattedIoProgIds[] = {u"Halvx.VISA.BasicFormattedIO"};

// The factory is registered under the class id and its ProgIDs; the registration cookie stays
// local and is not returned.
[[nodiscard]] HRESULT Register(REFCLSID clsid, std::span<const std::u16string_view> progIds,
                               com::CreateInstanceFn create) {
  ComPtr<IClassFactory> factory;
  HX_RETURN_IF_FAILED(com::CreateClassFactory(create, factory.GetAddressOf()));
  DWORD cookie = 0;
  return com::RegisterClassObject(com::ClassRegistration{clsid, progIds}, factory.Get(), &cookie);
}

}  // namespace

// Defined with the formatted I/O object.
[[nodiscard]] HRESULT CreateFormattedIO488Object(IUnknown* outer, REFIID riid, void** ppv);

HRESULT CreateResourceManager(IResourceManager** manager) {
  return com::ComObject<ResourceManager>::CreateObject(nullptr, IidOf<IResourceManager>(),
                                                       reinterpret_cast<void**>(manager));
}

HRESULT RegisterVisaComClasses() {
  // The formatted I/O class is registered only after the resource manager succeeds; the first
  // failure ends the call.
  HX_RETURN_IF_FAILED(
      Register(CLSID_VisaResourceManager, kManagerProgIds, &com::ComObject<ResourceManager>::CreateObject));
  return Register(CLSID_VisaFormattedIO488, kFormattedIoProgIds, &CreateFormattedIO488Object);
}

}  // namespace halvx::visa
