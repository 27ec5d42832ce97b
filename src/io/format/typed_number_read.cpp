// Typed number reads: one real read as "%e" with width 100 (SCPI special numbers decoded), then
// the destination's range check with its message.
#include <cmath>
#include <string>

#include "io/format/formatted_io.h"
#include "io/format/input_reader.h"
#include "io/format/number_text.h"
#include "io/format/real_reader.h"

namespace halvx::io {
namespace {

constexpr std::int64_t kNumberWidth = 100;

[[nodiscard]] HRESULT ReportOutOfRange(double x, errors::IErrorReporter* reporter, std::string_view type) {
  if (reporter == nullptr) return E_INVALIDARG;
  TextBuffer message;
  message.Append("Overflow or underflow reading value of '");
  AppendReal(&message, x, RealStyle::kExponent, PrintSpec{});
  message.Append("' into a ");
  message.Append(type);
  message.Append('.');
  return reporter->ReportIoError(message.View());
}

template <class T>
[[nodiscard]] HRESULT StoreInRange(double x, errors::IErrorReporter* reporter, T* dest, double low, double high,
                                   std::string_view type) {
  if (dest == nullptr) return E_INVALIDARG;
  // An infinity or NaN stands for a SCPI special number: no integer answer, a reply that does
  // not fit the question rather than a number out of range.
  if (!std::isfinite(x)) return E_UNEXPECTED;
  if (!(x >= low && x <= high)) return ReportOutOfRange(x, reporter, type);
  *dest = static_cast<T>(std::trunc(x));
  return S_OK;
}

}  // namespace

HRESULT ScanNumber(IIoBuffer* source, double* value) {
  if (source == nullptr || value == nullptr) return E_INVALIDARG;
  InputReader in(source);
  TextBuffer scratch;
  HX_RETURN_IF_FAILED(ReadRealValue(in, kNumberWidth, &scratch, value));
  return in.Status();
}

HRESULT StoreNumber(double x, errors::IErrorReporter* reporter, std::uint8_t* dest) {
  return StoreInRange(x, reporter, dest, 0.0, 255.0, "BYTE");
}

HRESULT StoreNumber(double x, errors::IErrorReporter* reporter, std::int16_t* dest) {
  return StoreInRange(x, reporter, dest, -32768.0, 32767.0, "short");
}

HRESULT StoreNumber(double x, errors::IErrorReporter* reporter, std::int32_t* dest) {
  return StoreInRange(x, reporter, dest, -2147483648.0, 2147483647.0, "long");
}

HRESULT StoreNumber(double x, errors::IErrorReporter* reporter, float* dest) {
  if (dest == nullptr) return E_INVALIDARG;
  const double magnitude = std::fabs(x);
  // Infinities and NaN (decoded special numbers) pass as they are.
  if (std::isfinite(x) && (magnitude > 3.4028234663852886e38 ||
                           (magnitude > 2.2250738585072014e-308 && magnitude < 1.1754943508222875e-38))) {
    return ReportOutOfRange(x, reporter, "single-precision float");
  }
  *dest = static_cast<float>(x);
  return S_OK;
}

HRESULT StoreNumber(double x, errors::IErrorReporter* /*reporter*/, double* dest) {
  if (dest == nullptr) return E_INVALIDARG;
  *dest = x;
  return S_OK;
}

}  // namespace halvx::io
