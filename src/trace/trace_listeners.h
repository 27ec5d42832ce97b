// Trace listeners: automation objects that receive every completed trace record. They are the
// classes registered in the trace-listener component category; a client adds one in-process
// object with RegisterTraceListener.
#pragma once

#include <vector>

#include "halvx/com/com_ptr.h"
#include "halvx/com/dispatch.h"
#include "halvx/com/guid.h"
#include "halvx/export.h"

namespace halvx::trace {

// The component category of trace-listener classes.
inline constexpr GUID kCatidTraceListener = com::MakeGuid("{4A57DBE0-1466-45B3-AA90-6C4D1018B07C}");

// Makes listener (an object answering IDispatch with a method OnTraceEvent(processId: UInt32,
// driver: String, kind: Int32, record: String)) a trace listener of every session that starts
// its trace afterwards. The registry holds a reference until RevokeTraceListener(cookie).
HALVX_EXPORT HRESULT RegisterTraceListener(IUnknown* listener, DWORD* cookie);
HALVX_EXPORT HRESULT RevokeTraceListener(DWORD cookie);

// Creates every class of the trace-listener category and keeps those that answer IDispatch.
// Classes that cannot be created are skipped; only a failing category look-up is an error.
[[nodiscard]] HRESULT CollectTraceListeners(std::vector<ComPtr<IDispatch>>* listeners);

}  // namespace halvx::trace
