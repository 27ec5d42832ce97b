// Per-session trace settings: what DriverSetup asked for, the session's trace file with its XML
// writer, the end-of-call checks (save, close) and the trace listeners.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "halvx/com/com_ptr.h"
#include "halvx/com/dispatch.h"

namespace halvx::trace {

enum class TraceState : std::int32_t { kRunning = 0, kEnded = 1, kSizeLimitReached = 2 };

// Whether a piece of text also goes into the record handed to listeners.
enum class RecordCopy : bool { kNo = false, kYes = true };

struct TraceElement {
  std::string name;
  bool hasChildren = false;
};

struct TraceSettings {
  std::string traceName;
  std::string driverIdentifier;
  // The stylesheet asked for; replaced by the resolved path when a file starts.
  std::string transform;
  // Where the stylesheet is looked for by bare name; empty means TraceComponentFolder().
  std::string componentFolder;
  bool closeRequested = false;
  std::int64_t startTime = 0;
  std::int64_t lastCheckTime = 0;
  std::uint32_t processId = 0;
  TraceState state = TraceState::kEnded;
  bool enabled = false;
  std::int32_t sizeLimit = 1000000;
  bool traceArrays = false;
  std::int32_t arrayElementLimit = 10;
  // Minutes between flushes and size checks.
  std::int32_t saveInterval = 1;

  // XML writer state: depth is the number of open elements minus one, and the indentation.
  std::int32_t depth = 0;
  bool startTagOpen = false;
  int file = -1;
  std::string filePath;
  std::string recordText;
  std::vector<TraceElement> elementStack;
  std::vector<ComPtr<IDispatch>> listeners;
  // Reused by the records for value texts.
  std::string valueText;

  TraceSettings();
  ~TraceSettings();
  TraceSettings(const TraceSettings&) = delete;
  TraceSettings& operator=(const TraceSettings&) = delete;

  // A record is written for a call only while tracing is on and the file is running.
  bool Recording() const { return enabled && state == TraceState::kRunning; }
  // Calls have end-of-call work (save and close checks) only while a file is open.
  bool FileOpen() const { return file >= 0; }

  // XML writer: every piece goes straight to the file; pieces marked for copying are also kept
  // in the record text while listeners exist.
  void ResetWriter();
  void StartElement(std::string_view name, RecordCopy copy = RecordCopy::kYes);
  void AddAttribute(std::string_view name, std::string_view value, RecordCopy copy = RecordCopy::kYes);
  void EndElement(RecordCopy copy = RecordCopy::kYes);

  // Hands the completed record to every listener and empties the record text.
  void NotifyTraceListeners();
  // End-of-call checks: the save check only after a written record, the close check always.
  // SaveCheck answers false when the flush failed: that call then skips its close check.
  bool SaveCheck();
  void CloseCheck();
  // Closes the file without writing anything more (what destruction does).
  void CloseFile();

 private:
  void Write(std::string_view text, RecordCopy copy);

  // Reused for building pieces, so that writing a record does not allocate per attribute.
  std::string scratch_;
};

// Escapes text for a double-quoted XML attribute value.
void AppendEscapedAttribute(std::string& out, std::string_view text);

}  // namespace halvx::trace
