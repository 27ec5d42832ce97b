// Trace file naming and location, the stylesheet look-up, and the start of a file.
#include "trace/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "trace/trace_listeners.h"

namespace halvx::trace {
namespace {

// Holds the function that TraceComponentFolder calls; a null value means the built-in default. It
// is atomic, so one thread can set it while another reads it.
std::atomic<ComponentFolderLookup> g_componentFolderLookup{nullptr};

// The platform codes a failed file creation reports (its error number under the Win32 facility).
[[nodiscard]] HRESULT FromFileError(int error) {
  constexpr auto kWin32 = [](std::uint32_t code) { return MakeHResult(0x80070000u | code); };
  // Any error number without a case of its own is reported as E_FAIL.
  switch (error) {
    case ENOENT:
    case ENOTDIR: return kWin32(3);  // path not found
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return E_ACCESSDENIED;
    case EMFILE:
    case ENFILE: return kWin32(4);          // too many open files
    case ENOSPC: return kWin32(112);        // disk full
    case ENAMETOOLONG: return kWin32(206);  // file name too long
    case ENOMEM: return E_OUTOFMEMORY;
    default: return E_FAIL;
  }
}

// Only the part after the last slash is checked for a dot. So "logs.d/run" has no extension,
// "run.v2" has one, and a leading-dot name such as ".trace" also counts as having one.
bool HasExtension(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name.find('.') != std::string_view::npos;
}

// An absolute name is returned as it is. When the current directory cannot be read, the relative
// name is returned unchanged instead of failing.
std::string InCurrentDirectory(const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? name : (cwd / name).string();
}

// stat follows symbolic links, so a link to a regular file passes. A directory or a missing path
// gives false.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A write interrupted by a signal is retried. On any other error, or a write of zero bytes, the
// rest of the text is dropped without a report.
void WriteText(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void SetTraceComponentFolderLookup(ComponentFolderLookup lookup) { g_componentFolderLookup.store(lookup); }

// The error_code form of is_directory makes a failed check count as "not a directory" rather than
// throw. The second subfolder is returned without checking that it exists.
std::string DefaultTraceComponentFolder() {
  const char* root = std::getenv("IVIROOTDIR");
  if (!root || !*root) return InCurrentDirectory(".");
  const std::filesystem::path components = std::filesystem::path(root) / "Components";
  std::error_code ec;
  const std::filesystem::path company = components / "Tarnell";
  if (std::filesystem::is_directory(company, ec)) return company.string();
  return (components / "Lindqvale").string();
}

// The lookup is loaded once, so a lookup set at the same moment by another thread takes effect on
// the next call.
std::string TraceComponentFolder() {
  const ComponentFolderLookup lookup = g_componentFolderLookup.load();
  return lookup ? lookup() : DefaultTraceComponentFolder();
}

// With no traceName, the name is the driver identifier, an underscore, the local start time as
// year-month-day_hour-minute-second, and ".xml". A given name "run" becomes "run.xml" and
// "run.txt" stays as it is, both placed in the current directory.
std::string TraceFilePath(const TraceSettings& settings) {
  std::string name = settings.traceName;
  if (name.empty()) {
    const time_t start = static_cast<time_t>(settings.startTime);
    tm local{};
    ::localtime_r(&start, &local);
    char stamp[32];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    name = settings.driverIdentifier + "_" + std::string(stamp, n) + ".xml";
  } else if (!HasExtension(name)) {
    name += ".xml";
  }
  return InCurrentDirectory(name);
}

std::string StylesheetPath(std::string_view transform, std::string_view componentFolder) {
  // Examples: an empty transform becomes folder/trace.xslt and "dark" becomes folder/dark.xslt.
  // Any name containing a slash, even a relative one like "sub/x", is returned without joining it
  // to the folder.
  std::string name(transform.empty() ? std::string_view("trace.xslt") : transform);
  if (name.find('/') != std::string::npos) return name;
  if (!HasExtension(name)) name += ".xslt";
  return (std::filesystem::path(componentFolder) / name).string();
}

HRESULT StartTraceFile(TraceSettings& settings, std::string_view driverIdentifier) {
  // The identifier and the listener list are set before the enabled check, so they are in place
  // even when no file is written.
  settings.driverIdentifier = std::string(driverIdentifier);
  HX_RETURN_IF_FAILED(CollectTraceListeners(&settings.listeners));
  if (!settings.enabled) return S_OK;
  if (settings.state == TraceState::kRunning) return E_UNEXPECTED;

  // The start time is taken before the path is built, so a time-stamped name matches it.
  settings.startTime = static_cast<std::int64_t>(std::time(nullptr));
  const std::string path = TraceFilePath(settings);
  // A file stopped at its size limit, or by DriverSetup, is let go before the next one starts.
  settings.CloseFile();
  // O_TRUNC empties an existing file of the same name. The 0644 mode is still reduced by the
  // process umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // On failure, the old file is already closed, file is -1 and state is left as it was.
  if (fd < 0) return FromFileError(errno);
  settings.file = fd;
  settings.filePath = path;
  WriteText(fd, "<?xml version=\"1.0\"?>\r\n");

  const std::string folder = settings.componentFolder.empty() ? TraceComponentFolder() : settings.componentFolder;
  // transform is overwritten with the resolved path. When that path contains a slash, a later
  // start keeps it unchanged.
  settings.transform = StylesheetPath(settings.transform, folder);
  // The stylesheet line is written only when the resolved path is an existing regular file;
  // otherwise the file has no stylesheet reference.
  if (IsRegularFile(settings.transform)) {
    // A file URL of the absolute path, so that a browser finds the stylesheet from anywhere.
    std::string href = "file://" + InCurrentDirectory(settings.transform);
    std::string line = "<?xml-stylesheet type=\"text/xsl\" href=\"";
    AppendEscapedAttribute(line, href);
    line += "\"?>\r\n";
    WriteText(fd, line);
  }

  // Elements left open from an earlier file are discarded. The root start tag is written with
  // RecordCopy::kNo so listener records never contain it, and it stays open until the first
  // record's StartElement closes it with ">".
  settings.ResetWriter();
  settings.StartElement("TraceRecords", RecordCopy::kNo);
  // A close requested by an untraced Close must not end the new file.
  settings.closeRequested = false;
  settings.state = TraceState::kRunning;
  return S_OK;
}

}  // namespace halvx::trace
