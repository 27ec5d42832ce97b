// IIoSession: the driver's connection to one instrument (formatted, typed, raw and direct I/O,
// session attributes, status byte), and IoSessionOpener, which makes one for a resource.
//
// Conventions of every operation:
// - Timeouts: kCurrentTimeout (-2) uses the session's timeout; any other value (-1 or more)
//   applies to that call only: the current timeout is read, the given one set, and the old one
//   restored before the call returns, also when it fails.
// - "Poll" forms run the owner's instrument status poll after success and return its result.
// - Reads return S_OK when the message ended with what was read, MoreData when it continues,
//   or a failure. MoreData is a success.
// - The five element types of number, list and block I/O are, in this order: 8-bit unsigned,
//   16-bit signed, 32-bit signed, 32-bit float, 64-bit double.
// - "Variable arguments" are typed FormatArg lists written in braces: Printf("VOLT %f", {12.5});
//   destinations are pointers: Scanf("%lf", {&volts}). An argument list (ArgList) serves the
//   V forms. In queries the write format's arguments come first, then the read destinations.
// - Failures go through the error reporter given to InitializeFormattedIo, whose code is
//   returned; failures of the transport pass through unchanged. A formatted or buffered
//   operation before InitializeFormattedIo reports "not initialized".
// Operations appear in slot order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "halvx/com/bstr.h"
#include "halvx/com/hresult.h"
#include "halvx/com/safearray.h"
#include "io/format/format_args.h"

struct IFormattedIO488;

namespace halvx::errors {
class IErrorReporter;
}
namespace halvx::enums {
class IEnumFormatter;
}

namespace halvx::io {

class IInstrErrorPoller;

inline constexpr LONG kCurrentTimeout = -2;

// Access modes of Lock (VISA's values).
inline constexpr LONG kExclusiveLock = 1;
inline constexpr LONG kSharedLock = 2;

using FormatArgs = std::initializer_list<FormatArg>;

class IIoSession {
 public:
  // ---- Session (1-24)
  // All three are required (E_POINTER otherwise); a previous instrument buffer is replaced.
  [[nodiscard]] virtual HRESULT InitializeFormattedIo(IInstrErrorPoller* poller, errors::IErrorReporter* reporter,
                                                      enums::IEnumFormatter* resolver) = 0;
  // Drops the buffer and the given objects, releases the transport and returns its close result.
  [[nodiscard]] virtual HRESULT Close() = 0;
  [[nodiscard]] virtual HRESULT ReadStatusByte(SHORT* statusByte) = 0;
  [[nodiscard]] virtual HRESULT DeviceClear() = 0;
  // Termination sequences of the instrument buffer (both "\n" until changed).
  [[nodiscard]] virtual HRESULT GetReadTermination(std::string* sequence) = 0;
  [[nodiscard]] virtual HRESULT SetReadTermination(std::string_view sequence) = 0;
  [[nodiscard]] virtual HRESULT GetWriteTermination(std::string* sequence) = 0;
  [[nodiscard]] virtual HRESULT SetWriteTermination(std::string_view sequence) = 0;
  [[nodiscard]] virtual HRESULT GetByteSwap(bool* swap) = 0;
  [[nodiscard]] virtual HRESULT SetByteSwap(bool swap) = 0;
  [[nodiscard]] virtual HRESULT SetTimeout(LONG milliseconds) = 0;
  [[nodiscard]] virtual HRESULT GetTimeout(LONG* milliseconds) = 0;
  [[nodiscard]] virtual HRESULT SetTerminationCharacter(BYTE character) = 0;
  [[nodiscard]] virtual HRESULT GetTerminationCharacter(BYTE* character) = 0;
  [[nodiscard]] virtual HRESULT SetTerminationCharacterEnabled(bool enabled) = 0;
  [[nodiscard]] virtual HRESULT GetTerminationCharacterEnabled(bool* enabled) = 0;
  // which: kReadBuffer, kWriteBuffer or kBothBuffers (io/format/io_buffer.h).
  [[nodiscard]] virtual HRESULT SetBufferSize(LONG which, LONG capacity) = 0;
  [[nodiscard]] virtual HRESULT GetReadBufferSize(LONG* capacity) = 0;
  [[nodiscard]] virtual HRESULT GetWriteBufferSize(LONG* capacity) = 0;
  // Sends what the write buffer holds; with sendEnd the message ends there.
  [[nodiscard]] virtual HRESULT FlushWrite(bool sendEnd, LONG timeout) = 0;
  // Discards whatever is left of the current input message.
  [[nodiscard]] virtual HRESULT FlushRead(LONG timeout) = 0;
  // accessMode: kExclusiveLock or kSharedLock; lockTimeout in milliseconds.
  [[nodiscard]] virtual HRESULT Lock(LONG accessMode, LONG lockTimeout) = 0;
  [[nodiscard]] virtual HRESULT Unlock() = 0;
  [[nodiscard]] virtual HRESULT PollInstrumentStatus() = 0;

  // ---- Formatted I/O (25-40)
  // Format, flush with END, poll.
  [[nodiscard]] virtual HRESULT Printf(std::string_view format, FormatArgs args) = 0;
  // Format only.
  [[nodiscard]] virtual HRESULT PrintfNoFlush(std::string_view format, FormatArgs args) = 0;
  [[nodiscard]] virtual HRESULT VPrintf(std::string_view format, ArgList& args, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT VPrintfNoFlush(std::string_view format, ArgList& args, LONG timeout) = 0;
  // Parse, discard the rest of the message, poll.
  [[nodiscard]] virtual HRESULT Scanf(std::string_view format, FormatArgs args) = 0;
  // Parse only.
  [[nodiscard]] virtual HRESULT ScanfNoDiscard(std::string_view format, FormatArgs args) = 0;
  [[nodiscard]] virtual HRESULT ScanfTimeout(std::string_view format, LONG timeout, FormatArgs args) = 0;
  [[nodiscard]] virtual HRESULT ScanfTimeoutNoDiscard(std::string_view format, LONG timeout, FormatArgs args) = 0;
  [[nodiscard]] virtual HRESULT VScanf(std::string_view format, ArgList& args, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT VScanfNoDiscard(std::string_view format, ArgList& args, LONG timeout) = 0;
  // Discard input, format, flush with END, parse (a stale reply is never parsed); the forms
  // without "NoPoll" then poll.
  [[nodiscard]] virtual HRESULT Query(std::string_view writeFormat, std::string_view readFormat, FormatArgs args) = 0;
  [[nodiscard]] virtual HRESULT QueryNoPoll(std::string_view writeFormat, std::string_view readFormat,
                                            FormatArgs args) = 0;
  [[nodiscard]] virtual HRESULT QueryTimeout(std::string_view writeFormat, std::string_view readFormat, LONG timeout,
                                             FormatArgs args) = 0;
  [[nodiscard]] virtual HRESULT QueryTimeoutNoPoll(std::string_view writeFormat, std::string_view readFormat,
                                                   LONG timeout, FormatArgs args) = 0;
  [[nodiscard]] virtual HRESULT VQuery(std::string_view writeFormat, std::string_view readFormat, ArgList& args,
                                       LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT VQueryNoPoll(std::string_view writeFormat, std::string_view readFormat, ArgList& args,
                                             LONG timeout) = 0;

  // ---- Typed queries (41-68): discard input, write command with END, then the read of the same
  // name below (QueryResponse: ReadResponse; QueryNumber: ReadNumber with the rest discarded;
  // QueryList...: ReadList...). The first fourteen do not poll, the last fourteen do.
  [[nodiscard]] virtual HRESULT QueryResponse(std::string_view command, BSTR* result, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryResponse(std::string_view command, std::string* result, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryNumber(std::string_view command, std::uint8_t* value, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryNumber(std::string_view command, std::int16_t* value, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryNumber(std::string_view command, std::int32_t* value, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryNumber(std::string_view command, float* value, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryNumber(std::string_view command, double* value, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryListSafeArray(std::string_view command, VARTYPE type, SAFEARRAY** values,
                                                   std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryStringList(std::string_view command, std::vector<std::string>* values,
                                                std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryList(std::string_view command, std::uint8_t* values, LONG capacity, LONG* count,
                                          std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryList(std::string_view command, std::int16_t* values, LONG capacity, LONG* count,
                                          std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryList(std::string_view command, std::int32_t* values, LONG capacity, LONG* count,
                                          std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryList(std::string_view command, float* values, LONG capacity, LONG* count,
                                          std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryList(std::string_view command, double* values, LONG capacity, LONG* count,
                                          std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryResponsePoll(std::string_view command, BSTR* result, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryResponsePoll(std::string_view command, std::string* result, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryNumberPoll(std::string_view command, std::uint8_t* value, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryNumberPoll(std::string_view command, std::int16_t* value, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryNumberPoll(std::string_view command, std::int32_t* value, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryNumberPoll(std::string_view command, float* value, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryNumberPoll(std::string_view command, double* value, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryListSafeArrayPoll(std::string_view command, VARTYPE type, SAFEARRAY** values,
                                                       std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryStringListPoll(std::string_view command, std::vector<std::string>* values,
                                                    std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryListPoll(std::string_view command, std::uint8_t* values, LONG capacity,
                                              LONG* count, std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryListPoll(std::string_view command, std::int16_t* values, LONG capacity,
                                              LONG* count, std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryListPoll(std::string_view command, std::int32_t* values, LONG capacity,
                                              LONG* count, std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryListPoll(std::string_view command, float* values, LONG capacity, LONG* count,
                                              std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT QueryListPoll(std::string_view command, double* values, LONG capacity, LONG* count,
                                              std::string_view separators, LONG timeout) = 0;

  // ---- Raw writes (69-80) through the write buffer; countWritten (optional) receives the bytes
  // accepted; with sendEnd the buffer is flushed with END afterwards. A "%" is never a directive.
  [[nodiscard]] virtual HRESULT WriteRawPoll(const BYTE* data, LONG count, LONG* countWritten, bool sendEnd,
                                             LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteRawPoll(SAFEARRAY* data, LONG* countWritten, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteRawPoll(BSTR text, LONG* countWritten, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteRaw(const BYTE* data, LONG count, LONG* countWritten, bool sendEnd,
                                         LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteRaw(SAFEARRAY* data, LONG* countWritten, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteRaw(BSTR text, LONG* countWritten, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteRawPoll(const char* text, LONG* countWritten, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteRawPoll(const std::string& text, LONG* countWritten, bool sendEnd,
                                             LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteTextPoll(std::string_view text, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteRaw(const char* text, LONG* countWritten, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteRaw(const std::string& text, LONG* countWritten, bool sendEnd, LONG timeout) = 0;
  // Writes text literally; no poll.
  [[nodiscard]] virtual HRESULT WriteText(std::string_view text, bool sendEnd, LONG timeout) = 0;

  // ---- Number writes (81-100): integers as "%d" (8-bit as 0 to 255), reals as "%f"
  // (12.5 -> "12.500000"). The command forms write the command text directly followed by the
  // number, so the command carries its own space ("VOLT ").
  [[nodiscard]] virtual HRESULT WriteCommandNumberPoll(std::string_view command, std::uint8_t value, bool sendEnd,
                                                       LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandNumberPoll(std::string_view command, std::int16_t value, bool sendEnd,
                                                       LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandNumberPoll(std::string_view command, std::int32_t value, bool sendEnd,
                                                       LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandNumberPoll(std::string_view command, float value, bool sendEnd,
                                                       LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandNumberPoll(std::string_view command, double value, bool sendEnd,
                                                       LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteNumberPoll(std::uint8_t value, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteNumberPoll(std::int16_t value, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteNumberPoll(std::int32_t value, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteNumberPoll(float value, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteNumberPoll(double value, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandNumber(std::string_view command, std::uint8_t value, bool sendEnd,
                                                   LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandNumber(std::string_view command, std::int16_t value, bool sendEnd,
                                                   LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandNumber(std::string_view command, std::int32_t value, bool sendEnd,
                                                   LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandNumber(std::string_view command, float value, bool sendEnd,
                                                   LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandNumber(std::string_view command, double value, bool sendEnd,
                                                   LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteNumber(std::uint8_t value, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteNumber(std::int16_t value, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteNumber(std::int32_t value, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteNumber(float value, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteNumber(double value, bool sendEnd, LONG timeout) = 0;

  // ---- List writes (101-124): count elements written as the number writes do, separator
  // between them; with sendEnd the message ends after the last one. The SAFEARRAY forms take a
  // one-dimensional, zero-based array whose element type is type (VT_UI1, VT_I2, VT_I4, VT_R4,
  // VT_R8).
  [[nodiscard]] virtual HRESULT WriteCommandListSafeArrayPoll(std::string_view command, SAFEARRAY* values, VARTYPE type,
                                                              std::string_view separator, bool sendEnd,
                                                              LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandListPoll(std::string_view command, const std::uint8_t* values, LONG count,
                                                     std::string_view separator, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandListPoll(std::string_view command, const std::int16_t* values, LONG count,
                                                     std::string_view separator, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandListPoll(std::string_view command, const std::int32_t* values, LONG count,
                                                     std::string_view separator, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandListPoll(std::string_view command, const float* values, LONG count,
                                                     std::string_view separator, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandListPoll(std::string_view command, const double* values, LONG count,
                                                     std::string_view separator, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteListSafeArrayPoll(SAFEARRAY* values, VARTYPE type, std::string_view separator,
                                                       bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteListPoll(const std::uint8_t* values, LONG count, std::string_view separator,
                                              bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteListPoll(const std::int16_t* values, LONG count, std::string_view separator,
                                              bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteListPoll(const std::int32_t* values, LONG count, std::string_view separator,
                                              bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteListPoll(const float* values, LONG count, std::string_view separator, bool sendEnd,
                                              LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteListPoll(const double* values, LONG count, std::string_view separator,
                                              bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandListSafeArray(std::string_view command, SAFEARRAY* values, VARTYPE type,
                                                          std::string_view separator, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandList(std::string_view command, const std::uint8_t* values, LONG count,
                                                 std::string_view separator, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandList(std::string_view command, const std::int16_t* values, LONG count,
                                                 std::string_view separator, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandList(std::string_view command, const std::int32_t* values, LONG count,
                                                 std::string_view separator, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandList(std::string_view command, const float* values, LONG count,
                                                 std::string_view separator, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandList(std::string_view command, const double* values, LONG count,
                                                 std::string_view separator, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteListSafeArray(SAFEARRAY* values, VARTYPE type, std::string_view separator,
                                                   bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteList(const std::uint8_t* values, LONG count, std::string_view separator,
                                          bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteList(const std::int16_t* values, LONG count, std::string_view separator,
                                          bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteList(const std::int32_t* values, LONG count, std::string_view separator,
                                          bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteList(const float* values, LONG count, std::string_view separator, bool sendEnd,
                                          LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteList(const double* values, LONG count, std::string_view separator, bool sendEnd,
                                          LONG timeout) = 0;

  // ---- Block writes (125-148): a definite length block "#<n><length><data>" of count
  // elements, multi-byte elements byte-swapped when the buffer's byte-swap flag is on (the
  // instrument's big-endian order).
  [[nodiscard]] virtual HRESULT WriteCommandBlockSafeArrayPoll(std::string_view command, SAFEARRAY* values,
                                                               VARTYPE type, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandBlockPoll(std::string_view command, const std::uint8_t* values, LONG count,
                                                      bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandBlockPoll(std::string_view command, const std::int16_t* values, LONG count,
                                                      bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandBlockPoll(std::string_view command, const std::int32_t* values, LONG count,
                                                      bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandBlockPoll(std::string_view command, const float* values, LONG count,
                                                      bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandBlockPoll(std::string_view command, const double* values, LONG count,
                                                      bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteBlockSafeArrayPoll(SAFEARRAY* values, VARTYPE type, bool sendEnd,
                                                        LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteBlockPoll(const std::uint8_t* values, LONG count, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteBlockPoll(const std::int16_t* values, LONG count, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteBlockPoll(const std::int32_t* values, LONG count, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteBlockPoll(const float* values, LONG count, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteBlockPoll(const double* values, LONG count, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandBlockSafeArray(std::string_view command, SAFEARRAY* values, VARTYPE type,
                                                           bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandBlock(std::string_view command, const std::uint8_t* values, LONG count,
                                                  bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandBlock(std::string_view command, const std::int16_t* values, LONG count,
                                                  bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandBlock(std::string_view command, const std::int32_t* values, LONG count,
                                                  bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandBlock(std::string_view command, const float* values, LONG count,
                                                  bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteCommandBlock(std::string_view command, const double* values, LONG count,
                                                  bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteBlockSafeArray(SAFEARRAY* values, VARTYPE type, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteBlock(const std::uint8_t* values, LONG count, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteBlock(const std::int16_t* values, LONG count, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteBlock(const std::int32_t* values, LONG count, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteBlock(const float* values, LONG count, bool sendEnd, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT WriteBlock(const double* values, LONG count, bool sendEnd, LONG timeout) = 0;

  // ---- String reads (149-158): the rest of the current message (read termination hidden).
  // The destination is emptied first. A caller buffer of capacity bytes receives at most
  // capacity - 1 characters and a NUL; a longer message is cut there, its rest discarded, and
  // MoreData returned; *count receives the characters stored. The forms without a timeout use
  // the session's.
  [[nodiscard]] virtual HRESULT ReadResponsePoll(BSTR* result, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadResponsePoll(std::string* result, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadResponsePoll(char* buffer, LONG capacity, LONG* count, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadResponse(BSTR* result) = 0;
  [[nodiscard]] virtual HRESULT ReadResponse(BSTR* result, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadResponse(std::string* result) = 0;
  [[nodiscard]] virtual HRESULT ReadResponse(std::string* result, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadResponse(char* buffer, LONG capacity, LONG* count) = 0;
  [[nodiscard]] virtual HRESULT ReadResponse(char* buffer, LONG capacity, LONG* count, LONG timeout) = 0;
  // Reads the rest of the current message; no poll.
  [[nodiscard]] virtual HRESULT ReadToEnd(std::string* result, LONG timeout) = 0;

  // ---- Number reads (159-168): one real ("%e", width 100), range-checked for the destination
  // and stored truncated toward zero; with discardRest the rest of the message is dropped.
  [[nodiscard]] virtual HRESULT ReadNumberPoll(std::uint8_t* value, bool discardRest, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadNumberPoll(std::int16_t* value, bool discardRest, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadNumberPoll(std::int32_t* value, bool discardRest, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadNumberPoll(float* value, bool discardRest, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadNumberPoll(double* value, bool discardRest, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadNumber(std::uint8_t* value, bool discardRest, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadNumber(std::int16_t* value, bool discardRest, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadNumber(std::int32_t* value, bool discardRest, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadNumber(float* value, bool discardRest, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadNumber(double* value, bool discardRest, LONG timeout) = 0;

  // ---- List reads (169-182): numbers separated by one of the separator characters (white
  // space around them is skipped); a list ends at the end of the message, at capacity, or where
  // no separator follows. The rest of the message is then discarded. The SAFEARRAY form
  // creates a one-dimensional array of type (VT_UI1, VT_I2, VT_I4, VT_R4, VT_R8); the string
  // list splits the rest of the message at the separators and trims white space.
  [[nodiscard]] virtual HRESULT ReadListPoll(std::uint8_t* values, LONG capacity, LONG* count,
                                             std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadListPoll(std::int16_t* values, LONG capacity, LONG* count,
                                             std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadListPoll(std::int32_t* values, LONG capacity, LONG* count,
                                             std::string_view separators, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadListPoll(float* values, LONG capacity, LONG* count, std::string_view separators,
                                             LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadListPoll(double* values, LONG capacity, LONG* count, std::string_view separators,
                                             LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadListSafeArrayPoll(VARTYPE type, SAFEARRAY** values, std::string_view separators,
                                                      LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadStringListPoll(std::vector<std::string>* values, std::string_view separators,
                                                   LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadListSafeArray(VARTYPE type, SAFEARRAY** values, std::string_view separators,
                                                  LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadStringList(std::vector<std::string>* values, std::string_view separators,
                                               LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadList(std::uint8_t* values, LONG capacity, LONG* count, std::string_view separators,
                                         LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadList(std::int16_t* values, LONG capacity, LONG* count, std::string_view separators,
                                         LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadList(std::int32_t* values, LONG capacity, LONG* count, std::string_view separators,
                                         LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadList(float* values, LONG capacity, LONG* count, std::string_view separators,
                                         LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadList(double* values, LONG capacity, LONG* count, std::string_view separators,
                                         LONG timeout) = 0;

  // ---- Block reads (183-194): a definite length block. With seek, characters before the "#"
  // are dropped; without it the first character must be "#". At most capacity elements are
  // stored (a longer block is read and dropped past that), *count receives the elements stored,
  // and the rest of the message is discarded.
  [[nodiscard]] virtual HRESULT ReadBlockPoll(std::uint8_t* values, LONG capacity, LONG* count, bool seek,
                                              LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadBlockPoll(std::int16_t* values, LONG capacity, LONG* count, bool seek,
                                              LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadBlockPoll(std::int32_t* values, LONG capacity, LONG* count, bool seek,
                                              LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadBlockPoll(float* values, LONG capacity, LONG* count, bool seek, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadBlockPoll(double* values, LONG capacity, LONG* count, bool seek, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadBlockSafeArrayPoll(VARTYPE type, SAFEARRAY** values, bool seek, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadBlockSafeArray(VARTYPE type, SAFEARRAY** values, bool seek, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadBlock(std::uint8_t* values, LONG capacity, LONG* count, bool seek,
                                          LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadBlock(std::int16_t* values, LONG capacity, LONG* count, bool seek,
                                          LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadBlock(std::int32_t* values, LONG capacity, LONG* count, bool seek,
                                          LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadBlock(float* values, LONG capacity, LONG* count, bool seek, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT ReadBlock(double* values, LONG capacity, LONG* count, bool seek, LONG timeout) = 0;

  // ---- Direct message I/O of the VISA-COM session (IVisaComSession lists them in its own
  // order), here as well so the driver reaches them without knowing the session's kind. They
  // bypass the instrument buffer: one whole response as bytes or text, and raw writes (the
  // count written comes back).
  [[nodiscard]] virtual HRESULT ReadBytes(SAFEARRAY** data) = 0;
  [[nodiscard]] virtual HRESULT ReadString(BSTR* data) = 0;
  [[nodiscard]] virtual HRESULT WriteBytes(SAFEARRAY* data, LONGLONG* written) = 0;
  [[nodiscard]] virtual HRESULT WriteString(BSTR data) = 0;
  // The formatted I/O object of the open resource, with a reference added; null when none.
  [[nodiscard]] virtual HRESULT GetIFormattedIO488Pointer(IFormattedIO488** object) = 0;

  // ---- Exchanges: while a caller holds the connection, no other user of it (another object of
  // the session, the direct I/O object, a background status poll) writes or reads, so a command,
  // the read of its reply and the status poll after it cannot interleave with anyone else's.
  // Re-entrant for the holding thread; every lock is balanced by an unlock.
  virtual void LockExchange() {}
  virtual void UnlockExchange() {}

  // ---- Reply limit: the longest reply a read accepts, in bytes (1 to 2147483647; 1 MiB unless
  // changed). A longer reply fails the call with an I/O error naming the limit, without being
  // buffered; its rest is discarded within the call's time-out (or the link made again), so the
  // next call gets its own answer. E_NOTIMPL where a session has no limit to set.
  [[nodiscard]] virtual HRESULT SetMaxReplySize(LONG bytes) {
    (void)bytes;
    return E_NOTIMPL;
  }
  [[nodiscard]] virtual HRESULT GetMaxReplySize(LONG* bytes) {
    (void)bytes;
    return E_NOTIMPL;
  }

  // ---- VScanf for a reply that the format must consume whole (the format engine's ScanWhole):
  // anything but blanks (space, tab, CR, LF) left after the format's last directive, or a
  // message that ends before it, is E_UNEXPECTED, as a reply that does not fit the format is for
  // VScanf; the rest of the message is discarded either way. The driver parses its own queries'
  // replies so.
  [[nodiscard]] virtual HRESULT VScanfWhole(std::string_view format, ArgList& args, LONG timeout) {
    return VScanf(format, args, timeout);
  }

  virtual ~IIoSession() = default;
};

// Holds a session's connection for a scope; a null session holds nothing.
class ExchangeLock {
 public:
  explicit ExchangeLock(IIoSession* io) : io_(io) {
    if (io_) io_->LockExchange();
  }
  ~ExchangeLock() {
    if (io_) io_->UnlockExchange();
  }
  ExchangeLock(const ExchangeLock&) = delete;
  ExchangeLock& operator=(const ExchangeLock&) = delete;

 private:
  IIoSession* io_;
};

// How long an open may take when the caller names no time-out, in milliseconds.
inline constexpr LONG kDefaultOpenTimeoutMs = 2000;

// What the driver asks of an open besides the resource: the connect (and name look-up) must end
// within timeoutMs.
struct OpenOptions {
  LONG timeoutMs = kDefaultOpenTimeoutMs;
};

// Opens an I/O session on a resource descriptor. Live transports install theirs; tests install
// fakes, which may ignore the options (a callable of (descriptor, out) is accepted as well).
// Failures of an open, as the driver reports them:
// - E_IVI_RESOURCE_UNKNOWN: the name is malformed or of a kind no transport offers;
// - a VISA status (IsVisaError) with the thread's error information describing it: a well-formed
//   name that could not be opened (VI_ERROR_TMO when it did not answer within the time-out);
// - anything else (a component that cannot be created ...) with its own error information.
class IoSessionOpener {
 public:
  using Function = std::function<HRESULT(std::string_view, const OpenOptions&, std::unique_ptr<IIoSession>*)>;

  IoSessionOpener() = default;
  IoSessionOpener(std::nullptr_t) {}  // NOLINT: an empty opener, like an empty std::function
  template <class F>
  requires std::is_invocable_r_v < HRESULT, F&, std::string_view, const OpenOptions&, std::unique_ptr<IIoSession>
  * > IoSessionOpener(F f) : function_(std::move(f)) {}  // NOLINT: openers are written as lambdas
  template <class F>
  requires(std::is_invocable_r_v<HRESULT, F&, std::string_view, std::unique_ptr<IIoSession>*> &&
           !std::is_invocable_v<F&, std::string_view, const OpenOptions&, std::unique_ptr<IIoSession>*>)
      IoSessionOpener(F f)  // NOLINT
      : function_([f = std::move(f)](std::string_view resource, const OpenOptions&,
                                     std::unique_ptr<IIoSession>* out) mutable { return f(resource, out); }) {}

  explicit operator bool() const { return static_cast<bool>(function_); }
  [[nodiscard]] HRESULT operator()(std::string_view resource, const OpenOptions& options,
                                   std::unique_ptr<IIoSession>* out) const {
    return function_(resource, options, out);
  }
  [[nodiscard]] HRESULT operator()(std::string_view resource, std::unique_ptr<IIoSession>* out) const {
    return function_(resource, OpenOptions{}, out);
  }

 private:
  Function function_;
};

// A status of the VISA layer (0xBFFFxxxx): the I/O session passes them through unchanged.
constexpr bool IsVisaError(HRESULT hr) { return (static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0xBFFF0000u; }

}  // namespace halvx::io
