// GetEnumCommandConverter: which converter serves an enumeration name inside an API member.
#pragma once

#include <string_view>

#include "enums/enum_command.h"

namespace halvx::enums {

// name: the enumeration name of a format directive (case-insensitive). key: the qualified name
// of the API member now executing ("IIviDCPwrOutput.TriggerSource"), case-insensitive; empty
// when no call is in progress, which selects the first converter of the name's row. Null when
// no converter serves the pair. Converters live until the process ends.
const IEnumCommandConverter* GetEnumCommandConverter(std::string_view name, std::string_view key);

}  // namespace halvx::enums
