// Tokenizer of the format language: cuts a format string into literal text and directives,
// one recognizer per side. Hand-written, so nothing is compiled at run time.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "halvx/com/hresult.h"

namespace halvx::io {

// Kinds of the output side (indexes of kWritePatterns).
enum WriteKind : int {
  kWriteLiteral = 0,
  kWriteInteger = 1,
  kWriteIntegerList = 2,
  kWriteReal = 3,
  kWriteRealList = 4,
  kWriteDefiniteBlock = 5,
  kWriteIndefiniteBlock = 6,
  kWriteRawBinary = 7,
  kWriteChar = 8,
  kWriteString = 9,
  kWriteStringList = 10,
  kWriteEnum = 11,
  kWriteEnumList = 12,
};

// Kinds of the input side (indexes of kReadPatterns).
enum ReadKind : int {
  kReadLiteral = 0,
  kReadInteger = 1,
  kReadIntegerList = 2,
  kReadReal = 3,
  kReadRealList = 4,
  kReadBlock = 5,
  kReadRawBinary = 6,
  kReadChar = 7,
  kReadLine = 8,
  kReadRest = 9,
  kReadWord = 10,
  kReadScanSet = 11,
  kReadStringList = 12,
  kReadEnumWord = 13,
  kReadEnumScanSet = 14,
  kReadEnumList = 15,
};

// A piece of the format string: its kind and its text (a view into the caller's string).
struct FormatToken {
  int kind;
  std::string_view text;
};

// Token array with room for the usual handful of tokens on the stack.
class TokenList {
 public:
  static constexpr std::size_t kInline = 16;

  void Clear() {
    size_ = 0;
    spill_.clear();
  }
  void Push(FormatToken token) {
    if (size_ < kInline) {
      inline_[size_] = token;
    } else {
      if (spill_.empty()) spill_.assign(inline_.begin(), inline_.end());
      spill_.push_back(token);
    }
    ++size_;
  }
  std::size_t Size() const { return size_; }
  const FormatToken& operator[](std::size_t i) const { return size_ <= kInline ? inline_[i] : spill_[i]; }

 private:
  // Left uninitialized: only the first size_ entries are ever read.
  std::array<FormatToken, kInline> inline_;
  std::vector<FormatToken> spill_;
  std::size_t size_ = 0;
};

// The length of the token at the start of text and its kind, or 0 (kind -1) when no pattern of
// the side matches there. The lowest kind that matches wins.
std::size_t MatchWriteToken(std::string_view text, int* kind);
std::size_t MatchReadToken(std::string_view text, int* kind);

// The whole format string as tokens; E_UNEXPECTED (and no tokens) when a part of it is no
// token. An empty format gives no tokens and S_OK.
HRESULT TokenizeWriteFormat(std::string_view format, TokenList* tokens);
HRESULT TokenizeReadFormat(std::string_view format, TokenList* tokens);

}  // namespace halvx::io
