// The not-initialized report of a frame that has no session to report through.
#include "session/method_frame.h"

#include "errors/message_ids.h"
#include "errors/message_table.h"
#include "errors/publish_error_info.h"
#include "halvx/result_codes.h"

namespace halvx::session {

HRESULT MethodFrame::ReportDetached() {
  const errors::MessageEntry* entry = errors::FindMessage(errors::DriverMessageTable(), errors::kMsgNotInitialized);
  const std::u16string text = com::Utf8ToUtf16(entry ? std::string_view(entry->text) : std::string_view());
  return errors::PublishErrorInfo(u"Halvex.Halvex", text.c_str(), 0, nullptr, descriptor_.interfaceId,
                                  E_IVI_NOT_INITIALIZED);
}

}  // namespace halvx::session
