// The type library's registration: the runtime type information of the driver recorded under
// TypeLib\{LIBID}\<version> of the classes root, as clients look it up.
//
//   TypeLib                              never removed
//   TypeLib\{LIBID}                      removed once no version is left
//   TypeLib\{LIBID}\1.0                  (default) = help string, "HelpFile" = help file name
//   TypeLib\{LIBID}\1.0\FLAGS            (default) = "0"
//   TypeLib\{LIBID}\1.0\HELPDIR          (default) = folder of the module
//   TypeLib\{LIBID}\1.0\<lcid>\linux64   (default) = the module, which holds the information
// <lcid> is the library's locale in hex without leading zeros ("409" for 1033).
#pragma once

#include <string>
#include <string_view>

#include "halvx/com/hresult.h"
#include "platform/registry/registry_hive.h"

namespace halvx::module {

// Writes the keys above under root for the module at modulePath.
[[nodiscard]] HRESULT RegisterTypeLibrary(registry::RegistryHive& hive, std::string_view root,
                                          std::string_view modulePath);
// Removes the version key and, when it was the last one, the library's key.
[[nodiscard]] HRESULT UnregisterTypeLibrary(registry::RegistryHive& hive, std::string_view root);

// "TypeLib\{LIBID}\1.0": where the version key lives below the classes root.
std::string TypeLibraryVersionKey();

}  // namespace halvx::module
