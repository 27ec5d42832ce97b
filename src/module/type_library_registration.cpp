// Writes and removes the type library's registration from the driver's runtime type information.
#include "module/type_library_registration.h"

#include <cstdio>
#include <vector>

#include "api/type_library.h"

namespace halvx::module {
namespace {

// This path has no classes root in front; callers prefix one with Under.
std::string LibraryKey() { return "TypeLib\\" + com::GuidToString(api::typelib::Library().libid); }

std::string Under(std::string_view root, const std::string& path) { return std::string(root) + "\\" + path; }

// Lowercase hex without leading zeros: 1033 gives "409". A 32-bit value needs at most 8 digits,
// which fits in 16 chars.
std::string LcidKeyName() {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(api::typelib::Library().lcid));
  return text;
}

// "/opt/x/libhalvx.so" gives "/opt/x", "/libhalvx.so" gives "/", and a bare file name gives ".".
std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace

std::string TypeLibraryVersionKey() { return LibraryKey() + "\\" + api::typelib::Library().version; }

HRESULT RegisterTypeLibrary(registry::RegistryHive& hive, std::string_view root, std::string_view modulePath) {
  const api::typelib::LibraryInfo& lib = api::typelib::Library();
  const std::string version = Under(root, TypeLibraryVersionKey());
  // A stale registration of the same version (another module path, another locale) goes first.
  if (hive.KeyExists(version)) HX_RETURN_IF_FAILED(hive.DeleteTree(version));
  // Because the old version tree was deleted above, only the keys written from here on make up the
  // registration.
  HX_RETURN_IF_FAILED(hive.SetString(version, "", lib.help));
  HX_RETURN_IF_FAILED(hive.SetString(version, "HelpFile", lib.helpFile));
  HX_RETURN_IF_FAILED(hive.SetString(version + "\\FLAGS", "", "0"));
  HX_RETURN_IF_FAILED(hive.SetString(version + "\\HELPDIR", "", FolderOf(modulePath)));
  HX_RETURN_IF_FAILED(hive.SetString(version + "\\" + LcidKeyName() + "\\linux64", "", modulePath));
  return S_OK;
}

// The version key goes first; the LIBID key is then checked for any other versions. TypeLib itself
// is never touched, and a missing LIBID key is success.
HRESULT UnregisterTypeLibrary(registry::RegistryHive& hive, std::string_view root) {
  const std::string library = Under(root, LibraryKey());
  const std::string version = Under(root, TypeLibraryVersionKey());
  if (hive.KeyExists(version)) HX_RETURN_IF_FAILED(hive.DeleteTree(version));
  if (!hive.KeyExists(library)) return S_OK;
  std::vector<std::string> versions;
  HX_RETURN_IF_FAILED(hive.EnumSubkeys(library, &versions));
  // Any other registered version keeps the LIBID key.
  return versions.empty() ? hive.DeleteTree(library) : S_OK;
}

}  // namespace halvx::module
