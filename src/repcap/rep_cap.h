// CRepCap: the base of every repeated-capability instance (a node below the session with a
// physical name and an index), and RepCapBase<T>, which binds it to the concrete COM class T.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halvx/com/object.h"
#include "repcap/rep_cap_description.h"
#include "repcap/rep_cap_registry.h"
#include "session/node.h"

namespace halvx::repcap {

class CRepCap : public session::CNode {
 public:
  const std::string& PhysicalName() const { return physicalName_; }
  LONG Index() const { return index_; }
  void SetPhysicalName(std::string name) { physicalName_ = std::move(name); }
  void SetIndex(LONG index) { index_ = index; }

  // Without a root the instance is cut off from any session: its shared-state accessors (which
  // go through the root) must not be used, and its members must answer as not initialized.
  // Read under the session lock when another thread may detach the instance.
  bool IsAttached() const { return Root() != nullptr; }

  // Joins root's session, links the instance below parent, runs OnAttach, then creates its own
  // instances; before any client can reach the instance.
  [[nodiscard]] HRESULT Attach(session::CDriver* root, session::CNode* parent);
  // Under the session lock: destroys the instance's own instances, then unlinks it from root and
  // parent. It keeps the session's lock, so a client that still holds it gets "not initialized".
  void Detach();

  // Hooks a derived class may extend.
  [[nodiscard]] virtual HRESULT OnAttach() { return S_OK; }
  virtual std::span<const RepCapDescription> RepCapDescriptions() const { return {}; }
  [[nodiscard]] virtual HRESULT AppendExtraPhysicalNames(std::string_view className, std::vector<std::string>* names) {
    (void)className;
    (void)names;
    return S_OK;
  }

  void AppendChildNodes(std::vector<session::CNode*>* out) override { instances_.AppendChildNodes(out); }
  const CRepCapRegistry& RepCaps() const { return instances_; }

  // The object's identity, which carries its reference count.
  virtual IUnknown* GetUnknown() = 0;

 protected:
  CRepCap() = default;

 private:
  std::string physicalName_;
  LONG index_ = -1;
  CRepCapRegistry instances_;
};

// T: a com::ObjectRoot-based class with kClassName and InterfaceMap(), created as ComObject<T>.
template <class T>
class RepCapBase : public CRepCap {
 public:
  [[nodiscard]] static HRESULT CreateRepCapInstance(CRepCap** instance) {
    if (!instance) return E_POINTER;
    *instance = nullptr;
    com::ComObject<T>* object = nullptr;
    HX_RETURN_IF_FAILED(com::ComObject<T>::Create(&object));
    *instance = object;
    return S_OK;
  }

  const char* ClassName() const override { return T::kClassName; }
  // The first interface of T's map answers for IUnknown, as QueryInterface does.
  IUnknown* GetUnknown() override {
    return static_cast<IUnknown*>(T::InterfaceMap().front().cast(static_cast<T*>(this)));
  }

 protected:
  RepCapBase() = default;
};

}  // namespace halvx::repcap
