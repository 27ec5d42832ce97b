// `halvx shell`: an interactive SCPI shell over one session, with libedit's line editing and a
// bounded history file; without a terminal it reads lines plainly (for scripts).
#include <editline/readline.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "commands.h"
#include "raw_io.h"

namespace halvx::cli {
namespace {

constexpr int kHistoryLines = 1000;
constexpr const char* kPrompt = "halvx> ";

// $XDG_STATE_HOME/halvx/history, or ~/.local/state/halvx/history; empty when neither can be
// named. A relative XDG_STATE_HOME is ignored, as the base directory rules say.
std::string HistoryPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state && state[0] == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    base = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  return base + "/halvx/history";
}

// Creates the folders of path (0700, as a state directory should be); false when one is missing
// and cannot be made.
bool MakeParents(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// The history of the interactive shell: read at the start, written after every line, so that a
// shell ended by a signal keeps what was typed.
class History {
 public:
  History() : path_(HistoryPath()) {
    using_history();
    stifle_history(kHistoryLines);
    if (!path_.empty()) (void)read_history(path_.c_str());  // a first run has none
  }

  void Add(const std::string& line) {
    const HIST_ENTRY* last = history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
    if (last && last->line && line == last->line) return;
    add_history(line.c_str());
    if (path_.empty() || failed_) return;
    if (!MakeParents(path_) || write_history(path_.c_str()) != 0) {
      failed_ = true;  // said once; the shell goes on without a saved history
      std::fprintf(stderr, "halvx: cannot save the shell's history in %s: %s\n", TerminalText(path_).c_str(),
                   std::strerror(errno));
    }
  }

 private:
  std::string path_;
  bool failed_ = false;
};

std::string Trimmed(std::string line) {
  const std::size_t first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const std::size_t last = line.find_last_not_of(" \t\r\n");
  return line.substr(first, last - first + 1);
}

// One line of the shell: written, and for a query its reply read and printed. False when the
// driver reported a failure (printed as one line).
bool Exchange(Context& context, const std::string& line) {
  const bool query = line.back() == '?';
  if (!context.Check(WriteMessage(context.vi(), line), "writing " + line)) return false;
  Record result;
  result.Add("sent", line);
  if (query) {
    std::string reply;
    if (!context.Check(ReadMessage(context.vi(), &reply), "reading the reply to " + line)) return false;
    result.Add("reply", reply);
    if (!context.globals().json) {
      std::printf("%s\n", TerminalText(reply).c_str());
      std::fflush(stdout);
    }
  }
  if (context.globals().json) context.Print(result);
  return true;
}

}  // namespace

int RunShell(Context& context) {
  if (const int rc = context.Open(OpenMode::kAsFound)) return rc;
  context.SetHints(false);
  const bool terminal = ::isatty(STDIN_FILENO) != 0;
  std::optional<History> history;
  if (terminal) history.emplace();
  bool anyFailed = false;
  for (;;) {
    std::string line;
    if (terminal) {
      char* typed = readline(kPrompt);
      if (!typed) {  // Ctrl-D
        std::printf("\n");
        break;
      }
      line = typed;
      std::free(typed);
    } else if (!std::getline(std::cin, line)) {
      break;
    }
    line = Trimmed(std::move(line));
    if (line.empty()) continue;
    if (history) history->Add(line);
    if (line == "exit" || line == "quit") break;
    if (!Exchange(context, line)) anyFailed = true;
  }
  return anyFailed ? kExitDriver : kExitOk;
}

}  // namespace halvx::cli
