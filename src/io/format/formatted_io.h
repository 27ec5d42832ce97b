// CFormattedIo: the format engine (format string + typed arguments -> bytes on an IIoBuffer, and
// a reply -> values through typed destinations), FormatCommand, which formats a command template
// into a string, and the typed number reads of the I/O session.
//
// SCPI special numbers in replies: 9.9E37 means +infinity, -9.9E37 -infinity and 9.91E37 (either
// sign) not-a-number, recognised by value whatever the spelling (see DecodeSpecialNumber in
// real_reader.h). Every number read that reads a real takes them so:
// - real directives (%f %e %g %E %G with any size, plain or with "@1"/"@2"/"@3", scalars and list
//   elements) store +inf, -inf or NaN, also into a float;
// - integer directives with "@1"/"@2"/"@3", which read a real whole, fail with E_UNEXPECTED;
// - the typed number reads deliver +inf, -inf or NaN into float and double, and give E_UNEXPECTED
//   (nothing reported) for the 8-, 16- and 32-bit destinations.
// A plain integer directive ("%d") reads digits only: on 9.9E37 it stops at the ".", and only a
// whole-message read (ScanWhole) refuses what is left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "enums/enum_formatter.h"
#include "errors/error_reporter.h"
#include "io/format/format_args.h"
#include "io/format/io_buffer.h"

namespace halvx::io {

class CFormattedIo {
 public:
  // Writes format with args to target. E_INVALIDARG for a null target, E_UNEXPECTED (nothing
  // written) for a format that does not tokenize; otherwise stops at the first failing
  // directive and returns its failure, keeping what earlier directives wrote. resolver may be
  // null when the format has no enumeration directive.
  [[nodiscard]] static HRESULT Format(IIoBuffer* target, enums::IEnumFormatter* resolver, std::string_view format,
                                      ArgList& args);

  // Parses the reply that source delivers under format into the destinations of args. Returns
  // MoreData when the message has characters left after the last directive, S_OK when it ended
  // (the directives after that point are not run and their destinations keep their contents),
  // or the first failure: E_INVALIDARG for a null source, a null or mistyped destination or "#"
  // pointer; E_UNEXPECTED for a format that does not tokenize (nothing is read) or a reply that
  // does not fit it; E_POINTER for a null real destination; failures of the source and the
  // resolver unchanged. An empty format reads nothing and gives S_OK. resolver may be null when
  // the format has no enumeration directive.
  [[nodiscard]] static HRESULT Scan(IIoBuffer* source, enums::IEnumFormatter* resolver, std::string_view format,
                                    ArgList& args);

  // Scan for replies the driver uses only when the format describes all of them: after the
  // directives, blanks (space, tab, CR, LF) are skipped and the message must have ended. Returns
  // S_OK then; E_UNEXPECTED when anything else is left (its first character is pushed back, so
  // the rest of the message is still there for the caller to discard); a failure of the
  // directives is returned as Scan returns it. A message that ends before the last directive is
  // no answer either (E_UNEXPECTED), unless all that is left of the format is blank literal text
  // or text directives that may read nothing ("%t", "%T"), whose destinations then keep their
  // contents. An empty format accepts a message of blanks only.
  [[nodiscard]] static HRESULT ScanWhole(IIoBuffer* source, enums::IEnumFormatter* resolver, std::string_view format,
                                         ArgList& args);
};

template <class... Args>
requires(!(std::is_same_v<std::remove_cvref_t<Args>, ArgList> || ...)) [[nodiscard]] HRESULT
    Scan(IIoBuffer* source, enums::IEnumFormatter* resolver, std::string_view format, const Args&... args) {
  const auto values = MakeArgs(args...);
  ArgList list(values);
  return CFormattedIo::Scan(source, resolver, format, list);
}

template <class... Args>
requires(!(std::is_same_v<std::remove_cvref_t<Args>, ArgList> || ...)) [[nodiscard]] HRESULT
    ScanWhole(IIoBuffer* source, enums::IEnumFormatter* resolver, std::string_view format, const Args&... args) {
  const auto values = MakeArgs(args...);
  ArgList list(values);
  return CFormattedIo::ScanWhole(source, resolver, format, list);
}

// Typed number reads. ScanNumber parses one real as the session's number reads do (directive
// "%e", width 100; special numbers arrive as infinities and NaN) and returns MoreData, S_OK or a
// failure (E_UNEXPECTED: no number there).
[[nodiscard]] HRESULT ScanNumber(IIoBuffer* source, double* value);

// x checked against the destination's range and stored truncated toward zero. Outside the range
// "Overflow or underflow reading value of '<x as %e>' into a <type>." goes to
// reporter->ReportIoError, whose code is returned; *dest is then unchanged. An infinite or NaN x
// (a special number) is stored as it is into float and double, and gives E_UNEXPECTED without a
// report for the integer destinations.
[[nodiscard]] HRESULT StoreNumber(double x, errors::IErrorReporter* reporter, std::uint8_t* dest);
[[nodiscard]] HRESULT StoreNumber(double x, errors::IErrorReporter* reporter, std::int16_t* dest);
[[nodiscard]] HRESULT StoreNumber(double x, errors::IErrorReporter* reporter, std::int32_t* dest);
[[nodiscard]] HRESULT StoreNumber(double x, errors::IErrorReporter* reporter, float* dest);
[[nodiscard]] HRESULT StoreNumber(double x, errors::IErrorReporter* reporter, double* dest);

// ScanNumber, then with discardRest the rest of the message is dropped, then StoreNumber.
// Returns the read status (MoreData or S_OK; S_OK after a discard) or the first failure.
// E_INVALIDARG for a null source, reporter or destination.
template <class T>
requires(std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t> ||
         std::is_same_v<T, float> || std::is_same_v<T, double>) [[nodiscard]] HRESULT
    ReadNumber(IIoBuffer* source, errors::IErrorReporter* reporter, bool discardRest, T* dest) {
  if (source == nullptr || reporter == nullptr || dest == nullptr) return E_INVALIDARG;
  double x = 0;
  HRESULT status = ScanNumber(source, &x);
  HX_RETURN_IF_FAILED(status);
  if (discardRest) {
    HX_RETURN_IF_FAILED(source->DiscardInput());
    status = S_OK;
  }
  HX_RETURN_IF_FAILED(StoreNumber(x, reporter, dest));
  return status;
}

// Appends the formatted text to *dest (callers pass an empty string).
[[nodiscard]] HRESULT FormatCommand(std::string* dest, enums::IEnumFormatter* resolver, std::string_view format,
                                    ArgList& args);

template <class... Args>
requires(!(std::is_same_v<std::remove_cvref_t<Args>, ArgList> || ...)) [[nodiscard]] HRESULT
    FormatCommand(std::string* dest, enums::IEnumFormatter* resolver, std::string_view format, const Args&... args) {
  const auto values = MakeArgs(args...);
  ArgList list(values);
  return FormatCommand(dest, resolver, format, list);
}

}  // namespace halvx::io
