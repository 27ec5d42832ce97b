// The C++ entry point of the driver: the driver class's identity and how to create an object.
#pragma once

#include "halvx/com/com_ptr.h"
#include "halvx/com/error_info.h"
#include "halvx/export.h"
#include "halvx/ivi_driver.h"
#include "halvx/result_codes.h"

inline constexpr CLSID CLSID_Halvex = halvx::com::MakeGuid("{39DD9E4F-78F7-4DDC-B071-1A71F8306D3C}");
inline constexpr CLSID CLSID_HalvexOutputChannel = halvx::com::MakeGuid("{FC278DCD-26FD-4BB3-990F-EF1545857ED1}");

extern "C++" {
// Creates a driver object and returns riid from it. With an outer unknown the object is
// aggregated and riid must be IUnknown.
HALVX_EXPORT HRESULT HalvexCreateInstance(IUnknown* outer, REFIID riid, void** ppv);
}
