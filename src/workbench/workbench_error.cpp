// Error information for the workbench's failures, and locale-free numbers for their texts.
#include "workbench/workbench_error.h"

#include <charconv>

#include "halvx/com/bstr.h"

namespace halvx::workbench {
namespace {

constexpr const char16_t* kSource = u"Halvx.Workbench";

// Publishing is best effort. If creation fails, or a setter fails, the HRESULT alone is left.
void Publish(std::string_view description, const char16_t* source, REFIID iid) {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.GetAddressOf()))) return;  // no memory: the code alone must do
  (void)create->SetGUID(iid);
  (void)create->SetSource(source);
  (void)create->SetDescription(com::Utf8ToUtf16(description).c_str());
  ComPtr<IErrorInfo> info;
  // Becomes the thread's error information only when the IErrorInfo interface is obtained.
  if (SUCCEEDED(create.As(&info))) (void)SetErrorInfo(0, info.Get());
}

}  // namespace

HRESULT Fail(HRESULT hr, std::string_view description) {
  // The GUID is GUID_NULL and the source is always the workbench's own.
  Publish(description, kSource, GUID_NULL);
  return hr;
}

HRESULT Amend(HRESULT hr, std::string_view prefix, std::string_view suffix) {
  ComPtr<IErrorInfo> info;
  // Without error information to amend, this acts as Fail with prefix + suffix.
  if (GetErrorInfo(0, info.GetAddressOf()) != S_OK || !info) return Fail(hr, std::string(prefix) + std::string(suffix));
  com::Bstr description, source;
  GUID iid = GUID_NULL;
  (void)info->GetDescription(description.Receive());
  (void)info->GetSource(source.Receive());
  (void)info->GetGUID(&iid);
  std::string text(prefix);
  // The ": " is added only when there is a prefix to separate from the description.
  if (description.Length() > 0) text += (text.empty() ? "" : ": ") + description.Utf8();
  text += suffix;
  // The driver's source is kept when it has one. Otherwise the workbench's source is used.
  const std::u16string from = source.Length() > 0 ? std::u16string(com::BstrView(source.Get())) : kSource;
  Publish(text, from.c_str(), iid);
  return hr;
}

std::string NumberText(double value) {
  // Plain decimals for the numbers of a bench ("1000000", "0.0001"), rounded to 12 significant
  // digits so that arithmetic's last bits do not show ("2000000", not "1999999.9999999998");
  // exponents only far out.
  const double magnitude = value < 0 ? -value : value;
  char buffer[64];
  // Numbers outside the range use the shortest form, with an exponent, such as "1e-09".
  if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e16)) {
    double rounded = value;
    // Example: 1999999.9999999998 becomes "2000000" at 12 significant digits. Parsed back and
    // written in fixed form, it is still "2000000".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 12);
    if (ec == std::errc()) (void)std::from_chars(buffer, end, rounded);
    const auto [fixedEnd, fixedEc] = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed);
    if (fixedEc == std::errc()) return std::string(buffer, fixedEnd);
  }
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // "?" appears only if even the shortest form does not fit the buffer.
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

SavedErrorInfo::SavedErrorInfo() {
  // Any result other than S_OK, such as S_FALSE for no information, leaves nothing kept.
  if (GetErrorInfo(0, info_.GetAddressOf()) != S_OK) info_.Reset();
}

std::string SavedErrorInfo::Description() const {
  if (!info_) return {};
  com::Bstr description;
  (void)info_->GetDescription(description.Receive());
  return description.Utf8();
}

// A null info_ clears the thread's error information.
void SavedErrorInfo::Restore() { (void)SetErrorInfo(0, info_.Get()); }

}  // namespace halvx::workbench
