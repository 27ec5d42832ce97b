// A sub-command's help with the global options before its closing notes.
#include "help_format.h"

#include <vector>

namespace halvx::cli {

// Sub mode and the root app keep the library's layout; only a sub-command's own help is rebuilt.
std::string HelpFormatter::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const {
  if (mode == CLI::AppFormatMode::Sub || app->get_parent() == nullptr)
    return CLI::Formatter::make_help(app, name, mode);
  // The global options are registered on the root app, so the search walks up to it.
  const CLI::App* root = app;
  while (root->get_parent() != nullptr) root = root->get_parent();
  const std::vector<const CLI::Option*> globals =
      root->get_options([](const CLI::Option* option) { return option->get_group() == kGlobalOptions; });
  // These are the library's usual parts, but the global options group is placed before the footer
  // instead of after it.
  std::string text = make_description(app) + make_usage(app, name) + make_positionals(app) + make_groups(app, mode) +
                     make_subcommands(app, mode);
  if (!globals.empty()) text += make_group(kGlobalOptions, false, globals);
  return text + "\n" + make_footer(app);
}

}  // namespace halvx::cli
