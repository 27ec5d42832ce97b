// Object helpers: QueryInterface from an interface map, an atomic reference count, aggregation.
//
// An implementation class derives from ObjectRoot and its interfaces, and declares
//   static std::span<const halvx::com::InterfaceMapEntry> InterfaceMap();
// built with HX_INTERFACE_ENTRY(Self, I). ComObject<T> makes it concrete: stand-alone it owns
// its count; aggregated, every interface delegates to the outer unknown and only the inner
// unknown (GetInnerUnknown) counts and answers for the object itself.
#pragma once

#include <atomic>
#include <new>
#include <span>

#include "halvx/com/thread_locks.h"
#include "halvx/com/unknown.h"
#include "halvx/export.h"

namespace halvx::com {

struct InterfaceMapEntry {
  const IID* iid;
  void* (*cast)(void* self);  // self is the implementation class (T*)
};

template <class T, class I>
void* CastTo(void* self) {
  return static_cast<I*>(static_cast<T*>(self));
}

#define HX_INTERFACE_ENTRY(Self, I) \
  ::halvx::com::InterfaceMapEntry { &IidOf<I>(), &::halvx::com::CastTo<Self, I> }
// An interface reached through a particular base, for an interface inherited along two paths.
#define HX_INTERFACE_ENTRY_VIA(Self, I, Via) \
  ::halvx::com::InterfaceMapEntry { &IidOf<I>(), &::halvx::com::CastToVia<Self, I, Via> }

template <class T, class I, class Via>
void* CastToVia(void* self) {
  return static_cast<I*>(static_cast<Via*>(static_cast<T*>(self)));
}

// Number of live ComObjects in the process (what the module's unload check looks at).
HALVX_EXPORT long LiveObjectCount();
namespace detail {
HALVX_EXPORT void ObjectCreated();
HALVX_EXPORT void ObjectDestroyed();
}  // namespace detail

// Looks riid up in map; IUnknown answers with the first entry. AddRef goes through the found
// interface (so an aggregated object counts on its outer unknown).
HALVX_EXPORT HRESULT QueryInterfaceFromMap(void* self, std::span<const InterfaceMapEntry> map, REFIID riid, void** ppv);

class ObjectRoot {
 public:
  // Hooks run by ComObject: after construction (a failure destroys the object) and before deletion.
  HRESULT FinalConstruct() { return S_OK; }
  void FinalRelease() {}

  // The outer unknown when aggregated, else null.
  IUnknown* OuterUnknown() const { return outer_; }

 protected:
  ObjectRoot() = default;
  ObjectRoot(const ObjectRoot&) = delete;
  ObjectRoot& operator=(const ObjectRoot&) = delete;

  std::atomic<ULONG> refs_{0};
  IUnknown* outer_ = nullptr;

  template <class T>
  friend class ComObject;
};

template <class T>
class ComObject final : public T {
 public:
  // Creates an object and returns riid from it. With an outer unknown, riid must be IUnknown
  // and the inner unknown is returned (CLASS_E_NOAGGREGATION otherwise).
  static HRESULT CreateObject(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && !(riid == IidOf<IUnknown>())) return CLASS_E_NOAGGREGATION;
    auto* obj = new (std::nothrow) ComObject(outer);
    if (!obj) return E_OUTOFMEMORY;
    obj->inner_.AddRef();  // keeps the object alive through FinalConstruct
    HRESULT hr = obj->FinalConstruct();
    if (SUCCEEDED(hr)) hr = obj->inner_.QueryInterface(riid, ppv);
    obj->inner_.Release();
    return hr;
  }

  // Creates a stand-alone object and hands out a counted pointer to its implementation class.
  static HRESULT Create(ComObject** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    IUnknown* unk = nullptr;
    const HRESULT hr = CreateObject(nullptr, IidOf<IUnknown>(), reinterpret_cast<void**>(&unk));
    if (FAILED(hr)) return hr;
    *out = static_cast<Inner*>(unk)->self;
    return S_OK;
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return this->outer_ ? this->outer_->QueryInterface(riid, ppv) : inner_.QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return this->outer_ ? this->outer_->AddRef() : inner_.AddRef(); }
  ULONG Release() override { return this->outer_ ? this->outer_->Release() : inner_.Release(); }

  // The non-delegating unknown: the object's own identity and count.
  IUnknown* GetInnerUnknown() { return &inner_; }

 private:
  struct Inner final : IUnknown {
    explicit Inner(ComObject* s) : self(s) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      if (!ppv) return E_POINTER;
      if (riid == IidOf<IUnknown>()) {
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
      }
      return QueryInterfaceFromMap(static_cast<T*>(self), T::InterfaceMap(), riid, ppv);
    }
    ULONG AddRef() override { return IncrementCount(self->refs_); }
    ULONG Release() override {
      const ULONG left = DecrementCount(self->refs_);
      if (left == 0) {
        self->refs_.store(1);  // guards against re-entrant deletion during FinalRelease
        self->FinalRelease();
        delete self;
      }
      return left;
    }
    ComObject* self;
  };

  explicit ComObject(IUnknown* outer) : inner_(this) {
    this->outer_ = outer;
    detail::ObjectCreated();
  }
  ~ComObject() { detail::ObjectDestroyed(); }

  Inner inner_;
};

}  // namespace halvx::com
