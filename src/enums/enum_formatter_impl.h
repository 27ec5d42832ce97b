// CEnumFormatterImpl: the driver object's IEnumFormatter behaviour (converter chosen by the
// executing API member, table by the current model, failures reported through the session's
// error reporter), plus the same operations as free functions with explicit inputs.
#pragma once

#include <string>
#include <string_view>

#include "enums/enum_formatter.h"
#include "errors/call_context.h"
#include "errors/error_reporter.h"

namespace halvx::enums {

// What one enumeration conversion depends on besides its arguments.
struct EnumCallState {
  std::string_view key;    // qualified name of the executing member; empty outside a call
  std::string_view model;  // current instrument model; empty while not initialized
  errors::IErrorReporter* reporter;
};

[[nodiscard]] HRESULT FormatEnumToken(const EnumCallState& state, std::string_view name, LONG value,
                                      std::string_view* token);
[[nodiscard]] HRESULT ParseEnumToken(const EnumCallState& state, std::string_view name, std::string_view text,
                                     LONG* value);
LONG MaxEnumTokenLength(std::string_view key, std::string_view name);

class CEnumFormatterImpl final : public IEnumFormatter {
 public:
  // Neither pointer is owned; both must outlive this object.
  CEnumFormatterImpl(errors::ICallContextProvider* context, errors::IErrorReporter* reporter)
      : context_(context), reporter_(reporter) {}

  // The driver sets the instrument model at initialization and clears it at close.
  void SetModel(std::string_view model) { model_.assign(model); }
  const std::string& Model() const { return model_; }

  [[nodiscard]] HRESULT FormatEnum(std::string_view name, LONG value, std::string_view* token) override;
  [[nodiscard]] HRESULT ParseEnum(std::string_view name, std::string_view text, LONG* value) override;
  [[nodiscard]] HRESULT GetMaxEnumLength(std::string_view name, LONG* length) override;

 private:
  std::string_view CurrentKey() const;

  errors::ICallContextProvider* context_;
  errors::IErrorReporter* reporter_;
  std::string model_;
};

}  // namespace halvx::enums
