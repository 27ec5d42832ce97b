// Helpers of the module tests: a hand-written outer object for aggregation, and a scope that
// points the registry at a temporary folder and puts registration back on the machine hive.
#pragma once

#include <string>

#include "halvx/com/unknown.h"
#include "module/halvex_module.h"
#include "platform/registry/registry.h"
#include "platform/registry/temp_dir.h"

namespace halvx::module::test {

// The controlling unknown of an aggregate: answers IUnknown itself, everything else through the
// inner object it holds. Lives on the test's stack.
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
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }

  ULONG refs = 1;
  IUnknown* inner = nullptr;  // the aggregated object's inner unknown, released by the test
};

// HALVX_REGISTRY in a folder of the test's own; machine-wide registration on both ends.
class RegistryScope {
 public:
  RegistryScope() : env_("HALVX_REGISTRY", dir_.Path()) { HalvexModule().SetPerUserRegistration(false); }
  ~RegistryScope() { HalvexModule().SetPerUserRegistration(false); }

  const std::string& Path() const { return dir_.Path(); }
  registry::RegistryHive Load(registry::Hive hive) const {
    registry::RegistryHive h;
    (void)registry::LoadHive(hive, &h, nullptr);
    return h;
  }

 private:
  halvx::testing::TempDir dir_;
  halvx::testing::ScopedEnv env_;
};

}  // namespace halvx::module::test
