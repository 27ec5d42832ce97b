// Per-thread error information: what a failing call tells its caller beyond the code.
#pragma once

#include "halvx/com/bstr.h"
#include "halvx/com/unknown.h"
#include "halvx/export.h"

struct IErrorInfo : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{1CF2B120-547D-101B-8E65-08002B2BD119}");
  virtual HRESULT GetGUID(GUID* guid) = 0;
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{22F03340-547D-101B-8E65-08002B2BD119}");
  virtual HRESULT SetGUID(REFGUID guid) = 0;
  virtual HRESULT SetSource(LPCOLESTR source) = 0;
  virtual HRESULT SetDescription(LPCOLESTR description) = 0;
  virtual HRESULT SetHelpFile(LPCOLESTR helpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD helpContext) = 0;
};

struct ISupportErrorInfo : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
  // S_OK when the object publishes error information for calls on riid, else S_FALSE.
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

// A new, empty error information object (it also answers IErrorInfo).
HALVX_EXPORT HRESULT CreateErrorInfo(ICreateErrorInfo** out);
// Makes info the calling thread's current error information; null clears it. reserved must be 0.
HALVX_EXPORT HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Takes the calling thread's current error information (it is cleared); S_FALSE and null when none.
HALVX_EXPORT HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
