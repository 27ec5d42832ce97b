// Hive locations, locked updates, and the IVI root folder and component folder lookups.
#include "platform/registry/registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace halvx::registry {
namespace {

// An unset variable and one set to the empty string both give "", so callers treat them alike.
std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// Adds a '/' only when base is not empty and does not already end in one, so Join("/opt/ivi/",
// "Components") and Join("/opt/ivi", "Components") both give "/opt/ivi/Components".
std::string Join(std::string_view base, std::string_view leaf) {
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out += leaf;
  return out;
}

// Holds an exclusive flock(2) on a lock file beside the hive for the guard's lifetime. A lock
// file rather than the hive itself, because the hive is replaced by rename on every save.
class HiveLock {
 public:
  // Parent folders are created first so that the lock file can be opened before the hive has ever
  // been saved. If creating them fails, that shows up as the open error below.
  explicit HiveLock(const std::string& hivePath) {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(hivePath).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    const std::string lockPath = hivePath + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      error_ = "cannot open the lock file '" + lockPath + "': " + std::strerror(errno);
      return;
    }
    // The wait is retried when a signal interrupts it. Any other failure closes the descriptor and
    // leaves the guard not held.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        error_ = "cannot lock '" + lockPath + "': " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~HiveLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  bool Held() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

 private:
  // Descriptor of the lock file; -1 when opening or locking failed, which is what Held tests.
  int fd_ = -1;
  std::string error_;
};

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

std::string_view RegistryStatusText(HRESULT hr) {
  switch (hr) {
    case S_OK: return "success";
    case S_FALSE: return "the hive file does not exist";
    case kErrorKeyNotFound: return "key not found";
    case kErrorValueNotFound: return "value not found";
    case kErrorTypeMismatch: return "the value has another type";
    case kErrorInvalidName: return "invalid key or value name";
    case kErrorKeyHasSubkeys: return "the key has subkeys";
    case kErrorBrokenFile: return "the hive file is broken";
    case kErrorFileTooLarge: return "the hive file is too large";
    case kErrorReadFailed: return "the hive file cannot be read";
    case kErrorWriteFailed: return "the hive file cannot be written";
    case kErrorNoLocation: return "no location for this hive";
    default: return "unknown registry result";
  }
}

// HALVX_REGISTRY moves both hives into one folder. Without it the machine hive always has a fixed
// path, so only the user hive can come back empty.
std::string HivePath(Hive hive) {
  const char* file = hive == Hive::kLocalMachine ? "machine.reg" : "user.reg";
  const std::string override = EnvOrEmpty("HALVX_REGISTRY");
  if (!override.empty()) return Join(override, file);
  if (hive == Hive::kLocalMachine) return "/etc/halvx/registry/machine.reg";
  const std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
  if (!config.empty()) return Join(config, "halvx/registry/user.reg");
  const std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return Join(home, ".config/halvx/registry/user.reg");
  return {};
}

HRESULT LoadHive(Hive hive, RegistryHive* out, std::string* error) {
  out->Clear();
  const std::string path = HivePath(hive);
  // Without a location the hive stays empty, and the result is the same as for a missing file.
  if (path.empty()) return S_FALSE;
  return out->Load(path, error);
}

HRESULT UpdateHive(Hive hive, const std::function<HRESULT(RegistryHive&)>& edit, std::string* error) {
  const std::string path = HivePath(hive);
  if (path.empty()) {
    if (error != nullptr) *error = "no location for the per-user hive: neither XDG_CONFIG_HOME nor HOME is set";
    return kErrorNoLocation;
  }
  // The lock is held from before the read until after the save. Another updater therefore waits,
  // then loads the saved result rather than the old file.
  HiveLock lock(path);
  if (!lock.Held()) {
    if (error != nullptr) *error = lock.Error();
    return kErrorWriteFailed;
  }
  RegistryHive contents;
  // A broken, too large or unreadable file fails here and is never saved over. A missing file
  // gives S_FALSE, a success code, so edit runs on an empty hive and the save creates the file.
  HX_RETURN_IF_FAILED(contents.Load(path, error));
  HX_RETURN_IF_FAILED(edit(contents));
  return contents.Save(path, error);
}

std::string ReadIviStandardRootDir() {
  RegistryHive machine;
  // The error text is not wanted here. A missing hive still succeeds, and GetString then fails on
  // the empty hive, giving "".
  if (FAILED(LoadHive(Hive::kLocalMachine, &machine, nullptr))) return {};
  std::string root;
  if (FAILED(machine.GetString(kIviKey, kIviStandardRootDirValue, &root))) return {};
  return root;
}

std::string ComponentFolderUnder(std::string_view root, std::string_view companyName) {
  if (root.empty()) return {};
  const std::string components = Join(root, "Components");
  if (!companyName.empty()) {
    std::string company = Join(components, companyName);
    // The limit counts the terminating null, so a path of 259 characters passes and one of 260
    // does not. A company folder whose path is too long falls through to the fallback.
    if (company.size() < kMaxPathLength && IsDirectory(company)) return company;
  }
  std::string fallback = Join(components, kFallbackCompanyName);
  if (fallback.size() >= kMaxPathLength) return {};
  return fallback;
}

std::string ComponentFolder(std::string_view companyName) {
  return ComponentFolderUnder(ReadIviStandardRootDir(), companyName);
}

}  // namespace halvx::registry
