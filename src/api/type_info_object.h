// The type information object a class hands out through IProvideClassInfo.
#pragma once

#include <string_view>

#include "halvx/com/class_info.h"

namespace halvx::api {

// A new ITypeInfo for the named class of the type library; E_INVALIDARG when there is none.
[[nodiscard]] HRESULT CreateClassTypeInfo(std::string_view coclassName, ITypeInfo** info);

}  // namespace halvx::api
