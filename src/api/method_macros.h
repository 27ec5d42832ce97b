// The per-method descriptor: built on the method's first call, kept for the process.
#pragma once

#include "errors/call_context.h"

#define HX_METHOD(Itf, Method) \
  static const ::halvx::errors::MethodDescriptor kMethod(IidOf<Itf>(), #Itf, #Method)
