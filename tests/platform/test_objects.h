// Small COM-style objects for the platform tests: two interfaces on one counted class, a
// hand-written outer unknown for aggregation, and a failing FinalConstruct.
#pragma once

#include <atomic>
#include <span>

#include "halvx/com/object.h"

namespace halvx::com::test {

struct IFoo : IUnknown {
  static constexpr IID kIid = MakeGuid("{6A1F0C11-3B2D-4E5F-8A9B-0C1D2E3F4A01}");
  virtual int Foo() = 0;
};

struct IBar : IUnknown {
  static constexpr IID kIid = MakeGuid("{6A1F0C11-3B2D-4E5F-8A9B-0C1D2E3F4A02}");
  virtual int Bar() = 0;
};

// Not implemented by anything: the "no such interface" probe.
struct IBaz : IUnknown {
  static constexpr IID kIid = MakeGuid("{6A1F0C11-3B2D-4E5F-8A9B-0C1D2E3F4A03}");
};

// Destructions are counted so tests can see exactly when an object goes.
inline std::atomic<int> g_fooBarDestroyed{0};

class CFooBar : public ObjectRoot, public IFoo, public IBar {
 public:
  static std::span<const InterfaceMapEntry> InterfaceMap() {
    static const InterfaceMapEntry map[] = {
        HX_INTERFACE_ENTRY(CFooBar, IFoo),
        HX_INTERFACE_ENTRY(CFooBar, IBar),
    };
    return map;
  }
  ~CFooBar() { g_fooBarDestroyed.fetch_add(1); }
  int Foo() override { return 1; }
  int Bar() override { return 2; }
};

class CFailingConstruct : public ObjectRoot, public IFoo {
 public:
  static std::span<const InterfaceMapEntry> InterfaceMap() {
    static const InterfaceMapEntry map[] = {HX_INTERFACE_ENTRY(CFailingConstruct, IFoo)};
    return map;
  }
  HRESULT FinalConstruct() { return E_OUTOFMEMORY; }
  int Foo() override { return 0; }
};

// A hand-written controlling unknown that aggregates an inner object and exposes its IFoo.
class Outer final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IidOf<IUnknown>()) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    if (inner && riid == IidOf<IFoo>()) return inner->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack

  std::atomic<ULONG> refs{1};
  IUnknown* inner = nullptr;  // the inner unknown (owned by the test)
};

// Current count of an object, read through AddRef/Release.
inline ULONG RefCount(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

}  // namespace halvx::com::test
