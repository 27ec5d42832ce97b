// The COM side of the service-request functions: the event manager of a driver's instrument and
// the four operations on it. Apart from the C functions because the VISA layer's names (VI_SUCCESS
// ...) and halvx.h's macros of the same names cannot meet in one file.
#pragma once

#include "halvx/com/unknown.h"

namespace halvx::extensions {

// The IEventManager of the driver's instrument session, reached as a C++ client reaches it:
// the driver's DirectIO object, its message session, that session's event manager. The driver's
// lock is held only while DirectIO is fetched. *simulated: the driver simulates (no manager then).
[[nodiscard]] HRESULT GetInstrumentEventManager(IUnknown* driver, IUnknown** events, bool* simulated);

[[nodiscard]] HRESULT EnableServiceRequests(IUnknown* events);
// *statusByte: the request's status byte, -1 when it could not be read.
[[nodiscard]] HRESULT WaitServiceRequest(IUnknown* events, LONG timeoutMs, SHORT* statusByte);
// Disables the queue and drops what it still holds.
[[nodiscard]] HRESULT DisableServiceRequests(IUnknown* events);
[[nodiscard]] HRESULT SetServiceRequestPollInterval(IUnknown* events, ULONG milliseconds);
// The longest poll interval the session takes.
ULONG MaxServiceRequestPollIntervalMs();

}  // namespace halvx::extensions
