// The running API method: its descriptor, and the interface through which the session tells it.
#pragma once

#include <string>

#include "halvx/com/guid.h"
#include "halvx/com/hresult.h"

namespace halvx::errors {

// Built once per API method (on its first call) and kept for the life of the process.
struct MethodDescriptor {
  MethodDescriptor(const IID& iid, std::string interfaceName, std::string methodName);

  IID interfaceId;
  std::string interfaceName;      // "IIviDCPwrOutput"
  std::string methodName;         // "put_VoltageLevel"
  std::string qualifiedName;      // "IIviDCPwrOutput.VoltageLevel": also the attribute-cache key
  std::size_t qualifiedNameHash;  // computed once, so that cache lookups need not hash per call
};

class ICallContextProvider {
 public:
  // The descriptor on top of the session's call-context stack; E_FAIL when no call is running.
  [[nodiscard]] virtual HRESULT GetCurrentCallContext(const MethodDescriptor** out) = 0;

 protected:
  ~ICallContextProvider() = default;
};

}  // namespace halvx::errors
