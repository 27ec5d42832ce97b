// Tokenize of both sides: the recognizer applied along the whole format, and the formats each
// thread cut last remembered, so that a format the driver sends again is not recognized again.
#include "io/format/format_tokenizer.h"

#include <cstdint>
#include <cstring>

namespace halvx::io {
namespace {

template <class Kind, class Match>
[[nodiscard]] HRESULT Tokenize(std::string_view format, TokenList<Kind>* tokens, Match match) {
  tokens->Clear();
  std::size_t pos = 0;
  while (pos < format.size()) {
    Kind kind{};
    const std::size_t length = match(format.substr(pos), &kind);
    if (length == 0) {
      tokens->Clear();
      return E_UNEXPECTED;
    }
    tokens->Push(FormatToken<Kind>{kind, format.substr(pos, length)});
    pos += length;
  }
  return S_OK;
}

// The formats each side tokenized last on this thread, as kinds and offsets: a driver sends the
// same few formats over and over (a setter's command, a query, its reply format), and a format
// equal to a remembered one cuts the same way, so its tokens are views at the same offsets of the
// caller's string. Plain data, initialized when compiled (constinit), so that a thread pays no
// construction, no guard on each use and no clean-up for it.
template <class Kind>
struct RememberedFormat {
  static constexpr std::size_t kMaxText = 48;
  std::size_t textSize = 0;  // 0: the entry is empty
  char text[kMaxText]{};
  std::size_t count = 0;
  struct Piece {
    Kind kind;
    std::uint8_t offset;
    std::uint8_t length;
  } pieces[TokenList<Kind>::kInline]{};
};
template <class Kind>
struct RememberedFormats {
  static constexpr std::size_t kEntries = 8;
  RememberedFormat<Kind> entries[kEntries];
  std::size_t next = 0;  // the entry replaced next (oldest first)
};
constinit thread_local RememberedFormats<WriteKind> t_writeFormats;
constinit thread_local RememberedFormats<ReadKind> t_readFormats;

template <class Kind, class Match>
[[nodiscard]] HRESULT TokenizeRemembered(std::string_view format, TokenList<Kind>* tokens, Match match,
                                         RememberedFormats<Kind>& kept) {
  for (std::size_t k = 0; k < RememberedFormats<Kind>::kEntries; ++k) {
    // From the newest entry back: the format just used is the likeliest next.
    const RememberedFormat<Kind>& entry =
        kept.entries[(kept.next + RememberedFormats<Kind>::kEntries - 1 - k) % RememberedFormats<Kind>::kEntries];
    if (entry.textSize != format.size() || std::memcmp(format.data(), entry.text, format.size()) != 0) continue;
    tokens->Clear();
    for (std::size_t i = 0; i < entry.count; ++i) {
      const typename RememberedFormat<Kind>::Piece& p = entry.pieces[i];
      tokens->Push(FormatToken<Kind>{p.kind, format.substr(p.offset, p.length)});
    }
    return S_OK;
  }
  const HRESULT hr = Tokenize(format, tokens, match);
  if (FAILED(hr) || format.empty() || format.size() > RememberedFormat<Kind>::kMaxText ||
      tokens->Size() > TokenList<Kind>::kInline) {
    return hr;
  }
  RememberedFormat<Kind>& entry = kept.entries[kept.next];
  kept.next = (kept.next + 1) % RememberedFormats<Kind>::kEntries;
  std::memcpy(entry.text, format.data(), format.size());
  for (std::size_t i = 0; i < tokens->Size(); ++i) {
    const FormatToken<Kind>& t = (*tokens)[i];
    entry.pieces[i] = {t.kind, static_cast<std::uint8_t>(t.text.data() - format.data()),
                       static_cast<std::uint8_t>(t.text.size())};
  }
  entry.count = tokens->Size();
  entry.textSize = format.size();
  return hr;
}

}  // namespace

HRESULT TokenizeWriteFormat(std::string_view format, WriteTokens* tokens) {
  return TokenizeRemembered(format, tokens, MatchWriteToken, t_writeFormats);
}

HRESULT TokenizeReadFormat(std::string_view format, ReadTokens* tokens) {
  return TokenizeRemembered(format, tokens, MatchReadToken, t_readFormats);
}

}  // namespace halvx::io
