// The reports a frame makes without a session's reporter: the not-initialized error of a node cut
// off from its session, and the out-of-memory error of a member that an allocation failure unwound.
#include "session/method_frame.h"

#include <string>

#include "errors/halvx_error_reporter.h"
#include "errors/message_ids.h"
#include "errors/message_table.h"
#include "errors/publish_error_info.h"

namespace halvx::session {
namespace {

// Converted once, while memory is plentiful (the driver's construction asks first), so that a
// report made because an allocation failed needs none of its own beyond the error record.
struct FrameTexts {
  std::u16string source;
  std::u16string notInitialized;
  std::u16string outOfMemory;
};

std::u16string TableText(int id) {
  const errors::MessageEntry* entry = errors::FindMessage(errors::DriverMessageTable(), id);
  return com::Utf8ToUtf16(entry ? entry->text : std::string_view());
}

const FrameTexts& Texts() {
  static const FrameTexts texts{com::Utf8ToUtf16(errors::kHalvexProgId), TableText(errors::kMsgNotInitialized),
                                TableText(errors::kMsgOutOfMemory)};
  return texts;
}

}  // namespace

void PrepareFrameReports() { (void)Texts(); }

HRESULT MethodFrame::ReportDetached() {
  const FrameTexts& texts = Texts();
  return errors::PublishErrorInfo(texts.source.c_str(), texts.notInitialized.c_str(), 0, nullptr,
                                  descriptor_.interfaceId, E_IVI_NOT_INITIALIZED);
}

HRESULT MethodFrame::ReportNullOutput(const char* parameter) {
  if (!driver_) return Return(E_POINTER);
  return Return(driver_->Reporter().ReportNullPointer(descriptor_.methodName, parameter, ""));
}

HRESULT ReportUnwoundOutOfMemory() noexcept {
  try {
    const FrameTexts& texts = Texts();
    // The frame is gone, and with it the running method: the record names no interface.
    return errors::PublishErrorInfo(texts.source.c_str(), texts.outOfMemory.c_str(), 0, nullptr, GUID_NULL,
                                    E_IVI_OUT_OF_MEMORY);
  } catch (...) {
    return E_IVI_OUT_OF_MEMORY;
  }
}

}  // namespace halvx::session
