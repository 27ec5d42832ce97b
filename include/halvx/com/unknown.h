// IUnknown and the interface-identity helper.
#pragma once

#include "halvx/com/guid.h"
#include "halvx/com/hresult.h"

// Every interface declares `static constexpr IID kIid`; IidOf<T>() reads it.
template <class T>
constexpr const IID& IidOf() {
  return T::kIid;
}

struct IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{00000000-0000-0000-C000-000000000046}");
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

  template <class T>
  HRESULT QueryInterface(T** pp) {
    return QueryInterface(IidOf<T>(), reinterpret_cast<void**>(pp));
  }

 protected:
  ~IUnknown() = default;
};
