// libhalvx.so exports exactly the halvx_ functions that include/halvx.h declares and the hvx_
// functions that include/halvx/extensions.h declares, and none of the IVI-C layer's internals.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Reads the whole header into a string and collects each name declared as HALVX_EXPORT_C ViStatus
// followed by the prefix and an opening parenthesis; group 1 captures the full name, and an
// unreadable header yields an empty set.
std::set<std::string> DeclaredFunctions(const char* path = HALVX_C_HEADER, const char* prefix = "halvx_") {
  std::ifstream header(path);
  std::stringstream text;
  text << header.rdbuf();
  const std::string s = text.str();
  const std::regex declaration(R"(HALVX_EXPORT_C\s+ViStatus\s+()" + std::string(prefix) + R"(\w+)\s*\()");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(s.begin(), s.end(), declaration); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

// Runs nm -D --defined-only on the library and keeps the third field of each output line; lines
// with fewer fields are skipped, and a failed popen returns an empty set, which the test's
// ASSERT_FALSE stops on.
std::set<std::string> DynamicSymbols() {
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + std::string(HALVX_SHARED_LIBRARY) + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (fields >> address >> kind >> name) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(Exports, TheHeaderListIsWhatTheLibraryExports) {
  const std::set<std::string> declared = DeclaredFunctions();
  // The exact count of halvx_ functions the header declares.
  EXPECT_EQ(declared.size(), 127u);
  const std::set<std::string> symbols = DynamicSymbols();
  ASSERT_FALSE(symbols.empty()) << "nm found nothing in " << HALVX_SHARED_LIBRARY;
  std::set<std::string> exported, extensions;
  for (const std::string& name : symbols) {
    // rfind with position 0 is a prefix test.
    if (name.rfind("halvx_", 0) == 0) exported.insert(name);
    if (name.rfind("hvx_", 0) == 0) extensions.insert(name);
    // No exported symbol may carry the session internals' names or a mangled C++ name from the
    // IVI-C layer's namespaces.
    EXPECT_EQ(name.find("IviSession_"), std::string::npos) << name;
    EXPECT_EQ(name.find("5halvx4ivic"), std::string::npos) << name;  // halvx::ivic
    EXPECT_EQ(name.find("10ivicshared"), std::string::npos) << name;
  }
  EXPECT_EQ(exported, declared);
  const std::set<std::string> declaredExtensions = DeclaredFunctions(HALVX_EXTENSIONS_HEADER, "hvx_");
  // Requiring a known extension stops an empty declared set from passing by matching an empty
  // export set.
  EXPECT_TRUE(declaredExtensions.count("hvx_wait_service_request"));
  EXPECT_EQ(extensions, declaredExtensions);
}

}  // namespace
