// One call's trace record: its parameters are described cheaply at the call and turned into
// text only when a trace file is being written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "halvx/com/bstr.h"
#include "trace/trace_settings.h"

namespace halvx::trace {

enum class ParamDirection : std::uint8_t { kIn = 0, kOut = 1, kInOut = 2 };
enum class ParamKind : std::uint8_t { kUI1, kBool, kI2, kI4, kI8, kR8, kBstr, kString, kByteArray, kUnknown };

// A parameter by reference: inputs point at the argument, outputs at the caller's destination,
// so that the end record shows the value returned.
struct TraceParameter {
  const char* name;
  ParamKind kind;
  ParamDirection direction;
  const void* value;
};

class CMethodTrace {
 public:
  CMethodTrace() = default;
  CMethodTrace(const CMethodTrace&) = delete;
  CMethodTrace& operator=(const CMethodTrace&) = delete;
  virtual ~CMethodTrace() = default;

  virtual void WriteRecordStart(TraceSettings& settings, const char* interfaceName, const char* methodName,
                                const HRESULT* result, std::span<const TraceParameter> params);
  virtual void WriteRecordEnd();

  bool Tracing() const { return tracing_; }

 private:
  bool tracing_ = false;
  TraceSettings* settings_ = nullptr;
  const HRESULT* result_ = nullptr;
};

}  // namespace halvx::trace

namespace halvx::trace {

template <class T>
struct TraceKindOf {
  static constexpr ParamKind value = ParamKind::kUnknown;
};
template <>
struct TraceKindOf<std::uint8_t> {
  static constexpr ParamKind value = ParamKind::kUI1;
};
template <>
struct TraceKindOf<std::int16_t> {  // VARIANT_BOOL shares this type; boolean members use InBool
  static constexpr ParamKind value = ParamKind::kI2;
};
template <>
struct TraceKindOf<std::int32_t> {
  static constexpr ParamKind value = ParamKind::kI4;
};
template <>
struct TraceKindOf<std::int64_t> {
  static constexpr ParamKind value = ParamKind::kI8;
};
template <>
struct TraceKindOf<double> {
  static constexpr ParamKind value = ParamKind::kR8;
};
template <>
struct TraceKindOf<BSTR> {
  static constexpr ParamKind value = ParamKind::kBstr;
};

template <class T>
TraceParameter In(const char* name, const T& value) {
  return {name, TraceKindOf<T>::value, ParamDirection::kIn, &value};
}
template <class T>
TraceParameter Out(const char* name, T* value) {
  return {name, TraceKindOf<T>::value, ParamDirection::kOut, value};
}
inline TraceParameter InBool(const char* name, const VARIANT_BOOL& value) {
  return {name, ParamKind::kBool, ParamDirection::kIn, &value};
}
inline TraceParameter OutBool(const char* name, VARIANT_BOOL* value) {
  return {name, ParamKind::kBool, ParamDirection::kOut, value};
}

}  // namespace halvx::trace
