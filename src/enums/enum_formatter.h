// IEnumFormatter: how the format engine turns enumeration values into command tokens and reply
// text back into values. The driver object implements it (usually by delegating to
// CEnumFormatterImpl), because the token table depends on the API member now executing.
#pragma once

#include <string_view>

#include "halvx/com/hresult.h"

namespace halvx::enums {

class IEnumFormatter {
 public:
  // The token for (name, value). The view refers to process-lifetime, read-only tables.
  // VARIANT_BOOL values arrive sign-extended to 32 bits.
  [[nodiscard]] virtual HRESULT FormatEnum(std::string_view name, LONG value, std::string_view* token) = 0;
  // The value of a token (text is trimmed of white space first). For "VARIANT_BOOL" the
  // result fits 16 bits; the caller stores it as a VARIANT_BOOL.
  [[nodiscard]] virtual HRESULT ParseEnum(std::string_view name, std::string_view text, LONG* value) = 0;
  // The longest token of the converter found for name, 0 when there is none.
  [[nodiscard]] virtual HRESULT GetMaxEnumLength(std::string_view name, LONG* length) = 0;

 protected:
  ~IEnumFormatter() = default;
};

}  // namespace halvx::enums
