// ComPtr<T>: a counted reference to a COM-style interface.
#pragma once

#include <utility>

#include "halvx/com/unknown.h"

// Holds one counted reference: a raw pointer or a copy is AddRef'd on the way in, and Reset,
// assignment or destruction Releases it. Assignments build a temporary and swap, so the new
// reference is taken before the old one is released. Attach and Detach move a reference in or out
// without touching its count.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(T* p) : p_(p) {  // NOLINT: implicit like the platform's smart pointers
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& o) {
    if (this != &o) ComPtr(o).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) ComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(T* p) {
    ComPtr(p).Swap(*this);
    return *this;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Takes ownership of a reference the caller already holds.
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  // Gives up ownership without releasing.
  [[nodiscard]] T* Detach() { return std::exchange(p_, nullptr); }
  void Reset() {
    // p_ is cleared before Release, so code that runs during the release already sees this pointer
    // as empty.
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &p_;
  }
  // Unlike ReleaseAndGetAddressOf, the held reference stays; a write through this address replaces
  // it without Release.
  T** GetAddressOf() { return &p_; }
  void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

  template <class U>
  HRESULT As(ComPtr<U>* out) const {
    if (!p_) return E_POINTER;
    // out's previous reference is released before QueryInterface fills it.
    return p_->QueryInterface(IidOf<U>(), reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
  }
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }

 private:
  T* p_ = nullptr;
};
