// The C++ entry point of the driver: the driver class's identity and how to create an object.
#pragma once

#include "halvx/com/com_ptr.h"
#include "halvx/com/error_info.h"
#include "halvx/export.h"
#include "halvx/interfaces.h"
#include "halvx/result_codes.h"

extern "C++" {
// Creates a driver object and returns riid from it. With an outer unknown the object is
// aggregated and riid must be IUnknown.
HALVX_EXPORT HRESULT HalvexCreateInstance(IUnknown* outer, REFIID riid, void** ppv);
}
