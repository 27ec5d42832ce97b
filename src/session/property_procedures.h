// The generic member procedures every API member runs inside its frame: cached property get and
// put (the cache serves simulation; live, the command is formatted, sent and its reply parsed),
// commands without a reply, and queries without a cache.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "io/format/formatted_io.h"
#include "session/method_frame.h"
#include "trace/method_trace.h"

namespace halvx::session {

// What a property member supplies: its query and reply format, its write template, the value a
// simulated get returns before anything was set, and how the trace shows the value.
template <class T>
struct PropertySpec {
  std::string_view query;
  std::string_view responseFormat;
  std::string_view writeTemplate;
  T simulatedDefault{};
  trace::ParamKind traceKind = trace::TraceKindOf<T>::value;
  // False for a feature the instrument lacks: live, the member answers E_NOTIMPL (no error
  // information, no I/O); simulating, the cache still serves it.
  bool supportedLive = true;
};

namespace detail {

template <class T>
io::FormatArg OutputArg(T* val) {
  if constexpr (std::is_enum_v<T>) {
    static_assert(sizeof(T) == sizeof(std::int32_t));
    return io::FormatArg(reinterpret_cast<std::int32_t*>(val));
  } else {
    return io::FormatArg(val);
  }
}

// An input value as the command template takes it: enumerations as their 32-bit value.
template <class T>
auto InputValue(T val) {
  if constexpr (std::is_enum_v<T>) {
    return static_cast<std::int32_t>(val);
  } else {
    return val;
  }
}

// Pushes the command (and the reply format of a query), runs the member's implementation and
// pops whatever the result.
inline HRESULT RunCommand(MethodFrame& f, std::string command, std::string_view responseFormat,
                          io::ArgList* outputs) {
  CNode& node = f.Node();
  node.PushCommand(std::move(command));
  if (outputs) node.PushResponseFormat(responseFormat);
  const HRESULT hr = node.InvokeImplementation(f.Descriptor(), outputs);
  if (outputs) node.PopResponseFormat();
  node.PopCommand();
  return hr;
}

}  // namespace detail

// Formats the template with the arguments and sends it; no reply.
template <class... Args>
HRESULT SendCommand(MethodFrame& f, std::string_view commandTemplate, const Args&... args) {
  std::string command;
  HX_RETURN_IF_FAILED(io::FormatCommand(&command, &f.Driver(), commandTemplate, args...));
  return detail::RunCommand(f, std::move(command), {}, nullptr);
}

// Formats the query with the arguments, sends it and parses the reply into *val.
template <class T, class... Args>
HRESULT QueryValue(MethodFrame& f, std::string_view queryTemplate, std::string_view responseFormat, T* val,
                   const Args&... args) {
  std::string command;
  HX_RETURN_IF_FAILED(io::FormatCommand(&command, &f.Driver(), queryTemplate, args...));
  const io::FormatArg out[] = {detail::OutputArg(val)};
  io::ArgList outputs(out);
  return detail::RunCommand(f, std::move(command), responseFormat, &outputs);
}

template <class T>
HRESULT GetCachedProperty(CNode& node, const errors::MethodDescriptor& d, T* val, const PropertySpec<T>& spec) {
  HX_API_GUARD_BEGIN
  MethodFrame f(node, d);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  f.StartTrace({{"val", spec.traceKind, trace::ParamDirection::kOut, val}});
  if (node.Simulate()) {
    CCacheEntry<T>* entry = node.Cache().template GetOrCreate<T>(HashedKey{d.qualifiedName, d.qualifiedNameHash});
    if (!entry) return f.Return(E_UNEXPECTED);  // the key is in use with another type
    if (!entry->Read(val)) *val = spec.simulatedDefault;
    return f.Return(S_OK);
  }
  if (!spec.supportedLive) return f.Return(E_NOTIMPL);
  return f.Return(QueryValue(f, spec.query, spec.responseFormat, val));
  HX_API_GUARD_END
}

template <class T>
HRESULT PutCachedProperty(CNode& node, const errors::MethodDescriptor& d, T val, const PropertySpec<T>& spec) {
  HX_API_GUARD_BEGIN
  MethodFrame f(node, d);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({{"val", spec.traceKind, trace::ParamDirection::kIn, &val}});
  if (node.Simulate()) {
    // The simulated instrument takes any value; only a live one judges it.
    CCacheEntry<T>* entry = node.Cache().template GetOrCreate<T>(HashedKey{d.qualifiedName, d.qualifiedNameHash});
    if (!entry) return f.Return(E_UNEXPECTED);  // the key is in use with another type
    entry->Store(val);
    return f.Return(S_OK);
  }
  if (!spec.supportedLive) return f.Return(E_NOTIMPL);
  return f.Return(SendCommand(f, spec.writeTemplate, detail::InputValue(val)));
  HX_API_GUARD_END
}

// A property that always goes to the instrument (no simulation step, no cache): simulating, the
// I/O session is not open and the call fails with the not-connected error.
template <class T>
HRESULT GetLiveProperty(CNode& node, const errors::MethodDescriptor& d, T* val, const PropertySpec<T>& spec) {
  HX_API_GUARD_BEGIN
  MethodFrame f(node, d);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  f.StartTrace({{"val", spec.traceKind, trace::ParamDirection::kOut, val}});
  return f.Return(QueryValue(f, spec.query, spec.responseFormat, val));
  HX_API_GUARD_END
}

template <class T>
HRESULT PutLiveProperty(CNode& node, const errors::MethodDescriptor& d, T val, const PropertySpec<T>& spec) {
  HX_API_GUARD_BEGIN
  MethodFrame f(node, d);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({{"val", spec.traceKind, trace::ParamDirection::kIn, &val}});
  return f.Return(SendCommand(f, spec.writeTemplate, detail::InputValue(val)));
  HX_API_GUARD_END
}

// A register read without a cache: simulating, the simulated default at once.
template <class T>
HRESULT GetUncachedProperty(CNode& node, const errors::MethodDescriptor& d, T* val, const PropertySpec<T>& spec) {
  HX_API_GUARD_BEGIN
  MethodFrame f(node, d);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  f.StartTrace({{"val", spec.traceKind, trace::ParamDirection::kOut, val}});
  if (node.Simulate()) {
    *val = spec.simulatedDefault;
    return f.Return(S_OK);
  }
  return f.Return(QueryValue(f, spec.query, spec.responseFormat, val));
  HX_API_GUARD_END
}

// A register write without a cache: simulating, accepted and not kept.
template <class T>
HRESULT PutUncachedProperty(CNode& node, const errors::MethodDescriptor& d, T val, const PropertySpec<T>& spec) {
  HX_API_GUARD_BEGIN
  MethodFrame f(node, d);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({{"val", spec.traceKind, trace::ParamDirection::kIn, &val}});
  if (node.Simulate()) return f.Return(S_OK);
  return f.Return(SendCommand(f, spec.writeTemplate, val));
  HX_API_GUARD_END
}

// A command without a reply and without a simulation step (simulating, it fails not-connected).
inline HRESULT RunCommandMember(CNode& node, const errors::MethodDescriptor& d, std::string_view command) {
  HX_API_GUARD_BEGIN
  MethodFrame f(node, d);
  HX_RETURN_IF_FAILED(f.Enter());
  f.StartTrace({});
  return f.Return(SendCommand(f, command));
  HX_API_GUARD_END
}

// A query method with one double result and no simulation step, its command formatted with args.
template <class... Args>
HRESULT RunQueryMember(CNode& node, const errors::MethodDescriptor& d, double* val,
                       std::initializer_list<trace::TraceParameter> inputs, std::string_view queryTemplate,
                       std::string_view responseFormat, const Args&... args) {
  HX_API_GUARD_BEGIN
  MethodFrame f(node, d);
  HX_RETURN_IF_FAILED(f.Enter());
  HX_RETURN_IF_FAILED(f.ClearOutput(val, "val"));
  trace::TraceParameter params[8];
  std::size_t n = 0;
  for (const trace::TraceParameter& p : inputs)
    if (n < std::size(params) - 1) params[n++] = p;
  params[n++] = trace::Out("val", val);
  f.StartTrace(std::span<const trace::TraceParameter>(params, n));
  return f.Return(QueryValue(f, queryTemplate, responseFormat, val, args...));
  HX_API_GUARD_END
}

}  // namespace halvx::session
