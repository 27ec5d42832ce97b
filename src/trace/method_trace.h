// One call's trace record: its parameters are described cheaply at the call and turned into
// text only when a trace file is being written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <type_traits>

#include "halvx/com/bstr.h"
#include "halvx/com/variant.h"
#include "trace/trace_settings.h"

namespace halvx::trace {

enum class ParamDirection : std::uint8_t { kIn = 0, kOut = 1, kInOut = 2 };

// What TraceParameter::value points at, by kind:
//   kUI1, kBool (VARIANT_BOOL), kI2, kI4, kI8, kR8, kBstr (BSTR): the value;
//   kString: a const char* (UTF-8, null is the empty text);
//   kByteArray: an input is the SAFEARRAY* itself, an output or in/out the caller's SAFEARRAY*;
//   kUnknown: the interface pointer (its value is not shown);
//   kVariant: a VARIANT, written by its own type (arrays included).
enum class ParamKind : std::uint8_t { kUI1, kBool, kI2, kI4, kI8, kR8, kBstr, kString, kByteArray, kUnknown, kVariant };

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
  // More parameters than this are left out of the record.
  static constexpr std::size_t kMaxParameters = 25;

  CMethodTrace() = default;
  CMethodTrace(const CMethodTrace&) = delete;
  CMethodTrace& operator=(const CMethodTrace&) = delete;
  // A record still open (the frame normally ends it) is ended here.
  virtual ~CMethodTrace() {
    if (settings_) EndRecord();
  }

  // Opens the call's record. Inline so that, with no trace file open, a call pays one test.
  virtual void WriteRecordStart(TraceSettings& settings, const char* interfaceName, const char* methodName,
                                const HRESULT* result, std::span<const TraceParameter> params) {
    if (!settings.FileOpen()) return;
    BeginRecord(settings, interfaceName, methodName, result, params);
  }
  // Ends the record (outputs, result, timing) and runs the save and close checks.
  virtual void WriteRecordEnd() { EndRecord(); }

  // True when the call has work at its end: its record, or the checks of an open trace file.
  bool Tracing() const { return settings_ != nullptr; }
  // True while the call's record is being written.
  bool Recording() const { return recording_; }

 private:
  void BeginRecord(TraceSettings& settings, const char* interfaceName, const char* methodName, const HRESULT* result,
                   std::span<const TraceParameter> params);
  void EndRecord();
  void WriteParameter(const TraceParameter& param);
  void WriteArray(SAFEARRAY* array);

  TraceSettings* settings_ = nullptr;
  bool recording_ = false;
  const HRESULT* result_ = nullptr;
  std::uint64_t startCounter_ = 0;
  std::size_t paramCount_ = 0;
  // Filled only for a recorded call; left uninitialized so that untraced calls pay nothing for it.
  std::array<TraceParameter, kMaxParameters> params_;
};

// The performance counter the records time themselves with, and its ticks per second.
std::uint64_t PerformanceCounter();
std::uint64_t PerformanceFrequency();

}  // namespace halvx::trace

namespace halvx::trace {

// The kind a value of type T is traced as: also the kind the method frame zeroes an output of T
// by, so a type without a kind of its own must not slip through as another one's. Enumerations
// are 32-bit values; any other pointer is an interface.
template <class T>
struct TraceKindOf {
  static_assert((std::is_enum_v<T> && sizeof(T) == sizeof(std::int32_t)) || std::is_pointer_v<T>,
                "a parameter type without a trace kind");
  static constexpr ParamKind value = std::is_enum_v<T> ? ParamKind::kI4 : ParamKind::kUnknown;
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
template <>
struct TraceKindOf<const char*> {
  static constexpr ParamKind value = ParamKind::kString;
};
template <>
struct TraceKindOf<VARIANT> {
  static constexpr ParamKind value = ParamKind::kVariant;
};

template <class T>
TraceParameter In(const char* name, const T& value) {
  return {name, TraceKindOf<T>::value, ParamDirection::kIn, &value};
}
template <class T>
TraceParameter Out(const char* name, T* value) {
  return {name, TraceKindOf<T>::value, ParamDirection::kOut, value};
}
// An in/out value: the caller's value goes in, and the end record shows what came back.
template <class T>
TraceParameter InOut(const char* name, T* value) {
  return {name, TraceKindOf<T>::value, ParamDirection::kInOut, value};
}
inline TraceParameter InBool(const char* name, const VARIANT_BOOL& value) {
  return {name, ParamKind::kBool, ParamDirection::kIn, &value};
}
inline TraceParameter OutBool(const char* name, VARIANT_BOOL* value) {
  return {name, ParamKind::kBool, ParamDirection::kOut, value};
}

}  // namespace halvx::trace
