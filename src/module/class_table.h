// The module's class table: each class with its registration script, class-object creator and
// instance creator, in registration order.
#pragma once

#include <span>
#include <string_view>

#include "halvx/com/class_registry.h"
#include "module/class_factory.h"

namespace halvx::module {

struct ClassEntry {
  const char* name;
  const CLSID* clsid;
  int scriptId;  // registration script (registration_scripts.h)
  // ProgIDs, the version-dependent one first; the in-process class registry serves them.
  std::span<const std::u16string_view> progIds;
  // Null for a class without a class object (not creatable by clients).
  HRESULT (*createClassObject)(com::CreateInstanceFn create, CachedClassObject** out);
  com::CreateInstanceFn createInstance;
  // Runs as the module unloads; null when the class needs nothing.
  void (*shutdown)();
};

// Halvex, then HalvexOutputChannel.
std::span<const ClassEntry> ClassTable();

}  // namespace halvx::module
