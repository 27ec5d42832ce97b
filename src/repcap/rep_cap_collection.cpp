// Item, Count and Name over a node's instance registry.
#include "repcap/rep_cap_collection.h"

#include <new>

#include "repcap/rep_cap.h"
#include "session/option_text.h"

namespace halvx::repcap {

// The lookup uses the class's list as CreateInstances registered it. A class that was never
// registered gives E_UNEXPECTED rather than a name error.
HRESULT FindRepCapInstance(const RepCapCollection& collection, std::string_view name, CRepCap** instance) {
  if (!instance) return E_POINTER;
  *instance = nullptr;
  const RepCapList* list = collection.registry.Find(collection.className);
  if (!list) return E_UNEXPECTED;
  const std::string_view trimmed = session::TrimWhitespace(name);
  // The empty name is a shortcut only when there is exactly one instance. With two or more, it
  // goes through resolution like any other name.
  if (list->size() == 1 && trimmed.empty()) {
    *instance = list->front().Get();
    return S_OK;
  }
  // Virtual names are mapped, then the "!!" qualifier is stripped. For example,
  // "OutputChannel!!outputchannel1" resolves to "outputchannel1", which matches the instance named
  // "OutputChannel1" because letter case is ignored.
  const std::string physical = ResolvePhysicalName(collection.names, trimmed);
  for (const RepCapRef& candidate : *list)
    if (session::EqualsIgnoreCase(candidate->PhysicalName(), physical)) {
      *instance = candidate.Get();
      return S_OK;
    }
  return collection.reporter.ReportUnknownPhysicalIdentifier("");
}

HRESULT GetRepCapItem(const RepCapCollection& collection, BSTR name, REFIID riid, void** val) {
  if (!val) return E_POINTER;
  *val = nullptr;
  CRepCap* instance = nullptr;
  HX_RETURN_IF_FAILED(FindRepCapInstance(collection, com::Utf8FromBstr(name), &instance));
  // GetUnknown returns a borrowed pointer, and QueryInterface adds the reference that the caller
  // receives in *val.
  return instance->GetUnknown()->QueryInterface(riid, val);
}

HRESULT GetRepCapCount(const RepCapCollection& collection, LONG* val) {
  if (!val) return E_POINTER;
  *val = 0;
  const RepCapList* list = collection.registry.Find(collection.className);
  if (!list) return E_UNEXPECTED;
  *val = static_cast<LONG>(list->size());
  return S_OK;
}

HRESULT GetRepCapName(const RepCapCollection& collection, LONG index, BSTR* val) {
  if (!val) return E_POINTER;
  *val = nullptr;
  const RepCapList* list = collection.registry.Find(collection.className);
  if (!list) return E_UNEXPECTED;
  // Index is one-based, so with one instance only 1 is valid, and it reads element 0.
  if (index < 1 || static_cast<std::size_t>(index) > list->size())
    return collection.reporter.ReportInvalidValue("Index", index, "%d", "");
  const CRepCap* instance = (*list)[static_cast<std::size_t>(index) - 1].Get();
  *val = com::BstrFromUtf8(GetQualifiedDisplayName(collection.names, collection.repCapName, instance->PhysicalName()));
  // The caller's frame reports an allocation failure, as it does for every other.
  if (!*val) throw std::bad_alloc();
  return S_OK;
}

}  // namespace halvx::repcap
