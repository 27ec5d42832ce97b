// CRepCapRegistry: creation, attachment and destruction of a node's repeated-capability instances.
#include "repcap/rep_cap_registry.h"

#include <new>

#include "repcap/rep_cap.h"

namespace halvx::repcap {

void RepCapRef::Reset() {
  // The pointer is cleared before Release runs, so this reference already reads null while the
  // final release executes.
  if (CRepCap* p = std::exchange(p_, nullptr)) p->GetUnknown()->Release();
}

HRESULT CRepCapRegistry::CreateInstances(std::span<const RepCapDescription> descriptions, session::CDriver* root,
                                         session::CNode* parent, const ExtraNamesHook& extraNames) {
  for (const RepCapDescription& description : descriptions) {
    RepCapList list;
    HRESULT hr = S_OK;
    try {
      // CreateList fills the local list, so a failure never reaches lists_.
      hr = CreateList(description, root, parent, extraNames, &list);
      if (SUCCEEDED(hr)) {
        // The search is linear. Keys stay unique because a second description of the same class
        // swaps out the earlier list instead of adding a new entry.
        auto it = lists_.begin();
        while (it != lists_.end() && it->first != description.className) ++it;
        if (it == lists_.end()) {
          lists_.emplace_back(std::string(description.className), std::move(list));
        } else {
          std::swap(it->second, list);  // the replaced list is destroyed below
        }
      }
    } catch (const std::bad_alloc&) {
      // The list being built goes; the caller's frame reports the failure.
      DestroyList(list);
      throw;
    }
    // After success this detaches whatever the local list still holds, such as a replaced list.
    // After failure it detaches the partly built instances.
    DestroyList(list);
    HX_RETURN_IF_FAILED(hr);
  }
  return S_OK;
}

HRESULT CRepCapRegistry::CreateList(const RepCapDescription& description, session::CDriver* root,
                                    session::CNode* parent, const ExtraNamesHook& extraNames, RepCapList* list) {
  std::vector<std::string> names;
  if (description.physicalNames)
    for (std::string_view name : description.physicalNames()) {
      if (name.empty()) break;
      names.emplace_back(name);
    }
  // The hook may append names beyond the declared ones. For example, one declared name plus one
  // from the hook yields two instances.
  if (extraNames) HX_RETURN_IF_FAILED(extraNames(description.className, &names));
  // A description without a factory is valid only when no names need instances.
  if (!description.factory) return names.empty() ? S_OK : E_UNEXPECTED;

  list->reserve(names.size());
  for (std::string& name : names) {
    CRepCap* created = nullptr;
    HX_RETURN_IF_FAILED(description.factory(&created));
    if (!created) return E_UNEXPECTED;
    // The list takes the counted reference before the remaining steps run. If Attach then fails,
    // the instance is still owned and is destroyed with the list.
    list->emplace_back(created);
    created->SetPhysicalName(std::move(name));
    // Indexes are zero-based in creation order, so "OutputChannel1" gets 0.
    created->SetIndex(static_cast<LONG>(list->size() - 1));
    // The name and index are set before Attach, so OnAttach and the instance's own CreateInstances
    // can already read them.
    HX_RETURN_IF_FAILED(created->Attach(root, parent));
  }
  return S_OK;
}

void CRepCapRegistry::DestroyList(RepCapList& list) {
  // Each instance leaves its session before its reference is dropped.
  for (RepCapRef& instance : list) instance->Detach();
  list.clear();
}

void CRepCapRegistry::DestroyInstances() {
  // Taken out first, so that a final release running driver code never sees a half-torn registry.
  std::vector<std::pair<std::string, RepCapList>> lists = std::move(lists_);
  // A moved-from vector is only valid in an unspecified state, so clear puts lists_ into a known
  // empty state.
  lists_.clear();
  for (auto& entry : lists) DestroyList(entry.second);
}

const RepCapList* CRepCapRegistry::Find(std::string_view className) const {
  for (const auto& entry : lists_)
    if (entry.first == className) return &entry.second;
  return nullptr;
}

void CRepCapRegistry::AppendChildNodes(std::vector<session::CNode*>* out) const {
  // A null output vector is ignored.
  if (!out) return;
  for (const auto& entry : lists_)
    for (const RepCapRef& instance : entry.second) out->push_back(instance.Get());
}

}  // namespace halvx::repcap
