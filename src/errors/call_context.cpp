// MethodDescriptor: the qualified name of an API method, built once from its interface and name.
#include "errors/call_context.h"

#include <functional>
#include <string_view>
#include <utility>

namespace halvx::errors {
namespace {

// Property accessors share their member key with the attribute cache, so "get_"/"put_" go.
std::string_view MemberName(std::string_view methodName) {
  const std::string_view prefix = methodName.substr(0, 4);
  if (prefix == "get_" || prefix == "put_") return methodName.substr(4);
  return methodName;
}

}  // namespace

MethodDescriptor::MethodDescriptor(const IID& iid, std::string interfaceName, std::string methodName)
    : interfaceId(iid), interfaceName(std::move(interfaceName)), methodName(std::move(methodName)) {
  const std::string_view member = MemberName(this->methodName);
  qualifiedName.reserve(this->interfaceName.size() + 1 + member.size());
  qualifiedName.append(this->interfaceName).append(1, '.').append(member);
  qualifiedNameHash = std::hash<std::string_view>{}(qualifiedName);
}

}  // namespace halvx::errors
