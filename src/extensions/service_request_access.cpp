// The event manager of a driver's instrument, and the service-request operations on it.
#include "extensions/service_request_access.h"

#include "halvx/com/com_ptr.h"
#include "halvx/interfaces.h"
#include "platform/visa/event_engine.h"
#include "platform/visa/visa_com.h"

namespace halvx::extensions {
namespace {

// Null events gives E_POINTER. Otherwise QueryInterface fills manager, releasing whatever it held
// first.
HRESULT AsEventManager(IUnknown* events, ComPtr<IEventManager>* manager) {
  if (!events) return E_POINTER;
  return events->QueryInterface(IidOf<IEventManager>(), reinterpret_cast<void**>(manager->ReleaseAndGetAddressOf()));
}

}  // namespace

// Both outputs are cleared first, so on any failure *events is null and *simulated false. A
// simulating driver stops the walk with S_OK and no manager; otherwise the path is IHalvexSystem,
// then DirectIO, then its IO object, then QueryInterface for IEventManager.
HRESULT GetInstrumentEventManager(IUnknown* driver, IUnknown** events, bool* simulated) {
  *events = nullptr;
  *simulated = false;
  ComPtr<IIviDriverOperation> operation;
  VARIANT_BOOL simulate = VARIANT_FALSE;
  HX_RETURN_IF_FAILED(
      driver->QueryInterface(IidOf<IIviDriverOperation>(), reinterpret_cast<void**>(operation.GetAddressOf())));
  HX_RETURN_IF_FAILED(operation->get_Simulate(&simulate));
  if (simulate != VARIANT_FALSE) {
    *simulated = true;
    return S_OK;
  }
  ComPtr<IHalvexSystem> system;
  ComPtr<IFormattedIO488> formattedIo;
  ComPtr<IMessage> message;
  HX_RETURN_IF_FAILED(driver->QueryInterface(IidOf<IHalvexSystem>(), reinterpret_cast<void**>(system.GetAddressOf())));
  HX_RETURN_IF_FAILED(system->get_DirectIO(formattedIo.GetAddressOf()));
  // A null DirectIO object counts as E_NOINTERFACE instead of being dereferenced.
  if (!formattedIo) return E_NOINTERFACE;
  HX_RETURN_IF_FAILED(formattedIo->get_IO(message.GetAddressOf()));
  if (!message) return E_NOINTERFACE;
  // The reference goes straight into *events, and the caller owns it.
  return message->QueryInterface(IidOf<IEventManager>(), reinterpret_cast<void**>(events));
}

HRESULT EnableServiceRequests(IUnknown* events) {
  ComPtr<IEventManager> manager;
  HX_RETURN_IF_FAILED(AsEventManager(events, &manager));
  // Service requests are queued, so WaitServiceRequest can pick them up later.
  return manager->EnableEvent(VI_EVENT_SERVICE_REQ, VI_QUEUE, 0);
}

HRESULT WaitServiceRequest(IUnknown* events, LONG timeoutMs, SHORT* statusByte) {
  *statusByte = visa::kUnknownStatusByte;
  ComPtr<IEventManager> manager;
  HX_RETURN_IF_FAILED(AsEventManager(events, &manager));
  ComPtr<IUnknown> event;
  HX_RETURN_IF_FAILED(manager->WaitOnEvent(timeoutMs, VI_EVENT_SERVICE_REQ, 0, event.GetAddressOf()));
  ComPtr<IServiceRequestEvent> request;
  if (SUCCEEDED(event.As(&request))) (void)request->get_StatusByte(statusByte);  // the engine's own object
  return S_OK;
}

HRESULT DisableServiceRequests(IUnknown* events) {
  ComPtr<IEventManager> manager;
  HX_RETURN_IF_FAILED(AsEventManager(events, &manager));
  // Disabling before discarding means no request can be queued after the discard and left behind.
  HX_RETURN_IF_FAILED(manager->DisableEvent(VI_EVENT_SERVICE_REQ, VI_QUEUE));
  return manager->DiscardEvents(VI_EVENT_SERVICE_REQ, VI_QUEUE);
}

// The interval goes to the session as a VT_UI4 attribute. No range is checked here; the caller
// checks it against MaxServiceRequestPollIntervalMs.
HRESULT SetServiceRequestPollInterval(IUnknown* events, ULONG milliseconds) {
  ComPtr<IEventManager> manager;
  HX_RETURN_IF_FAILED(AsEventManager(events, &manager));
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_UI4;
  value.ulVal = milliseconds;
  return manager->SetAttribute(VI_ATTR_HALVX_SRQ_POLL_INTERVAL, value);
}

ULONG MaxServiceRequestPollIntervalMs() { return visa::kMaxSrqPollIntervalMs; }

}  // namespace halvx::extensions
