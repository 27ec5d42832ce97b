// CRepCapRegistry: a node's repeated-capability instances by class name, in creation order. It
// holds the only owning reference on each instance; instances point back at their root and
// parent without counting, so the graph has no cycle and the registry's destruction frees it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "repcap/rep_cap_description.h"

namespace halvx::session {
class CDriver;
class CNode;
}  // namespace halvx::session

namespace halvx::repcap {

// One counted reference on an instance.
class RepCapRef {
 public:
  explicit RepCapRef(CRepCap* adopted) : p_(adopted) {}
  RepCapRef(RepCapRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  RepCapRef& operator=(RepCapRef&& o) noexcept {
    if (this != &o) {
      Reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  RepCapRef(const RepCapRef&) = delete;
  RepCapRef& operator=(const RepCapRef&) = delete;
  ~RepCapRef() { Reset(); }

  CRepCap* Get() const { return p_; }
  CRepCap* operator->() const { return p_; }
  void Reset();

 private:
  CRepCap* p_ = nullptr;
};

using RepCapList = std::vector<RepCapRef>;

// A node's hook for physical names beyond the declared ones (appended to names).
using ExtraNamesHook = std::function<HRESULT(std::string_view className, std::vector<std::string>* names)>;

class CRepCapRegistry {
 public:
  CRepCapRegistry() = default;
  CRepCapRegistry(const CRepCapRegistry&) = delete;
  CRepCapRegistry& operator=(const CRepCapRegistry&) = delete;
  ~CRepCapRegistry() { DestroyInstances(); }

  // For every description: creates, names, indexes and attaches the instances (root and parent
  // as given) and registers the list, replacing an earlier one of that class. Stops at the first
  // failure and returns its code (an allocation failure is thrown on as std::bad_alloc); the
  // list being built is then destroyed, not registered.
  [[nodiscard]] HRESULT CreateInstances(std::span<const RepCapDescription> descriptions, session::CDriver* root,
                                        session::CNode* parent, const ExtraNamesHook& extraNames = {});
  // Detaches every instance (destroying its own instances first) and drops the references.
  // An instance a client still holds survives unattached.
  void DestroyInstances();

  // The instances of a class, or null when none were registered.
  const RepCapList* Find(std::string_view className) const;
  void AppendChildNodes(std::vector<session::CNode*>* out) const;
  bool Empty() const { return lists_.empty(); }

 private:
  [[nodiscard]] HRESULT CreateList(const RepCapDescription& description, session::CDriver* root, session::CNode* parent,
                                   const ExtraNamesHook& extraNames, RepCapList* list);
  static void DestroyList(RepCapList& list);

  std::vector<std::pair<std::string, RepCapList>> lists_;
};

}  // namespace halvx::repcap
