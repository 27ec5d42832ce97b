// The global interface table: a process-wide, thread-safe map from 32-bit cookies to counted
// interface references, so that a reference registered on one thread can be fetched on any.
#pragma once

#include "halvx/com/unknown.h"
#include "halvx/export.h"

struct IGlobalInterfaceTable : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{00000146-0000-0000-C000-000000000046}");
  // Stores a counted reference to pUnk's riid interface (pUnk is queried for it: E_NOINTERFACE
  // when it does not answer) and returns a new non-zero cookie. Null pUnk or cookie: E_INVALIDARG.
  virtual HRESULT RegisterInterfaceInGlobal(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) = 0;
  // Drops the table's reference. An unknown or already revoked cookie: E_INVALIDARG.
  virtual HRESULT RevokeInterfaceFromGlobal(DWORD dwCookie) = 0;
  // A new counted reference to riid of the registered object. An unknown or revoked cookie:
  // E_INVALIDARG; null ppv: E_POINTER; otherwise the object's QueryInterface result.
  virtual HRESULT GetInterfaceFromGlobal(DWORD dwCookie, REFIID riid, void** ppv) = 0;
};

// The class id under which CoCreateInstance hands out the process's table.
inline constexpr CLSID CLSID_StdGlobalInterfaceTable = halvx::com::MakeGuid("{00000323-0000-0000-C000-000000000046}");

// Cookies come from a 32-bit counter that skips 0 and cookies still in use, so a revoked
// cookie is not handed out again until the counter wraps (2^32 registrations later).
namespace halvx::com {
// The process's table (a new reference; the table itself lives until the process ends).
HALVX_EXPORT HRESULT GetGlobalInterfaceTable(IGlobalInterfaceTable** out);
}  // namespace halvx::com
