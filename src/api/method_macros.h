// Member definitions that differ only in their data: the descriptor, then one generic procedure.
#pragma once

#include "errors/call_context.h"
#include "session/method_frame.h"

// The per-method descriptor: built on the method's first call, kept for the process. Its strings
// are allocated then, so it is always declared inside the member's HX_API_GUARD_BEGIN/END.
#define HX_METHOD(Itf, Method) \
  static const ::halvx::errors::MethodDescriptor kMethod(IidOf<Itf>(), #Itf, #Method)

// A property getter or setter of Class on interface Itf, served by Procedure with the row spec.
#define HX_PROPERTY_GET(Class, Itf, Member, T, Procedure, spec) \
  HRESULT Class::Itf##_get_##Member(T* Val) {                   \
    HX_API_GUARD_BEGIN                                          \
    HX_METHOD(Itf, get_##Member);                               \
    return Procedure(*this, kMethod, Val, spec);                \
    HX_API_GUARD_END                                            \
  }
#define HX_PROPERTY_PUT(Class, Itf, Member, T, Procedure, spec) \
  HRESULT Class::Itf##_put_##Member(T val) {                    \
    HX_API_GUARD_BEGIN                                          \
    HX_METHOD(Itf, put_##Member);                               \
    return Procedure(*this, kMethod, val, spec);                \
    HX_API_GUARD_END                                            \
  }
// A method that sends one fixed command.
#define HX_COMMAND_METHOD(Class, Itf, Method, command)                  \
  HRESULT Class::Itf##_##Method() {                                     \
    HX_API_GUARD_BEGIN                                                  \
    HX_METHOD(Itf, Method);                                             \
    return ::halvx::session::RunCommandMember(*this, kMethod, command); \
    HX_API_GUARD_END                                                    \
  }
