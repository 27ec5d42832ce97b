// VisaErrorText over the VISA layer's own status table, so the texts have one source.
#include "ivic/visa_error_text.h"

#include "platform/visa/visa_status.h"

namespace halvx::ivic {

std::string_view VisaErrorText(std::int32_t code) {
  if (code >= 0) return {};
  const visa::StatusInfo* info = visa::FindStatus(static_cast<HRESULT>(code));
  return info ? info->description : std::string_view();
}

}  // namespace halvx::ivic
