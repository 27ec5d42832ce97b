// CHalvexModule: class objects created lazily under the module's lock, the lock count, in-process
// registration, and registration in the file-backed registry.
#include "module/halvex_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "halvx/com/bstr.h"
#include "halvx/com/error_info.h"
#include "halvx/com/object.h"
#include "halvx/interfaces.h"
#include "halvx/module.h"
#include "module/registrar.h"
#include "module/registration_scripts.h"
#include "module/type_library_registration.h"
#include "platform/registry/registry_status.h"

namespace halvx::module {
namespace {

// Registration failures name this source, as the driver's other errors do.
constexpr char16_t kErrorSource[] = u"Halvex.Halvex";

// Pointers are at least 2-aligned, so an odd key never encodes a pointer as 0 (the empty slot).
std::uintptr_t MakePointerKey() {
  std::uintptr_t key = 0x5bd1e995u;
  if (const auto random = getauxval(AT_RANDOM)) std::memcpy(&key, reinterpret_cast<const void*>(random), sizeof key);
  return key | 1u;
}

// The calling thread runs under the system's default locale for the life of the scope, so that
// registration does not depend on what locale the caller's thread happens to use.
class ThreadLocaleScope {
 public:
  ThreadLocaleScope() : system_(newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr))) {
    if (system_) previous_ = uselocale(system_);
  }
  ~ThreadLocaleScope() {
    if (!system_) return;
    uselocale(previous_);
    freelocale(system_);
  }
  ThreadLocaleScope(const ThreadLocaleScope&) = delete;
  ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

 private:
  locale_t system_;
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

void PublishError(const std::string& description) {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create)) || !create) return;
  // The setters only fail for want of memory; a record missing a field still beats none.
  (void)create->SetSource(kErrorSource);
  (void)create->SetDescription(com::Utf8ToUtf16(description).c_str());
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IidOf<IErrorInfo>(), reinterpret_cast<void**>(&info))) && info) {
    (void)SetErrorInfo(0, info);  // fails only for a reserved value other than 0
    info->Release();
  }
  create->Release();
}

bool IsUserCommandLine(LPCOLESTR text) {
  if (!text) return false;
  static constexpr char16_t kUser[] = u"user";
  std::size_t i = 0;
  for (; kUser[i] != 0; ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kUser[i]) return false;  // also stops at a shorter text's terminator
  }
  return text[i] == 0;
}

// Something in the module, so that dladdr finds the file that holds the module's code.
void ModuleAnchor() {}

}  // namespace

CHalvexModule::CHalvexModule() : key_(MakePointerKey()) {}

CHalvexModule::~CHalvexModule() { Term(); }

HRESULT CHalvexModule::Init(bool registerInProcess) {
  std::lock_guard lock(cs_);
  if (initialized_.load(std::memory_order_acquire)) return S_FALSE;
  const auto classes = ClassTable();
  if (classes.size() > kMaxClasses) return E_UNEXPECTED;
  if (registerInProcess) {
    for (std::size_t i = 0; i < classes.size(); ++i) {
      if (!classes[i].createClassObject) continue;
      InProcessStandIn& standIn = standIns_[i];
      standIn.module = this;
      standIn.clsid = classes[i].clsid;
      const com::ClassRegistration reg{*classes[i].clsid, classes[i].progIds};
      const HRESULT hr = com::RegisterClassObject(reg, &standIn, &standIn.cookie);
      if (FAILED(hr)) {
        // Undoing on a failure path: the registration's failure is the one returned.
        for (auto& s : standIns_)
          if (s.cookie) (void)com::RevokeClassObject(std::exchange(s.cookie, 0));
        return hr;
      }
    }
  }
  termFuncs_.clear();
  initialized_.store(true, std::memory_order_release);
  return S_OK;
}

void CHalvexModule::Term() {
  std::vector<std::function<void()>> funcs;
  IGlobalInterfaceTable* git = nullptr;
  std::array<CachedClassObject*, kMaxClasses> objects{};
  {
    std::lock_guard lock(cs_);
    if (!initialized_.exchange(false, std::memory_order_acq_rel)) return;
    // Shutting down: a cookie that is no longer registered has nothing left to revoke.
    for (auto& s : standIns_)
      if (s.cookie) (void)com::RevokeClassObject(std::exchange(s.cookie, 0));
    for (const ClassEntry& entry : ClassTable())
      if (entry.shutdown) entry.shutdown();
    for (std::size_t i = 0; i < kMaxClasses; ++i) objects[i] = Decode(classObjects_[i].exchange(0));
    funcs.swap(termFuncs_);
    git = std::exchange(git_, nullptr);
  }
  // Outside the lock: releases and callbacks may come back into the module.
  for (CachedClassObject* obj : objects)
    if (obj) obj->ReleaseCached();
  for (auto it = funcs.rbegin(); it != funcs.rend(); ++it) (*it)();
  if (git) git->Release();
}

void CHalvexModule::Lock() { com::LockServerModule(); }
void CHalvexModule::Unlock() { com::UnlockServerModule(); }

HRESULT CHalvexModule::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsInitialized()) return E_UNEXPECTED;
  const auto classes = ClassTable();
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const ClassEntry& entry = classes[i];
    if (!entry.createClassObject || !(*entry.clsid == rclsid)) continue;
    CachedClassObject* obj = Decode(classObjects_[i].load(std::memory_order_acquire));
    if (!obj) {
      std::lock_guard lock(cs_);
      obj = Decode(classObjects_[i].load(std::memory_order_acquire));  // another thread may have made it
      if (!obj) {
        if (!IsInitialized()) return E_UNEXPECTED;
        HX_RETURN_IF_FAILED(entry.createClassObject(entry.createInstance, &obj));
        classObjects_[i].store(Encode(obj), std::memory_order_release);
      }
    }
    return obj->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CHalvexModule::CanUnloadNow() const {
  // Tested apart, so that an unbalanced unlock cannot cancel a live object out.
  return com::LiveObjectCount() == 0 && com::ServerLockCount() <= 0 ? S_OK : S_FALSE;
}

HRESULT CHalvexModule::RegisterServer() { return UpdateRegistration(true); }
HRESULT CHalvexModule::UnregisterServer() { return UpdateRegistration(false); }

HRESULT CHalvexModule::Install(BOOL install, LPCOLESTR commandLine) {
  if (IsUserCommandLine(commandLine)) SetPerUserRegistration(true);
  if (!install) return UnregisterServer();
  const HRESULT hr = RegisterServer();
  if (FAILED(hr)) {
    // Undo whatever is left; the caller still gets the registration's own error information.
    // GetErrorInfo and SetErrorInfo with reserved 0 cannot fail: no reason is a null one.
    IErrorInfo* reason = nullptr;
    (void)GetErrorInfo(0, &reason);
    (void)UnregisterServer();
    (void)SetErrorInfo(0, reason);
    if (reason) reason->Release();
  }
  return hr;
}

HRESULT CHalvexModule::UpdateRegistration(bool doRegister) {
  (void)SetErrorInfo(0, nullptr);  // clearing with reserved 0 cannot fail
  ThreadLocaleScope locale;
  const std::string modulePath = ModulePath();
  if (modulePath.empty()) {
    PublishError("The file of the driver module cannot be found; nothing was registered.");
    return E_FAIL;
  }
  Replacements replacements{{"APPID", com::GuidToString(APPID_HalvexLib)},
                            {"MODULE", modulePath},
                            {"LIBID", com::GuidToString(LIBID_HalvexLib)}};

  // Every script is parsed before the hive is touched: a broken one changes nothing.
  std::vector<std::vector<ScriptKey>> scripts;
  std::vector<int> ids{kScriptModule};
  const auto classes = ClassTable();
  for (const ClassEntry& entry : classes) ids.push_back(entry.scriptId);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) replacements["CLSID"] = com::GuidToString(*classes[i - 1].clsid);
    std::string error;
    std::vector<ScriptKey> keys;
    const std::string_view text = RegistrationScript(ids[i]);
    HRESULT hr = text.empty() ? kErrorBadScript : ParseScript(text, replacements, &keys, &error);
    if (FAILED(hr)) {
      PublishError("Registration script " + std::to_string(ids[i]) +
                   (text.empty() ? " is missing from the library." : " is broken: " + error));
      return hr;
    }
    scripts.push_back(std::move(keys));
  }

  // One locked update: all of the registration is written, or none of it.
  const registry::Hive hive = RegistrationHive();
  std::string error;
  const HRESULT hr = registry::UpdateHive(
      hive,
      [&](registry::RegistryHive& h) -> HRESULT {
        if (doRegister) {
          for (const auto& keys : scripts) HX_RETURN_IF_FAILED(RegisterKeys(h, kClassesRoot, keys));
          // Classes would register their component categories here; neither has any.
          return RegisterTypeLibrary(h, kClassesRoot, modulePath);
        }
        HX_RETURN_IF_FAILED(UnregisterTypeLibrary(h, kClassesRoot));
        for (auto it = scripts.rbegin(); it != scripts.rend(); ++it)
          HX_RETURN_IF_FAILED(UnregisterKeys(h, kClassesRoot, *it));
        return S_OK;
      },
      &error);
  if (FAILED(hr)) {
    const std::string where = registry::HivePath(hive);
    std::string text = doRegister ? "Registering the driver in " : "Unregistering the driver from ";
    text += where.empty() ? std::string("the user's registry") : where;
    text += " failed: ";
    text += error.empty() ? std::string(registry::RegistryStatusText(hr)) : error;
    if (text.back() != '.') text += '.';
    PublishError(text);
  }
  return hr;
}

HRESULT CHalvexModule::AddTermFunc(std::function<void()> func) {
  if (!func) return E_INVALIDARG;
  std::lock_guard lock(cs_);
  if (!IsInitialized()) return E_UNEXPECTED;
  termFuncs_.push_back(std::move(func));
  return S_OK;
}

HRESULT CHalvexModule::GetGlobalInterfaceTable(IGlobalInterfaceTable** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::lock_guard lock(cs_);
  if (!IsInitialized()) return E_UNEXPECTED;
  if (!git_) HX_RETURN_IF_FAILED(com::GetGlobalInterfaceTable(&git_));
  git_->AddRef();
  *out = git_;
  return S_OK;
}

std::string CHalvexModule::ModulePath() {
  Dl_info info{};
  std::string path;
  if (dladdr(reinterpret_cast<void*>(&ModuleAnchor), &info) != 0 && info.dli_fname) path = info.dli_fname;
  if (!path.empty() && path.front() == '/') return path;
  // A relative name (or the main program's empty one): resolve it, else ask the kernel.
  char resolved[PATH_MAX];
  if (!path.empty() && realpath(path.c_str(), resolved)) return resolved;
  const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
  if (n <= 0) return {};
  return std::string(resolved, static_cast<std::size_t>(n));
}

HRESULT CHalvexModule::InProcessStandIn::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!module || !clsid) return E_UNEXPECTED;
  return module->GetClassObject(*clsid, riid, ppv);
}

}  // namespace halvx::module
