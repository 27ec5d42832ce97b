// The generic operations of CErrorReporter: formatting from the table and publishing.
#include "errors/error_reporter_base.h"

#include <cstdio>

#include "errors/escaped_text.h"
#include "errors/publish_error_info.h"
#include "halvx/com/bstr.h"

namespace halvx::errors {
namespace {

// The message table is US English only; the lookup asks for the default language.
constexpr int kLanguageId = 0;
// Room for the internal-error text and its terminator; longer text is cut.
constexpr std::size_t kInternalErrorTextSize = 500;

}  // namespace

CErrorReporter::CErrorReporter(const CLSID& sourceClass, std::string_view progId, ICallContextProvider* contextProvider,
                               std::span<const MessageEntry> messages)
    : sourceClass_(sourceClass),
      progId_(com::Utf8ToUtf16(progId)),
      contextProvider_(contextProvider),
      messages_(messages) {}

HRESULT CErrorReporter::ReportHResult(HRESULT code, std::string_view text) {
  return Publish(text, 0, nullptr, GUID_NULL, code);
}

HRESULT CErrorReporter::ReportError(int id, std::initializer_list<std::string_view> inserts) {
  return ReportErrorV(id, InsertList(inserts.begin(), inserts.size()));
}

HRESULT CErrorReporter::ReportErrorV(int id, InsertList inserts) {
  std::string text;
  HX_RETURN_IF_FAILED(FormatTableMessage(id, inserts, &text));
  return RaiseErrorInfo(id, text);
}

HRESULT CErrorReporter::ReportErrorWithInfo(int id, std::string_view extra,
                                            std::initializer_list<std::string_view> inserts) {
  return ReportErrorWithInfoV(id, extra, InsertList(inserts.begin(), inserts.size()));
}

HRESULT CErrorReporter::ReportErrorWithInfoV(int id, std::string_view extra, InsertList inserts) {
  std::string text;
  HX_RETURN_IF_FAILED(FormatTableMessage(id, inserts, &text));
  if (!extra.empty()) {
    text.reserve(text.size() + 2 + extra.size());
    text.append("\r\n").append(extra);
  }
  return RaiseErrorInfo(id, text);
}

HRESULT CErrorReporter::FormatTableMessage(int id, InsertList inserts, std::string* out) {
  if (!out) return E_POINTER;
  std::string_view reason = "The message table has no entry for this id.";
  const MessageEntry* entry = FindMessage(messages_, id);
  if (entry && FormatMessageText(entry->text, inserts, out, &reason)) return S_OK;

  out->clear();
  char text[kInternalErrorTextSize];
  std::snprintf(text, sizeof text,
                "Internal Error: Unable to retrieve and format error message from message table.\n"
                "Resource ID = %d\nLanguage ID = %d\nReason = '%.*s'",
                id, kLanguageId, static_cast<int>(reason.size()), reason.data());
  // Code 0 comes back as DISP_E_EXCEPTION, which then ends the report in place of the message's.
  return Publish(text, 0, nullptr, GUID_NULL, S_OK);
}

HRESULT CErrorReporter::Publish(std::string_view text, DWORD helpContext, LPCOLESTR helpFile, REFIID iid,
                                HRESULT code) {
  // The record takes its description as a C string: a NUL from an insert would end it there, and
  // other control characters have no business in a message either.
  std::string escaped;
  if (EscapeDescriptionControls(text, &escaped)) text = escaped;
  const com::Bstr description(text);
  return PublishErrorInfo(progId_.c_str(), description.Get(), helpContext, helpFile, iid, code);
}

HRESULT CErrorReporter::CurrentCallContext(const MethodDescriptor** out) {
  *out = nullptr;
  if (!contextProvider_) return E_FAIL;
  if (FAILED(contextProvider_->GetCurrentCallContext(out)) || !*out) {
    *out = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace halvx::errors
