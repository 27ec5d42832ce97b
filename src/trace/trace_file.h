// Starting a session's trace file: where the file and its stylesheet are, and what opens it.
#pragma once

#include <string>
#include <string_view>

#include "halvx/com/hresult.h"
#include "halvx/export.h"
#include "trace/trace_settings.h"

namespace halvx::trace {

// Where the stylesheet is found when only its name is given. Until another lookup is set, it is
// $IVIROOTDIR/Components/Tarnell, or $IVIROOTDIR/Components/Lindqvale when that folder does not
// exist; with IVIROOTDIR unset or empty, the current directory.
using ComponentFolderLookup = std::string (*)();
HALVX_EXPORT void SetTraceComponentFolderLookup(ComponentFolderLookup lookup);  // null restores the default
std::string TraceComponentFolder();
std::string DefaultTraceComponentFolder();

// The trace file of settings started at settings.startTime: TraceName (".xml" added when it has
// no extension), or the driver identifier with the local start time; relative names are placed
// in the current directory.
std::string TraceFilePath(const TraceSettings& settings);
// The stylesheet for a TraceTransform value: a bare name (".xslt" added when it has no
// extension, "trace.xslt" when empty) in componentFolder; a name with a folder part unchanged.
std::string StylesheetPath(std::string_view transform, std::string_view componentFolder);

// Run by Initialize once DriverSetup is parsed: takes the driver identifier, collects the trace
// listeners and, when tracing is enabled, creates the trace file and sets the state running.
// E_UNEXPECTED while a trace is still running; the platform error when the file cannot be made.
[[nodiscard]] HRESULT StartTraceFile(TraceSettings& settings, std::string_view driverIdentifier);

}  // namespace halvx::trace
