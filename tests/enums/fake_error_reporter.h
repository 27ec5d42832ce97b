// Test double of IErrorReporter: records the last report (operation, extra text, parameter,
// value) and returns that message's code; operations these tests do not expect return E_FAIL.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "errors/call_context.h"
#include "errors/error_reporter.h"
#include "halvx/result_codes.h"

namespace halvx::testing {

// Only five reports are recorded with their own code: CannotRecover, UnexpectedResponse,
// IdQueryFailed, the InvalidValue overload taking a LONG and a format, and the three-argument
// ValueNotSupported. Every other override records "unexpected" and returns E_FAIL. A call that
// lands on a different overload, such as the LONGLONG or double InvalidValue, therefore shows up
// as "unexpected".
class FakeErrorReporter : public errors::IErrorReporter {
 public:
  // These are the fields the tests compare. parameter and value are filled only by the
  // InvalidValue and ValueNotSupported reports above; otherwise Record leaves them empty.
  struct Report {
    std::string operation;
    std::string extra;
    std::string parameter;
    std::string value;
  };

  // Counts every report, including unexpected ones, so a test can check that a call reported
  // nothing by expecting 0.
  int count = 0;
  // Holds only the latest report; each new report replaces it completely.
  Report last;

  HRESULT ReportCannotRecover(std::string_view extra) override {
    Record("CannotRecover", extra);
    return E_IVI_CANNOT_RECOVER;
  }
  HRESULT ReportUnexpectedResponse(std::string_view extra) override {
    Record("UnexpectedResponse", extra);
    return E_IVI_UNEXPECTED_RESPONSE;
  }
  HRESULT ReportIdQueryFailed(std::string_view extra) override {
    Record("IdQueryFailed", extra);
    return E_IVI_ID_QUERY_FAILED;
  }
  // Record runs first because it clears parameter and value; they are set after it. The value is
  // cast to int and formatted with the caller's printf format, so a format of "%d" and the value 2
  // give "2". snprintf cuts the text at 31 characters.
  HRESULT ReportInvalidValue(std::string_view parameter, LONG value, const char* format,
                             std::string_view extra) override {
    Record("InvalidValue", extra);
    last.parameter = parameter;
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<int>(value));
    last.value = text;
    return E_IVI_INVALID_VALUE;
  }

  // From here to the end of the list, each override goes through Unexpected: a test that reaches
  // one sees E_FAIL and operation "unexpected" instead of an IVI code.
  HRESULT ReportHResult(HRESULT, std::string_view) override { return Unexpected(); }
  HRESULT ReportError(int, std::initializer_list<std::string_view>) override { return Unexpected(); }
  HRESULT ReportErrorV(int, errors::InsertList) override { return Unexpected(); }
  HRESULT ReportErrorWithInfo(int, std::string_view, std::initializer_list<std::string_view>) override {
    return Unexpected();
  }
  HRESULT ReportErrorWithInfoV(int, std::string_view, errors::InsertList) override { return Unexpected(); }
  HRESULT ReportIoError(std::string_view) override { return Unexpected(); }
  HRESULT ReportIoTimeout(std::string_view) override { return Unexpected(); }
  HRESULT ReportModelNotSupported(std::string_view, std::string_view) override { return Unexpected(); }
  HRESULT ReportFunctionNotSupported(std::string_view) override { return Unexpected(); }
  HRESULT ReportFunctionNotSupported(std::string_view, std::string_view) override { return Unexpected(); }
  HRESULT ReportAttributeNotSupported(std::string_view) override { return Unexpected(); }
  HRESULT ReportAttributeNotSupported(std::string_view, std::string_view) override { return Unexpected(); }
  HRESULT ReportInvalidValue(std::string_view, VARIANT_BOOL, std::string_view) override { return Unexpected(); }
  HRESULT ReportInvalidValue(std::string_view, LONGLONG, const char*, std::string_view) override {
    return Unexpected();
  }
  HRESULT ReportInvalidValue(std::string_view, double, const char*, std::string_view) override { return Unexpected(); }
  HRESULT ReportInvalidValue(std::string_view, BSTR, std::string_view) override { return Unexpected(); }
  HRESULT ReportInvalidValue(std::string_view, std::string_view, std::string_view) override { return Unexpected(); }
  HRESULT ReportInvalidValue(std::string_view, std::string_view, VARIANT_BOOL, std::string_view) override {
    return Unexpected();
  }
  HRESULT ReportInvalidValue(std::string_view, std::string_view, LONG, const char*, std::string_view) override {
    return Unexpected();
  }
  HRESULT ReportInvalidValue(std::string_view, std::string_view, LONGLONG, const char*, std::string_view) override {
    return Unexpected();
  }
  HRESULT ReportInvalidValue(std::string_view, std::string_view, double, const char*, std::string_view) override {
    return Unexpected();
  }
  HRESULT ReportInvalidValue(std::string_view, std::string_view, BSTR, std::string_view) override {
    return Unexpected();
  }
  HRESULT ReportInvalidValue(std::string_view, std::string_view, std::string_view, std::string_view) override {
    return Unexpected();
  }
  HRESULT ReportAlreadyInitialized(std::string_view) override { return Unexpected(); }
  HRESULT ReportBadOptionName(std::string_view, std::string_view) override { return Unexpected(); }
  HRESULT ReportBadOptionValue(std::string_view, std::string_view) override { return Unexpected(); }
  HRESULT ReportBadlyFormedSelector(std::string_view) override { return Unexpected(); }
  HRESULT ReportCannotChangeSimulationState(std::string_view) override { return Unexpected(); }
  HRESULT ReportCannotOpenFile(std::string_view) override { return Unexpected(); }
  HRESULT ReportChannelNameRequired(std::string_view) override { return Unexpected(); }
  HRESULT ReportFileNotFound(std::string_view) override { return Unexpected(); }
  HRESULT ReportInstrumentStatus(std::string_view) override { return Unexpected(); }
  HRESULT ReportInvalidFileFormat(std::string_view) override { return Unexpected(); }
  HRESULT ReportInvalidNumberOfLevelsInSelector(std::string_view, std::string_view) override { return Unexpected(); }
  HRESULT ReportInvalidPathName(std::string_view) override { return Unexpected(); }
  HRESULT ReportInvalidRangeInSelector(std::string_view, std::string_view, std::string_view) override {
    return Unexpected();
  }
  HRESULT ReportMissingOptionName(std::string_view) override { return Unexpected(); }
  HRESULT ReportMissingOptionValue(std::string_view) override { return Unexpected(); }
  HRESULT ReportNotInitialized(std::string_view) override { return Unexpected(); }
  HRESULT ReportNullPointer(std::string_view, std::string_view) override { return Unexpected(); }
  HRESULT ReportNullPointer(std::string_view, std::string_view, std::string_view) override { return Unexpected(); }
  HRESULT ReportOperationPending(std::string_view) override { return Unexpected(); }
  HRESULT ReportOutOfMemory(std::string_view) override { return Unexpected(); }
  HRESULT ReportReadingFile(std::string_view) override { return Unexpected(); }
  HRESULT ReportResetFailed(std::string_view) override { return Unexpected(); }
  HRESULT ReportResourceUnknown(std::string_view) override { return Unexpected(); }
  HRESULT ReportStatusNotAvailable(std::string_view) override { return Unexpected(); }
  HRESULT ReportTooManyOpenFiles(std::string_view) override { return Unexpected(); }
  HRESULT ReportUnknownChannelName(std::string_view) override { return Unexpected(); }
  HRESULT ReportUnknownNameInSelector(std::string_view) override { return Unexpected(); }
  HRESULT ReportUnknownPhysicalIdentifier(std::string_view) override { return Unexpected(); }
  // The value comes first in this signature and is stored as given, without formatting. It is set
  // after Record, which clears it.
  HRESULT ReportValueNotSupported(std::string_view value, std::string_view parameter, std::string_view extra) override {
    Record("ValueNotSupported", extra);
    last.parameter = parameter;
    last.value = value;
    return E_IVI_VALUE_NOT_SUPPORTED;
  }
  // The four-argument form is not modelled and records "unexpected".
  HRESULT ReportValueNotSupported(std::string_view, std::string_view, std::string_view, std::string_view) override {
    return Unexpected();
  }
  HRESULT ReportWritingFile(std::string_view) override { return Unexpected(); }
  HRESULT ReportErrorQueryNotSupported(std::string_view) override { return Unexpected(); }
  HRESULT ReportIdQueryNotSupported(std::string_view) override { return Unexpected(); }
  HRESULT ReportResetNotSupported(std::string_view) override { return Unexpected(); }
  HRESULT ReportRevisionQueryNotSupported(std::string_view) override { return Unexpected(); }
  HRESULT ReportSelfTestNotSupported(std::string_view) override { return Unexpected(); }
  // These two also count as unexpected. FormatTableMessage leaves its output string untouched.
  HRESULT FormatTableMessage(int, errors::InsertList, std::string*) override { return Unexpected(); }
  HRESULT RaiseErrorInfo(int, std::string_view) override { return Unexpected(); }
  HRESULT ReportTriggerNotSoftware(std::string_view) override { return Unexpected(); }

 private:
  // Each report increments count and replaces last as a whole, so no field of an earlier report
  // carries over.
  void Record(std::string_view operation, std::string_view extra) {
    ++count;
    last = Report{std::string(operation), std::string(extra), {}, {}};
  }
  // Recorded like a report, with operation "unexpected" and no extra text, so it also raises
  // count.
  HRESULT Unexpected() {
    Record("unexpected", "");
    return E_FAIL;
  }
};

// Call context of a test: the member named by key is "executing"; an empty key means no call.
class FakeCallContext : public errors::ICallContextProvider {
 public:
  // Replaces any earlier descriptor with one that has an empty IID. Successive Enter calls
  // therefore switch the executing member without a Leave in between.
  void Enter(std::string_view interfaceName, std::string_view memberName) {
    descriptor_ =
        std::make_unique<errors::MethodDescriptor>(IID{}, std::string(interfaceName), std::string(memberName));
  }
  // After Leave, the context reports no call, just as before the first Enter.
  void Leave() { descriptor_.reset(); }
  // The pointer is written even when it is null, and the result is E_FAIL then. The descriptor
  // stays owned here and remains valid until the next Enter or Leave.
  HRESULT GetCurrentCallContext(const errors::MethodDescriptor** out) override {
    *out = descriptor_.get();
    return descriptor_ ? S_OK : E_FAIL;
  }

 private:
  // Null means no member is executing.
  std::unique_ptr<errors::MethodDescriptor> descriptor_;
};

}  // namespace halvx::testing
