// Trace records. The file writer joins later; until then a call with tracing off costs one test.
#include "trace/method_trace.h"

namespace halvx::trace {

void CMethodTrace::WriteRecordStart(TraceSettings& settings, const char*, const char*, const HRESULT* result,
                                    std::span<const TraceParameter>) {
  tracing_ = settings.Recording();
  if (!tracing_) return;
  settings_ = &settings;
  result_ = result;
}

void CMethodTrace::WriteRecordEnd() {
  if (!tracing_) return;
  tracing_ = false;
  settings_ = nullptr;
  result_ = nullptr;
}

}  // namespace halvx::trace
