// Scanner: the input side of the format engine. Tokens are run in order against the reply; each
// directive takes its "#" pointers and its destination from the arguments and parses its part of
// the reply. The scan loop and literal text live in scan_core.cpp; each family of directives has
// its own file: scan_numbers.cpp, scan_text.cpp, scan_enums.cpp, scan_lists.cpp, scan_binary.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "enums/enum_formatter.h"
#include "io/format/array_builder.h"
#include "io/format/char_set.h"
#include "io/format/directive.h"
#include "io/format/format_args.h"
#include "io/format/format_tokenizer.h"
#include "io/format/input_reader.h"
#include "io/format/io_buffer.h"
#include "io/format/number_text.h"

namespace halvx::io {

inline constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// A directive of the input side with its "#" fields read.
struct ScanDirective : Directive {
  std::int64_t fieldWidth = 0;  // 0: none (for blocks, raw binary and %c the element count)
  bool widthFromPointer = false;
  std::int64_t listCount = kNoCount;
  std::int32_t* countOut = nullptr;  // the last "#" pointer: the count read goes back through it
};

// How a text field is delimited (the four string kinds, words of lists and enumerations).
enum class Stop : std::uint8_t { kLineFeed, kEnd, kSpace, kSet };

struct FieldRules {
  bool skipSpace = false;
  Stop stop = Stop::kEnd;
  const CharSet* set = nullptr;
  const Separators* listSeparators = nullptr;  // words of a list also end at a separator
  Quote quote = Quote::kNone;
  // Past the limit: read on and drop up to the stop character (%T, %t, %s).
  bool dropOverflow = true;
  // Blanks before the first other character are stored but not counted against the limit
  // (enumeration tokens: the resolver trims them, so they are no part of the token's length).
  bool leadingBlanksUncounted = false;
};

// The destination of a text directive, taken from the arguments by its string type.
struct TextDestination {
  ArgKind kind = ArgKind::kNull;
  void* pointer = nullptr;
  std::size_t capacity = 0;  // char buffers
};

// Where list elements go: the caller's array or a new SAFEARRAY.
struct ListTarget {
  void* data = nullptr;  // caller's elements
  ElementKind element = ElementKind::kNone;
  ArrayBuilder* builder = nullptr;
};

// A value of one list element.
struct ListValue {
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

// Where binary elements go: the caller's array (count elements) or a new SAFEARRAY.
struct BinaryTarget {
  void* data = nullptr;
  std::size_t maxBytes = kUnlimited;
  std::optional<ArrayBuilder> builder;
  SAFEARRAY** arrayOut = nullptr;
};

class Scanner {
 public:
  Scanner(IIoBuffer* source, enums::IEnumFormatter* resolver, ArgList& args)
      : in_(source), resolver_(resolver), args_(args) {}

  [[nodiscard]] HRESULT Status() const { return in_.Status(); }
  // The last Run found the message already ended and read nothing for its directive.
  bool SkippedAtEnd() const { return skippedAtEnd_; }

  [[nodiscard]] HRESULT Run(const ReadToken& token);
  // After the last directive of a reply read whole: only blanks may be left before the end of
  // the message. Anything else is pushed back for the caller to discard with the rest.
  [[nodiscard]] HRESULT ExpectEnd();

 private:
  // scan_core.cpp
  [[nodiscard]] HRESULT ResolveFields(ScanDirective* d);
  [[nodiscard]] HRESULT TakeNumber(const FieldNumber& field, ScanDirective* d, std::int64_t* value);
  [[nodiscard]] HRESULT MatchLiteral(std::string_view literal);
  template <ReadKind kKind>
  [[nodiscard]] HRESULT RunDirective(std::string_view text);

  // scan_numbers.cpp
  [[nodiscard]] HRESULT NextWithin(std::int64_t width, std::int64_t* used, char* c, bool* got);
  [[nodiscard]] HRESULT CollectDigits(int base, std::int64_t width, std::int64_t* used, char c, bool got);
  [[nodiscard]] HRESULT ReadPlainInteger(const ScanDirective& d, std::int64_t* value);
  [[nodiscard]] HRESULT ReadBasedForm(const ScanDirective& d, std::int64_t* value);
  [[nodiscard]] HRESULT ReadIntegerValue(const ScanDirective& d, std::int64_t* value);
  [[nodiscard]] HRESULT ReadRealOfDirective(const ScanDirective& d, double* value);
  [[nodiscard]] HRESULT ScanInteger(const ScanDirective& d);
  [[nodiscard]] HRESULT ScanReal(const ScanDirective& d);

  // scan_text.cpp
  [[nodiscard]] HRESULT ReadField(const FieldRules& rules, std::size_t limit, bool* overflowed);
  [[nodiscard]] HRESULT SkipSpaceAfterOverflow();
  [[nodiscard]] HRESULT TakeTextDestination(const ScanDirective& d, TextDestination* dest);
  [[nodiscard]] HRESULT ScanText(ReadKind kind, const ScanDirective& d);
  [[nodiscard]] HRESULT ScanChars(const ScanDirective& d);

  // scan_enums.cpp
  [[nodiscard]] HRESULT MaxTokenLength(const ScanDirective& d, std::size_t* length);
  [[nodiscard]] HRESULT ParseToken(const ScanDirective& d, LONG* value);
  [[nodiscard]] HRESULT ScanEnum(ReadKind kind, const ScanDirective& d);

  // scan_lists.cpp
  [[nodiscard]] HRESULT TakeElements(ElementKind element, std::int64_t count, void** data);
  [[nodiscard]] HRESULT ReadListElement(ReadKind kind, const ScanDirective& d, const FieldRules& wordRules,
                                        std::size_t wordLimit, ListValue* value);
  [[nodiscard]] HRESULT NextSeparator(const ScanDirective& d, bool* more);
  [[nodiscard]] HRESULT ScanList(ReadKind kind, const ScanDirective& d);

  // scan_binary.cpp
  [[nodiscard]] HRESULT TakeBinaryTarget(const ScanDirective& d, ElementKind element, VARTYPE vt, std::size_t size,
                                         BinaryTarget* target);
  [[nodiscard]] HRESULT ReadIntoTarget(BinaryTarget* target, std::size_t bytes, std::size_t size, std::size_t* read);
  [[nodiscard]] HRESULT ScanBlock(const ScanDirective& d);
  [[nodiscard]] HRESULT ScanRaw(const ScanDirective& d);

  InputReader in_;
  enums::IEnumFormatter* resolver_;
  ArgList& args_;
  TextBuffer scratch_;
  bool skippedAtEnd_ = false;
};

// Shared by the directive families.

// The count a directive read, written back through its last "#" pointer (saturated).
void WriteBackCount(const ScanDirective& d, std::size_t count);
// Stores an integer into the destination of the given kind (8, 16, 32 or 64 bits).
void StoreInteger(ArgKind kind, void* dest, std::int64_t value);
// Whether a real fits a float; infinities and NaN come only from special numbers and do.
bool FitsFloat(double x);
// Characters a text destination may receive under the directive's width: a field whose width
// counts the terminating zero gets one less, as does one whose width came through "#".
std::size_t WidthLimit(const ScanDirective& d, bool widthCountsZero);

}  // namespace halvx::io
