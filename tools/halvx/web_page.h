// The live view's HTML page (`monitor --serve`): self-contained, no resource from elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace halvx::cli {

// The page for one instrument, its name shown in the title.
std::string LiveViewPage(std::string_view instrument);

}  // namespace halvx::cli
