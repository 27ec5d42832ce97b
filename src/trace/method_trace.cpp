// Method records: start (name, time, thread, inputs), end (outputs, result and message, elapsed
// time), then the save and close checks of the session's trace file.
#include "trace/method_trace.h"

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "halvx/com/error_info.h"
#include "halvx/com/safearray.h"
#include "trace/trace_values.h"

namespace halvx::trace {
namespace {

// snprintf truncates at 63 characters, and the view is clipped to what was stored. An error gives
// an empty view. The view points into buffer, so each result must be used before the same buffer
// is formatted again.
template <class... Args>
std::string_view Format(char (&buffer)[64], const char* format, Args... args) {
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  if (n <= 0) return {};
  return {buffer, std::min(static_cast<std::size_t>(n), sizeof buffer - 1)};
}

// A value outside the enumeration is named "In".
const char* DirectionName(ParamDirection direction) {
  switch (direction) {
    case ParamDirection::kIn: return "In";
    case ParamDirection::kOut: return "Out";
    case ParamDirection::kInOut: return "InOut";
  }
  return "In";
}

// This is the VARTYPE whose text AppendTraceValue writes and whose name goes to DataType.
// kByteArray's VT_UI1 is only an element type, because such parameters go through WriteArray.
// kString only borrows VT_BSTR's type name, and its text is read as a const char*.
VARTYPE ScalarType(ParamKind kind) {
  switch (kind) {
    case ParamKind::kUI1: return VT_UI1;
    case ParamKind::kBool: return VT_BOOL;
    case ParamKind::kI2: return VT_I2;
    case ParamKind::kI4: return VT_I4;
    case ParamKind::kI8: return VT_I8;
    case ParamKind::kR8: return VT_R8;
    case ParamKind::kBstr:
    case ParamKind::kString: return VT_BSTR;
    case ParamKind::kUnknown: return VT_UNKNOWN;
    case ParamKind::kByteArray: return VT_UI1;
    case ParamKind::kVariant: return VT_VARIANT;
  }
  return VT_EMPTY;
}

// The local wall-clock time as hour:minute:second:millisecond, without leading zeros.
std::string_view LocalStartTime(char (&buffer)[64]) {
  // For example, 9:05:03.007 is written as "9:5:3:7".
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  const time_t seconds = now.tv_sec;
  ::localtime_r(&seconds, &local);
  return Format(buffer, "%d:%d:%d:%d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(now.tv_nsec / 1000000));
}

}  // namespace

// Monotonic nanoseconds, so wall-clock changes do not affect elapsed times. Two seconds and 5 ns
// read as 2000000005.
std::uint64_t PerformanceCounter() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

std::uint64_t PerformanceFrequency() {
  // The counter above counts nanoseconds, so its rate is fixed for the life of the process.
  return 1000000000u;
}

// settings_ is kept even when nothing is recorded, so EndRecord still runs the close check of an
// open file. At most 25 parameters are copied: a call with 30 records the first 25. The copies
// hold pointers that EndRecord reads again, so the caller's values must outlive the record.
void CMethodTrace::BeginRecord(TraceSettings& settings, const char* interfaceName, const char* methodName,
                               const HRESULT* result, std::span<const TraceParameter> params) {
  if (settings_) EndRecord();  // a second start on the same frame ends the first record
  settings_ = &settings;
  if (!settings.Recording()) return;
  recording_ = true;
  result_ = result;
  paramCount_ = std::min(params.size(), kMaxParameters);
  std::copy_n(params.begin(), paramCount_, params_.begin());

  char buffer[64];
  settings.StartElement("Method");
  settings.AddAttribute("Name", methodName ? methodName : "");
  settings.AddAttribute("Interface", interfaceName ? interfaceName : "");
  settings.AddAttribute("StartTime", LocalStartTime(buffer));
  settings.AddAttribute("Thread", Format(buffer, "%d", static_cast<int>(::gettid())));
  // The same counter value is the Timestamp attribute and the base of ExecutionTime.
  startCounter_ = PerformanceCounter();
  settings.AddAttribute("Timestamp", Format(buffer, "%" PRIu64, startCounter_));
  // Inputs and in/outs are written now; outputs and in/outs are written again at the end, so an
  // in/out shows both values.
  for (std::size_t i = 0; i < paramCount_; ++i)
    if (params_[i].direction != ParamDirection::kOut) WriteParameter(params_[i]);
}

void CMethodTrace::EndRecord() {
  if (!settings_) return;
  TraceSettings& settings = *settings_;
  bool flushed = true;
  if (recording_) {
    recording_ = false;
    // For example, 1500000 ticks at 10^9 per second is 0.0015 s, written by %e as 1.500000e-03.
    const std::uint64_t elapsedTicks = PerformanceCounter() - startCounter_;
    const double elapsedSeconds = static_cast<double>(elapsedTicks) / static_cast<double>(PerformanceFrequency());
    for (std::size_t i = 0; i < paramCount_; ++i)
      if (params_[i].direction != ParamDirection::kIn) WriteParameter(params_[i]);

    char buffer[64];
    // A call that gave no result pointer is recorded as S_OK.
    const HRESULT hr = result_ ? *result_ : S_OK;
    settings.StartElement("HRESULT");
    settings.AddAttribute("Value", Format(buffer, "0x%08X", static_cast<unsigned>(hr)));
    if (FAILED(hr)) {
      IErrorInfo* info = nullptr;
      if (GetErrorInfo(0, &info) == S_OK && info) {
        com::Bstr description;
        if (SUCCEEDED(info->GetDescription(description.Receive())))
          settings.AddAttribute("Message", description.Utf8());
        // Reading took the information from the thread; the caller still expects it there
        // (putting it back with reserved 0 cannot fail).
        (void)SetErrorInfo(0, info);
        info->Release();
      }
    }
    settings.EndElement();
    settings.StartElement("Execution");
    settings.AddAttribute("ExecutionTime", Format(buffer, "%e", elapsedSeconds));
    settings.EndElement();
    settings.EndElement();  // Method
    // Listeners are told only when one element is still open, so a record nested in another call's
    // record waits for the outer one.
    if (settings.elementStack.size() == 1) settings.NotifyTraceListeners();
    paramCount_ = 0;
    // When SaveCheck reports false, the close check is skipped.
    flushed = settings.SaveCheck();
  }
  // Cleared before the close check, so Tracing() turns false and the destructor will not end this
  // record a second time.
  settings_ = nullptr;
  if (flushed) settings.CloseCheck();
}

void CMethodTrace::WriteParameter(const TraceParameter& param) {
  TraceSettings& settings = *settings_;
  settings.StartElement("Parameter");
  settings.AddAttribute("Name", param.name ? param.name : "");
  settings.AddAttribute("Direction", DirectionName(param.direction));

  SAFEARRAY* array = nullptr;
  bool isArray = false;
  VARTYPE type = ScalarType(param.kind);
  const void* data = param.value;
  // An input byte array is the SAFEARRAY* itself. An output or in/out points at the caller's
  // SAFEARRAY*, and a null pointer there leaves the array null.
  if (param.kind == ParamKind::kByteArray) {
    isArray = true;
    if (param.direction == ParamDirection::kIn)
      array = static_cast<SAFEARRAY*>(const_cast<void*>(param.value));
    else if (param.value)
      array = *static_cast<SAFEARRAY* const*>(param.value);
  } else if (param.kind == ParamKind::kVariant && param.value) {
    const VARIANT& v = *static_cast<const VARIANT*>(param.value);
    type = v.vt;
    const bool byRef = (v.vt & VT_BYREF) != 0;
    // A VARIANT array is traced through WriteArray, whether it is held by value or reached by
    // reference.
    if (v.vt & VT_ARRAY) {
      isArray = true;
      array = byRef ? (v.pparray ? *v.pparray : nullptr) : v.parray;
    } else if (byRef) {
      data = v.byref;
    } else {
      data = &v.llVal;  // every by-value member starts at the union's address
    }
  } else if (param.kind == ParamKind::kString && param.value) {
    type = VT_BSTR;
  }

  if (isArray) {
    WriteArray(array);
  } else {
    std::string& text = settings.valueText;
    text.clear();
    if (param.kind == ParamKind::kString && data) {
      // The value points at a const char*; a null pointer is traced as empty text.
      const char* s = *static_cast<const char* const*>(data);
      text += s ? s : "";
    } else {
      AppendTraceValue(text, type, data);
    }
    settings.AddAttribute("Value", text);
    settings.AddAttribute("DataType", TraceTypeName(type));
  }
  settings.EndElement();
}

void CMethodTrace::WriteArray(SAFEARRAY* array) {
  TraceSettings& settings = *settings_;
  char buffer[64];
  const UINT dims = SafeArrayGetDim(array);
  // NumDims is written before the null test, so even a null array records its dimension count.
  settings.AddAttribute("NumDims", Format(buffer, "%u", dims));
  if (!array) return;

  std::string& text = settings.valueText;
  text.clear();
  const SAFEARRAYBOUND* bounds = com::SafeArrayBounds(array);
  for (UINT d = 0; d < dims; ++d) {
    if (d > 0) text += ',';
    // For example, a 3 by 4 array gives DimSizes "3,4".
    text += Format(buffer, "%d", static_cast<int>(bounds[d].cElements));
  }
  settings.AddAttribute("DimSizes", text);
  // An array without a recorded element type keeps VT_EMPTY and is traced as such.
  VARTYPE elementType = VT_EMPTY;
  (void)SafeArrayGetVartype(array, &elementType);
  text.assign(TraceTypeName(elementType));
  text += "[]";
  settings.AddAttribute("DataType", text);
  // Elements are listed only for one-dimensional arrays, and only when array tracing is on.
  if (dims != 1 || !settings.traceArrays) return;

  // A negative limit counts as 0, so no elements are listed. Otherwise the smaller of size and
  // limit wins: 100 elements under a limit of 10 give 10.
  const LONG limit = std::max<std::int32_t>(settings.arrayElementLimit, 0);
  const LONG count = static_cast<LONG>(std::min<ULONG>(bounds[0].cElements, static_cast<ULONG>(limit)));
  for (LONG index = 0; index < count; ++index) {
    void* element = nullptr;
    // Elements are read from index 0; one that cannot be read ends the list.
    if (FAILED(SafeArrayPtrOfIndex(array, &index, &element))) break;
    text.clear();
    AppendTraceValue(text, elementType, element);
    settings.StartElement("Element");
    settings.AddAttribute("Value", text);
    settings.AddAttribute("DataType", TraceTypeName(elementType));
    settings.EndElement();
  }
}

}  // namespace halvx::trace
