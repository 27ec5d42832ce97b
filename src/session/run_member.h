// RunMember: the steps every API member takes around what is its own (guard, frame, entry check,
// outputs, trace, result), so that a member is its descriptor, its parameters and its body.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <span>
#include <type_traits>

#include "errors/call_context.h"
#include "session/method_frame.h"
#include "trace/method_trace.h"

namespace halvx::session {

// How a member names its descriptor: the descriptor itself, or the function that builds it on
// the member's first call (HX_METHOD), so that building it, which allocates, runs inside the
// guard. RunMember and the generic procedures take either as it is, so that the common case (a
// built descriptor) costs a check of its static; MethodRef holds either for a helper that is no
// template.
template <class M>
concept BuildsMethod = std::is_invocable_r_v<const errors::MethodDescriptor&, const M&>;

template <class M>
const errors::MethodDescriptor& DescriptorOf(const M& method) {
  if constexpr (BuildsMethod<M>) {
    return method();
  } else {
    return method;
  }
}

class MethodRef {
 public:
  // Implicit, so that a member passes either form as it is.
  MethodRef(const errors::MethodDescriptor& descriptor) : descriptor_(&descriptor) {}
  template <class F>
  requires BuildsMethod<F> && std::is_convertible_v<F, const errors::MethodDescriptor& (*)()> MethodRef(const F& build)
      : build_(build) {}
  const errors::MethodDescriptor& operator()() const { return descriptor_ ? *descriptor_ : build_(); }

 private:
  const errors::MethodDescriptor* descriptor_ = nullptr;
  const errors::MethodDescriptor& (*build_)() = nullptr;
};

// When a member may run.
enum class MemberEntry : std::uint8_t {
  kInitialized,  // in an initialized session: nearly every member
  kAnyTime,      // also before Initialize (Initialize, Close, Initialized, the driver's constants)
  kDetached,     // also on a node cut off from its session (the getters of the interface tree)
};

using TraceList = std::initializer_list<trace::TraceParameter>;

// Runs body inside the member's frame: the entry check; the null check of the outputs and in/out
// values among params, then among untraced (pointers the trace does not show), each output zeroed
// once checked; the trace record with params; then body, whose result is the call's. body takes
// the frame or nothing. Nothing thrown leaves: an allocation failure is the out-of-memory report,
// anything else E_FAIL. Inline into the member, as the frame always was: the member's constant
// parameter list then folds into the checks and stores it stands for.
template <class Method, class Body>
[[nodiscard, gnu::always_inline]] inline HRESULT RunMember(CNode& node, const Method& method, MemberEntry entry,
                                                           TraceList params, TraceList untraced, Body&& body) noexcept {
  try {
    MethodFrame f(node, DescriptorOf(method));
    if (entry != MemberEntry::kDetached || f.Attached())
      HX_RETURN_IF_FAILED(f.Enter(/*requireInitialized=*/entry == MemberEntry::kInitialized));
    HX_RETURN_IF_FAILED(f.ClearOutputs(std::span(params.begin(), params.size())));
    if (untraced.size() != 0) HX_RETURN_IF_FAILED(f.ClearOutputs(std::span(untraced.begin(), untraced.size())));
    f.StartTrace(std::span(params.begin(), params.size()));
    if constexpr (std::is_invocable_v<Body&, MethodFrame&>) {
      return f.Return(body(f));
    } else {
      return f.Return(body());
    }
  } catch (const std::bad_alloc&) {
    // The frame is gone by now: the trace's end record and the call context were undone.
    return ReportUnwoundOutOfMemory();
  } catch (...) {
    return E_FAIL;
  }
}

template <class Method, class Body>
[[nodiscard, gnu::always_inline]] inline HRESULT RunMember(CNode& node, const Method& method, MemberEntry entry,
                                                           TraceList params, Body&& body) noexcept {
  return RunMember(node, method, entry, params, {}, static_cast<Body&&>(body));
}

template <class Method, class Body>
[[nodiscard, gnu::always_inline]] inline HRESULT RunMember(CNode& node, const Method& method, TraceList params,
                                                           Body&& body) noexcept {
  return RunMember(node, method, MemberEntry::kInitialized, params, {}, static_cast<Body&&>(body));
}

}  // namespace halvx::session
