// The machine and per-user registry hives on disk: where they live, locked read-modify-write
// updates, and the IVI root folder and component folder lookups built on them.
//
// Locations:
//   HALVX_REGISTRY set and not empty: <HALVX_REGISTRY>/machine.reg and <HALVX_REGISTRY>/user.reg
//   otherwise machine: /etc/halvx/registry/machine.reg
//             user:    $XDG_CONFIG_HOME/halvx/registry/user.reg, or
//                      $HOME/.config/halvx/registry/user.reg (no user hive without either)
// A missing hive file is an empty hive, exactly as a machine without those keys.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "halvx/com/hresult.h"
#include "platform/registry/registry_hive.h"
#include "platform/registry/registry_status.h"

namespace halvx::registry {

enum class Hive { kLocalMachine, kCurrentUser };

inline constexpr std::string_view kIviKey = "SOFTWARE\\IVI";
inline constexpr std::string_view kIviStandardRootDirValue = "IviStandardRootDir";
inline constexpr std::string_view kFallbackCompanyName = "Lindqvale";
// Path limit of the component folder, counting the terminating null as the platform does: a
// usable path has at most kMaxPathLength - 1 characters.
inline constexpr std::size_t kMaxPathLength = 260;

// The hive's file as the rules above give it; empty when there is none (no user hive).
std::string HivePath(Hive hive);

// Reads the hive. A missing file is an empty hive and S_FALSE; a broken file gives
// kErrorBrokenFile (or kErrorFileTooLarge, kErrorReadFailed) with a sentence in *error.
[[nodiscard]] HRESULT LoadHive(Hive hive, RegistryHive* out, std::string* error);

// Read-modify-write under an exclusive lock on "<hive file>.lock", so that concurrent updaters
// (threads or processes) never lose each other's changes. The hive is saved only when edit
// succeeds; edit's failure code is returned unchanged. A broken hive file is not overwritten.
[[nodiscard]] HRESULT UpdateHive(Hive hive, const std::function<HRESULT(RegistryHive&)>& edit, std::string* error);

// Value "IviStandardRootDir" of key "SOFTWARE\IVI" in the machine hive; string types only.
// Empty when the hive, key or value is absent, when the value is a DWORD, or when the hive is
// broken.
std::string ReadIviStandardRootDir();

// root/Components/<companyName> when that folder exists, else root/Components/Lindqvale. Empty
// when root is empty or the chosen path would exceed the path limit; a company folder whose path
// is too long is treated as missing.
std::string ComponentFolderUnder(std::string_view root, std::string_view companyName);

// ComponentFolderUnder(ReadIviStandardRootDir(), companyName).
std::string ComponentFolder(std::string_view companyName);

}  // namespace halvx::registry
