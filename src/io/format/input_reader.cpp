// InputReader: characters with push-back, bulk and binary reads over the byte source.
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

HRESULT InputReader::ReadText(char* dest, std::size_t count, std::size_t* got) { return Bulk(dest, count, got, false); }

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

}  // namespace halvx::io
