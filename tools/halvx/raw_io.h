// A raw message to the instrument and a raw reply from it, past the driver's command layer.
#pragma once

#include <string>

#include "halvx.h"

namespace halvx::cli {

// Writes text as one message, with a newline added unless it ends in one.
ViStatus WriteMessage(ViSession vi, std::string text);
// Reads one reply (up to 64 KiB), without its trailing line break.
ViStatus ReadMessage(ViSession vi, std::string* reply);

}  // namespace halvx::cli
