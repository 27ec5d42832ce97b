// Member definitions: the descriptor of a member, and the members that are their row and one
// generic procedure.
#pragma once

#include "errors/call_context.h"
#include "session/property_procedures.h"
#include "session/run_member.h"

// The member's descriptor, built on the member's first call and kept for the process. Its
// strings allocate, so it is handed over as the function that builds it and RunMember calls that
// inside the member's guard.
#define HX_METHOD(Itf, Method)                                                              \
  []() -> const ::halvx::errors::MethodDescriptor& {                                        \
    static const ::halvx::errors::MethodDescriptor descriptor(IidOf<Itf>(), #Itf, #Method); \
    return descriptor;                                                                      \
  }

// A property getter or setter of Class on interface Itf, served by Procedure with the row spec.
#define HX_PROPERTY_GET(Class, Itf, Member, T, Procedure, spec) \
  HRESULT Class::Itf##_get_##Member(T* Val) { return Procedure(*this, HX_METHOD(Itf, get_##Member), Val, spec); }
#define HX_PROPERTY_PUT(Class, Itf, Member, T, Procedure, spec) \
  HRESULT Class::Itf##_put_##Member(T val) { return Procedure(*this, HX_METHOD(Itf, put_##Member), val, spec); }
// A method that sends the fixed command of its row.
#define HX_COMMAND_METHOD(Class, Itf, Method, spec) \
  HRESULT Class::Itf##_##Method() { return ::halvx::session::RunCommandMember(*this, HX_METHOD(Itf, Method), spec); }
