// The input side's enumerations: a token read as a word or by a scan set, at most as long as the
// enumeration's longest token, and turned into its value by the resolver.
#include <optional>

#include "io/format/scanner.h"

namespace halvx::io {

HRESULT Scanner::MaxTokenLength(const ScanDirective& d, std::size_t* length) {
  if (resolver_ == nullptr || d.enumName.empty()) return E_INVALIDARG;
  LONG m = 0;
  HX_RETURN_IF_FAILED(resolver_->GetMaxEnumLength(d.enumName, &m));
  *length = m > 0 ? static_cast<std::size_t>(m) : 0;
  return S_OK;
}

// The token just read (scratch_) as a value.
HRESULT Scanner::ParseToken(const ScanDirective& d, LONG* value) {
  return resolver_->ParseEnum(d.enumName, scratch_.View(), value);
}

// %{name}s and %{name}[...].
HRESULT Scanner::ScanEnum(ReadKind kind, const ScanDirective& d) {
  std::size_t limit = 0;
  HX_RETURN_IF_FAILED(MaxTokenLength(d, &limit));
  const ArgKind destKind = d.IsBooleanEnum() ? ArgKind::kOutInt16 : ArgKind::kOutInt32;
  void* dest = nullptr;
  if (!d.suppress) {
    HX_RETURN_IF_FAILED(args_.NextPointer(destKind, &dest));
    if (dest == nullptr) return E_INVALIDARG;
  }
  // At most as many characters as the longest token: a longer reply gives its leading
  // characters to the resolver and leaves the rest for the next directive. White space in
  // front of the token (" 0 \r" for a boolean) goes with it uncounted; the resolver trims it.
  FieldRules rules;
  rules.dropOverflow = false;
  rules.leadingBlanksUncounted = true;
  std::optional<CharSet> set;
  if (kind == ReadKind::kEnumScanSet) {
    set.emplace(d.scanSet);
    rules.stop = Stop::kSet;
    rules.set = &*set;
  } else {
    rules.stop = Stop::kSpace;
    rules.skipSpace = true;
    rules.quote = d.quote;
  }
  // Whether the reply went on past the longest token matters not: the rest is the next
  // directive's.
  bool overflowed = false;
  HX_RETURN_IF_FAILED(ReadField(rules, limit, &overflowed));
  const std::size_t length = scratch_.Size();
  LONG value = 0;
  HX_RETURN_IF_FAILED(ParseToken(d, &value));
  if (d.suppress) return S_OK;
  StoreInteger(destKind, dest, value);
  WriteBackCount(d, length);
  return S_OK;
}

}  // namespace halvx::io
