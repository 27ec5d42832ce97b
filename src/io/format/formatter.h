// Formatter: the output side of the format engine. Tokens are run in order; each directive
// takes its "*" fields and then its value from the arguments and writes its text or bytes to
// the target. Scalars, lists and literal text live in formatter.cpp, blocks and raw binary in
// formatter_binary.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "enums/enum_formatter.h"
#include "io/format/directive.h"
#include "io/format/format_args.h"
#include "io/format/format_tokenizer.h"
#include "io/format/io_buffer.h"
#include "io/format/number_text.h"
#include "io/format/output_elements.h"

namespace halvx::io {

// The fields of a directive once its "*" arguments are read.
struct WriteFields {
  PrintSpec spec;
  std::int64_t count = kNoCount;  // lists and binary data
};

class Formatter {
 public:
  Formatter(IIoBuffer* target, enums::IEnumFormatter* resolver, ArgList& args)
      : target_(target), resolver_(resolver), args_(args) {}

  [[nodiscard]] HRESULT Run(const WriteToken& token);

 private:
  template <WriteKind kKind>
  [[nodiscard]] HRESULT RunDirective(std::string_view text);
  template <WriteKind kKind>
  [[nodiscard]] HRESULT ResolveFields(const Directive& d, WriteFields* f);
  [[nodiscard]] HRESULT WriteLiteral(std::string_view text);
  template <WriteKind kKind>
  [[nodiscard]] HRESULT WriteScalar(const Directive& d, const WriteFields& f);
  [[nodiscard]] HRESULT NextInteger(const Directive& d, std::int64_t* value);
  [[nodiscard]] HRESULT AppendStringArgument(const Directive& d, const PrintSpec& spec);
  [[nodiscard]] HRESULT AppendEnumToken(const Directive& d, const PrintSpec& spec, std::int32_t value);
  [[nodiscard]] HRESULT WriteList(WriteKind kind, const Directive& d, const WriteFields& f);
  [[nodiscard]] HRESULT AppendElement(ElementKind element, const void* data, std::int64_t i, const Directive& d,
                                      const PrintSpec& spec);

  // formatter_binary.cpp
  [[nodiscard]] HRESULT TakeBinaryElements(const Directive& d, const WriteFields& f, ElementKind element,
                                           std::size_t size, bool countMayShrink, Elements* elements);
  [[nodiscard]] HRESULT WriteBlock(bool definite, const Directive& d, const WriteFields& f);
  [[nodiscard]] HRESULT WriteElements(const Elements& elements, std::size_t size, bool swap);
  [[nodiscard]] HRESULT WriteRaw(const Directive& d, const WriteFields& f);

  IIoBuffer* target_;
  enums::IEnumFormatter* resolver_;
  ArgList& args_;
  TextBuffer text_;
};

// All of text, or E_UNEXPECTED when the target takes less.
[[nodiscard]] HRESULT WriteAll(IIoBuffer* target, const void* data, std::size_t size);

}  // namespace halvx::io
