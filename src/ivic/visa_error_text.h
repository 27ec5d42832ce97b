// The VISA layer's errors as the IVI-C layer passes them on, behind a header of its own: halvx.h
// and that layer's header both name VI_SUCCESS, so no file includes the two.
#pragma once

#include <cstdint>
#include <string_view>

namespace halvx::ivic {

// The VISA layer's description of an error status it produces (0xBFFFxxxx); empty otherwise.
std::string_view VisaErrorText(std::int32_t code);

}  // namespace halvx::ivic
