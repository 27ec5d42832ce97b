// CIoSession: typed I/O (number, list and block writes and reads) and the typed queries.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>

#include "errors/error_reporter.h"
#include "halvx/result_codes.h"
#include "io/format/formatted_io.h"
#include "io/session/io_session_core.h"

namespace halvx::io {
namespace {

// Writes numbers, separated lists and length-prefixed binary blocks to the session's buffer, reads
// the same forms back, and pairs a write with a read to make the typed queries. The entry points
// check their pointer arguments and buffer_, then do the device work inside WithTimeout; the inner
// calls pass kCurrentTimeout, and the Poll variants send the result through ThenPoll. Raw-array
// and SAFEARRAY forms share one template per family: CheckSafeArray validates a SAFEARRAY, and a
// switch on its VARTYPE sends it to WriteListT or WriteBlockT. Numeric lists are parsed into
// doubles by ScanList and converted with StoreNumber, while blocks are found by their '#' and
// parsed by CFormattedIo::Scan; both then discard the rest of the message. numberText_, scratch_
// and numbers_ are member buffers that each call overwrites.
constexpr std::string_view kUnknownListType = "Unknown type of array passed to WriteList function.";
constexpr std::string_view kBlockHeaderNotFound = "Binary block header not found.";
constexpr std::string_view kDefaultSeparators = ",";

// An empty separator set falls back to a comma, so a caller passing "" still gets comma-separated
// parsing.
std::string_view OrDefault(std::string_view separators) { return separators.empty() ? kDefaultSeparators : separators; }

// Casts to unsigned char first, because passing a negative char to std::isspace is undefined.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Chooses the CFormattedIo scan format that ReadBlockT uses for each raw element type, e.g.
// std::int16_t gives "%#hb".
template <class T>
constexpr std::string_view BlockFormat() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "%#b";
  if constexpr (std::is_same_v<T, std::int16_t>) return "%#hb";
  if constexpr (std::is_same_v<T, std::int32_t>) return "%#lb";
  if constexpr (std::is_same_v<T, float>) return "%#zb";
  if constexpr (std::is_same_v<T, double>) return "%#Zb";
}

// "%$S?b" of a SAFEARRAY element type; empty for a type blocks do not take.
std::string_view SafeArrayBlockFormat(VARTYPE type) {
  switch (type) {
    case VT_UI1: return "%$Sb";
    case VT_I2: return "%$Shb";
    case VT_I4: return "%$Slb";
    case VT_R4: return "%$Szb";
    case VT_R8: return "%$SZb";
    default: return {};
  }
}

// Accepts only the five element types that the SAFEARRAY list and block paths dispatch on; their
// switches rely on this check so that their default case can mean VT_R8.
bool IsElementType(VARTYPE type) {
  return type == VT_UI1 || type == VT_I2 || type == VT_I4 || type == VT_R4 || type == VT_R8;
}

}  // namespace

// ---- number, list and block writes

template <class T>
HRESULT CIoSession::FormatNumber(T value) {
  // The result goes into the member numberText_, which the next call overwrites, so callers must
  // write it out before formatting another value. Floating types are widened to double for "%f",
  // and integer types are converted to std::int32_t for "%d", so a std::int16_t -5 is formatted as
  // -5.
  numberText_.clear();
  if constexpr (std::is_floating_point_v<T>) {
    return FormatCommand(&numberText_, nullptr, "%f", static_cast<double>(value));
  } else {
    return FormatCommand(&numberText_, nullptr, "%d", static_cast<std::int32_t>(value));
  }
}

// Writes an optional command, then one number, and sends the end only with the number.
template <class T>
HRESULT CIoSession::WriteNumberT(std::string_view command, T value, bool sendEnd, LONG timeout) {
  if (!buffer_) return ReportNoBuffer();
  // Formatting happens before WithTimeout, so a formatting failure returns without sending
  // anything to the device.
  HX_RETURN_IF_FAILED(FormatNumber(value));
  return WithTimeout(timeout, [&] {
    // The command goes out without an end so that the number follows it in the same message; an
    // empty command is skipped.
    if (!command.empty()) HX_RETURN_IF_FAILED(WriteText(command, false, kCurrentTimeout));
    return WriteText(numberText_, sendEnd, kCurrentTimeout);
  });
}

// Writes an optional command, then the values joined by the separator, e.g. {1, 2, 3} with ","
// gives 1,2,3. A null values pointer is allowed only when count is 0 or less, in which case only
// the command is written.
template <class T>
HRESULT CIoSession::WriteListT(std::string_view command, const T* values, LONG count, std::string_view separator,
                               bool sendEnd, LONG timeout) {
  if (values == nullptr && count > 0) return ReportNull("WriteList", "pValues");
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] {
    if (!command.empty()) HX_RETURN_IF_FAILED(WriteText(command, false, kCurrentTimeout));
    for (LONG i = 0; i < count; ++i) {
      // The separator goes only between elements, never before the first or after the last; with
      // an empty separator the numbers are written back to back.
      if (i > 0 && !separator.empty()) HX_RETURN_IF_FAILED(WriteText(separator, false, kCurrentTimeout));
      HX_RETURN_IF_FAILED(FormatNumber(values[i]));
      HX_RETURN_IF_FAILED(WriteText(numberText_, false, kCurrentTimeout));
    }
    // The end is sent by a separate flush instead of with the last number, so it also goes out for
    // an empty list.
    return sendEnd ? buffer_->Flush(true) : S_OK;
  });
}

// Sends a header made of '#', the count of length digits, and the byte length in decimal, then the
// raw element bytes. For example, 100 std::int16_t values give total 200 and the header #3200. A
// negative count is treated as 0.
HRESULT CIoSession::WriteBlockBytes(const void* data, LONG count, std::size_t elementSize) {
  // The product is taken in 64 bits so that a large count times the element size cannot overflow
  // before the limit check below.
  const std::int64_t total =
      static_cast<std::int64_t>(std::max<LONG>(count, 0)) * static_cast<std::int64_t>(elementSize);
  if (total > std::numeric_limits<std::int32_t>::max()) return ReportIo("Binary block is too long.");
  char digits[16];
  const auto lengthEnd = std::to_chars(digits, digits + sizeof digits, total).ptr;
  // The second character is the number of length digits, taken from the to_chars result, e.g. '3'
  // for "200".
  char header[24] = {'#', static_cast<char>('0' + (lengthEnd - digits))};
  std::memcpy(header + 2, digits, static_cast<std::size_t>(lengthEnd - digits));
  LONG written = 0;
  HX_RETURN_IF_FAILED(buffer_->WriteBytes(header, static_cast<LONG>(2 + (lengthEnd - digits)), &written, false));
  const void* bytes = data;
  // Single-byte elements have no byte order, and an empty block has nothing to swap.
  if (elementSize > 1 && buffer_->GetByteSwap() && total > 0) {
    // The instrument wants big-endian elements.
    scratch_.assign(static_cast<const char*>(data), static_cast<std::size_t>(total));
    // Each element's bytes are reversed in place within the member scratch_ copy; the caller's
    // array is left as it was.
    for (std::size_t i = 0; i < scratch_.size(); i += elementSize) {
      std::reverse(scratch_.begin() + static_cast<std::ptrdiff_t>(i),
                   scratch_.begin() + static_cast<std::ptrdiff_t>(i + elementSize));
    }
    bytes = scratch_.data();
  }
  written = 0;
  HX_RETURN_IF_FAILED(buffer_->WriteBytes(bytes, static_cast<LONG>(total), &written, false));
  // A short write is reported together with both counts, because the header has already gone out
  // and the device has received a truncated block.
  if (written < total) {
    char text[128];
    std::snprintf(text, sizeof text, "Binary block write only successfully sent %d of %d data bytes to the device.",
                  static_cast<int>(written), static_cast<int>(total));
    return ReportIo(text);
  }
  return S_OK;
}

// Writes an optional command and then one block; the block itself never carries the end, which is
// sent afterwards by a flush only when sendEnd is set.
template <class T>
HRESULT CIoSession::WriteBlockT(std::string_view command, const T* values, LONG count, bool sendEnd, LONG timeout) {
  if (values == nullptr && count > 0) return ReportNull("WriteBlock", "pValues");
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] {
    if (!command.empty()) HX_RETURN_IF_FAILED(WriteText(command, false, kCurrentTimeout));
    // sizeof(T) is the element size WriteBlockBytes multiplies by and swaps over, e.g. 8 for
    // double.
    HX_RETURN_IF_FAILED(WriteBlockBytes(values, count, sizeof(T)));
    return sendEnd ? buffer_->Flush(true) : S_OK;
  });
}

// Accepts only a non-null, one-dimensional, zero-based SAFEARRAY whose element type equals type,
// and returns its element count in *count.
HRESULT CIoSession::CheckSafeArray(std::string_view method, SAFEARRAY* values, VARTYPE type, LONG* count) {
  if (values == nullptr) return ReportNull(method, "psaData");
  // The WriteList message is used here for the block path as well.
  if (!IsElementType(type)) return ReportBadType(method, type, kUnknownListType);
  std::string_view problem;
  VARTYPE actual = VT_EMPTY;
  // The dimension count is checked first, so rgsabound[0] is read only once the array is known to
  // have exactly one dimension.
  if (SafeArrayGetDim(values) != 1) {
    problem = "SAFEARRAY is not one-dimensional.";
  } else if (values->rgsabound[0].lLbound != 0) {
    problem = "SAFEARRAY is not zero-based.";
  } else if (FAILED(SafeArrayGetVartype(values, &actual)) || actual != type) {
    problem = "SAFEARRAY was not of the expected type.";
  }
  // Without a reporter the shape or type problem is returned as a bare E_INVALIDARG.
  if (!problem.empty()) {
    return reporter_ ? reporter_->ReportInvalidValue(method, "psaData", std::string_view("<Unknown Value>"), problem)
                     : E_INVALIDARG;
  }
  *count = static_cast<LONG>(std::min<ULONG>(values->rgsabound[0].cElements, 0x7FFFFFFF));
  return S_OK;
}

// Validates the SAFEARRAY and then writes its data as a list through the same WriteListT used by
// raw arrays.
HRESULT CIoSession::WriteListSafeArrayT(std::string_view command, SAFEARRAY* values, VARTYPE type,
                                        std::string_view separator, bool sendEnd, LONG timeout) {
  LONG count = 0;
  HX_RETURN_IF_FAILED(CheckSafeArray("WriteListSafeArray", values, type, &count));
  const void* data = values->pvData;
  switch (type) {
    case VT_UI1: return WriteListT(command, static_cast<const std::uint8_t*>(data), count, separator, sendEnd, timeout);
    case VT_I2: return WriteListT(command, static_cast<const std::int16_t*>(data), count, separator, sendEnd, timeout);
    case VT_I4: return WriteListT(command, static_cast<const std::int32_t*>(data), count, separator, sendEnd, timeout);
    case VT_R4: return WriteListT(command, static_cast<const float*>(data), count, separator, sendEnd, timeout);
    // After CheckSafeArray has passed, the only type left here is VT_R8.
    default: return WriteListT(command, static_cast<const double*>(data), count, separator, sendEnd, timeout);
  }
}

// The block counterpart of WriteListSafeArrayT; it validates the array and dispatches on its
// VARTYPE to WriteBlockT.
HRESULT CIoSession::WriteBlockSafeArrayT(std::string_view command, SAFEARRAY* values, VARTYPE type, bool sendEnd,
                                         LONG timeout) {
  LONG count = 0;
  HX_RETURN_IF_FAILED(CheckSafeArray("WriteBlockSafeArray", values, type, &count));
  const void* data = values->pvData;
  switch (type) {
    case VT_UI1: return WriteBlockT(command, static_cast<const std::uint8_t*>(data), count, sendEnd, timeout);
    case VT_I2: return WriteBlockT(command, static_cast<const std::int16_t*>(data), count, sendEnd, timeout);
    case VT_I4: return WriteBlockT(command, static_cast<const std::int32_t*>(data), count, sendEnd, timeout);
    case VT_R4: return WriteBlockT(command, static_cast<const float*>(data), count, sendEnd, timeout);
    default: return WriteBlockT(command, static_cast<const double*>(data), count, sendEnd, timeout);
  }
}

// The wrappers below differ only in two ways: the command-less forms pass an empty command, which
// the templates skip, and the Poll forms pass the result through ThenPoll.
HRESULT CIoSession::WriteCommandListSafeArrayPoll(std::string_view command, SAFEARRAY* values, VARTYPE type,
                                                  std::string_view separator, bool sendEnd, LONG timeout) {
  return ThenPoll(WriteListSafeArrayT(command, values, type, separator, sendEnd, timeout));
}
HRESULT CIoSession::WriteListSafeArrayPoll(SAFEARRAY* values, VARTYPE type, std::string_view separator, bool sendEnd,
                                           LONG timeout) {
  return ThenPoll(WriteListSafeArrayT({}, values, type, separator, sendEnd, timeout));
}
HRESULT CIoSession::WriteCommandListSafeArray(std::string_view command, SAFEARRAY* values, VARTYPE type,
                                              std::string_view separator, bool sendEnd, LONG timeout) {
  return WriteListSafeArrayT(command, values, type, separator, sendEnd, timeout);
}
HRESULT CIoSession::WriteListSafeArray(SAFEARRAY* values, VARTYPE type, std::string_view separator, bool sendEnd,
                                       LONG timeout) {
  return WriteListSafeArrayT({}, values, type, separator, sendEnd, timeout);
}
HRESULT CIoSession::WriteCommandBlockSafeArrayPoll(std::string_view command, SAFEARRAY* values, VARTYPE type,
                                                   bool sendEnd, LONG timeout) {
  return ThenPoll(WriteBlockSafeArrayT(command, values, type, sendEnd, timeout));
}
HRESULT CIoSession::WriteBlockSafeArrayPoll(SAFEARRAY* values, VARTYPE type, bool sendEnd, LONG timeout) {
  return ThenPoll(WriteBlockSafeArrayT({}, values, type, sendEnd, timeout));
}
HRESULT CIoSession::WriteCommandBlockSafeArray(std::string_view command, SAFEARRAY* values, VARTYPE type, bool sendEnd,
                                               LONG timeout) {
  return WriteBlockSafeArrayT(command, values, type, sendEnd, timeout);
}
HRESULT CIoSession::WriteBlockSafeArray(SAFEARRAY* values, VARTYPE type, bool sendEnd, LONG timeout) {
  return WriteBlockSafeArrayT({}, values, type, sendEnd, timeout);
}

// ---- number, list and block reads

template <class T>
HRESULT CIoSession::ReadNumberT(T* value, bool discardRest, LONG timeout) {
  if (value == nullptr) return ReportNull("ReadNumber", "pValue");
  if (!buffer_) return ReportNoBuffer();
  // discardRest is passed on to io::ReadNumber, which decides whether the rest of the message is
  // dropped after the number.
  return WithTimeout(timeout, [&] { return io::ReadNumber(buffer_.get(), reporter_, discardRest, value); });
}

// One number after another: after each, white space that is no separator is skipped and one
// separator must follow. Stops at capacity, at the end of the message or where no separator is.
template <class Store>
[[nodiscard]] static HRESULT ScanList(IIoBuffer* buffer, LONG capacity, std::string_view separators, Store&& store) {
  // At most capacity numbers are read, and a capacity of 0 or less reads nothing. Trace with "1 2"
  // and separators ",": after 1, the space is skipped and '2' is neither a separator nor a space,
  // so it is pushed back and the scan ends with one value. With "1 ,2" the comma is accepted and 2
  // is stored as well.
  for (LONG stored = 0; stored < capacity; ++stored) {
    double x = 0;
    const HRESULT status = ScanNumber(buffer, &x);
    HX_RETURN_IF_FAILED(status);
    // Each number is stored before the end check, so the number that ends the message is kept.
    HX_RETURN_IF_FAILED(store(x));
    // A status of exactly S_OK is taken to mean that the number ended the message, the same
    // convention that ended uses below for Read.
    if (status == S_OK) return S_OK;
    for (;;) {
      char c = 0;
      LONG n = 0;
      const HRESULT hr = buffer->Read(&c, 1, &n, false);
      HX_RETURN_IF_FAILED(hr);
      // If no character is available, the list ends after the numbers read so far.
      if (n == 0) return S_OK;
      const bool ended = hr == S_OK;
      if (separators.find(c) != std::string_view::npos) {
        if (ended) return S_OK;
        break;
      }
      // The character that ends the list is returned to the buffer, so the next reader sees it.
      if (!IsSpace(c)) return buffer->PushBack();
      if (ended) return S_OK;
    }
  }
  return S_OK;
}

template <class T>
HRESULT CIoSession::ReadListT(T* values, LONG capacity, LONG* count, std::string_view separators, LONG timeout) {
  // *count is zeroed once count is known to be valid, so on any later failure the caller sees only
  // the elements actually stored.
  if (count == nullptr) return ReportNull("ReadList", "plCount");
  *count = 0;
  // A null values pointer is allowed only when capacity is 0 or less, in which case no element is
  // ever stored.
  if (values == nullptr && capacity > 0) return ReportNull("ReadList", "pValues");
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] {
    // Each double is converted to T by StoreNumber into values[*count], and the count advances
    // only after the store succeeds; a failed conversion therefore stops the list with *count
    // equal to the number already stored.
    HX_RETURN_IF_FAILED(ScanList(buffer_.get(), capacity, OrDefault(separators), [&](double x) {
      HX_RETURN_IF_FAILED(StoreNumber(x, reporter_, &values[*count]));
      ++*count;
      return S_OK;
    }));
    // This drops whatever the scan left unread, including a pushed-back character and values
    // beyond capacity.
    return buffer_->DiscardInput();
  });
}

// Converts each double into the array's T elements. The array must hold at least numbers.size()
// elements, which ReadListSafeArrayCore ensures by sizing it from the same vector.
template <class T>
[[nodiscard]] static HRESULT StoreAll(const std::vector<double>& numbers, errors::IErrorReporter* reporter,
                                      SAFEARRAY* array) {
  T* out = static_cast<T*>(array->pvData);
  for (std::size_t i = 0; i < numbers.size(); ++i) HX_RETURN_IF_FAILED(StoreNumber(numbers[i], reporter, &out[i]));
  return S_OK;
}

// The list length is unknown in advance, so every value is first collected as a double in
// numbers_, and only then is a zero-based vector of exactly that size created and filled. An empty
// list yields a zero-element array.
HRESULT CIoSession::ReadListSafeArrayCore(VARTYPE type, SAFEARRAY** values, std::string_view separators) {
  numbers_.clear();
  // LONG's maximum acts as an unbounded capacity, so the scan ends only at the end of the message
  // or at a non-separator.
  HX_RETURN_IF_FAILED(ScanList(buffer_.get(), std::numeric_limits<LONG>::max(), OrDefault(separators), [&](double x) {
    numbers_.push_back(x);
    return S_OK;
  }));
  HX_RETURN_IF_FAILED(buffer_->DiscardInput());
  // The input is already discarded by this point, so a failed allocation does not leave a
  // half-read message behind.
  SAFEARRAY* array = SafeArrayCreateVector(type, 0, static_cast<ULONG>(numbers_.size()));
  if (array == nullptr) return ReportMemory("Couldn't allocate temporary buffer.");
  HRESULT hr = S_OK;
  switch (type) {
    case VT_UI1: hr = StoreAll<std::uint8_t>(numbers_, reporter_, array); break;
    case VT_I2: hr = StoreAll<std::int16_t>(numbers_, reporter_, array); break;
    case VT_I4: hr = StoreAll<std::int32_t>(numbers_, reporter_, array); break;
    case VT_R4: hr = StoreAll<float>(numbers_, reporter_, array); break;
    default: hr = StoreAll<double>(numbers_, reporter_, array); break;
  }
  // A conversion failure destroys the partly filled array, so *values is set only on full success
  // and otherwise stays null.
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return hr;
  }
  *values = array;
  return S_OK;
}

// Sets *values to null before any check, so every failure path returns a null array; the type is
// checked before the buffer.
HRESULT CIoSession::ReadListSafeArray(VARTYPE type, SAFEARRAY** values, std::string_view separators, LONG timeout) {
  if (values == nullptr) return ReportNull("ReadListSafeArray", "ppsaData");
  *values = nullptr;
  if (!IsElementType(type)) return ReportBadType("ReadListSafeArray", type, "");
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] { return ReadListSafeArrayCore(type, values, separators); });
}

// Reads the whole rest of the message into scratch_ and splits it at any of the separator
// characters, trimming white space from each field. For example, "a, b ,c" gives "a", "b", "c",
// and "a,,b" keeps the empty middle field. A trailing separator adds no empty field, and an empty
// message adds none; fields are appended to *values.
HRESULT CIoSession::ReadStringListCore(std::vector<std::string>* values, std::string_view separators) {
  scratch_.clear();
  HX_RETURN_IF_FAILED(ReadRest(&scratch_));
  separators = OrDefault(separators);
  std::string_view rest = scratch_;
  while (!rest.empty()) {
    const std::size_t at = rest.find_first_of(separators);
    std::string_view item = rest.substr(0, at);
    while (!item.empty() && IsSpace(item.front())) item.remove_prefix(1);
    while (!item.empty() && IsSpace(item.back())) item.remove_suffix(1);
    // Each field is copied into a new std::string here, so the results do not depend on scratch_
    // being reused later.
    values->emplace_back(item);
    // npos means the last field had no separator after it; remove_prefix would otherwise skip past
    // the end.
    if (at == std::string_view::npos) break;
    // at + 1 steps over the one separator character that was found.
    rest.remove_prefix(at + 1);
  }
  return S_OK;
}

// values is cleared before the buffer check, so even the no-buffer failure leaves it empty.
HRESULT CIoSession::ReadStringList(std::vector<std::string>* values, std::string_view separators, LONG timeout) {
  if (values == nullptr) return ReportNull("ReadStringList", "pValues");
  values->clear();
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] { return ReadStringListCore(values, separators); });
}

// Finds the '#' that starts a block and then lets CFormattedIo::Scan parse the header and data
// according to format into args. Without seek the very first character must be '#'; with seek,
// characters are skipped until one is, e.g. "ab#3200..." skips 'a' and 'b'.
HRESULT CIoSession::ReadBlockCore(std::string_view format, bool seek, ArgList& args) {
  // Bounded by the message: each read consumes a character or ends it.
  for (;;) {
    char c = 0;
    LONG n = 0;
    const HRESULT hr = buffer_->Read(&c, 1, &n, false);
    HX_RETURN_IF_FAILED(hr);
    // Only an actual character, n == 1, can match, so an empty read never counts as the header.
    if (n == 1 && c == '#') break;
    // A seeking search also gives up when nothing was read or when the character just read ended
    // the message.
    if (!seek || n == 0 || hr == S_OK) {
      // The missing header is the error to report; a failure to drop the rest only repeats it.
      (void)buffer_->DiscardInput();
      return ReportUnexpected(kBlockHeaderNotFound);
    }
  }
  // The '#' is returned to the buffer because the block format scans the header from its first
  // character.
  HX_RETURN_IF_FAILED(buffer_->PushBack());
  HX_RETURN_IF_FAILED(CFormattedIo::Scan(buffer_.get(), nullptr, format, args));
  return buffer_->DiscardInput();
}

// n goes in as the capacity together with a span over the caller's array, and whatever the scan
// leaves in n becomes *count. *count stays 0 if the read fails.
template <class T>
HRESULT CIoSession::ReadBlockT(T* values, LONG capacity, LONG* count, bool seek, LONG timeout) {
  if (count == nullptr) return ReportNull("ReadBlock", "plCount");
  *count = 0;
  // A capacity below 1 is reported through the same null-pointer path as a missing array.
  if (values == nullptr || capacity < 1) return ReportNull("ReadBlock", "pValues");
  if (!buffer_) return ReportNoBuffer();
  std::int32_t n = capacity;
  const auto argArray = MakeArgs(&n, std::span<T>(values, static_cast<std::size_t>(capacity)));
  ArgList args(argArray);
  HX_RETURN_IF_FAILED(WithTimeout(timeout, [&] { return ReadBlockCore(BlockFormat<T>(), seek, args); }));
  *count = n;
  return S_OK;
}

// The scan fills *values through the pointer passed in args; *values is nulled first, so a failure
// returns no array. Types without a block format are rejected before the buffer is used.
HRESULT CIoSession::ReadBlockSafeArray(VARTYPE type, SAFEARRAY** values, bool seek, LONG timeout) {
  if (values == nullptr) return ReportNull("ReadBlockSafeArray", "ppsaData");
  *values = nullptr;
  const std::string_view format = SafeArrayBlockFormat(type);
  if (format.empty()) return ReportBadType("ReadBlockSafeArray", type, "");
  if (!buffer_) return ReportNoBuffer();
  const auto argArray = MakeArgs(values);
  ArgList args(argArray);
  return WithTimeout(timeout, [&] { return ReadBlockCore(format, seek, args); });
}

// Poll forms of the SAFEARRAY, string-list and block reads; each passes its read's result through
// ThenPoll.
HRESULT CIoSession::ReadListSafeArrayPoll(VARTYPE type, SAFEARRAY** values, std::string_view separators, LONG timeout) {
  return ThenPoll(ReadListSafeArray(type, values, separators, timeout));
}
HRESULT CIoSession::ReadStringListPoll(std::vector<std::string>* values, std::string_view separators, LONG timeout) {
  return ThenPoll(ReadStringList(values, separators, timeout));
}
HRESULT CIoSession::ReadBlockSafeArrayPoll(VARTYPE type, SAFEARRAY** values, bool seek, LONG timeout) {
  return ThenPoll(ReadBlockSafeArray(type, values, seek, timeout));
}

// ---- typed queries

HRESULT CIoSession::DiscardThenWrite(std::string_view command, LONG) {
  // Pending input is dropped first so that the read that follows does not start in a reply left
  // over from earlier; the command is then sent with its end.
  HX_RETURN_IF_FAILED(buffer_->DiscardInput());
  return WriteText(command, true, kCurrentTimeout);
}

// *result is nulled before the buffer check, so every failure leaves no string; the reply is read
// with ReadIntoBstr under the same WithTimeout as the write.
HRESULT CIoSession::QueryResponse(std::string_view command, BSTR* result, LONG timeout) {
  if (result == nullptr) return ReportNull("QueryResponse", "pbstrResult");
  *result = nullptr;
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] {
    HX_RETURN_IF_FAILED(DiscardThenWrite(command, timeout));
    return ReadIntoBstr(result, kCurrentTimeout);
  });
}

// The std::string overload clears the result first and takes the whole rest of the reply through
// ReadRest.
HRESULT CIoSession::QueryResponse(std::string_view command, std::string* result, LONG timeout) {
  if (result == nullptr) return ReportNull("QueryResponse", "pstrResult");
  result->clear();
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] {
    HX_RETURN_IF_FAILED(DiscardThenWrite(command, timeout));
    return ReadRest(result);
  });
}

// Queries always discard the rest of the reply after the number, unlike ReadNumber, where the
// caller chooses.
template <class T>
HRESULT CIoSession::QueryNumberT(std::string_view command, T* value, LONG timeout) {
  if (value == nullptr) return ReportNull("QueryNumber", "pValue");
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] {
    HX_RETURN_IF_FAILED(DiscardThenWrite(command, timeout));
    return io::ReadNumber(buffer_.get(), reporter_, true, value);
  });
}

// values and capacity are not checked here; ReadListT checks them after the command is sent and
// also resets *count again.
template <class T>
HRESULT CIoSession::QueryListT(std::string_view command, T* values, LONG capacity, LONG* count,
                               std::string_view separators, LONG timeout) {
  if (count == nullptr) return ReportNull("QueryList", "plCount");
  *count = 0;
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] {
    HX_RETURN_IF_FAILED(DiscardThenWrite(command, timeout));
    return ReadListT(values, capacity, count, separators, kCurrentTimeout);
  });
}

// The nested read runs with kCurrentTimeout, so the write and the read share the one timeout set
// up here.
HRESULT CIoSession::QueryListSafeArray(std::string_view command, VARTYPE type, SAFEARRAY** values,
                                       std::string_view separators, LONG timeout) {
  if (values == nullptr) return ReportNull("QueryListSafeArray", "ppsaData");
  *values = nullptr;
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] {
    HX_RETURN_IF_FAILED(DiscardThenWrite(command, timeout));
    return ReadListSafeArray(type, values, separators, kCurrentTimeout);
  });
}

// Clears values before anything is sent; ReadStringList clears it again before appending the
// reply's fields.
HRESULT CIoSession::QueryStringList(std::string_view command, std::vector<std::string>* values,
                                    std::string_view separators, LONG timeout) {
  if (values == nullptr) return ReportNull("QueryStringList", "pValues");
  values->clear();
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] {
    HX_RETURN_IF_FAILED(DiscardThenWrite(command, timeout));
    return ReadStringList(values, separators, kCurrentTimeout);
  });
}

// Poll forms of the typed queries; each passes its query's result through ThenPoll.
HRESULT CIoSession::QueryResponsePoll(std::string_view command, BSTR* result, LONG timeout) {
  return ThenPoll(QueryResponse(command, result, timeout));
}
HRESULT CIoSession::QueryResponsePoll(std::string_view command, std::string* result, LONG timeout) {
  return ThenPoll(QueryResponse(command, result, timeout));
}
HRESULT CIoSession::QueryListSafeArrayPoll(std::string_view command, VARTYPE type, SAFEARRAY** values,
                                           std::string_view separators, LONG timeout) {
  return ThenPoll(QueryListSafeArray(command, type, values, separators, timeout));
}
HRESULT CIoSession::QueryStringListPoll(std::string_view command, std::vector<std::string>* values,
                                        std::string_view separators, LONG timeout) {
  return ThenPoll(QueryStringList(command, values, separators, timeout));
}

// ---- the five element types of each typed family

#define HX_DEFINE(T)                                                                                                   \
  HRESULT CIoSession::QueryNumber(std::string_view command, T* value, LONG timeout) {                                  \
    return QueryNumberT(command, value, timeout);                                                                      \
  }                                                                                                                    \
  HRESULT CIoSession::QueryNumberPoll(std::string_view command, T* value, LONG timeout) {                              \
    return ThenPoll(QueryNumberT(command, value, timeout));                                                            \
  }                                                                                                                    \
  HRESULT CIoSession::QueryList(std::string_view command, T* values, LONG capacity, LONG* count,                       \
                                std::string_view separators, LONG timeout) {                                           \
    return QueryListT(command, values, capacity, count, separators, timeout);                                          \
  }                                                                                                                    \
  HRESULT CIoSession::QueryListPoll(std::string_view command, T* values, LONG capacity, LONG* count,                   \
                                    std::string_view separators, LONG timeout) {                                       \
    return ThenPoll(QueryListT(command, values, capacity, count, separators, timeout));                                \
  }                                                                                                                    \
  HRESULT CIoSession::WriteCommandNumberPoll(std::string_view command, T value, bool sendEnd, LONG timeout) {          \
    return ThenPoll(WriteNumberT(command, value, sendEnd, timeout));                                                   \
  }                                                                                                                    \
  HRESULT CIoSession::WriteNumberPoll(T value, bool sendEnd, LONG timeout) {                                           \
    return ThenPoll(WriteNumberT({}, value, sendEnd, timeout));                                                        \
  }                                                                                                                    \
  HRESULT CIoSession::WriteCommandNumber(std::string_view command, T value, bool sendEnd, LONG timeout) {              \
    return WriteNumberT(command, value, sendEnd, timeout);                                                             \
  }                                                                                                                    \
  HRESULT CIoSession::WriteNumber(T value, bool sendEnd, LONG timeout) {                                               \
    return WriteNumberT({}, value, sendEnd, timeout);                                                                  \
  }                                                                                                                    \
  HRESULT CIoSession::WriteCommandListPoll(std::string_view command, const T* values, LONG count,                      \
                                           std::string_view separator, bool sendEnd, LONG timeout) {                   \
    return ThenPoll(WriteListT(command, values, count, separator, sendEnd, timeout));                                  \
  }                                                                                                                    \
  HRESULT CIoSession::WriteListPoll(const T* values, LONG count, std::string_view separator, bool sendEnd,             \
                                    LONG timeout) {                                                                    \
    return ThenPoll(WriteListT({}, values, count, separator, sendEnd, timeout));                                       \
  }                                                                                                                    \
  HRESULT CIoSession::WriteCommandList(std::string_view command, const T* values, LONG count,                          \
                                       std::string_view separator, bool sendEnd, LONG timeout) {                       \
    return WriteListT(command, values, count, separator, sendEnd, timeout);                                            \
  }                                                                                                                    \
  HRESULT CIoSession::WriteList(const T* values, LONG count, std::string_view separator, bool sendEnd, LONG timeout) { \
    return WriteListT({}, values, count, separator, sendEnd, timeout);                                                 \
  }                                                                                                                    \
  HRESULT CIoSession::WriteCommandBlockPoll(std::string_view command, const T* values, LONG count, bool sendEnd,       \
                                            LONG timeout) {                                                            \
    return ThenPoll(WriteBlockT(command, values, count, sendEnd, timeout));                                            \
  }                                                                                                                    \
  HRESULT CIoSession::WriteBlockPoll(const T* values, LONG count, bool sendEnd, LONG timeout) {                        \
    return ThenPoll(WriteBlockT({}, values, count, sendEnd, timeout));                                                 \
  }                                                                                                                    \
  HRESULT CIoSession::WriteCommandBlock(std::string_view command, const T* values, LONG count, bool sendEnd,           \
                                        LONG timeout) {                                                                \
    return WriteBlockT(command, values, count, sendEnd, timeout);                                                      \
  }                                                                                                                    \
  HRESULT CIoSession::WriteBlock(const T* values, LONG count, bool sendEnd, LONG timeout) {                            \
    return WriteBlockT({}, values, count, sendEnd, timeout);                                                           \
  }                                                                                                                    \
  HRESULT CIoSession::ReadNumberPoll(T* value, bool discardRest, LONG timeout) {                                       \
    return ThenPoll(ReadNumberT(value, discardRest, timeout));                                                         \
  }                                                                                                                    \
  HRESULT CIoSession::ReadNumber(T* value, bool discardRest, LONG timeout) {                                           \
    return ReadNumberT(value, discardRest, timeout);                                                                   \
  }                                                                                                                    \
  HRESULT CIoSession::ReadListPoll(T* values, LONG capacity, LONG* count, std::string_view separators, LONG timeout) { \
    return ThenPoll(ReadListT(values, capacity, count, separators, timeout));                                          \
  }                                                                                                                    \
  HRESULT CIoSession::ReadList(T* values, LONG capacity, LONG* count, std::string_view separators, LONG timeout) {     \
    return ReadListT(values, capacity, count, separators, timeout);                                                    \
  }                                                                                                                    \
  HRESULT CIoSession::ReadBlockPoll(T* values, LONG capacity, LONG* count, bool seek, LONG timeout) {                  \
    return ThenPoll(ReadBlockT(values, capacity, count, seek, timeout));                                               \
  }                                                                                                                    \
  HRESULT CIoSession::ReadBlock(T* values, LONG capacity, LONG* count, bool seek, LONG timeout) {                      \
    return ReadBlockT(values, capacity, count, seek, timeout);                                                         \
  }
// Expands HX_DEFINE once for each element type that HX_IO_ELEMENT_TYPES lists, giving each type
// its own public overloads. Each overload forwards to the matching template, and the Poll ones
// also pass the result through ThenPoll.
HX_IO_ELEMENT_TYPES(HX_DEFINE)
#undef HX_DEFINE

}  // namespace halvx::io
