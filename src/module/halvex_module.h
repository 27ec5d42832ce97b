// CHalvexModule: the module object behind the exported server entry points: lock count, class
// objects, registration, start and end of the module's life.
//
// Lock count. Every live ComObject of the library (driver objects however they were made:
// through a class object, HalvexCreateInstance, CoCreateInstance or the IVI-C layer; output
// channels; error information objects, whose code also lives here) holds one unit through the
// platform's LiveObjectCount, and every server lock (LockServer, client references to a class
// object) one unit through the platform's ServerLockCount. The module adds the two; both change
// atomically.
//
// In-process class registry. Init(true) registers each creatable class with its ProgIDs in the
// platform's class registry, so that CoCreateInstance(CLSID_Halvex) and
// CLSIDFromProgID("Halvex.Halvex") work in-process. What is registered is a stand-in owned by
// the module that answers every query with the module's cached class object, so the class object
// is still created on first use and the registry's reference does not count as a lock. The
// library's own module does this when the library loads (module_entry_points.cpp).
//
// Registration goes to the classes root "SOFTWARE\Classes" of the machine hive, or of the user
// hive after Install(..., "user"); the hive files are those of platform/registry/registry.h.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "halvx/com/class_registry.h"
#include "halvx/com/global_interface_table.h"
#include "module/class_table.h"
#include "platform/registry/registry.h"

namespace halvx::module {

inline constexpr std::string_view kClassesRoot = "SOFTWARE\\Classes";
inline constexpr std::size_t kMaxClasses = 4;

class CHalvexModule {
 public:
  CHalvexModule();
  ~CHalvexModule();  // Term()
  CHalvexModule(const CHalvexModule&) = delete;
  CHalvexModule& operator=(const CHalvexModule&) = delete;

  // Makes the module usable; with registerInProcess also registers the creatable classes in the
  // platform's class registry. A failure leaves the module uninitialized.
  [[nodiscard]] HRESULT Init(bool registerInProcess);
  // Revokes the in-process registrations, runs the classes' shutdown hooks, releases the cached
  // class objects, runs the clean-up callbacks (last added first) and releases the global
  // interface table. Idempotent.
  void Term();
  bool IsInitialized() const { return initialized_.load(std::memory_order_acquire); }

  // The server lock: while held, CanUnloadNow answers S_FALSE.
  static void Lock();
  static void Unlock();

  [[nodiscard]] HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
  [[nodiscard]] HRESULT CanUnloadNow() const;
  [[nodiscard]] HRESULT RegisterServer();
  [[nodiscard]] HRESULT UnregisterServer();
  [[nodiscard]] HRESULT Install(BOOL install, LPCOLESTR commandLine);

  // Which hive registration writes to; Install with "user" switches to the user hive for good.
  bool PerUserRegistration() const { return perUser_.load(std::memory_order_acquire); }
  void SetPerUserRegistration(bool perUser) { perUser_.store(perUser, std::memory_order_release); }
  registry::Hive RegistrationHive() const {
    return PerUserRegistration() ? registry::Hive::kCurrentUser : registry::Hive::kLocalMachine;
  }

  // A callback run by Term; E_UNEXPECTED once the module has terminated.
  [[nodiscard]] HRESULT AddTermFunc(std::function<void()> func);
  // The module's reference to the process's global interface table, created on first use.
  [[nodiscard]] HRESULT GetGlobalInterfaceTable(IGlobalInterfaceTable** out);

  // The file the module's code was loaded from (libhalvx.so, or the program it is linked into).
  static std::string ModulePath();

 private:
  // What the in-process class registry holds for a class: forwards queries to GetClassObject.
  class InProcessStandIn final : public IUnknown {
   public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 2; }  // lives as long as the module
    ULONG Release() override { return 1; }
    CHalvexModule* module = nullptr;
    const CLSID* clsid = nullptr;
    DWORD cookie = 0;
  };

  [[nodiscard]] HRESULT UpdateRegistration(bool doRegister);
  std::uintptr_t Encode(CachedClassObject* p) const { return reinterpret_cast<std::uintptr_t>(p) ^ key_; }
  CachedClassObject* Decode(std::uintptr_t v) const {
    return v ? reinterpret_cast<CachedClassObject*>(v ^ key_) : nullptr;
  }

  std::atomic<bool> initialized_{false};
  std::atomic<bool> perUser_{false};
  std::mutex cs_;  // guards the lazy creation of class objects, the callbacks and the table
  // Cached class objects, stored encoded (0: not created yet); index as in ClassTable().
  std::array<std::atomic<std::uintptr_t>, kMaxClasses> classObjects_{};
  std::uintptr_t key_;
  std::array<InProcessStandIn, kMaxClasses> standIns_{};
  std::vector<std::function<void()>> termFuncs_;
  IGlobalInterfaceTable* git_ = nullptr;
};

// The library's module, initialized when the library loads.
CHalvexModule& HalvexModule();

}  // namespace halvx::module
