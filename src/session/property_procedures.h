// The generic member procedures: cached property get and put (the cache serves simulation; live,
// the command is formatted, sent and its reply parsed), properties that always go to the
// instrument, register reads and writes without a cache, and commands without a reply. Each runs
// inside RunMember; the sends below run inside a member's body.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "io/format/formatted_io.h"
#include "session/method_frame.h"
#include "session/run_member.h"
#include "session/safety_envelope.h"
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
  // The safety envelope's judgement of a written value; kNone for settings it does not limit.
  SafetySetting safety = SafetySetting::kNone;
};

// What a member with a fixed command supplies: the command template, and for a query the
// format its reply is read with.
struct CommandSpec {
  std::string_view text;
  std::string_view responseFormat = {};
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

// An input value as a command template takes it: enumerations as their 32-bit value.
template <class T>
auto InputValue(T val) {
  if constexpr (std::is_enum_v<T>) {
    return static_cast<std::int32_t>(val);
  } else {
    return val;
  }
}

template <class T>
trace::TraceParameter ValueIn(const PropertySpec<T>& spec, const T& val) {
  return {"val", spec.traceKind, trace::ParamDirection::kIn, &val};
}
template <class T>
trace::TraceParameter ValueOut(const PropertySpec<T>& spec, T* val) {
  return {"val", spec.traceKind, trace::ParamDirection::kOut, val};
}

// The node's cache entry of the member's key, typed T; null when the key holds another type (a
// fault of the members' tables).
template <class T>
CCacheEntry<T>* SimulatedEntry(CNode& node, const errors::MethodDescriptor& key) {
  return node.Cache().template GetOrCreate<T>(HashedKey{key.qualifiedName, key.qualifiedNameHash});
}

}  // namespace detail

// The member's implementation on an already formatted command: sent as it is, no reply.
[[nodiscard]] inline HRESULT InvokeCommand(MethodFrame& f, std::string_view command) {
  const CNode::CommandScope scope(f.Node(), command);
  return f.Node().InvokeImplementation(f.Descriptor(), nullptr);
}

// The member's implementation on an already formatted query: its reply read into outputs.
[[nodiscard]] inline HRESULT InvokeQuery(MethodFrame& f, std::string_view command, std::string_view responseFormat,
                                         io::ArgList& outputs) {
  const CNode::CommandScope scope(f.Node(), command, responseFormat);
  return f.Node().InvokeImplementation(f.Descriptor(), &outputs);
}

[[nodiscard]] inline HRESULT InvokeQuery(MethodFrame& f, const CommandSpec& query, io::ArgList& outputs) {
  return InvokeQuery(f, query.text, query.responseFormat, outputs);
}

// Formats the template with the arguments and sends it; no reply.
template <class... Args>
[[nodiscard]] HRESULT SendCommand(MethodFrame& f, std::string_view commandTemplate, const Args&... args) {
  std::string command;
  HX_RETURN_IF_FAILED(io::FormatCommand(&command, &f.Driver(), commandTemplate, detail::InputValue(args)...));
  return InvokeCommand(f, command);
}

// Formats the query with the arguments, sends it and parses the reply into *val.
template <class T, class... Args>
[[nodiscard]] HRESULT QueryValue(MethodFrame& f, std::string_view queryTemplate, std::string_view responseFormat,
                                 T* val, const Args&... args) {
  std::string command;
  HX_RETURN_IF_FAILED(io::FormatCommand(&command, &f.Driver(), queryTemplate, detail::InputValue(args)...));
  const io::FormatArg out[] = {detail::OutputArg(val)};
  io::ArgList outputs(out);
  return InvokeQuery(f, command, responseFormat, outputs);
}

// The same for a member's fixed query.
template <class T, class... Args>
[[nodiscard]] HRESULT QueryValue(MethodFrame& f, const CommandSpec& query, T* val, const Args&... args) {
  return QueryValue(f, query.text, query.responseFormat, val, args...);
}

// The safety envelope's test of a value about to be written: a refusal is reported and nothing is
// formatted or sent. A setting the envelope does not limit folds away; one it limits costs one
// test while no envelope is set.
template <class T>
[[nodiscard, gnu::always_inline]] inline HRESULT CheckSafety(MethodFrame& f, SafetySetting setting, const T& val) {
  if (setting == SafetySetting::kNone || !f.Driver().Safety().Any()) return S_OK;
  return f.Driver().CheckSafety(setting, static_cast<double>(detail::InputValue(val)));
}

// Each procedure below is one member's whole body (its Method is the member's own), so it is
// inlined into the member as the member's frame is.

// Simulating: the stored value, else the simulated default; live: the query (E_NOTIMPL for a
// feature the instrument lacks).
template <class T, class Method>
[[nodiscard, gnu::always_inline]] inline HRESULT GetCachedProperty(CNode& node, const Method& method, T* val,
                                                                   const PropertySpec<T>& spec) {
  return RunMember(node, method, {detail::ValueOut(spec, val)}, [&](MethodFrame& f) -> HRESULT {
    if (node.Simulate()) {
      CCacheEntry<T>* entry = detail::SimulatedEntry<T>(node, f.Descriptor());
      if (!entry) return E_UNEXPECTED;
      if (!entry->Read(val)) *val = spec.simulatedDefault;
      return S_OK;
    }
    if (!spec.supportedLive) return E_NOTIMPL;
    return QueryValue(f, spec.query, spec.responseFormat, val);
  });
}

// Simulating: stored (the simulated instrument takes any value; only a live one judges it);
// live: the write template.
template <class T, class Method>
[[nodiscard, gnu::always_inline]] inline HRESULT PutCachedProperty(CNode& node, const Method& method, T val,
                                                                   const PropertySpec<T>& spec) {
  return RunMember(node, method, {detail::ValueIn(spec, val)}, [&](MethodFrame& f) -> HRESULT {
    HX_RETURN_IF_FAILED(CheckSafety(f, spec.safety, val));
    if (node.Simulate()) {
      CCacheEntry<T>* entry = detail::SimulatedEntry<T>(node, f.Descriptor());
      if (!entry) return E_UNEXPECTED;
      entry->Store(val);
      return S_OK;
    }
    if (!spec.supportedLive) return E_NOTIMPL;
    return SendCommand(f, spec.writeTemplate, val);
  });
}

// A property that always goes to the instrument (no simulation step, no cache): simulating, the
// I/O session is not open and the call fails with the not-connected error.
template <class T, class Method>
[[nodiscard, gnu::always_inline]] inline HRESULT GetLiveProperty(CNode& node, const Method& method, T* val,
                                                                 const PropertySpec<T>& spec) {
  return RunMember(node, method, {detail::ValueOut(spec, val)},
                   [&](MethodFrame& f) { return QueryValue(f, spec.query, spec.responseFormat, val); });
}

template <class T, class Method>
[[nodiscard, gnu::always_inline]] inline HRESULT PutLiveProperty(CNode& node, const Method& method, T val,
                                                                 const PropertySpec<T>& spec) {
  return RunMember(node, method, {detail::ValueIn(spec, val)}, [&](MethodFrame& f) -> HRESULT {
    HX_RETURN_IF_FAILED(CheckSafety(f, spec.safety, val));
    return SendCommand(f, spec.writeTemplate, val);
  });
}

// A register read without a cache: simulating, the simulated default at once.
template <class T, class Method>
[[nodiscard, gnu::always_inline]] inline HRESULT GetUncachedProperty(CNode& node, const Method& method, T* val,
                                                                     const PropertySpec<T>& spec) {
  return RunMember(node, method, {detail::ValueOut(spec, val)}, [&](MethodFrame& f) -> HRESULT {
    if (node.Simulate()) {
      *val = spec.simulatedDefault;
      return S_OK;
    }
    return QueryValue(f, spec.query, spec.responseFormat, val);
  });
}

// A register write without a cache: simulating, accepted and not kept.
template <class T, class Method>
[[nodiscard, gnu::always_inline]] inline HRESULT PutUncachedProperty(CNode& node, const Method& method, T val,
                                                                     const PropertySpec<T>& spec) {
  return RunMember(node, method, {detail::ValueIn(spec, val)}, [&](MethodFrame& f) -> HRESULT {
    HX_RETURN_IF_FAILED(CheckSafety(f, spec.safety, val));
    if (node.Simulate()) return S_OK;
    return SendCommand(f, spec.writeTemplate, val);
  });
}

// A command without a reply and without a simulation step (simulating, it fails not-connected).
template <class Method>
[[nodiscard, gnu::always_inline]] inline HRESULT RunCommandMember(CNode& node, const Method& method,
                                                                  const CommandSpec& command) {
  return RunMember(node, method, {}, [&](MethodFrame& f) { return SendCommand(f, command.text); });
}

}  // namespace halvx::session
