// CFormattedIo: the format engine's output side (format string + typed arguments -> bytes on an
// IIoBuffer), and FormatCommand, which formats a command template into a string.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "enums/enum_formatter.h"
#include "io/format/format_args.h"
#include "io/format/io_buffer.h"

namespace halvx::io {

class CFormattedIo {
 public:
  // Writes format with args to target. E_INVALIDARG for a null target, E_UNEXPECTED (nothing
  // written) for a format that does not tokenize; otherwise stops at the first failing
  // directive and returns its failure, keeping what earlier directives wrote. resolver may be
  // null when the format has no enumeration directive.
  static HRESULT Format(IIoBuffer* target, enums::IEnumFormatter* resolver, std::string_view format,
                        ArgList& args);
};

// Appends the formatted text to *dest (callers pass an empty string).
HRESULT FormatCommand(std::string* dest, enums::IEnumFormatter* resolver, std::string_view format, ArgList& args);

template <class... Args>
  requires(!(std::is_same_v<std::remove_cvref_t<Args>, ArgList> || ...))
HRESULT FormatCommand(std::string* dest, enums::IEnumFormatter* resolver, std::string_view format,
                      const Args&... args) {
  const auto values = MakeArgs(args...);
  ArgList list(values);
  return FormatCommand(dest, resolver, format, list);
}

}  // namespace halvx::io
