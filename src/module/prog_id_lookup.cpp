// ProgID look-up in the registration files.
#include "module/prog_id_lookup.h"

#include "module/halvex_module.h"
#include "platform/registry/registry.h"

namespace halvx::module {
namespace {

// The key of a ProgID under the classes root: the first hive that has it wins.
const registry::RegistryHive* FindProgId(const registry::RegistryHive (&hives)[2], const std::string& key) {
  // Hives are tried in array order, and the caller puts the user hive at index 0, so a user
  // registration hides the machine's registration of the same ProgID.
  for (const auto& hive : hives)
    if (hive.KeyExists(key)) return &hive;
  return nullptr;
}

}  // namespace

HRESULT ClassIdFromRegisteredProgId(std::string_view progId, CLSID* clsid, std::string* resolved) {
  if (!clsid) return E_POINTER;
  *clsid = GUID_NULL;
  if (resolved) resolved->clear();
  // A backslash would let the name reach below another key of the classes root, so it is refused
  // like an empty name, with *clsid left at GUID_NULL.
  if (progId.empty() || progId.find('\\') != std::string_view::npos) return CO_E_CLASSSTRING;
  registry::RegistryHive hives[2];
  HX_RETURN_IF_FAILED(registry::LoadHive(registry::Hive::kCurrentUser, &hives[0], nullptr));
  HX_RETURN_IF_FAILED(registry::LoadHive(registry::Hive::kLocalMachine, &hives[1], nullptr));

  std::string name(progId);
  // Steps 0 to kMaxCurVerSteps allow eight CurVer hops (nine look-ups); a chain still redirecting
  // after that falls out of the loop.
  for (int step = 0; step <= kMaxCurVerSteps; ++step) {
    const std::string key = std::string(kClassesRoot) + "\\" + name;
    const registry::RegistryHive* hive = FindProgId(hives, key);
    if (!hive) return CO_E_CLASSSTRING;
    std::string next;
    // Each hop searches both hives again, so a user CurVer may lead to a ProgID only the machine
    // hive has; a CurVer naming its own key is ignored.
    if (SUCCEEDED(hive->GetString(key + "\\CurVer", "", &next)) && !next.empty() &&
        next.find('\\') == std::string::npos && next != name) {
      name = std::move(next);
      continue;
    }
    std::string text;
    if (FAILED(hive->GetString(key + "\\CLSID", "", &text)) || FAILED(com::GuidFromString(text, clsid)))
      return CO_E_CLASSSTRING;
    if (resolved) *resolved = name;
    return S_OK;
  }
  return CO_E_CLASSSTRING;
}

}  // namespace halvx::module
