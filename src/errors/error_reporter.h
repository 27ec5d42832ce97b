// IErrorReporter: one reporting operation per message. Each formats its message from the table,
// publishes the thread's error information and returns the message's result code.
//
// `extra` is appended after "\r\n" when not empty. "Current method" is the method name of the
// running call context. Inserts are narrow (UTF-8) strings taken in order as %1, %2, %3.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "halvx/com/bstr.h"
#include "halvx/com/hresult.h"

namespace halvx::errors {

using InsertList = std::span<const std::string_view>;

// Every operation returns an HRESULT marked nodiscard, so each call site must use it. The usual
// path returns that value straight out of the failing API method.
class IErrorReporter {
 public:
  // In CErrorReporter the text goes out as given, with no table lookup, no help context or help
  // file, and GUID_NULL as the interface. The result is code itself.
  [[nodiscard]] virtual HRESULT ReportHResult(HRESULT code, std::string_view text) = 0;
  // This is a convenience form. In CErrorReporter it forwards to ReportErrorV with a span over the
  // list, which lives only for the duration of the call.
  [[nodiscard]] virtual HRESULT ReportError(int id, std::initializer_list<std::string_view> inserts) = 0;
  // In CErrorReporter, if formatting fails, the failure from FormatTableMessage is returned and
  // RaiseErrorInfo is never called. The caller then sees the internal-error result, not the
  // message's.
  [[nodiscard]] virtual HRESULT ReportErrorV(int id, InsertList inserts) = 0;
  // In CErrorReporter, extra is added after the message has been formatted. Any %1 inside extra
  // therefore stays literal text.
  [[nodiscard]] virtual HRESULT ReportErrorWithInfo(int id, std::string_view extra,
                                                    std::initializer_list<std::string_view> inserts) = 0;
  [[nodiscard]] virtual HRESULT ReportErrorWithInfoV(int id, std::string_view extra, InsertList inserts) = 0;
  [[nodiscard]] virtual HRESULT ReportIoError(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportIoTimeout(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportModelNotSupported(std::string_view feature, std::string_view extra) = 0;
  // This overload and the next differ only in how many strings they take. A call with one string
  // picks this form.
  [[nodiscard]] virtual HRESULT ReportFunctionNotSupported(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportFunctionNotSupported(std::string_view method, std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportAttributeNotSupported(std::string_view extra) = 0;
  // As with the function forms, one string selects the extra-only overload and two select the
  // property form.
  [[nodiscard]] virtual HRESULT ReportAttributeNotSupported(std::string_view property, std::string_view extra) = 0;
  // Invalid value (message 8: %1 value, %2 method, %3 parameter). The forms without a method
  // name the current method. Integers and reals are written with the caller's printf format.
  [[nodiscard]] virtual HRESULT ReportInvalidValue(std::string_view parameter, VARIANT_BOOL value,
                                                   std::string_view extra) = 0;
  // The format applies to the value alone and must match its type as printf requires. For a
  // double, "%g" writes 2.5 as "2.5" before it becomes %1.
  [[nodiscard]] virtual HRESULT ReportInvalidValue(std::string_view parameter, LONG value, const char* format,
                                                   std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportInvalidValue(std::string_view parameter, LONGLONG value, const char* format,
                                                   std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportInvalidValue(std::string_view parameter, double value, const char* format,
                                                   std::string_view extra) = 0;
  // Takes a BSTR for a UTF-16 value. Narrow text goes to the string_view form below, since inserts
  // are UTF-8.
  [[nodiscard]] virtual HRESULT ReportInvalidValue(std::string_view parameter, BSTR value, std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportInvalidValue(std::string_view parameter, std::string_view value,
                                                   std::string_view extra) = 0;
  // The method-first forms take one more leading string. For string values, (parameter, value,
  // extra) and (method, parameter, value, extra) differ only by argument count, so a misplaced
  // argument still compiles.
  [[nodiscard]] virtual HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter,
                                                   VARIANT_BOOL value, std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, LONG value,
                                                   const char* format, std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, LONGLONG value,
                                                   const char* format, std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, double value,
                                                   const char* format, std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter, BSTR value,
                                                   std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportInvalidValue(std::string_view method, std::string_view parameter,
                                                   std::string_view value, std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportAlreadyInitialized(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportBadOptionName(std::string_view name, std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportBadOptionValue(std::string_view value, std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportBadlyFormedSelector(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportCannotChangeSimulationState(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportCannotOpenFile(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportCannotRecover(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportChannelNameRequired(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportFileNotFound(std::string_view extra) = 0;
  // CheckIdentifiedModel calls this with "Unrecognized model: <model>." when the identified model
  // is not in the table.
  [[nodiscard]] virtual HRESULT ReportIdQueryFailed(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportInstrumentStatus(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportInvalidFileFormat(std::string_view extra) = 0;
  // repCapName names the repeated capability whose selector has the wrong number of levels.
  [[nodiscard]] virtual HRESULT ReportInvalidNumberOfLevelsInSelector(std::string_view repCapName,
                                                                      std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportInvalidPathName(std::string_view extra) = 0;
  // range is the offending range text, taken along with the repeated capability it was given for.
  [[nodiscard]] virtual HRESULT ReportInvalidRangeInSelector(std::string_view range, std::string_view repCapName,
                                                             std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportMissingOptionName(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportMissingOptionValue(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportNotInitialized(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportNullPointer(std::string_view parameter, std::string_view extra) = 0;
  // The first string is the method here. This mirrors the ReportInvalidValue overloads that name a
  // method explicitly.
  [[nodiscard]] virtual HRESULT ReportNullPointer(std::string_view method, std::string_view parameter,
                                                  std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportOperationPending(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportOutOfMemory(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportReadingFile(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportResetFailed(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportResourceUnknown(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportStatusNotAvailable(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportTooManyOpenFiles(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportUnexpectedResponse(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportUnknownChannelName(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportUnknownNameInSelector(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportUnknownPhysicalIdentifier(std::string_view extra) = 0;
  // Value not supported (message 11: %1 value, %2 parameter, %3 method).
  [[nodiscard]] virtual HRESULT ReportValueNotSupported(std::string_view value, std::string_view parameter,
                                                        std::string_view extra) = 0;
  // The method comes third in this overload, after parameter. This matches the message's insert
  // order but differs from ReportInvalidValue, where the method comes first.
  [[nodiscard]] virtual HRESULT ReportValueNotSupported(std::string_view value, std::string_view parameter,
                                                        std::string_view method, std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportWritingFile(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportErrorQueryNotSupported(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportIdQueryNotSupported(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportResetNotSupported(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportRevisionQueryNotSupported(std::string_view extra) = 0;
  [[nodiscard]] virtual HRESULT ReportSelfTestNotSupported(std::string_view extra) = 0;
  // Formats message id with inserts (trimmed) into *out; on failure publishes the internal-error
  // text and returns DISP_E_EXCEPTION.
  [[nodiscard]] virtual HRESULT FormatTableMessage(int id, InsertList inserts, std::string* out) = 0;
  // In CErrorReporter, ReportErrorV and ReportErrorWithInfoV call this only after formatting has
  // succeeded. The text it receives is therefore final, including any extra.
  [[nodiscard]] virtual HRESULT RaiseErrorInfo(int id, std::string_view text) = 0;
  [[nodiscard]] virtual HRESULT ReportTriggerNotSoftware(std::string_view extra) = 0;

  // The destructor is public and virtual, so an owner may delete a reporter through this
  // interface. ICallContextProvider, by contrast, keeps its destructor protected.
  virtual ~IErrorReporter() = default;
};

}  // namespace halvx::errors
