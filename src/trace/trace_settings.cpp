// The trace file's XML writer, the save and close checks, and the hand-over to listeners.
#include "trace/trace_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "halvx/com/variant.h"

namespace halvx::trace {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// The method every listener is called with, and its fixed third argument.
constexpr const OLECHAR* kListenerMethod = u"OnTraceEvent";
constexpr std::int32_t kTraceEventKind = 1;

void WriteAll(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  // Single failed pieces are dropped: the record goes on with the next one.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void AppendEscapedAttribute(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Character references keep white space through attribute-value normalization.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        // Other control characters cannot appear in an XML 1.0 document at all.
        if (static_cast<unsigned char>(c) < 0x20)
          out += "\xEF\xBF\xBD";
        else
          out += c;
    }
  }
}

TraceSettings::TraceSettings() : processId(static_cast<std::uint32_t>(::getpid())) {}

TraceSettings::~TraceSettings() { CloseFile(); }

void TraceSettings::CloseFile() {
  if (file >= 0) ::close(file);
  file = -1;
}

void TraceSettings::Write(std::string_view text, RecordCopy copy) {
  if (file >= 0) WriteAll(file, text);
  if (copy == RecordCopy::kYes && !listeners.empty()) recordText.append(text);
}

void TraceSettings::ResetWriter() {
  depth = 0;
  startTagOpen = false;
  elementStack.clear();
  recordText.clear();
}

void TraceSettings::StartElement(std::string_view name, RecordCopy copy) {
  if (startTagOpen) {
    Write(">\r\n", copy);
    if (!elementStack.empty()) elementStack.back().hasChildren = true;
  }
  elementStack.push_back({std::string(name), false});
  scratch_.assign(static_cast<std::size_t>(depth > 0 ? depth : 0), '\t');
  scratch_ += '<';
  scratch_ += name;
  Write(scratch_, copy);
  ++depth;
  startTagOpen = true;
}

void TraceSettings::AddAttribute(std::string_view name, std::string_view value, RecordCopy copy) {
  if (!startTagOpen) return;
  scratch_.assign(1, ' ');
  scratch_ += name;
  scratch_ += "=\"";
  AppendEscapedAttribute(scratch_, value);
  scratch_ += '"';
  Write(scratch_, copy);
}

void TraceSettings::EndElement(RecordCopy copy) {
  if (elementStack.empty()) return;
  const TraceElement element = std::move(elementStack.back());
  elementStack.pop_back();
  if (element.hasChildren) {
    scratch_.assign(static_cast<std::size_t>(depth > 1 ? depth - 1 : 0), '\t');
    scratch_ += "</";
    scratch_ += element.name;
    scratch_ += '>';
    scratch_ += kLineEnd;
    Write(scratch_, copy);
  } else {
    Write("/>\r\n", copy);
  }
  --depth;
  startTagOpen = false;
}

void TraceSettings::NotifyTraceListeners() {
  if (listeners.empty()) return;
  const std::size_t first = recordText.find('<');
  const std::string_view record =
      first == std::string::npos ? std::string_view() : std::string_view(recordText).substr(first);
  const com::Variant owned[] = {com::Variant(processId), com::Variant(std::string_view(driverIdentifier)),
                                com::Variant(kTraceEventKind), com::Variant(record)};
  const VARIANT args[] = {owned[0], owned[1], owned[2], owned[3]};
  // A listener's failure is its own business; the call being traced goes on.
  for (const ComPtr<IDispatch>& listener : listeners)
    (void)com::InvokeMethodByName(listener.Get(), kListenerMethod, args, nullptr);
  recordText.clear();
}

bool TraceSettings::SaveCheck() {
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  // Only the minutes component of the elapsed time counts, so an interval of 60 or more never saves.
  const std::int64_t minutes = ((now - lastCheckTime) / 60) % 60;
  if (minutes < saveInterval) return true;
  if (file < 0) return false;
  // EINVAL: a target without storage (a device, a pipe) has nothing to flush.
  if (::fdatasync(file) != 0 && errno != EINVAL) return false;
  struct stat st {};
  if (::fstat(file, &st) != 0) return false;
  lastCheckTime = now;
  if (st.st_size > sizeLimit && enabled && state != TraceState::kEnded) state = TraceState::kSizeLimitReached;
  return true;
}

void TraceSettings::CloseCheck() {
  if (!closeRequested) return;
  if (file >= 0) {
    EndElement(RecordCopy::kNo);
    CloseFile();
  }
  closeRequested = false;
  state = TraceState::kEnded;
}

}  // namespace halvx::trace
