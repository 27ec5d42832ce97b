// CHalvexErrorReporter: the driver's error reporter, one operation per message of its table.
#pragma once

#include <span>
#include <string_view>

#include "errors/error_reporter_base.h"

namespace halvx::errors {

inline constexpr std::string_view kHalvexProgId = "Halvex.Halvex";
inline constexpr const char16_t* kHalvexHelpFile = u"Halvex.chm";

class CHalvexErrorReporter final : public CErrorReporter {
 public:
  // driverClass is the CLSID of the driver class and progId its ProgID; messages defaults to the
  // driver's own table.
  CHalvexErrorReporter(const CLSID& driverClass, ICallContextProvider* contextProvider,
                       std::string_view progId = kHalvexProgId,
                       std::span<const MessageEntry> messages = DriverMessageTable());

  // The thread's pending error information (left by the failing I/O call) is taken, and its
  // description becomes insert %1.
  HRESULT ReportIoError(std::string_view extra) override;
  HRESULT ReportIoTimeout(std::string_view extra) override;
  HRESULT ReportModelNotSupported(std::string_view feature, std::string_view extra) override;
  HRESULT ReportFunctionNotSupported(std::string_view extra) override;
  HRESULT ReportFunctionNotSupported(std::string_view method, std::string_view extra) override;
  HRESULT ReportAttributeNotSupported(std::string_view extra) override;
  HRESULT ReportAttributeNotSupported(std::string_view property, std::string_view extra) override;
  HRESULT ReportInvalidValue(std::string_view parameter, VARIANT_BOOL value, std::string_view extra) override;
  HRESULT ReportInvalidValue(std::string_view parameter, LONG value, const char* format,
                             std::string_view extra) override;
  HRESULT ReportInvalidValue(std::string_view parameter, LONGLONG value, const char* format,
                             std::string_view extra) override;
  HRESULT ReportInvalidValue(std::string_view parameter, double value, const char* format,
                             std::string_view extra) override;
  HRESULT ReportInvalidValue(std::string_view parameter, BSTR value, std::string_view extra) override;
  HRESULT ReportInvalidValue(std::string_view parameter, std::string_view value, std::string_view extra) override;
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, VARIANT_BOOL value,
                             std::string_view extra) override;
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, LONG value, const char* format,
                             std::string_view extra) override;
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, LONGLONG value, const char* format,
                             std::string_view extra) override;
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, double value, const char* format,
                             std::string_view extra) override;
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, BSTR value,
                             std::string_view extra) override;
  HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, std::string_view value,
                             std::string_view extra) override;
  HRESULT ReportBadOptionName(std::string_view name, std::string_view extra) override;
  HRESULT ReportBadOptionValue(std::string_view value, std::string_view extra) override;
  HRESULT ReportInvalidNumberOfLevelsInSelector(std::string_view repCapName, std::string_view extra) override;
  HRESULT ReportInvalidRangeInSelector(std::string_view range, std::string_view repCapName,
                                       std::string_view extra) override;
  HRESULT ReportNullPointer(std::string_view parameter, std::string_view extra) override;
  HRESULT ReportNullPointer(std::string_view method, std::string_view parameter, std::string_view extra) override;
  HRESULT ReportValueNotSupported(std::string_view value, std::string_view parameter, std::string_view extra) override;
  HRESULT ReportValueNotSupported(std::string_view value, std::string_view parameter, std::string_view method,
                                  std::string_view extra) override;
  HRESULT ReportAlreadyInitialized(std::string_view extra) override;
  HRESULT ReportBadlyFormedSelector(std::string_view extra) override;
  HRESULT ReportCannotChangeSimulationState(std::string_view extra) override;
  HRESULT ReportCannotOpenFile(std::string_view extra) override;
  HRESULT ReportCannotRecover(std::string_view extra) override;
  HRESULT ReportChannelNameRequired(std::string_view extra) override;
  HRESULT ReportFileNotFound(std::string_view extra) override;
  HRESULT ReportIdQueryFailed(std::string_view extra) override;
  HRESULT ReportInstrumentStatus(std::string_view extra) override;
  HRESULT ReportInvalidFileFormat(std::string_view extra) override;
  HRESULT ReportInvalidPathName(std::string_view extra) override;
  HRESULT ReportMissingOptionName(std::string_view extra) override;
  HRESULT ReportMissingOptionValue(std::string_view extra) override;
  HRESULT ReportNotInitialized(std::string_view extra) override;
  HRESULT ReportOperationPending(std::string_view extra) override;
  HRESULT ReportOutOfMemory(std::string_view extra) override;
  HRESULT ReportReadingFile(std::string_view extra) override;
  HRESULT ReportResetFailed(std::string_view extra) override;
  HRESULT ReportResourceUnknown(std::string_view extra) override;
  HRESULT ReportStatusNotAvailable(std::string_view extra) override;
  HRESULT ReportTooManyOpenFiles(std::string_view extra) override;
  HRESULT ReportUnexpectedResponse(std::string_view extra) override;
  HRESULT ReportUnknownChannelName(std::string_view extra) override;
  HRESULT ReportUnknownNameInSelector(std::string_view extra) override;
  HRESULT ReportUnknownPhysicalIdentifier(std::string_view extra) override;
  HRESULT ReportWritingFile(std::string_view extra) override;
  HRESULT ReportErrorQueryNotSupported(std::string_view extra) override;
  HRESULT ReportIdQueryNotSupported(std::string_view extra) override;
  HRESULT ReportResetNotSupported(std::string_view extra) override;
  HRESULT ReportRevisionQueryNotSupported(std::string_view extra) override;
  HRESULT ReportSelfTestNotSupported(std::string_view extra) override;
  HRESULT ReportTriggerNotSoftware(std::string_view extra) override;
  // Publishes text with the code and help context of id (E_UNEXPECTED for ids outside 1 to 45)
  // and the running method's interface id.
  HRESULT RaiseErrorInfo(int id, std::string_view text) override;

 private:
  HRESULT ReportPendingIo(int id, std::string_view extra);
  HRESULT ReportForCurrentMethod(int id, std::string_view extra);
};

}  // namespace halvx::errors
