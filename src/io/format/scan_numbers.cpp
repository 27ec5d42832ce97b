// The input side's numbers: integers in their conversion's base or a number form ("@1" ...
// "@B"), reals, each range-checked for its destination.
#include <charconv>
#include <cmath>
#include <limits>

#include "io/format/real_reader.h"
#include "io/format/scanner.h"

namespace halvx::io {
namespace {

// The destination of an integer directive by its size.
ArgKind IntegerDestination(SizeModifier size) {
  switch (size) {
    case SizeModifier::kByte: return ArgKind::kOutUInt8;
    case SizeModifier::kShort: return ArgKind::kOutInt16;
    case SizeModifier::kInt64: return ArgKind::kOutInt64;
    default: return ArgKind::kOutInt32;
  }
}

bool InIntegerRange(std::int64_t v, SizeModifier size) {
  switch (size) {
    case SizeModifier::kByte: return v >= 0 && v <= 255;
    case SizeModifier::kShort:
      return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
    case SizeModifier::kInt64: return true;
    default: return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
  }
}

// A character's digit value in bases up to 36; kNoDigit for any other character, which is no
// digit in any base.
constexpr int kNoDigit = 99;
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return kNoDigit;
}

int BaseOf(Conversion conversion) {
  switch (conversion) {
    case Conversion::kHex: return 16;
    case Conversion::kOctal: return 8;
    default: return 10;
  }
}

// The base of "@H", "@Q" and "@B", and the letter after "#" that announces it in a reply.
struct BasedForm {
  int base;
  char letter;
};
BasedForm BasedFormOf(NumberForm form) {
  switch (form) {
    case NumberForm::kHex: return {16, 'H'};
    case NumberForm::kOctal: return {8, 'Q'};
    default: return {2, 'B'};
  }
}

bool IsBasedForm(NumberForm form) {
  return form == NumberForm::kHex || form == NumberForm::kOctal || form == NumberForm::kBinary;
}

[[nodiscard]] HRESULT ConvertInteger(std::string_view text, int base, std::int64_t* value) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (ec != std::errc() || end == text.data()) return E_UNEXPECTED;
  *value = v;
  return S_OK;
}

}  // namespace

bool FitsFloat(double x) {
  if (!std::isfinite(x)) return true;
  const double magnitude = x < 0 ? -x : x;
  return magnitude <= 3.4028234663852886e38 &&
         !(magnitude > 2.2250738585072014e-308 && magnitude < 1.1754943508222875e-38);
}

void StoreInteger(ArgKind kind, void* dest, std::int64_t value) {
  switch (kind) {
    case ArgKind::kOutUInt8: *static_cast<std::uint8_t*>(dest) = static_cast<std::uint8_t>(value); break;
    case ArgKind::kOutInt16: *static_cast<std::int16_t*>(dest) = static_cast<std::int16_t>(value); break;
    case ArgKind::kOutInt64: *static_cast<std::int64_t*>(dest) = value; break;
    default: *static_cast<std::int32_t*>(dest) = static_cast<std::int32_t>(value); break;
  }
}

// One character of a field limited to width characters (0: none): nothing once it is used up.
HRESULT Scanner::NextWithin(std::int64_t width, std::int64_t* used, char* c, bool* got) {
  if (width > 0 && *used >= width) {
    *got = false;
    return S_OK;
  }
  HX_RETURN_IF_FAILED(in_.Next(c, got));
  if (*got) ++*used;
  return S_OK;
}

// Digits of base after c (already read and counted) into scratch_; the first other character
// is pushed back.
HRESULT Scanner::CollectDigits(int base, std::int64_t width, std::int64_t* used, char c, bool got) {
  while (got && DigitValue(c) < base) {
    scratch_.Append(c);
    HX_RETURN_IF_FAILED(NextWithin(width, used, &c, &got));
  }
  if (got) HX_RETURN_IF_FAILED(in_.PushBack());
  return S_OK;
}

// An integer of a directive without number form, in the base of its conversion.
HRESULT Scanner::ReadPlainInteger(const ScanDirective& d, std::int64_t* value) {
  const int base = BaseOf(d.conversion);
  scratch_.Clear();
  char c = 0;
  bool got = false;
  HX_RETURN_IF_FAILED(SkipSpace(in_, &c, &got));
  if (!got) return E_UNEXPECTED;
  std::int64_t used = 1;
  if (c == '+' || c == '-') {
    if (c == '-') scratch_.Append('-');
    HX_RETURN_IF_FAILED(NextWithin(d.fieldWidth, &used, &c, &got));
    if (!got || DigitValue(c) >= base) {
      if (got) HX_RETURN_IF_FAILED(in_.PushBack());
      return E_UNEXPECTED;
    }
  }
  if (base == 16 && c == '0') {
    scratch_.Append('0');
    HX_RETURN_IF_FAILED(NextWithin(d.fieldWidth, &used, &c, &got));
    if (got && (c == 'x' || c == 'X')) {
      HX_RETURN_IF_FAILED(NextWithin(d.fieldWidth, &used, &c, &got));
      if (!got || DigitValue(c) >= 16) {
        if (got) HX_RETURN_IF_FAILED(in_.PushBack());
        return E_UNEXPECTED;
      }
    }
  }
  HX_RETURN_IF_FAILED(CollectDigits(base, d.fieldWidth, &used, c, got));
  return ConvertInteger(scratch_.View(), base, value);
}

// "@H", "@Q", "@B": "#" and the form's letter, then digits of its base, as a 32-bit value.
HRESULT Scanner::ReadBasedForm(const ScanDirective& d, std::int64_t* value) {
  const BasedForm form = BasedFormOf(d.numberForm);
  char c = 0;
  bool got = false;
  HX_RETURN_IF_FAILED(SkipSpace(in_, &c, &got));
  if (!got || c != '#') return E_UNEXPECTED;
  HX_RETURN_IF_FAILED(in_.Next(&c, &got));
  if (!got || c != form.letter) return E_UNEXPECTED;
  scratch_.Clear();
  std::int64_t used = 0;
  HX_RETURN_IF_FAILED(NextWithin(d.fieldWidth, &used, &c, &got));
  HX_RETURN_IF_FAILED(CollectDigits(form.base, d.fieldWidth, &used, c, got));
  HX_RETURN_IF_FAILED(ConvertInteger(scratch_.View(), form.base, value));
  return *value <= std::numeric_limits<std::int32_t>::max() ? S_OK : E_UNEXPECTED;
}

// The integer of an integer directive or list element, range-checked for its destination.
HRESULT Scanner::ReadIntegerValue(const ScanDirective& d, std::int64_t* value) {
  switch (d.numberForm) {
    case NumberForm::kNone: HX_RETURN_IF_FAILED(ReadPlainInteger(d, value)); break;
    case NumberForm::kNr1:
    case NumberForm::kNr2:
    case NumberForm::kNr3: {
      // A real is read whole (1.5E+01); its leading integer part is the value.
      double real = 0;
      const HRESULT hr = ReadRealValue(in_, d.fieldWidth, &scratch_, &real);
      if (FAILED(hr) && hr != E_UNEXPECTED) return hr;
      // A special number (infinity, NaN) has no integer value.
      if (SUCCEEDED(hr) && !std::isfinite(real)) return E_UNEXPECTED;
      std::string_view text = scratch_.View();
      if (!text.empty() && text[0] == '+') text.remove_prefix(1);
      std::size_t n = (!text.empty() && text[0] == '-') ? 1 : 0;
      while (n < text.size() && IsDecimalDigit(text[n])) ++n;
      HX_RETURN_IF_FAILED(ConvertInteger(text.substr(0, n), 10, value));
      if (!InIntegerRange(*value, SizeModifier::kLong)) return E_UNEXPECTED;
      break;
    }
    case NumberForm::kHex:
    case NumberForm::kOctal:
    case NumberForm::kBinary: HX_RETURN_IF_FAILED(ReadBasedForm(d, value)); break;
  }
  return InIntegerRange(*value, d.size) ? S_OK : E_UNEXPECTED;
}

HRESULT Scanner::ReadRealOfDirective(const ScanDirective& d, double* value) {
  if (IsBasedForm(d.numberForm)) {
    std::int64_t v = 0;
    HX_RETURN_IF_FAILED(ReadBasedForm(d, &v));
    *value = static_cast<double>(v);
    return S_OK;
  }
  return ReadRealValue(in_, d.fieldWidth, &scratch_, value);
}

HRESULT Scanner::ScanInteger(const ScanDirective& d) {
  void* dest = nullptr;
  const ArgKind kind = IntegerDestination(d.size);
  if (!d.suppress) HX_RETURN_IF_FAILED(args_.NextPointer(kind, &dest));
  std::int64_t value = 0;
  HX_RETURN_IF_FAILED(ReadIntegerValue(d, &value));
  if (d.suppress) return S_OK;
  if (dest == nullptr) return E_INVALIDARG;
  StoreInteger(kind, dest, value);
  return S_OK;
}

HRESULT Scanner::ScanReal(const ScanDirective& d) {
  void* dest = nullptr;
  const bool isDouble = d.IsDouble();
  if (!d.suppress) HX_RETURN_IF_FAILED(args_.NextPointer(isDouble ? ArgKind::kOutDouble : ArgKind::kOutFloat, &dest));
  double value = 0;
  HX_RETURN_IF_FAILED(ReadRealOfDirective(d, &value));
  if (!isDouble && !FitsFloat(value)) return E_UNEXPECTED;
  if (d.suppress) return S_OK;
  if (dest == nullptr) return E_POINTER;
  if (isDouble)
    *static_cast<double*>(dest) = value;
  else
    *static_cast<float*>(dest) = static_cast<float>(value);
  return S_OK;
}

}  // namespace halvx::io
