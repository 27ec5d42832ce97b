// The help texts' layout: a sub-command's help lists the global options too (they work after any
// sub-command), before its closing notes.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace halvx::cli {

// The group the global options belong to.
inline constexpr const char* kGlobalOptions = "Global options";

class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
};

}  // namespace halvx::cli
