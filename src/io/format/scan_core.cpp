// The input side's scan loop: tokens run in order until the message ends, literal text matched
// against the reply, "#" fields read, each directive handed to its family; and the entry points
// CFormattedIo::Scan and CFormattedIo::ScanWhole.
#include <algorithm>

#include "halvx/result_codes.h"
#include "io/format/directive_parser.h"
#include "io/format/formatted_io.h"
#include "io/format/scanner.h"

namespace halvx::io {

void WriteBackCount(const ScanDirective& d, std::size_t count) {
  if (d.countOut != nullptr) {
    *d.countOut = static_cast<std::int32_t>(std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max()));
  }
}

HRESULT Scanner::ExpectEnd() {
  // Each pass consumes one character of a finite message or ends it.
  for (;;) {
    char c = 0;
    bool got = false;
    HX_RETURN_IF_FAILED(in_.Next(&c, &got));
    if (!got) return S_OK;
    if (!IsTrailingBlank(c)) {
      HX_RETURN_IF_FAILED(in_.PushBack());
      return E_UNEXPECTED;
    }
  }
}

HRESULT Scanner::Run(const ReadToken& token) {
  skippedAtEnd_ = false;
  switch (token.kind) {
    case ReadKind::kLiteral: return MatchLiteral(token.text == "%%" ? std::string_view("%") : token.text);
    case ReadKind::kInteger: return RunDirective<ReadKind::kInteger>(token.text);
    case ReadKind::kIntegerList: return RunDirective<ReadKind::kIntegerList>(token.text);
    case ReadKind::kReal: return RunDirective<ReadKind::kReal>(token.text);
    case ReadKind::kRealList: return RunDirective<ReadKind::kRealList>(token.text);
    case ReadKind::kBlock: return RunDirective<ReadKind::kBlock>(token.text);
    case ReadKind::kRawBinary: return RunDirective<ReadKind::kRawBinary>(token.text);
    case ReadKind::kChar: return RunDirective<ReadKind::kChar>(token.text);
    case ReadKind::kLine: return RunDirective<ReadKind::kLine>(token.text);
    case ReadKind::kRest: return RunDirective<ReadKind::kRest>(token.text);
    case ReadKind::kWord: return RunDirective<ReadKind::kWord>(token.text);
    case ReadKind::kScanSet: return RunDirective<ReadKind::kScanSet>(token.text);
    case ReadKind::kStringList: return RunDirective<ReadKind::kStringList>(token.text);
    case ReadKind::kEnumWord: return RunDirective<ReadKind::kEnumWord>(token.text);
    case ReadKind::kEnumScanSet: return RunDirective<ReadKind::kEnumScanSet>(token.text);
    case ReadKind::kEnumList: return RunDirective<ReadKind::kEnumList>(token.text);
  }
  return E_UNEXPECTED;
}

template <ReadKind kKind>
HRESULT Scanner::RunDirective(std::string_view text) {
  ScanDirective d;
  ParseDirective<kKind>(text, &d);
  HX_RETURN_IF_FAILED(ResolveFields(&d));
  // The end of a message may only show once it is read: a directive that finds nothing left
  // after earlier ones consumed the message ends the scan as if the end had come with them.
  if (in_.Started()) {
    char c = 0;
    bool got = false;
    HX_RETURN_IF_FAILED(in_.Next(&c, &got));
    if (!got) {
      skippedAtEnd_ = true;
      return S_OK;
    }
    HX_RETURN_IF_FAILED(in_.PushBack());
  }
  if constexpr (kKind == ReadKind::kInteger) {
    return ScanInteger(d);
  } else if constexpr (kKind == ReadKind::kReal) {
    return ScanReal(d);
  } else if constexpr (IsListKind(kKind)) {
    return ScanList(kKind, d);
  } else if constexpr (kKind == ReadKind::kBlock) {
    return ScanBlock(d);
  } else if constexpr (kKind == ReadKind::kRawBinary) {
    return ScanRaw(d);
  } else if constexpr (kKind == ReadKind::kChar) {
    return ScanChars(d);
  } else if constexpr (kKind == ReadKind::kEnumWord || kKind == ReadKind::kEnumScanSet) {
    return ScanEnum(kKind, d);
  } else {
    static_assert(kKind == ReadKind::kLine || kKind == ReadKind::kRest || kKind == ReadKind::kWord ||
                  kKind == ReadKind::kScanSet);
    return ScanText(kKind, d);
  }
}

// Width, then the count of a list, in token order.
HRESULT Scanner::ResolveFields(ScanDirective* d) {
  HX_RETURN_IF_FAILED(TakeNumber(d->width, d, &d->fieldWidth));
  d->widthFromPointer = d->width.source == FieldSource::kArgument;
  // A count of 0 reads no element, as it writes none on the output side; with "$S" it means
  // no count (ScanList).
  if (d->count.source != FieldSource::kAbsent) HX_RETURN_IF_FAILED(TakeNumber(d->count, d, &d->listCount));
  return S_OK;
}

// Digits, or "#": the value of the int the next argument points to; that pointer is the one the
// directive writes its count back through (the last "#" wins).
HRESULT Scanner::TakeNumber(const FieldNumber& field, ScanDirective* d, std::int64_t* value) {
  if (field.source != FieldSource::kArgument) {
    *value = field.digits;
    return S_OK;
  }
  void* pointer = nullptr;
  HX_RETURN_IF_FAILED(args_.NextPointer(ArgKind::kOutInt32, &pointer));
  if (pointer == nullptr) return E_INVALIDARG;
  auto* count = static_cast<std::int32_t*>(pointer);
  if (*count < 0) return E_INVALIDARG;
  *value = *count;
  d->countOut = count;
  return S_OK;
}

HRESULT Scanner::MatchLiteral(std::string_view literal) {
  std::size_t i = 0;
  while (i < literal.size()) {
    char c = 0;
    bool got = false;
    if (IsSpace(literal[i])) {
      while (i < literal.size() && IsSpace(literal[i])) ++i;
      if (i == literal.size()) {
        // Trailing white space takes at most one character of the reply.
        HX_RETURN_IF_FAILED(in_.Next(&c, &got));
        if (got && !IsSpace(c)) HX_RETURN_IF_FAILED(in_.PushBack());
        return S_OK;
      }
      HX_RETURN_IF_FAILED(SkipSpace(in_, &c, &got));
    } else {
      HX_RETURN_IF_FAILED(in_.Next(&c, &got));
    }
    if (!got) return S_OK;  // the message ended before the literal: the scan ends here
    if (c != literal[i]) return E_UNEXPECTED;
    if (in_.Ended()) return S_OK;
    ++i;
  }
  return S_OK;
}

namespace {

// Whether a message that ended before these tokens still describes the whole reply: only blank
// literal text and text directives that may read nothing (a line, the rest of the message) may be
// left; a value the format expects and the reply lacks is no answer.
bool MayBeLeftAtEnd(const ReadTokens& tokens, std::size_t from) {
  for (std::size_t i = from; i < tokens.Size(); ++i) {
    const ReadToken& t = tokens[i];
    if (t.kind == ReadKind::kLine || t.kind == ReadKind::kRest) continue;
    if (t.kind == ReadKind::kLiteral && t.text.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
    return false;
  }
  return true;
}

// kWholeMessage: ScanWhole's check of the end of the message after the directives. A template
// parameter, so that Scan's own path pays nothing for it.
template <bool kWholeMessage>
HRESULT RunScan(IIoBuffer* source, enums::IEnumFormatter* resolver, std::string_view format, ArgList& args) {
  if (source == nullptr) return E_INVALIDARG;
  if (!kWholeMessage && format.empty()) return S_OK;
  ReadTokens tokens;
  if (FAILED(TokenizeReadFormat(format, &tokens))) return E_UNEXPECTED;
  Scanner scanner(source, resolver, args);
  HRESULT status = MoreData;
  std::size_t next = 0;  // the first token not run to its end
  while (next < tokens.Size() && status == MoreData) {
    HX_RETURN_IF_FAILED(scanner.Run(tokens[next]));
    status = scanner.Status();
    if (!scanner.SkippedAtEnd()) ++next;
  }
  if constexpr (kWholeMessage) {
    if (status == MoreData) return scanner.ExpectEnd();
    if (!MayBeLeftAtEnd(tokens, next)) return E_UNEXPECTED;
  }
  return status;
}

}  // namespace

HRESULT CFormattedIo::Scan(IIoBuffer* source, enums::IEnumFormatter* resolver, std::string_view format, ArgList& args) {
  return RunScan<false>(source, resolver, format, args);
}

HRESULT CFormattedIo::ScanWhole(IIoBuffer* source, enums::IEnumFormatter* resolver, std::string_view format,
                                ArgList& args) {
  return RunScan<true>(source, resolver, format, args);
}

}  // namespace halvx::io
