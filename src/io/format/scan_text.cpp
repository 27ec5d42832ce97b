// The input side's text: fields delimited by a line feed (%T), the end of the message (%t),
// white space (%s) or a scan set (%[...]), with quotes and width limits; and %c, characters as
// they come.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "io/format/scanner.h"

namespace halvx::io {
namespace {

bool IsStop(const FieldRules& rules, char c) {
  switch (rules.stop) {
    case Stop::kLineFeed: return c == '\n';
    case Stop::kEnd: return false;
    case Stop::kSpace: return IsSpace(c) || (rules.listSeparators != nullptr && rules.listSeparators->Contains(c));
    case Stop::kSet: return !rules.set->Contains(c);
  }
  return false;
}

[[nodiscard]] HRESULT StoreText(const TextDestination& dest, std::string_view text) {
  switch (dest.kind) {
    case ArgKind::kOutBstr: {
      BSTR value = com::BstrFromUtf8(text);
      if (value == nullptr) return E_OUTOFMEMORY;
      auto* target = static_cast<BSTR*>(dest.pointer);
      SysFreeString(*target);
      *target = value;
      return S_OK;
    }
    case ArgKind::kOutStdString: static_cast<std::string*>(dest.pointer)->assign(text); return S_OK;
    default: {
      auto* buffer = static_cast<char*>(dest.pointer);
      const std::size_t n = std::min(text.size(), dest.capacity - 1);
      std::memcpy(buffer, text.data(), n);
      buffer[n] = '\0';
      return S_OK;
    }
  }
}

ArgKind TextDestinationKind(StringType type) {
  switch (type) {
    case StringType::kBstr: return ArgKind::kOutBstr;
    case StringType::kStdString: return ArgKind::kOutStdString;
    case StringType::kChars: break;
  }
  return ArgKind::kOutChars;
}

}  // namespace

std::size_t WidthLimit(const ScanDirective& d, bool widthCountsZero) {
  if (d.fieldWidth <= 0) return kUnlimited;
  const auto w = static_cast<std::size_t>(d.fieldWidth);
  return (widthCountsZero || d.widthFromPointer) ? w - 1 : w;
}

// Reads one field under rules into scratch_, storing at most limit characters; *overflowed
// tells whether the field went on past the limit.
HRESULT Scanner::ReadField(const FieldRules& rules, std::size_t limit, bool* overflowed) {
  scratch_.Clear();
  *overflowed = false;
  char c = 0;
  bool got = false;
  if (rules.skipSpace) {
    HX_RETURN_IF_FAILED(SkipSpace(in_, &c, &got));
  } else {
    HX_RETURN_IF_FAILED(in_.Next(&c, &got));
  }
  char quote = 0;           // the open quote while inside quotes
  bool afterQuote = false;  // characters after the closing quote are not stored
  const bool keepQuotes = rules.quote == Quote::kSingle;
  if (got && rules.quote != Quote::kNone && (c == '"' || c == '\'')) {
    quote = c;
    if (keepQuotes) scratch_.Append(c);
    HX_RETURN_IF_FAILED(in_.Next(&c, &got));
  }
  std::size_t stored = 0;
  while (got) {
    if (quote != 0) {
      if (c == quote) {
        if (keepQuotes) scratch_.Append(c);
        quote = 0;
        afterQuote = true;
        HX_RETURN_IF_FAILED(in_.Next(&c, &got));
        continue;
      }
    } else if (IsStop(rules, c)) {
      if (rules.stop == Stop::kLineFeed) {
        if (stored < limit) scratch_.Append(c);
        return S_OK;
      }
      HX_RETURN_IF_FAILED(in_.PushBack());
      if (*overflowed && rules.stop == Stop::kSpace) return SkipSpaceAfterOverflow();
      return S_OK;
    }
    if (!afterQuote && !*overflowed) {
      const bool uncounted = rules.leadingBlanksUncounted && stored == 0 && IsSpace(c);
      if (uncounted || stored < limit) {
        scratch_.Append(c);
        if (!uncounted) ++stored;
      } else {
        *overflowed = true;
        if (!rules.dropOverflow) return in_.PushBack();
      }
    }
    HX_RETURN_IF_FAILED(in_.Next(&c, &got));
  }
  return S_OK;
}

// After a word cut at its width: the white space behind it goes too.
HRESULT Scanner::SkipSpaceAfterOverflow() {
  char c = 0;
  bool got = false;
  HX_RETURN_IF_FAILED(SkipSpace(in_, &c, &got));
  if (got) HX_RETURN_IF_FAILED(in_.PushBack());
  return S_OK;
}

HRESULT Scanner::TakeTextDestination(const ScanDirective& d, TextDestination* dest) {
  dest->kind = TextDestinationKind(d.stringType);
  HX_RETURN_IF_FAILED(args_.NextPointer(dest->kind, &dest->pointer, &dest->capacity));
  if (dest->pointer == nullptr) return E_INVALIDARG;
  // A char buffer takes the text and its terminating zero; it bounds what is stored.
  if (dest->kind == ArgKind::kOutChars && (dest->capacity == 0 || dest->capacity == kUnknownLength)) {
    return E_INVALIDARG;
  }
  return S_OK;
}

// %T, %t, %s and %[...].
HRESULT Scanner::ScanText(ReadKind kind, const ScanDirective& d) {
  TextDestination dest;
  if (!d.suppress) HX_RETURN_IF_FAILED(TakeTextDestination(d, &dest));
  FieldRules rules;
  std::optional<CharSet> set;
  switch (kind) {
    case ReadKind::kLine: rules.stop = Stop::kLineFeed; break;
    case ReadKind::kRest: rules.stop = Stop::kEnd; break;
    case ReadKind::kWord:
      rules.stop = Stop::kSpace;
      rules.skipSpace = true;
      break;
    default:
      set.emplace(d.scanSet);
      rules.stop = Stop::kSet;
      rules.set = &*set;
      rules.dropOverflow = false;
      break;
  }
  std::size_t limit = WidthLimit(d, kind != ReadKind::kScanSet);
  if (dest.kind == ArgKind::kOutChars) limit = std::min(limit, dest.capacity - 1);
  bool overflowed = false;
  HX_RETURN_IF_FAILED(ReadField(rules, limit, &overflowed));
  if (d.suppress) return S_OK;
  HX_RETURN_IF_FAILED(StoreText(dest, scratch_.View()));
  WriteBackCount(d, scratch_.Size());
  return S_OK;
}

// %c: width characters as they come.
HRESULT Scanner::ScanChars(const ScanDirective& d) {
  const std::size_t width = d.fieldWidth > 0 ? static_cast<std::size_t>(d.fieldWidth) : 1;
  if (d.suppress) return in_.Skip(width, false);
  void* pointer = nullptr;
  std::size_t capacity = 0;
  HX_RETURN_IF_FAILED(args_.NextPointer(ArgKind::kOutChars, &pointer, &capacity));
  if (pointer == nullptr || capacity == kUnknownLength || width > capacity) return E_INVALIDARG;
  std::size_t got = 0;
  HX_RETURN_IF_FAILED(in_.ReadText(static_cast<char*>(pointer), width, &got));
  WriteBackCount(d, got);
  return S_OK;
}

}  // namespace halvx::io
