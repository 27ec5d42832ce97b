// The getters of the interface tree (Outputs, System, Status ... on the driver; Status and its
// registers on the output): another interface of the same object, with a new reference.
#pragma once

#include "halvx/com/object.h"
#include "session/run_member.h"
#include "trace/method_trace.h"

namespace halvx::api {

// The object queries itself for I. These getters answer before Initialize and also on an output
// a client kept after its session went away; their trace shows no parameter.
template <class Self, class Method, class I>
[[nodiscard]] HRESULT GetChildInterface(Self& self, const Method& method, I** val) {
  return session::RunMember(self, method, session::MemberEntry::kDetached, {}, {trace::Out("val", val)}, [&] {
    // The first interface of the object's map answers for its identity, as QueryInterface does.
    auto* identity = static_cast<IUnknown*>(Self::InterfaceMap().front().cast(&self));
    return identity->QueryInterface(val);
  });
}

}  // namespace halvx::api
