// The per-message operations of the driver's error reporter and its id-to-code publishing.
#include "errors/halvx_error_reporter.h"

#include <algorithm>
#include <cstdio>

#include "errors/message_ids.h"
#include "halvx/com/com_ptr.h"
#include "halvx/com/error_info.h"

namespace halvx::errors {
namespace {

// Large enough for any double written with "%f"; longer text is cut.
constexpr std::size_t kNumberTextSize = 512;
using NumberText = char[kNumberTextSize];

// Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE. The returned views point at
// string literals, so they stay valid after the call.
std::string_view BooleanText(VARIANT_BOOL value) { return value != VARIANT_FALSE ? "True" : "False"; }

// Writes value into the caller's buffer and returns a view of it. The view is valid only while
// that buffer lives, so each caller declares the buffer in its own frame and uses the view within
// the same statement. A null format selects the type's fallback format. The format must match T,
// because snprintf does not check it.
template <class T>
std::string_view NumberToText(NumberText& buffer, const char* format, const char* fallback, T value) {
  // snprintf returns the length the full text would have had, which can be larger than the buffer
  // when the text is cut.
  const int written = std::snprintf(buffer, kNumberTextSize, format ? format : fallback, value);
  // An encoding failure gives an empty view, so the insert becomes empty text and the report still
  // goes out.
  if (written < 0) return {};
  // Clamps to what actually fits, not counting the terminating NUL. For example, a result of 600
  // characters gives a view of the first 511.
  return {buffer, std::min(static_cast<std::size_t>(written), kNumberTextSize - 1)};
}

}  // namespace

// The base constructor takes progId before contextProvider, so the order differs from this
// constructor's parameter list.
CHalvexErrorReporter::CHalvexErrorReporter(const CLSID& driverClass, ICallContextProvider* contextProvider,
                                           std::string_view progId, std::span<const MessageEntry> messages)
    : CErrorReporter(driverClass, progId, contextProvider, messages) {}

// The text is published as given and does not go through the table's insert formatting. An id
// outside the table gets E_UNEXPECTED and help context 0 from LookupMessageCode.
HRESULT CHalvexErrorReporter::RaiseErrorInfo(int id, std::string_view text) {
  const MethodDescriptor* context = nullptr;
  // Without a running method there is no interface id to publish. The provider's failure result is
  // returned and nothing is published.
  HX_RETURN_IF_FAILED(CurrentCallContext(&context));
  const MessageCode code = LookupMessageCode(id);
  return Publish(text, code.helpContext, kHalvexHelpFile, context->interfaceId, code.code);
}

HRESULT CHalvexErrorReporter::ReportPendingIo(int id, std::string_view extra) {
  // Taking the pending information also clears it, so it cannot outlive this report.
  // No pending information (or a description that cannot be read) is an empty insert.
  ComPtr<IErrorInfo> pending;
  (void)GetErrorInfo(0, pending.ReleaseAndGetAddressOf());
  // The description stays empty when no information is pending or GetDescription fails, because
  // both results are ignored.
  com::Bstr description;
  if (pending) (void)pending->GetDescription(description.Receive());
  // The converted text is kept in a named string so that the view in inserts stays valid for the
  // whole report.
  const std::string insert = description.Utf8();
  const std::string_view inserts[] = {insert};
  return ReportErrorWithInfoV(id, extra, inserts);
}

// Uses the running method's name as insert %1, for messages whose caller gives no name. If the
// context lookup fails, that failure is returned and no message is produced.
HRESULT CHalvexErrorReporter::ReportForCurrentMethod(int id, std::string_view extra) {
  const MethodDescriptor* context = nullptr;
  HX_RETURN_IF_FAILED(CurrentCallContext(&context));
  return ReportErrorWithInfo(id, extra, {context->methodName});
}

// Differs from ReportIoTimeout only in the message id. Both table texts put the pending
// description at %1.
HRESULT CHalvexErrorReporter::ReportIoError(std::string_view extra) { return ReportPendingIo(kMsgIoGeneral, extra); }

HRESULT CHalvexErrorReporter::ReportIoTimeout(std::string_view extra) { return ReportPendingIo(kMsgIoTimeout, extra); }

// feature fills %1 of the model text, which carries the I/O help context.
HRESULT CHalvexErrorReporter::ReportModelNotSupported(std::string_view feature, std::string_view extra) {
  return ReportErrorWithInfo(kMsgModelNotSupported, extra, {feature});
}

HRESULT CHalvexErrorReporter::ReportFunctionNotSupported(std::string_view extra) {
  return ReportForCurrentMethod(kMsgFunctionNotSupported, extra);
}

HRESULT CHalvexErrorReporter::ReportFunctionNotSupported(std::string_view method, std::string_view extra) {
  return ReportErrorWithInfo(kMsgFunctionNotSupported, extra, {method});
}

// The attribute message calls %1 a property, but this form fills it with the running method's
// name.
HRESULT CHalvexErrorReporter::ReportAttributeNotSupported(std::string_view extra) {
  return ReportForCurrentMethod(kMsgAttributeNotSupported, extra);
}

HRESULT CHalvexErrorReporter::ReportAttributeNotSupported(std::string_view property, std::string_view extra) {
  return ReportErrorWithInfo(kMsgAttributeNotSupported, extra, {property});
}

// Invalid value: every form writes the value as text and ends in the narrow form with a method.
HRESULT CHalvexErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter,
                                                 std::string_view value, std::string_view extra) {
  // Insert order is value, method, parameter, matching "'%1' for method '%2', parameter '%3'". It
  // is not the order of this method's arguments.
  return ReportErrorWithInfo(kMsgInvalidValue, extra, {value, method, parameter});
}

// Every parameter-only form ends here. It fails with the provider's result when no method is
// running.
HRESULT CHalvexErrorReporter::ReportInvalidValue(std::string_view parameter, std::string_view value,
                                                 std::string_view extra) {
  const MethodDescriptor* context = nullptr;
  HX_RETURN_IF_FAILED(CurrentCallContext(&context));
  return ReportInvalidValue(context->methodName, parameter, value, extra);
}

HRESULT CHalvexErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter,
                                                 VARIANT_BOOL value, std::string_view extra) {
  return ReportInvalidValue(method, parameter, BooleanText(value), extra);
}

HRESULT CHalvexErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter, LONG value,
                                                 const char* format, std::string_view extra) {
  // The buffer lives in this frame, so the view stays valid through the nested call. Example: a
  // value of 42 with a null format goes through "%d" and becomes "42".
  NumberText buffer;
  return ReportInvalidValue(method, parameter, NumberToText(buffer, format, "%d", value), extra);
}

HRESULT CHalvexErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter, LONGLONG value,
                                                 const char* format, std::string_view extra) {
  NumberText buffer;
  // The cast gives snprintf an argument of exactly long long, as "%lld" expects.
  return ReportInvalidValue(method, parameter, NumberToText(buffer, format, "%lld", static_cast<long long>(value)),
                            extra);
}

HRESULT CHalvexErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter, double value,
                                                 const char* format, std::string_view extra) {
  NumberText buffer;
  // The fallback keeps 15 significant digits. For example, 0.1 becomes "0.1" and 1e20 becomes
  // "1e+20".
  return ReportInvalidValue(method, parameter, NumberToText(buffer, format, "%.15g", value), extra);
}

HRESULT CHalvexErrorReporter::ReportInvalidValue(std::string_view method, std::string_view parameter, BSTR value,
                                                 std::string_view extra) {
  // The converted temporary lives until the end of this full statement, which covers the whole
  // nested report.
  return ReportInvalidValue(method, parameter, std::string_view(com::Utf8FromBstr(value)), extra);
}

HRESULT CHalvexErrorReporter::ReportInvalidValue(std::string_view parameter, VARIANT_BOOL value,
                                                 std::string_view extra) {
  // Goes to the parameter-only text form, which fetches the running method's name.
  return ReportInvalidValue(parameter, BooleanText(value), extra);
}

HRESULT CHalvexErrorReporter::ReportInvalidValue(std::string_view parameter, LONG value, const char* format,
                                                 std::string_view extra) {
  NumberText buffer;
  // Same conversion as the method form, then the context lookup at the parameter-only text form.
  return ReportInvalidValue(parameter, NumberToText(buffer, format, "%d", value), extra);
}

HRESULT CHalvexErrorReporter::ReportInvalidValue(std::string_view parameter, LONGLONG value, const char* format,
                                                 std::string_view extra) {
  NumberText buffer;
  return ReportInvalidValue(parameter, NumberToText(buffer, format, "%lld", static_cast<long long>(value)), extra);
}

HRESULT CHalvexErrorReporter::ReportInvalidValue(std::string_view parameter, double value, const char* format,
                                                 std::string_view extra) {
  NumberText buffer;
  return ReportInvalidValue(parameter, NumberToText(buffer, format, "%.15g", value), extra);
}

HRESULT CHalvexErrorReporter::ReportInvalidValue(std::string_view parameter, BSTR value, std::string_view extra) {
  // The conversion's temporary lasts through the nested call, which then looks up the running
  // method.
  return ReportInvalidValue(parameter, std::string_view(com::Utf8FromBstr(value)), extra);
}

HRESULT CHalvexErrorReporter::ReportBadOptionName(std::string_view name, std::string_view extra) {
  return ReportErrorWithInfo(kMsgBadOptionName, extra, {name});
}

HRESULT CHalvexErrorReporter::ReportBadOptionValue(std::string_view value, std::string_view extra) {
  return ReportErrorWithInfo(kMsgBadOptionValue, extra, {value});
}

HRESULT CHalvexErrorReporter::ReportInvalidNumberOfLevelsInSelector(std::string_view repCapName,
                                                                    std::string_view extra) {
  return ReportErrorWithInfo(kMsgInvalidNumberOfLevelsInSelector, extra, {repCapName});
}

HRESULT CHalvexErrorReporter::ReportInvalidRangeInSelector(std::string_view range, std::string_view repCapName,
                                                           std::string_view extra) {
  // range fills %1 and repCapName fills %2.
  return ReportErrorWithInfo(kMsgInvalidRangeInSelector, extra, {range, repCapName});
}

HRESULT CHalvexErrorReporter::ReportNullPointer(std::string_view parameter, std::string_view extra) {
  const MethodDescriptor* context = nullptr;
  HX_RETURN_IF_FAILED(CurrentCallContext(&context));
  // If no method is running, the provider's failure is returned before any message is built.
  return ReportNullPointer(context->methodName, parameter, extra);
}

HRESULT CHalvexErrorReporter::ReportNullPointer(std::string_view method, std::string_view parameter,
                                                std::string_view extra) {
  // method fills %1 and parameter fills %2.
  return ReportErrorWithInfo(kMsgNullPointer, extra, {method, parameter});
}

HRESULT CHalvexErrorReporter::ReportValueNotSupported(std::string_view value, std::string_view parameter,
                                                      std::string_view extra) {
  const MethodDescriptor* context = nullptr;
  HX_RETURN_IF_FAILED(CurrentCallContext(&context));
  return ReportValueNotSupported(value, parameter, context->methodName, extra);
}

HRESULT CHalvexErrorReporter::ReportValueNotSupported(std::string_view value, std::string_view parameter,
                                                      std::string_view method, std::string_view extra) {
  // value, parameter and method fill %1, %2 and %3 in that order.
  return ReportErrorWithInfo(kMsgValueNotSupported, extra, {value, parameter, method});
}

// Messages without inserts.
HRESULT CHalvexErrorReporter::ReportAlreadyInitialized(std::string_view extra) {
  // An empty insert list works only because these table texts use no %n. A text that did would
  // fail in FormatMessageText.
  return ReportErrorWithInfo(kMsgAlreadyInitialized, extra, {});
}

HRESULT CHalvexErrorReporter::ReportBadlyFormedSelector(std::string_view extra) {
  return ReportErrorWithInfo(kMsgBadlyFormedSelector, extra, {});
}

HRESULT CHalvexErrorReporter::ReportCannotChangeSimulationState(std::string_view extra) {
  // The id for this message is kMsgSimulationStateUnchangeable, a different name from the method.
  return ReportErrorWithInfo(kMsgSimulationStateUnchangeable, extra, {});
}

HRESULT CHalvexErrorReporter::ReportCannotOpenFile(std::string_view extra) {
  return ReportErrorWithInfo(kMsgCannotOpenFile, extra, {});
}

HRESULT CHalvexErrorReporter::ReportCannotRecover(std::string_view extra) {
  return ReportErrorWithInfo(kMsgCannotRecover, extra, {});
}

HRESULT CHalvexErrorReporter::ReportChannelNameRequired(std::string_view extra) {
  return ReportErrorWithInfo(kMsgChannelNameRequired, extra, {});
}

HRESULT CHalvexErrorReporter::ReportFileNotFound(std::string_view extra) {
  return ReportErrorWithInfo(kMsgFileNotFound, extra, {});
}

HRESULT CHalvexErrorReporter::ReportIdQueryFailed(std::string_view extra) {
  return ReportErrorWithInfo(kMsgIdQueryFailed, extra, {});
}

HRESULT CHalvexErrorReporter::ReportInstrumentStatus(std::string_view extra) {
  return ReportErrorWithInfo(kMsgInstrumentStatus, extra, {});
}

HRESULT CHalvexErrorReporter::ReportInvalidFileFormat(std::string_view extra) {
  return ReportErrorWithInfo(kMsgInvalidFileFormat, extra, {});
}

HRESULT CHalvexErrorReporter::ReportInvalidPathName(std::string_view extra) {
  return ReportErrorWithInfo(kMsgInvalidPathName, extra, {});
}

HRESULT CHalvexErrorReporter::ReportMissingOptionName(std::string_view extra) {
  return ReportErrorWithInfo(kMsgMissingOptionName, extra, {});
}

HRESULT CHalvexErrorReporter::ReportMissingOptionValue(std::string_view extra) {
  return ReportErrorWithInfo(kMsgMissingOptionValue, extra, {});
}

HRESULT CHalvexErrorReporter::ReportNotInitialized(std::string_view extra) {
  return ReportErrorWithInfo(kMsgNotInitialized, extra, {});
}

HRESULT CHalvexErrorReporter::ReportOperationPending(std::string_view extra) {
  return ReportErrorWithInfo(kMsgOperationPending, extra, {});
}

HRESULT CHalvexErrorReporter::ReportOutOfMemory(std::string_view extra) {
  return ReportErrorWithInfo(kMsgOutOfMemory, extra, {});
}

HRESULT CHalvexErrorReporter::ReportReadingFile(std::string_view extra) {
  return ReportErrorWithInfo(kMsgReadingFile, extra, {});
}

HRESULT CHalvexErrorReporter::ReportResetFailed(std::string_view extra) {
  return ReportErrorWithInfo(kMsgResetFailed, extra, {});
}

HRESULT CHalvexErrorReporter::ReportResourceUnknown(std::string_view extra) {
  return ReportErrorWithInfo(kMsgResourceUnknown, extra, {});
}

HRESULT CHalvexErrorReporter::ReportStatusNotAvailable(std::string_view extra) {
  return ReportErrorWithInfo(kMsgStatusNotAvailable, extra, {});
}

HRESULT CHalvexErrorReporter::ReportTooManyOpenFiles(std::string_view extra) {
  return ReportErrorWithInfo(kMsgTooManyOpenFiles, extra, {});
}

HRESULT CHalvexErrorReporter::ReportUnexpectedResponse(std::string_view extra) {
  return ReportErrorWithInfo(kMsgUnexpectedResponse, extra, {});
}

HRESULT CHalvexErrorReporter::ReportUnknownChannelName(std::string_view extra) {
  return ReportErrorWithInfo(kMsgUnknownChannelName, extra, {});
}

HRESULT CHalvexErrorReporter::ReportUnknownNameInSelector(std::string_view extra) {
  return ReportErrorWithInfo(kMsgUnknownNameInSelector, extra, {});
}

HRESULT CHalvexErrorReporter::ReportUnknownPhysicalIdentifier(std::string_view extra) {
  return ReportErrorWithInfo(kMsgUnknownPhysicalIdentifier, extra, {});
}

HRESULT CHalvexErrorReporter::ReportWritingFile(std::string_view extra) {
  return ReportErrorWithInfo(kMsgWritingFile, extra, {});
}

// The not-supported messages map to S_IVI_NSUP_ codes in the table, not E_IVI_ codes.
HRESULT CHalvexErrorReporter::ReportErrorQueryNotSupported(std::string_view extra) {
  return ReportErrorWithInfo(kMsgErrorQueryNotSupported, extra, {});
}

HRESULT CHalvexErrorReporter::ReportIdQueryNotSupported(std::string_view extra) {
  return ReportErrorWithInfo(kMsgIdQueryNotSupported, extra, {});
}

HRESULT CHalvexErrorReporter::ReportResetNotSupported(std::string_view extra) {
  return ReportErrorWithInfo(kMsgResetNotSupported, extra, {});
}

HRESULT CHalvexErrorReporter::ReportRevisionQueryNotSupported(std::string_view extra) {
  return ReportErrorWithInfo(kMsgRevisionQueryNotSupported, extra, {});
}

HRESULT CHalvexErrorReporter::ReportSelfTestNotSupported(std::string_view extra) {
  return ReportErrorWithInfo(kMsgSelfTestNotSupported, extra, {});
}

// The only message here that carries the trigger help context.
HRESULT CHalvexErrorReporter::ReportTriggerNotSoftware(std::string_view extra) {
  return ReportErrorWithInfo(kMsgTriggerNotSoftware, extra, {});
}

}  // namespace halvx::errors
