// Enumeration conversions for the format engine, with the driver's error reports.
#include "enums/enum_formatter_impl.h"

#include <string>

#include "enums/enum_registry.h"

namespace halvx::enums {
namespace {

// Shared by the format and parse paths when no converter is registered for the name. Without a
// reporter the caller still gets a plain failure code.
[[nodiscard]] HRESULT ReportUnknownName(errors::IErrorReporter* reporter, std::string_view name) {
  if (reporter == nullptr) return E_FAIL;
  std::string extra = "Unrecognized enum name '";
  extra.append(name).append("'.");
  return reporter->ReportCannotRecover(extra);
}

}  // namespace

// The converter is picked by enumeration name and the executing member's key, then the table by
// model. A value outside T's range (for a VARIANT_BOOL converter, anything past 16 bits), a value
// the table lacks and a model with no table all fall through to the invalid-value report.
HRESULT FormatEnumToken(const EnumCallState& state, std::string_view name, LONG value, std::string_view* token) {
  if (token == nullptr) return E_POINTER;
  const IEnumCommandConverter* converter = GetEnumCommandConverter(name, state.key);
  if (converter == nullptr) return ReportUnknownName(state.reporter, name);
  if (converter->ValueToCommand(state.model, value, token)) {
    // An entry given no tokens maps its value to an empty token, so finding the value is not
    // enough.
    if (!token->empty()) return S_OK;
    // A member of the enumeration this instrument has no command for: sending the command with
    // nothing in its place would only make the instrument refuse it after the call succeeded.
    if (state.reporter == nullptr) return E_NOTIMPL;
    return state.reporter->ReportValueNotSupported(std::to_string(value), "val", "");
  }
  if (state.reporter == nullptr) return E_INVALIDARG;
  return state.reporter->ReportInvalidValue("nVal", value, "%d", "");
}

HRESULT ParseEnumToken(const EnumCallState& state, std::string_view name, std::string_view text, LONG* value) {
  if (value == nullptr) return E_POINTER;
  const IEnumCommandConverter* converter = GetEnumCommandConverter(name, state.key);
  if (converter == nullptr) return ReportUnknownName(state.reporter, name);
  // The converter trims the text itself, so the reply is passed on as received and the report
  // quotes it untrimmed.
  if (converter->CommandToValue(state.model, text, value)) return S_OK;
  if (state.reporter == nullptr) return E_FAIL;
  std::string extra = "Unexpected value '";
  extra.append(text).append("' for enum '").append(name).append("'.");
  return state.reporter->ReportUnexpectedResponse(extra);
}

LONG MaxEnumTokenLength(std::string_view key, std::string_view name) {
  const IEnumCommandConverter* converter = GetEnumCommandConverter(name, key);
  return converter ? converter->GetMaxCommandLength() : 0;
}

std::string_view CEnumFormatterImpl::CurrentKey() const {
  const errors::MethodDescriptor* method = nullptr;
  // Any failure to learn the executing member gives the empty key, the same as outside a call.
  if (context_ == nullptr || FAILED(context_->GetCurrentCallContext(&method)) || method == nullptr) return {};
  return method->qualifiedName;
}

HRESULT CEnumFormatterImpl::FormatEnum(std::string_view name, LONG value, std::string_view* token) {
  // Key and model are read anew on each call, so SetModel or a new executing member takes effect
  // at the next conversion.
  return FormatEnumToken({CurrentKey(), model_, reporter_}, name, value, token);
}

HRESULT CEnumFormatterImpl::ParseEnum(std::string_view name, std::string_view text, LONG* value) {
  return ParseEnumToken({CurrentKey(), model_, reporter_}, name, text, value);
}

HRESULT CEnumFormatterImpl::GetMaxEnumLength(std::string_view name, LONG* length) {
  // Succeeds even when no converter matches, with the length set to 0 rather than an error.
  if (length == nullptr) return E_POINTER;
  *length = MaxEnumTokenLength(CurrentKey(), name);
  return S_OK;
}

}  // namespace halvx::enums
