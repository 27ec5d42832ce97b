// InputReader and the real number reader shared by Scan and the typed number reads.
#include "io/format/input_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "halvx/result_codes.h"

namespace halvx::io {
namespace {

// A source may answer a read with nothing while the message goes on (a transport that returned
// an empty chunk); a few such answers in a row are tolerated, an endless run is refused.
constexpr int kEmptyReadLimit = 16;
// Bulk reads go to the source in pieces of at most this size (a LONG count each).
constexpr std::size_t kBulkPiece = 1u << 20;

}  // namespace

HRESULT InputReader::Next(char* c, bool* got) {
  *got = false;
  canPushBack_ = false;
  if (ended_) return S_OK;
  for (int attempt = 0; attempt < kEmptyReadLimit; ++attempt) {
    bool one = false;
    const HRESULT hr = source_->ReadNextChar(c, &one);
    if (FAILED(hr)) return hr;
    if (hr != MoreData) ended_ = true;
    if (one) {
      *got = true;
      started_ = true;
      canPushBack_ = true;
      return S_OK;
    }
    if (ended_) return S_OK;
  }
  return E_UNEXPECTED;
}

HRESULT InputReader::PushBack() {
  if (!canPushBack_) return E_UNEXPECTED;
  canPushBack_ = false;
  HX_RETURN_IF_FAILED(source_->PushBack());
  ended_ = false;
  return S_OK;
}

HRESULT InputReader::Status() const { return ended_ ? S_OK : MoreData; }

HRESULT InputReader::Bulk(void* dest, std::size_t count, std::size_t* got, bool binary) {
  *got = 0;
  canPushBack_ = false;
  auto* bytes = static_cast<char*>(dest);
  int empty = 0;
  while (*got < count && !ended_) {
    const std::size_t piece = std::min(count - *got, kBulkPiece);
    LONG n = 0;
    const HRESULT hr = binary ? source_->ReadBinary(bytes + *got, static_cast<LONG>(piece), &n, false)
                              : source_->Read(bytes + *got, static_cast<LONG>(piece), &n, false);
    if (FAILED(hr)) return hr;
    if (hr != MoreData) ended_ = true;
    const std::size_t taken = std::clamp<std::size_t>(static_cast<std::size_t>(std::max<LONG>(n, 0)), 0, piece);
    *got += taken;
    if (taken > 0) started_ = true;
    if (taken == 0 && ++empty >= kEmptyReadLimit) return E_UNEXPECTED;
  }
  return S_OK;
}

HRESULT InputReader::ReadText(char* dest, std::size_t count, std::size_t* got) {
  return Bulk(dest, count, got, false);
}

HRESULT InputReader::ReadBinary(void* dest, std::size_t count, std::size_t* got) {
  return Bulk(dest, count, got, true);
}

HRESULT InputReader::Skip(std::size_t count, bool binary) {
  char scratch[512];
  std::size_t left = count;
  while (left > 0 && !ended_) {
    std::size_t got = 0;
    HX_RETURN_IF_FAILED(Bulk(scratch, std::min(left, sizeof scratch), &got, binary));
    if (count != kToEnd) left -= got;
  }
  return S_OK;
}

HRESULT SkipSpace(InputReader& in, char* c, bool* got) {
  // Each pass consumes one character of a finite message or ends it.
  for (;;) {
    HX_RETURN_IF_FAILED(in.Next(c, got));
    if (!*got || !IsSpace(*c)) return S_OK;
  }
}

namespace {

// from_chars reports both overflow and underflow as out of range; the text tells which: the
// decimal exponent of its first significant digit is positive only for huge values.
bool IsHugeText(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::int64_t integerDigits = 0;
  for (; i < text.size() && IsDecimalDigit(text[i]); ++i) {
    if (integerDigits > 0 || text[i] != '0') ++integerDigits;
  }
  // Decimal exponent of the first significant digit.
  std::int64_t position = integerDigits - 1;
  if (integerDigits == 0 && i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] == '0'; ++i) --position;
  }
  while (i < text.size() && text[i] != 'e' && text[i] != 'E') ++i;
  std::int64_t exponent = 0;
  if (i < text.size()) {
    std::size_t j = i + 1;
    bool negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
    for (; j < text.size() && IsDecimalDigit(text[j]); ++j) {
      exponent = std::min<std::int64_t>(exponent * 10 + (text[j] - '0'), 1'000'000'000);
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent >= 0;
}

}  // namespace

HRESULT ReadRealValue(InputReader& in, std::int64_t width, TextBuffer* scratch, double* value) {
  enum class State { kStart, kMantissa, kFraction, kExponentMark, kExponent };
  scratch->Clear();
  char c = 0;
  bool got = false;
  HX_RETURN_IF_FAILED(SkipSpace(in, &c, &got));
  State state = State::kStart;
  std::int64_t used = 0;
  while (got) {
    bool accept = false;
    if (c == '+' || c == '-') {
      if (state == State::kStart) state = State::kMantissa, accept = true;
      else if (state == State::kExponentMark) state = State::kExponent, accept = true;
    } else if (c == '.') {
      if (state == State::kStart || state == State::kMantissa) state = State::kFraction, accept = true;
    } else if (c == 'e' || c == 'E') {
      if (state == State::kMantissa || state == State::kFraction) state = State::kExponentMark, accept = true;
    } else if (IsDecimalDigit(c)) {
      if (state == State::kStart) state = State::kMantissa;
      else if (state == State::kExponentMark) state = State::kExponent;
      accept = true;
    }
    if (!accept) {
      HX_RETURN_IF_FAILED(in.PushBack());
      break;
    }
    scratch->Append(c);
    if (width > 0 && ++used >= width) break;
    HX_RETURN_IF_FAILED(in.Next(&c, &got));
  }
  std::string_view text = scratch->View();
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double x = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
  if (ec == std::errc::invalid_argument) return E_UNEXPECTED;
  if (ec == std::errc::result_out_of_range) {
    if (IsHugeText(text)) return E_UNEXPECTED;
    x = (!text.empty() && text[0] == '-') ? -0.0 : 0.0;
  }
  if (std::isinf(x) || std::isnan(x)) return E_UNEXPECTED;
  *value = DecodeSpecialNumber(x);
  return S_OK;
}

double DecodeSpecialNumber(double x) {
  constexpr double kInfinityCode = 9.9e37;
  constexpr double kNanCode = 9.91e37;
  constexpr double kTolerance = 1e-6;
  const double magnitude = std::fabs(x);
  if (std::fabs(magnitude - kInfinityCode) <= kInfinityCode * kTolerance) {
    return std::copysign(std::numeric_limits<double>::infinity(), x);
  }
  if (std::fabs(magnitude - kNanCode) <= kNanCode * kTolerance) return std::numeric_limits<double>::quiet_NaN();
  return x;
}

}  // namespace halvx::io
