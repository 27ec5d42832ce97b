// Class information an object hands out about itself: its class's type information and the
// identifiers of its default interfaces.
#pragma once

#include "halvx/com/bstr.h"
#include "halvx/com/unknown.h"

// The part of a class's type information that callers of the driver use: its identity, name and
// documentation, and its default interface.
struct ITypeInfo : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{00020401-0000-0000-C000-000000000046}");
  virtual HRESULT GetGuid(GUID* guid) = 0;
  virtual HRESULT GetName(BSTR* name) = 0;
  virtual HRESULT GetDocumentation(BSTR* helpString, BSTR* helpFile) = 0;
  virtual HRESULT GetDefaultInterface(IID* iid) = 0;
};

struct IProvideClassInfo : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{B196B283-BAB4-101A-B69C-00AA00341D07}");
  virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;
};

inline constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

struct IProvideClassInfo2 : IProvideClassInfo {
  static constexpr IID kIid = halvx::com::MakeGuid("{A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851}");
  // GUIDKIND_DEFAULT_SOURCE_DISP_IID: the default outgoing interface; E_INVALIDARG for other kinds.
  virtual HRESULT GetGUID(DWORD guidKind, GUID* guid) = 0;
};
