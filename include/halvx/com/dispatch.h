// IDispatch: late-bound automation calls (name -> DISPID, Invoke with DISPPARAMS), and a helper
// that calls a method by name with its arguments in declaration order.
#pragma once

#include <span>

#include "halvx/com/unknown.h"
#include "halvx/com/variant.h"
#include "halvx/export.h"

using DISPID = LONG;
using MEMBERID = DISPID;
using LCID = DWORD;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000Eu);

// The arguments of one Invoke. As on the platform, rgvarg holds them in REVERSE order: the
// last argument first. Named arguments (rgdispidNamedArgs) come first in rgvarg.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

// What a failing Invoke (DISP_E_EXCEPTION) tells its caller; the caller frees the BSTRs.
struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

// Type information is not provided by this platform; GetTypeInfo may answer E_NOTIMPL.
struct ITypeInfo;

struct IDispatch : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{00020400-0000-0000-C000-000000000046}");
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  // riid must be GUID_NULL. Unknown names give DISP_E_UNKNOWNNAME and DISPID_UNKNOWN.
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
  virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};

namespace halvx::com {

// Looks name up (LOCALE_USER_DEFAULT) and invokes it as a method with args given in declaration
// order (they are passed reversed, as Invoke expects). result may be null. The lookup's failure
// (DISP_E_UNKNOWNNAME) or Invoke's result is returned; exception information is discarded.
HALVX_EXPORT HRESULT InvokeMethodByName(IDispatch* target, const OLECHAR* name, std::span<const VARIANT> args,
                                        VARIANT* result);

}  // namespace halvx::com
