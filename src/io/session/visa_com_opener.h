// Opening a CVisaComSession on a resource through the VISA-COM resource manager, and the
// IoSessionOpener that the driver installs as its default.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "io/session/io_session.h"
#include "io/session/visa_com_session.h"

namespace halvx::io {

// How the two VISA-COM components are made. The resource manager has an alternative class, tried
// when the first cannot be created.
struct VisaComFactories {
  std::function<HRESULT(IResourceManager**)> resourceManager;
  std::function<HRESULT(IResourceManager**)> alternativeResourceManager;
  std::function<HRESULT(IFormattedIO488**)> formattedIo;
};

// The registered classes first (CoCreateInstance), our in-process factory as the alternative
// resource manager; the formatted I/O component from its factory.
VisaComFactories DefaultVisaComFactories();

// Opens resource (access mode without lock, the given open time-out and option string; the
// driver passes no options) and returns a ready session.
// - A name that does not parse or names a kind no transport offers (the resource manager's
//   ParseRsrc refuses it, or Open says VI_ERROR_INV_RSRC_NAME): E_IVI_RESOURCE_UNKNOWN (the
//   driver reports "Unknown resource." with the descriptor).
// - A component that cannot be created: its creation failure, with the thread's error
//   information set directly (source: the component's program id, the requested interface,
//   the "Could not create instance ..." text).
// - Any other failure of the open (a host that refuses or does not resolve, a time-out, a device
//   that is missing or not accessible, no VXI-11 server) comes back as VISA-COM returned it, with
//   its error information naming the resource and the reason.
[[nodiscard]] HRESULT OpenVisaComSession(std::string_view resource, std::string_view options,
                                         const VisaComFactories& factories, std::unique_ptr<CVisaComSession>* out,
                                         LONG openTimeoutMs = kDefaultOpenTimeoutMs);

// An opener over OpenVisaComSession with the given options and factories.
IoSessionOpener MakeVisaComIoSessionOpener(std::string options = {},
                                           VisaComFactories factories = DefaultVisaComFactories());

// The driver's default opener: call once at library load,
//   session::CDriver::SetDefaultIoSessionOpener(io::VisaComIoSessionOpener());
IoSessionOpener VisaComIoSessionOpener();

}  // namespace halvx::io
