// OpenVisaComSession and the driver's default IoSessionOpener.
#include "io/session/visa_com_opener.h"

#include "halvx/com/bstr.h"
#include "halvx/com/class_registry.h"
#include "halvx/com/error_info.h"
#include "halvx/result_codes.h"

namespace halvx::io {
namespace {

constexpr std::string_view kNoResourceManager =
    "Could not create instance of VISA-COM Global Resource Manager Component. Make sure it is installed properly.";
constexpr std::string_view kNoFormattedIo =
    "Could not create instance of VISA-COM FormattedIO488 Component. Make sure this component is properly "
    "installed.";
constexpr std::u16string_view kResourceManagerProgId = u"Halvx.VISA.GlobalRM";
constexpr std::u16string_view kFormattedIoProgId = u"Halvx.VISA.BasicFormattedIO";

// Sets the thread's error information directly and returns code.
[[nodiscard]] HRESULT SetCreationError(HRESULT code, std::u16string_view progId, REFIID iid, std::string_view text) {
  ICreateErrorInfo* create = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&create)) && create != nullptr) {
    const std::u16string source(progId);
    const std::u16string description = com::Utf8ToUtf16(text);
    create->SetSource(source.c_str());
    create->SetDescription(description.c_str());
    create->SetGUID(iid);
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IidOf<IErrorInfo>(), reinterpret_cast<void**>(&info))) && info) {
      SetErrorInfo(0, info);
      info->Release();
    }
    create->Release();
  }
  return code;
}

// A name the manager cannot parse, or parses as a kind it does not offer, is unknown; a name that
// parses and still fails to open is a resource that is not there or not reachable.
bool IsUnknownResource(IResourceManager* manager, BSTR name) {
  SHORT type = 0, number = 0;
  com::Bstr resourceClass, canonical;
  const HRESULT hr = manager->ParseRsrc(name, &type, &number, resourceClass.Receive(), canonical.Receive());
  if (hr == VI_ERROR_INV_RSRC_NAME || hr == VI_ERROR_RSRC_NFOUND) {
    SetErrorInfo(0, nullptr);  // the driver reports the unknown resource with its own text
    return true;
  }
  return false;
}

}  // namespace

VisaComFactories DefaultVisaComFactories() {
  VisaComFactories f;
  f.resourceManager = [](IResourceManager** out) {
    return CoCreateInstance(CLSID_VisaResourceManager, nullptr, CLSCTX_INPROC_SERVER, IResourceManager::kIid,
                            reinterpret_cast<void**>(out));
  };
  f.alternativeResourceManager = [](IResourceManager** out) { return visa::CreateResourceManager(out); };
  f.formattedIo = [](IFormattedIO488** out) { return visa::CreateFormattedIO488(out); };
  return f;
}

HRESULT OpenVisaComSession(std::string_view resource, std::string_view options, const VisaComFactories& factories,
                           std::unique_ptr<CVisaComSession>* out, LONG openTimeoutMs) {
  if (out == nullptr) return E_POINTER;
  out->reset();
  ComPtr<IResourceManager> manager;
  HRESULT hr = factories.resourceManager ? factories.resourceManager(manager.ReleaseAndGetAddressOf()) : E_FAIL;
  if (FAILED(hr) || !manager) {
    hr = factories.alternativeResourceManager ? factories.alternativeResourceManager(manager.ReleaseAndGetAddressOf())
                                              : hr;
    if (FAILED(hr) || !manager) {
      return SetCreationError(FAILED(hr) ? hr : E_FAIL, kResourceManagerProgId, IResourceManager::kIid,
                              kNoResourceManager);
    }
  }
  ComPtr<IVisaSession> visaSession;
  {
    const com::Bstr name(resource);
    if (IsUnknownResource(manager.Get(), name.Get())) return E_IVI_RESOURCE_UNKNOWN;
    const com::Bstr optionText(options);
    hr = manager->Open(name.Get(), VI_NO_LOCK, openTimeoutMs, optionText.Get(), visaSession.ReleaseAndGetAddressOf());
  }
  // The manager is not needed once the session is open.
  manager.Reset();
  if (hr == VI_ERROR_INV_RSRC_NAME) {
    SetErrorInfo(0, nullptr);
    return E_IVI_RESOURCE_UNKNOWN;
  }
  if (FAILED(hr)) return hr;
  if (!visaSession) return E_IVI_RESOURCE_UNKNOWN;

  ComPtr<IFormattedIO488> formattedIo;
  hr = factories.formattedIo ? factories.formattedIo(formattedIo.ReleaseAndGetAddressOf()) : E_FAIL;
  if (FAILED(hr) || !formattedIo) {
    (void)visaSession->Close();  // the failure that stopped the open is the one to report
    return SetCreationError(FAILED(hr) ? hr : E_FAIL, kFormattedIoProgId, IFormattedIO488::kIid, kNoFormattedIo);
  }
  auto session = std::make_unique<CVisaComSession>();
  hr = session->Attach(visaSession.Get(), formattedIo.Get());
  if (FAILED(hr)) {
    (void)visaSession->Close();  // the failure that stopped the open is the one to report
    return hr;
  }
  ComPtr<IMessage> message;
  hr = session->GetIMessagePointer(message.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = formattedIo->putref_IO(message.Get());
  if (FAILED(hr)) {
    (void)session->Close();  // the failure that stopped the open is the one to report
    return hr;
  }
  *out = std::move(session);
  return S_OK;
}

IoSessionOpener MakeVisaComIoSessionOpener(std::string options, VisaComFactories factories) {
  return [options = std::move(options), factories = std::move(factories)](
             std::string_view resource, const OpenOptions& open, std::unique_ptr<IIoSession>* out) -> HRESULT {
    if (out == nullptr) return E_POINTER;
    std::unique_ptr<CVisaComSession> session;
    HX_RETURN_IF_FAILED(OpenVisaComSession(resource, options, factories, &session, open.timeoutMs));
    *out = std::move(session);
    return S_OK;
  };
}

IoSessionOpener VisaComIoSessionOpener() { return MakeVisaComIoSessionOpener(); }

}  // namespace halvx::io
