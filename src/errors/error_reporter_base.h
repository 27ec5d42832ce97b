// CErrorReporter: the generic reporting operations shared by every driver's error reporter.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "errors/call_context.h"
#include "errors/error_reporter.h"
#include "errors/message_table.h"
#include "halvx/com/guid.h"

namespace halvx::errors {

// Formats messages from a message table and publishes them with the driver class as source.
// Keeps no state between reports, so one reporter serves every thread of its session; the
// error information it publishes belongs to the reporting thread.
class CErrorReporter : public IErrorReporter {
 public:
  // progId is the driver class's ProgID, the source of every record (empty: records carry no
  // source). contextProvider tells the running method; without one every report that needs the
  // call context is an internal E_FAIL. messages is the text the reporter formats from.
  CErrorReporter(const CLSID& sourceClass, std::string_view progId, ICallContextProvider* contextProvider,
                 std::span<const MessageEntry> messages);

  [[nodiscard]] HRESULT ReportHResult(HRESULT code, std::string_view text) override;
  [[nodiscard]] HRESULT ReportError(int id, std::initializer_list<std::string_view> inserts) override;
  [[nodiscard]] HRESULT ReportErrorV(int id, InsertList inserts) override;
  [[nodiscard]] HRESULT ReportErrorWithInfo(int id, std::string_view extra,
                                            std::initializer_list<std::string_view> inserts) override;
  [[nodiscard]] HRESULT ReportErrorWithInfoV(int id, std::string_view extra, InsertList inserts) override;
  [[nodiscard]] HRESULT FormatTableMessage(int id, InsertList inserts, std::string* out) override;

  const CLSID& SourceClass() const { return sourceClass_; }

 protected:
  // Publishes text (UTF-8) with the driver class as source; returns code (0 as DISP_E_EXCEPTION).
  [[nodiscard]] HRESULT Publish(std::string_view text, DWORD helpContext, LPCOLESTR helpFile, REFIID iid, HRESULT code);
  // The running method's descriptor; E_FAIL outside a method frame.
  [[nodiscard]] HRESULT CurrentCallContext(const MethodDescriptor** out);

 private:
  CLSID sourceClass_;
  std::u16string progId_;  // converted once: every record carries it
  ICallContextProvider* contextProvider_;
  std::span<const MessageEntry> messages_;
};

}  // namespace halvx::errors
