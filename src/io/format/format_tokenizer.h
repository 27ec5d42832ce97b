// Tokenizer of the format language: cuts a format string into literal text and directives,
// one recognizer per side. Hand-written, so nothing is compiled at run time.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "halvx/com/hresult.h"
#include "io/format/directive.h"

namespace halvx::io {

// A piece of the format string: its kind and its text (a view into the caller's string).
template <class Kind>
struct FormatToken {
  Kind kind;
  std::string_view text;
};
using WriteToken = FormatToken<WriteKind>;
using ReadToken = FormatToken<ReadKind>;

// Token array with room for the usual handful of tokens on the stack.
template <class Kind>
class TokenList {
 public:
  static constexpr std::size_t kInline = 16;

  void Clear() {
    size_ = 0;
    spill_.clear();
  }
  void Push(FormatToken<Kind> token) {
    if (size_ < kInline) {
      inline_[size_] = token;
    } else {
      if (spill_.empty()) spill_.assign(inline_.begin(), inline_.end());
      spill_.push_back(token);
    }
    ++size_;
  }
  std::size_t Size() const { return size_; }
  const FormatToken<Kind>& operator[](std::size_t i) const { return size_ <= kInline ? inline_[i] : spill_[i]; }

 private:
  // Left uninitialized: only the first size_ entries are ever read.
  std::array<FormatToken<Kind>, kInline> inline_;
  std::vector<FormatToken<Kind>> spill_;
  std::size_t size_ = 0;
};
using WriteTokens = TokenList<WriteKind>;
using ReadTokens = TokenList<ReadKind>;

// The length of the token at the start of text, and its kind in *kind; 0 (and *kind untouched)
// when no pattern of the side matches there. The first kind in pattern order that matches wins.
std::size_t MatchWriteToken(std::string_view text, WriteKind* kind);
std::size_t MatchReadToken(std::string_view text, ReadKind* kind);

// The whole format string as tokens; E_UNEXPECTED (and no tokens) when a part of it is no
// token. An empty format gives no tokens and S_OK.
[[nodiscard]] HRESULT TokenizeWriteFormat(std::string_view format, WriteTokens* tokens);
[[nodiscard]] HRESULT TokenizeReadFormat(std::string_view format, ReadTokens* tokens);

}  // namespace halvx::io
