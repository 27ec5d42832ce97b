// Trace settings defaults.
#include "trace/trace_settings.h"

#include <unistd.h>

namespace halvx::trace {

TraceSettings::TraceSettings() : processId(static_cast<std::uint32_t>(::getpid())) {}

}  // namespace halvx::trace
