// The output side's run of tokens: literal text, "*" fields, scalars and lists, and the entry
// points CFormattedIo::Format and FormatCommand.
#include "io/format/formatter.h"

#include <algorithm>
#include <limits>
#include <string>

#include "io/format/directive_parser.h"
#include "io/format/formatted_io.h"
#include "io/format/string_writer.h"
#include "io/format/value_text.h"

namespace halvx::io {
namespace {

// Element type of a list directive, and the SAFEARRAY type it requires with "$S".
struct ListType {
  // How each element is loaded from the argument and printed; WriteList passes it to TakePointer
  // and AppendElement.
  ElementKind element;
  // Type a "$S" SAFEARRAY must have. VT_EMPTY appears only for std::string and char* lists, and
  // WriteList refuses "$S" string lists that are not BSTR before this type is used.
  VARTYPE vt;
};

// Integer lists pick their element width from the size modifier, falling back to 32 bits (a short
// size gives 16-bit elements and VT_I2). Real lists are double or float by IsDouble, and string
// lists follow stringType.
ListType ListElementType(WriteKind kind, const Directive& d) {
  switch (kind) {
    case WriteKind::kIntegerList:
      switch (d.size) {
        case SizeModifier::kByte: return {ElementKind::kUInt8, VT_UI1};
        case SizeModifier::kShort: return {ElementKind::kInt16, VT_I2};
        case SizeModifier::kInt64: return {ElementKind::kInt64, VT_I8};
        default: return {ElementKind::kInt32, VT_I4};
      }
    case WriteKind::kRealList:
      return d.IsDouble() ? ListType{ElementKind::kDouble, VT_R8} : ListType{ElementKind::kFloat, VT_R4};
    case WriteKind::kStringList:
      switch (d.stringType) {
        case StringType::kBstr: return {ElementKind::kBstr, VT_BSTR};
        case StringType::kStdString: return {ElementKind::kStdString, VT_EMPTY};
        case StringType::kChars: return {ElementKind::kCString, VT_EMPTY};
      }
      // Reached only when stringType holds none of the three listed values; such a list is then
      // read as C strings.
      return {ElementKind::kCString, VT_EMPTY};
    // Enumeration lists land here. Boolean enumerations take 16-bit elements (VT_I2) and the
    // others 32-bit ones (VT_I4).
    default: return d.IsBooleanEnum() ? ListType{ElementKind::kInt16, VT_I2} : ListType{ElementKind::kInt32, VT_I4};
  }
}

}  // namespace

// Sends the bytes in one WriteBytes call with the end flag clear. A short write (written < size)
// becomes E_UNEXPECTED, so callers never go on after partial output.
HRESULT WriteAll(IIoBuffer* target, const void* data, std::size_t size) {
  LONG written = 0;
  HX_RETURN_IF_FAILED(target->WriteBytes(data, static_cast<LONG>(size), &written, false));
  return static_cast<std::size_t>(written) < size ? E_UNEXPECTED : S_OK;
}

// Width, precision and count in token order, "*" each taking the next int argument. Digits
// beyond the limits and "*" values beyond them are refused; a negative "*" width is the "-" flag
// and its size, a negative "*" precision counts as none.
// Only the fields the kind has are looked at.
template <WriteKind kKind>
HRESULT Formatter::ResolveFields(const Directive& d, WriteFields* f) {
  // Blocks and raw binary skip width and precision, so for them a "*" consumes an argument only
  // for the count.
  constexpr bool kBinary =
      kKind == WriteKind::kDefiniteBlock || kKind == WriteKind::kIndefiniteBlock || kKind == WriteKind::kRawBinary;
  f->spec.minus = d.minus;
  f->spec.plus = d.plus;
  f->spec.space = d.space;
  // Zero padding comes from the "0" flag or from a width written with a leading zero.
  f->spec.zero = d.zero || d.width.leadingZero;
  if constexpr (kBinary) {
    // Blocks and raw binary have a count and nothing else.
  } else if (d.width.source != FieldSource::kAbsent) {
    std::int64_t width = d.width.digits;
    if (d.width.source == FieldSource::kArgument) {
      std::int32_t v = 0;
      // Arguments are taken in token order (width, then precision, then count), so a caller's "*"
      // values must come in that order before the value itself.
      HX_RETURN_IF_FAILED(args_.NextInt32(&v));
      // The lower bound is checked before negating. For example, v = -5 gives the "-" flag and
      // width 5, while anything below -kMaxFieldWidth is refused.
      if (v < -kMaxFieldWidth) return E_INVALIDARG;
      width = v;
    }
    // This limit applies both to written digits and to a "*" value.
    if (width > kMaxFieldWidth) return E_INVALIDARG;
    if (width < 0) {
      f->spec.minus = true;
      width = -width;
    }
    f->spec.width = static_cast<int>(width);
  }
  if (!kBinary && d.precision.source != FieldSource::kAbsent) {
    std::int64_t precision = d.precision.digits;
    if (d.precision.source == FieldSource::kArgument) {
      std::int32_t v = 0;
      HX_RETURN_IF_FAILED(args_.NextInt32(&v));
      if (v < -kMaxFieldWidth) return E_INVALIDARG;
      // Any negative "*" precision is stored as -1, meaning no precision.
      precision = v < 0 ? -1 : v;
    }
    if (precision > kMaxFieldWidth) return E_INVALIDARG;
    f->spec.precision = static_cast<int>(precision);
  }
  // Scalars stop here, so a count on a scalar directive is ignored and consumes no argument.
  if constexpr (!kBinary && !IsListKind(kKind)) {
    return S_OK;
  }
  // A "*" count must be zero or more. With no count, f->count keeps its default, which WriteList
  // refuses unless the list comes from a SAFEARRAY.
  if (d.count.source == FieldSource::kArgument) {
    std::int32_t v = 0;
    HX_RETURN_IF_FAILED(args_.NextInt32(&v));
    if (v < 0) return E_INVALIDARG;
    f->count = v;
  } else if (d.count.source == FieldSource::kDigits) {
    if (d.count.digits > std::numeric_limits<std::int32_t>::max()) return E_INVALIDARG;
    f->count = d.count.digits;
  }
  return S_OK;
}

template <WriteKind kKind>
HRESULT Formatter::RunDirective(std::string_view text) {
  // The token's text is parsed again for its kind, its fields are resolved (consuming "*"
  // arguments), and it is then dispatched at compile time.
  Directive d;
  ParseDirective<kKind>(text, &d);
  WriteFields f;
  HX_RETURN_IF_FAILED(ResolveFields<kKind>(d, &f));
  if constexpr (kKind == WriteKind::kDefiniteBlock || kKind == WriteKind::kIndefiniteBlock) {
    return WriteBlock(kKind == WriteKind::kDefiniteBlock, d, f);
  } else if constexpr (kKind == WriteKind::kRawBinary) {
    return WriteRaw(d, f);
  } else if constexpr (IsListKind(kKind)) {
    return WriteList(kKind, d, f);
  } else {
    return WriteScalar<kKind>(d, f);
  }
}

// Turns the token's runtime kind into the matching template instantiation. Literal tokens never
// reach directive parsing.
HRESULT Formatter::Run(const WriteToken& token) {
  switch (token.kind) {
    case WriteKind::kLiteral: return WriteLiteral(token.text);
    case WriteKind::kInteger: return RunDirective<WriteKind::kInteger>(token.text);
    case WriteKind::kIntegerList: return RunDirective<WriteKind::kIntegerList>(token.text);
    case WriteKind::kReal: return RunDirective<WriteKind::kReal>(token.text);
    case WriteKind::kRealList: return RunDirective<WriteKind::kRealList>(token.text);
    case WriteKind::kDefiniteBlock: return RunDirective<WriteKind::kDefiniteBlock>(token.text);
    case WriteKind::kIndefiniteBlock: return RunDirective<WriteKind::kIndefiniteBlock>(token.text);
    case WriteKind::kRawBinary: return RunDirective<WriteKind::kRawBinary>(token.text);
    case WriteKind::kChar: return RunDirective<WriteKind::kChar>(token.text);
    case WriteKind::kString: return RunDirective<WriteKind::kString>(token.text);
    case WriteKind::kStringList: return RunDirective<WriteKind::kStringList>(token.text);
    case WriteKind::kEnum: return RunDirective<WriteKind::kEnum>(token.text);
    case WriteKind::kEnumList: return RunDirective<WriteKind::kEnumList>(token.text);
  }
  // A kind outside the switch gives E_UNEXPECTED and writes nothing.
  return E_UNEXPECTED;
}

HRESULT Formatter::WriteLiteral(std::string_view text) {
  // The tokenizer delivers "%%" as a literal token, and it prints a single percent sign.
  if (text == "%%") return target_->PutChar('%', false);
  // Runs between line feeds go out in one write; a line feed ends the message (END). Literal
  // text is short (a command's header), so a plain loop finds the line feed sooner than a call.
  while (!text.empty()) {
    std::size_t run = 0;
    while (run < text.size() && text[run] != '\n') ++run;
    // For example, "A\nB" writes "A", then puts '\n' with the end flag set, then writes "B". A
    // trailing line feed leaves the text empty and the loop ends.
    if (run > 0) HX_RETURN_IF_FAILED(target_->WriteBytes(text.data(), static_cast<LONG>(run), nullptr, false));
    if (run == text.size()) break;
    HX_RETURN_IF_FAILED(target_->PutChar('\n', true));
    text.remove_prefix(run + 1);
  }
  return S_OK;
}

template <WriteKind kKind>
HRESULT Formatter::WriteScalar(const Directive& d, const WriteFields& f) {
  // text_ is a scratch buffer shared by all directives. Each scalar is formatted completely into
  // it and then sent with one WriteAll.
  text_.Clear();
  if constexpr (kKind == WriteKind::kInteger) {
    std::int64_t value = 0;
    HX_RETURN_IF_FAILED(NextInteger(d, &value));
    AppendIntegerValue(&text_, value, d, f.spec);
  } else if constexpr (kKind == WriteKind::kReal) {
    double value = 0;
    HX_RETURN_IF_FAILED(args_.NextDouble(&value));
    AppendRealValue(&text_, value, d, f.spec);
  } else if constexpr (kKind == WriteKind::kChar) {
    std::int32_t value = 0;
    HX_RETURN_IF_FAILED(args_.NextInt32(&value));
    // A character directive takes an int argument and prints only its low byte.
    AppendChar(&text_, static_cast<char>(value), f.spec);
  } else if constexpr (kKind == WriteKind::kString) {
    HX_RETURN_IF_FAILED(AppendStringArgument(d, f.spec));
  } else {
    static_assert(kKind == WriteKind::kEnum);
    // Both the resolver and the enumeration name are checked before any argument is taken.
    if (resolver_ == nullptr || d.enumName.empty()) return E_INVALIDARG;
    std::int32_t value = 0;
    HX_RETURN_IF_FAILED(args_.NextInt32(&value));
    HX_RETURN_IF_FAILED(AppendEnumToken(d, f.spec, value));
  }
  return WriteAll(target_, text_.Data(), text_.Size());
}

// Integer scalars by size: a byte is the low 8 bits unsigned, a short the low 16 bits signed.
HRESULT Formatter::NextInteger(const Directive& d, std::int64_t* value) {
  // Only the 64-bit size reads a 64-bit argument. The others read an int and narrow it: 300 with
  // byte size prints 44, and 40000 with short size prints -25536.
  if (d.size == SizeModifier::kInt64) return args_.NextInt64(value);
  std::int32_t v = 0;
  HX_RETURN_IF_FAILED(args_.NextInt32(&v));
  if (d.size == SizeModifier::kByte)
    *value = static_cast<std::uint8_t>(v);
  else if (d.size == SizeModifier::kShort)
    *value = static_cast<std::int16_t>(v);
  else
    *value = v;
  return S_OK;
}

// A null string of any type is E_INVALIDARG. A BSTR is converted to UTF-8 first, and a std::string
// is read through c_str, so its text ends at the first embedded NUL.
HRESULT Formatter::AppendStringArgument(const Directive& d, const PrintSpec& spec) {
  switch (d.stringType) {
    case StringType::kBstr: {
      BSTR text = nullptr;
      HX_RETURN_IF_FAILED(args_.NextBstr(&text));
      if (text == nullptr) return E_INVALIDARG;
      AppendQuoted(&text_, com::Utf8FromBstr(text), d, spec);
      return S_OK;
    }
    case StringType::kStdString: {
      const std::string* text = nullptr;
      HX_RETURN_IF_FAILED(args_.NextStdString(&text));
      if (text == nullptr) return E_INVALIDARG;
      AppendQuoted(&text_, std::string_view(text->c_str()), d, spec);
      return S_OK;
    }
    // Character strings leave the switch and are read after it as a C string.
    case StringType::kChars: break;
  }
  const char* text = nullptr;
  HX_RETURN_IF_FAILED(args_.NextCString(&text));
  if (text == nullptr) return E_INVALIDARG;
  AppendQuoted(&text_, text, d, spec);
  return S_OK;
}

HRESULT Formatter::AppendEnumToken(const Directive& d, const PrintSpec& spec, std::int32_t value) {
  // Boolean enumerations get the value narrowed to 16 bits, so an argument of 65535 reaches the
  // resolver as -1.
  const LONG passed = d.IsBooleanEnum() ? static_cast<std::int16_t>(value) : value;
  std::string_view token;
  // The resolver maps the name and value to a token. Its failure is returned unchanged, and the
  // token is printed like a string under the directive's flags.
  HX_RETURN_IF_FAILED(resolver_->FormatEnum(d.enumName, passed, &token));
  AppendQuoted(&text_, token, d, spec);
  return S_OK;
}

// The checks run before any argument is taken: enumeration name, BSTR-only "$S" string lists, a
// count for pointer lists, and a resolver for enumeration lists.
HRESULT Formatter::WriteList(WriteKind kind, const Directive& d, const WriteFields& f) {
  if (kind == WriteKind::kEnumList && d.enumName.empty()) return E_INVALIDARG;
  if (kind == WriteKind::kStringList && d.safeArray && d.stringType != StringType::kBstr) return E_UNEXPECTED;
  if (!d.safeArray && f.count == kNoCount) return E_UNEXPECTED;
  if (kind == WriteKind::kEnumList && resolver_ == nullptr) return E_INVALIDARG;
  const ListType type = ListElementType(kind, d);
  Elements elements;
  if (d.safeArray) {
    HX_RETURN_IF_FAILED(TakeSafeArray(args_, type.vt, 0, true, f.count, &elements));
  } else {
    HX_RETURN_IF_FAILED(TakePointer(args_, type.element, f.count, &elements));
  }
  // Only the first separator is used, and it goes between elements only: three elements with ','
  // print as "1,2,3". Each element is written as soon as it is formatted, so a failure keeps the
  // earlier ones on the target.
  const char separator = d.separators.First();
  for (std::int64_t i = 0; i < elements.count; ++i) {
    if (i > 0) HX_RETURN_IF_FAILED(target_->PutChar(separator, false));
    text_.Clear();
    HX_RETURN_IF_FAILED(AppendElement(type.element, elements.data, i, d, f.spec));
    HX_RETURN_IF_FAILED(WriteAll(target_, text_.Data(), text_.Size()));
  }
  return S_OK;
}

// LoadElement reads element i at its type. 16- and 32-bit elements print as enumeration tokens
// when the directive names an enumeration, and as integers otherwise.
HRESULT Formatter::AppendElement(ElementKind element, const void* data, std::int64_t i, const Directive& d,
                                 const PrintSpec& spec) {
  switch (element) {
    case ElementKind::kUInt8: AppendIntegerValue(&text_, LoadElement<std::uint8_t>(data, i), d, spec); return S_OK;
    case ElementKind::kInt16:
      if (d.enumName.empty()) {
        AppendIntegerValue(&text_, LoadElement<std::int16_t>(data, i), d, spec);
        return S_OK;
      }
      return AppendEnumToken(d, spec, LoadElement<std::int16_t>(data, i));
    case ElementKind::kInt32:
      if (d.enumName.empty()) {
        AppendIntegerValue(&text_, LoadElement<std::int32_t>(data, i), d, spec);
        return S_OK;
      }
      return AppendEnumToken(d, spec, LoadElement<std::int32_t>(data, i));
    case ElementKind::kInt64: AppendIntegerValue(&text_, LoadElement<std::int64_t>(data, i), d, spec); return S_OK;
    case ElementKind::kFloat: AppendRealValue(&text_, LoadElement<float>(data, i), d, spec); return S_OK;
    case ElementKind::kDouble: AppendRealValue(&text_, LoadElement<double>(data, i), d, spec); return S_OK;
    case ElementKind::kBstr: {
      const BSTR text = LoadElement<BSTR>(data, i);
      if (text == nullptr) return E_INVALIDARG;
      AppendQuoted(&text_, com::Utf8FromBstr(text), d, spec);
      return S_OK;
    }
    case ElementKind::kStdString:
      // std::string elements are indexed straight from the array with no null check, and each ends
      // at its first embedded NUL.
      AppendQuoted(&text_, std::string_view(static_cast<const std::string*>(data)[i].c_str()), d, spec);
      return S_OK;
    case ElementKind::kCString: {
      const char* text = LoadElement<const char*>(data, i);
      if (text == nullptr) return E_INVALIDARG;
      AppendQuoted(&text_, text, d, spec);
      return S_OK;
    }
    case ElementKind::kNone: break;
  }
  // kNone, or a value outside the switch, gives E_INVALIDARG.
  return E_INVALIDARG;
}

HRESULT CFormattedIo::Format(IIoBuffer* target, enums::IEnumFormatter* resolver, std::string_view format,
                             ArgList& args) {
  if (target == nullptr) return E_INVALIDARG;
  // An empty format returns before tokenizing, writes nothing and consumes no arguments.
  if (format.empty()) return S_OK;
  WriteTokens tokens;
  // Any tokenizer failure collapses to E_UNEXPECTED. Tokenizing finishes before the first byte is
  // written, so a bad format writes nothing.
  if (FAILED(TokenizeWriteFormat(format, &tokens))) return E_UNEXPECTED;
  // One Formatter serves the whole format, so all tokens share a single argument cursor and text
  // buffer.
  Formatter formatter(target, resolver, args);
  for (std::size_t i = 0; i < tokens.Size(); ++i) HX_RETURN_IF_FAILED(formatter.Run(tokens[i]));
  return S_OK;
}

// dest is appended to, never cleared.
HRESULT FormatCommand(std::string* dest, enums::IEnumFormatter* resolver, std::string_view format, ArgList& args) {
  if (dest == nullptr) return E_INVALIDARG;
  // A template without directives (most queries) is one literal: its text is the command.
  if (format.find('%') == std::string_view::npos) {
    dest->append(format);
    return S_OK;
  }
  // The writer lets the format engine write into dest as if it were a session buffer, so the
  // formatted bytes are appended to the string.
  CCStringWriter writer(dest);
  return CFormattedIo::Format(&writer, resolver, format, args);
}

}  // namespace halvx::io
