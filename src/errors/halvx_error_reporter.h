// CHalvexErrorReporter: the driver's error reporter, one operation per message of its table.
#pragma once

#include <span>
#include <string_view>

#include "errors/error_reporter_base.h"

namespace halvx::errors {

// ProgID used by the constructor when the caller gives none.
inline constexpr std::string_view kHalvexProgId = "Halvex.Halvex";
// A UTF-16 literal, published as the help file with every RaiseErrorInfo.
inline constexpr const char16_t* kHalvexHelpFile = u"Halvex.chm";

// Each override maps one operation to a message id and its inserts, and the base class formats and
// publishes the message. Forms that take no method name get it from the context provider's running
// call. When no call is running, these forms return the provider's failure instead of a report.
// The class is final, so these overrides end the chain.
class CHalvexErrorReporter final : public CErrorReporter {
 public:
  // driverClass is the CLSID of the driver class and progId its ProgID; messages defaults to the
  // driver's own table.
  CHalvexErrorReporter(const CLSID& driverClass, ICallContextProvider* contextProvider,
                       std::string_view progId = kHalvexProgId,
                       std::span<const MessageEntry> messages = DriverMessageTable());

  // The thread's pending error information (left by the failing I/O call) is taken, and its
  // description becomes insert %1.
  [[nodiscard]] HRESULT ReportIoError(std::string_view extra) override;
  // Same path as ReportIoError, using the timeout message.
  [[nodiscard]] HRESULT ReportIoTimeout(std::string_view extra) override;
  // feature is inserted as %1.
  [[nodiscard]] HRESULT ReportModelNotSupported(std::string_view feature, std::string_view extra) override;
  // The method name comes from the running call.
  [[nodiscard]] HRESULT ReportFunctionNotSupported(std::string_view extra) override;
  // Uses the given method name and skips the context lookup.
  [[nodiscard]] HRESULT ReportFunctionNotSupported(std::string_view method, std::string_view extra) override;
  // Uses the running method's name as the property insert.
  [[nodiscard]] HRESULT ReportAttributeNotSupported(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportAttributeNotSupported(std::string_view property, std::string_view extra) override;
  // Parameter-only forms take the method name from the running call. true and false values become
  // "True" and "False".
  [[nodiscard]] HRESULT ReportInvalidValue(std::string_view parameter, VARIANT_BOOL value,
                                           std::string_view extra) override;
  // A null format selects "%d". A given format must match the type passed to snprintf.
  [[nodiscard]] HRESULT ReportInvalidValue(std::string_view parameter, LONG value, const char* format,
                                           std::string_view extra) override;
  // A null format selects "%lld".
  [[nodiscard]] HRESULT ReportInvalidValue(std::string_view parameter, LONGLONG value, const char* format,
                                           std::string_view extra) override;
  // A null format selects "%.15g". Any number text is cut to 511 characters.
  [[nodiscard]] HRESULT ReportInvalidValue(std::string_view parameter, double value, const char* format,
                                           std::string_view extra) override;
  // The BSTR is converted to UTF-8 before it is inserted.
  [[nodiscard]] HRESULT ReportInvalidValue(std::string_view parameter, BSTR value, std::string_view extra) override;
  [[nodiscard]] HRESULT ReportInvalidValue(std::string_view parameter, std::string_view value,
                                           std::string_view extra) override;
  // Forms with an explicit method do not need a running call.
  [[nodiscard]] HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, VARIANT_BOOL value,
                                           std::string_view extra) override;
  [[nodiscard]] HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, LONG value,
                                           const char* format, std::string_view extra) override;
  [[nodiscard]] HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, LONGLONG value,
                                           const char* format, std::string_view extra) override;
  [[nodiscard]] HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, double value,
                                           const char* format, std::string_view extra) override;
  [[nodiscard]] HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, BSTR value,
                                           std::string_view extra) override;
  // Every value form ends here. The inserts are value, method and parameter.
  [[nodiscard]] HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, std::string_view value,
                                           std::string_view extra) override;
  // name fills %1 of the option-name text.
  [[nodiscard]] HRESULT ReportBadOptionName(std::string_view name, std::string_view extra) override;
  [[nodiscard]] HRESULT ReportBadOptionValue(std::string_view value, std::string_view extra) override;
  // repCapName fills %1.
  [[nodiscard]] HRESULT ReportInvalidNumberOfLevelsInSelector(std::string_view repCapName,
                                                              std::string_view extra) override;
  [[nodiscard]] HRESULT ReportInvalidRangeInSelector(std::string_view range, std::string_view repCapName,
                                                     std::string_view extra) override;
  // Takes the method from the running call, then uses the explicit form.
  [[nodiscard]] HRESULT ReportNullPointer(std::string_view parameter, std::string_view extra) override;
  [[nodiscard]] HRESULT ReportNullPointer(std::string_view method, std::string_view parameter,
                                          std::string_view extra) override;
  // Takes the method from the running call. The insert order is value, parameter, method.
  [[nodiscard]] HRESULT ReportValueNotSupported(std::string_view value, std::string_view parameter,
                                                std::string_view extra) override;
  [[nodiscard]] HRESULT ReportValueNotSupported(std::string_view value, std::string_view parameter,
                                                std::string_view method, std::string_view extra) override;
  // The operations from here to ReportTriggerNotSoftware use messages without inserts. Only extra
  // is passed on.
  [[nodiscard]] HRESULT ReportAlreadyInitialized(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportBadlyFormedSelector(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportCannotChangeSimulationState(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportCannotOpenFile(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportCannotRecover(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportChannelNameRequired(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportFileNotFound(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportIdQueryFailed(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportInstrumentStatus(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportInvalidFileFormat(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportInvalidPathName(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportMissingOptionName(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportMissingOptionValue(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportNotInitialized(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportOperationPending(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportOutOfMemory(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportReadingFile(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportResetFailed(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportResourceUnknown(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportStatusNotAvailable(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportTooManyOpenFiles(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportUnexpectedResponse(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportUnknownChannelName(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportUnknownNameInSelector(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportUnknownPhysicalIdentifier(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportWritingFile(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportErrorQueryNotSupported(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportIdQueryNotSupported(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportResetNotSupported(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportRevisionQueryNotSupported(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportSelfTestNotSupported(std::string_view extra) override;
  [[nodiscard]] HRESULT ReportTriggerNotSoftware(std::string_view extra) override;
  // Publishes text with the code and help context of id (E_UNEXPECTED for ids outside 1 to 46)
  // and the running method's interface id.
  [[nodiscard]] HRESULT RaiseErrorInfo(int id, std::string_view text) override;

 private:
  // Takes and clears the thread's pending error information, so the information never carries over
  // into a later report.
  [[nodiscard]] HRESULT ReportPendingIo(int id, std::string_view extra);
  // Fails when no method is running.
  [[nodiscard]] HRESULT ReportForCurrentMethod(int id, std::string_view extra);
};

}  // namespace halvx::errors
