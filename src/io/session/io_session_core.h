// CIoSession: the formatted, typed and buffered I/O of a session, written once on top of a few
// transport primitives that a derived session supplies (timeout, termination character,
// send-END, status byte, clear, lock, and one low-level read and write into caller buffers).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/buffer/instr_buffer.h"
#include "io/buffer/low_level_io.h"
#include "io/session/io_session.h"
#include "platform/visa/transport.h"

namespace halvx::io {

// The five element types in their order, for declaring and defining the typed families.
#define HX_IO_ELEMENT_TYPES(X) X(std::uint8_t) X(std::int16_t) X(std::int32_t) X(float) X(double)

// Abstract base for a session: CloseTransport is pure, and the derived session also supplies the
// caller-buffer LowLevelReadNoPoll and LowLevelWriteNoPoll primitives. Both interfaces are
// inherited virtually, so a derived class that reaches IIoSession or ILowLevelIo by another path
// shares one base subobject with this layer. The formatted, typed and raw calls declared here keep
// their shared state in the members at the end: the buffer, the two terminations, the poller,
// reporter and resolver pointers, the scratch text and the reply limit.
class CIoSession : public virtual IIoSession, public virtual ILowLevelIo {
 public:
  CIoSession() = default;
  // Copying is deleted because buffer_ is a unique_ptr and cannot be duplicated, and a copy would
  // alias the poller, reporter and resolver pointers.
  CIoSession(const CIoSession&) = delete;
  CIoSession& operator=(const CIoSession&) = delete;
  ~CIoSession() override;

  // ---- IIoSession
  [[nodiscard]] HRESULT InitializeFormattedIo(IInstrErrorPoller* poller, errors::IErrorReporter* reporter,
                                              enums::IEnumFormatter* resolver) override;
  // Releases the buffer and the owner's objects first, then calls the derived CloseTransport (see
  // its comment). After that, Buffer() returns null.
  [[nodiscard]] HRESULT Close() override;
  // The read and write terminations are held in two separate strings, readTermination_ and
  // writeTermination_. Both start as kDefaultTermination.
  [[nodiscard]] HRESULT GetReadTermination(std::string* sequence) override;
  [[nodiscard]] HRESULT SetReadTermination(std::string_view sequence) override;
  [[nodiscard]] HRESULT GetWriteTermination(std::string* sequence) override;
  [[nodiscard]] HRESULT SetWriteTermination(std::string_view sequence) override;
  // Per WriteBlockBytes' comment, block writes take the swap decision from the buffer, so this
  // flag affects binary blocks element by element, not whole messages.
  [[nodiscard]] HRESULT GetByteSwap(bool* swap) override;
  [[nodiscard]] HRESULT SetByteSwap(bool swap) override;
  [[nodiscard]] HRESULT SetBufferSize(LONG which, LONG capacity) override;
  [[nodiscard]] HRESULT GetReadBufferSize(LONG* capacity) override;
  [[nodiscard]] HRESULT GetWriteBufferSize(LONG* capacity) override;
  [[nodiscard]] HRESULT FlushWrite(bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT FlushRead(LONG timeout) override;
  // ThenPoll calls this after a successful operation and returns its result in place of that
  // success. A failed operation is returned without polling.
  [[nodiscard]] HRESULT PollInstrumentStatus() override;
  // Checked here (1 to 2147483647), handed to the transport by ApplyMaxReplySize, and enforced
  // by the read-to-end loops of this layer as well.
  [[nodiscard]] HRESULT SetMaxReplySize(LONG bytes) override;
  // Reads back the limit held in maxReplyBytes_. This is the value that SetMaxReplySize stored, or
  // AdoptMaxReplySize set directly.
  [[nodiscard]] HRESULT GetMaxReplySize(LONG* bytes) override;
  // Like the other V* forms, it takes the caller's ArgList by reference with an explicit timeout.
  // A timeout of kCurrentTimeout leaves the session timeout untouched (see WithTimeout).
  [[nodiscard]] HRESULT VScanfWhole(std::string_view format, ArgList& args, LONG timeout) override;

  // The FormatArgs forms take no timeout parameter. The ArgList forms below take one, which they
  // can run under WithTimeout.
  [[nodiscard]] HRESULT Printf(std::string_view format, FormatArgs args) override;
  [[nodiscard]] HRESULT PrintfNoFlush(std::string_view format, FormatArgs args) override;
  [[nodiscard]] HRESULT VPrintf(std::string_view format, ArgList& args, LONG timeout) override;
  [[nodiscard]] HRESULT VPrintfNoFlush(std::string_view format, ArgList& args, LONG timeout) override;
  [[nodiscard]] HRESULT Scanf(std::string_view format, FormatArgs args) override;
  [[nodiscard]] HRESULT ScanfNoDiscard(std::string_view format, FormatArgs args) override;
  [[nodiscard]] HRESULT ScanfTimeout(std::string_view format, LONG timeout, FormatArgs args) override;
  [[nodiscard]] HRESULT ScanfTimeoutNoDiscard(std::string_view format, LONG timeout, FormatArgs args) override;
  [[nodiscard]] HRESULT VScanf(std::string_view format, ArgList& args, LONG timeout) override;
  [[nodiscard]] HRESULT VScanfNoDiscard(std::string_view format, ArgList& args, LONG timeout) override;
  // Each query takes two formats: writeFormat for the command sent and readFormat for the reply
  // parsed. The NoPoll names mark the forms without the status poll.
  [[nodiscard]] HRESULT Query(std::string_view writeFormat, std::string_view readFormat, FormatArgs args) override;
  [[nodiscard]] HRESULT QueryNoPoll(std::string_view writeFormat, std::string_view readFormat,
                                    FormatArgs args) override;
  [[nodiscard]] HRESULT QueryTimeout(std::string_view writeFormat, std::string_view readFormat, LONG timeout,
                                     FormatArgs args) override;
  [[nodiscard]] HRESULT QueryTimeoutNoPoll(std::string_view writeFormat, std::string_view readFormat, LONG timeout,
                                           FormatArgs args) override;
  [[nodiscard]] HRESULT VQuery(std::string_view writeFormat, std::string_view readFormat, ArgList& args,
                               LONG timeout) override;
  [[nodiscard]] HRESULT VQueryNoPoll(std::string_view writeFormat, std::string_view readFormat, ArgList& args,
                                     LONG timeout) override;

  // Overloads differ only in the result type, BSTR or std::string. The Poll twins below take the
  // same arguments.
  [[nodiscard]] HRESULT QueryResponse(std::string_view command, BSTR* result, LONG timeout) override;
  [[nodiscard]] HRESULT QueryResponse(std::string_view command, std::string* result, LONG timeout) override;
  // separators lists the characters that split the reply into list elements. The SAFEARRAY element
  // type is chosen by the VARTYPE argument.
  [[nodiscard]] HRESULT QueryListSafeArray(std::string_view command, VARTYPE type, SAFEARRAY** values,
                                           std::string_view separators, LONG timeout) override;
  [[nodiscard]] HRESULT QueryStringList(std::string_view command, std::vector<std::string>* values,
                                        std::string_view separators, LONG timeout) override;
  [[nodiscard]] HRESULT QueryResponsePoll(std::string_view command, BSTR* result, LONG timeout) override;
  [[nodiscard]] HRESULT QueryResponsePoll(std::string_view command, std::string* result, LONG timeout) override;
  [[nodiscard]] HRESULT QueryListSafeArrayPoll(std::string_view command, VARTYPE type, SAFEARRAY** values,
                                               std::string_view separators, LONG timeout) override;
  [[nodiscard]] HRESULT QueryStringListPoll(std::string_view command, std::vector<std::string>* values,
                                            std::string_view separators, LONG timeout) override;
#define HX_DECLARE(T)                                                                                                  \
  [[nodiscard]] HRESULT QueryNumber(std::string_view command, T* value, LONG timeout) override;                        \
  [[nodiscard]] HRESULT QueryNumberPoll(std::string_view command, T* value, LONG timeout) override;                    \
  [[nodiscard]] HRESULT QueryList(std::string_view command, T* values, LONG capacity, LONG* count,                     \
                                  std::string_view separators, LONG timeout) override;                                 \
  [[nodiscard]] HRESULT QueryListPoll(std::string_view command, T* values, LONG capacity, LONG* count,                 \
                                      std::string_view separators, LONG timeout) override;                             \
  [[nodiscard]] HRESULT WriteCommandNumberPoll(std::string_view command, T value, bool sendEnd, LONG timeout)          \
      override;                                                                                                        \
  [[nodiscard]] HRESULT WriteNumberPoll(T value, bool sendEnd, LONG timeout) override;                                 \
  [[nodiscard]] HRESULT WriteCommandNumber(std::string_view command, T value, bool sendEnd, LONG timeout) override;    \
  [[nodiscard]] HRESULT WriteNumber(T value, bool sendEnd, LONG timeout) override;                                     \
  [[nodiscard]] HRESULT WriteCommandListPoll(std::string_view command, const T* values, LONG count,                    \
                                             std::string_view separator, bool sendEnd, LONG timeout) override;         \
  [[nodiscard]] HRESULT WriteListPoll(const T* values, LONG count, std::string_view separator, bool sendEnd,           \
                                      LONG timeout) override;                                                          \
  [[nodiscard]] HRESULT WriteCommandList(std::string_view command, const T* values, LONG count,                        \
                                         std::string_view separator, bool sendEnd, LONG timeout) override;             \
  [[nodiscard]] HRESULT WriteList(const T* values, LONG count, std::string_view separator, bool sendEnd, LONG timeout) \
      override;                                                                                                        \
  [[nodiscard]] HRESULT WriteCommandBlockPoll(std::string_view command, const T* values, LONG count, bool sendEnd,     \
                                              LONG timeout) override;                                                  \
  [[nodiscard]] HRESULT WriteBlockPoll(const T* values, LONG count, bool sendEnd, LONG timeout) override;              \
  [[nodiscard]] HRESULT WriteCommandBlock(std::string_view command, const T* values, LONG count, bool sendEnd,         \
                                          LONG timeout) override;                                                      \
  [[nodiscard]] HRESULT WriteBlock(const T* values, LONG count, bool sendEnd, LONG timeout) override;                  \
  [[nodiscard]] HRESULT ReadNumberPoll(T* value, bool discardRest, LONG timeout) override;                             \
  [[nodiscard]] HRESULT ReadNumber(T* value, bool discardRest, LONG timeout) override;                                 \
  [[nodiscard]] HRESULT ReadListPoll(T* values, LONG capacity, LONG* count, std::string_view separators, LONG timeout) \
      override;                                                                                                        \
  [[nodiscard]] HRESULT ReadList(T* values, LONG capacity, LONG* count, std::string_view separators, LONG timeout)     \
      override;                                                                                                        \
  [[nodiscard]] HRESULT ReadBlockPoll(T* values, LONG capacity, LONG* count, bool seek, LONG timeout) override;        \
  [[nodiscard]] HRESULT ReadBlock(T* values, LONG capacity, LONG* count, bool seek, LONG timeout) override;
  // The #undef after the expansion keeps HX_DECLARE from leaking into every file that includes
  // this header. HX_IO_ELEMENT_TYPES stays defined for the definitions file.
  HX_IO_ELEMENT_TYPES(HX_DECLARE)
#undef HX_DECLARE

  [[nodiscard]] HRESULT WriteRawPoll(const BYTE* data, LONG count, LONG* countWritten, bool sendEnd,
                                     LONG timeout) override;
  // Raw writes come for BYTE arrays, SAFEARRAYs, BSTRs, C strings and std::string. Each reports
  // the bytes sent through countWritten and takes sendEnd and an explicit timeout.
  [[nodiscard]] HRESULT WriteRawPoll(SAFEARRAY* data, LONG* countWritten, bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteRawPoll(BSTR text, LONG* countWritten, bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteRaw(const BYTE* data, LONG count, LONG* countWritten, bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteRaw(SAFEARRAY* data, LONG* countWritten, bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteRaw(BSTR text, LONG* countWritten, bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteRawPoll(const char* text, LONG* countWritten, bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteRawPoll(const std::string& text, LONG* countWritten, bool sendEnd, LONG timeout) override;
  // WriteText and WriteTextPoll take a string_view and return no written count, unlike the
  // WriteRaw text overloads.
  [[nodiscard]] HRESULT WriteTextPoll(std::string_view text, bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteRaw(const char* text, LONG* countWritten, bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteRaw(const std::string& text, LONG* countWritten, bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteText(std::string_view text, bool sendEnd, LONG timeout) override;

  // The SAFEARRAY list and block writes pass the array and its VARTYPE to CheckSafeArray, which
  // also yields the element count used for the write.
  [[nodiscard]] HRESULT WriteCommandListSafeArrayPoll(std::string_view command, SAFEARRAY* values, VARTYPE type,
                                                      std::string_view separator, bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteListSafeArrayPoll(SAFEARRAY* values, VARTYPE type, std::string_view separator,
                                               bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteCommandListSafeArray(std::string_view command, SAFEARRAY* values, VARTYPE type,
                                                  std::string_view separator, bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteListSafeArray(SAFEARRAY* values, VARTYPE type, std::string_view separator, bool sendEnd,
                                           LONG timeout) override;
  [[nodiscard]] HRESULT WriteCommandBlockSafeArrayPoll(std::string_view command, SAFEARRAY* values, VARTYPE type,
                                                       bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteBlockSafeArrayPoll(SAFEARRAY* values, VARTYPE type, bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteCommandBlockSafeArray(std::string_view command, SAFEARRAY* values, VARTYPE type,
                                                   bool sendEnd, LONG timeout) override;
  [[nodiscard]] HRESULT WriteBlockSafeArray(SAFEARRAY* values, VARTYPE type, bool sendEnd, LONG timeout) override;

  // The forms without a timeout parameter sit beside the ones that take one. The char* forms fill
  // a caller buffer of capacity bytes and report the length through count.
  [[nodiscard]] HRESULT ReadResponsePoll(BSTR* result, LONG timeout) override;
  [[nodiscard]] HRESULT ReadResponsePoll(std::string* result, LONG timeout) override;
  [[nodiscard]] HRESULT ReadResponsePoll(char* buffer, LONG capacity, LONG* count, LONG timeout) override;
  [[nodiscard]] HRESULT ReadResponse(BSTR* result) override;
  [[nodiscard]] HRESULT ReadResponse(BSTR* result, LONG timeout) override;
  [[nodiscard]] HRESULT ReadResponse(std::string* result) override;
  [[nodiscard]] HRESULT ReadResponse(std::string* result, LONG timeout) override;
  [[nodiscard]] HRESULT ReadResponse(char* buffer, LONG capacity, LONG* count) override;
  [[nodiscard]] HRESULT ReadResponse(char* buffer, LONG capacity, LONG* count, LONG timeout) override;
  // One of the read-to-end loops that enforce maxReplyBytes_ (see SetMaxReplySize). Overrunning
  // the limit fails through ReportReplyTooLong.
  [[nodiscard]] HRESULT ReadToEnd(std::string* result, LONG timeout) override;

  // The SAFEARRAY read forms allocate the array for the caller through SAFEARRAY**. ReadStringList
  // fills a std::vector instead.
  [[nodiscard]] HRESULT ReadListSafeArrayPoll(VARTYPE type, SAFEARRAY** values, std::string_view separators,
                                              LONG timeout) override;
  [[nodiscard]] HRESULT ReadStringListPoll(std::vector<std::string>* values, std::string_view separators,
                                           LONG timeout) override;
  [[nodiscard]] HRESULT ReadListSafeArray(VARTYPE type, SAFEARRAY** values, std::string_view separators,
                                          LONG timeout) override;
  [[nodiscard]] HRESULT ReadStringList(std::vector<std::string>* values, std::string_view separators,
                                       LONG timeout) override;
  // seek is passed through to ReadBlockCore together with the block format.
  [[nodiscard]] HRESULT ReadBlockSafeArrayPoll(VARTYPE type, SAFEARRAY** values, bool seek, LONG timeout) override;
  [[nodiscard]] HRESULT ReadBlockSafeArray(VARTYPE type, SAFEARRAY** values, bool seek, LONG timeout) override;

  // ---- ILowLevelIo: every form on top of the two caller-buffer primitives, which the derived
  // session implements (LowLevelReadNoPoll and LowLevelWriteNoPoll with BYTE buffers).
  [[nodiscard]] HRESULT LowLevelRead(SAFEARRAY** bytes, LONG count, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelRead(BYTE* buffer, LONG count, LONG* countRead, LONG timeout) override;
  // Declaring the SAFEARRAY LowLevelReadNoPoll here hides ILowLevelIo's other LowLevelReadNoPoll
  // overloads by C++ name lookup. The using-declarations after the write forms bring them back, so
  // the derived BYTE* primitive stays callable through this class. The same applies to
  // LowLevelWriteNoPoll.
  [[nodiscard]] HRESULT LowLevelReadNoPoll(SAFEARRAY** bytes, LONG count, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelReadString(BSTR* text, LONG count, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelReadString(std::string* text, LONG count, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelReadStringNoPoll(BSTR* text, LONG count, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelReadStringNoPoll(std::string* text, LONG count, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelWrite(SAFEARRAY* bytes, LONG* countWritten, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelWrite(const BYTE* buffer, LONG count, LONG* countWritten, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelWriteNoPoll(SAFEARRAY* bytes, LONG* countWritten, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelWriteString(BSTR text, LONG* countWritten, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelWriteString(const std::string& text, LONG* countWritten, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelWriteStringNoPoll(BSTR text, LONG* countWritten, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelWriteStringNoPoll(const std::string& text, LONG* countWritten, LONG timeout) override;
  using ILowLevelIo::LowLevelReadNoPoll;
  using ILowLevelIo::LowLevelWriteNoPoll;

 protected:
  // Runs op with the call's timeout in force (see io_session.h) and restores the old one on
  // every path. A failure of op wins over a failure of the restore.
  template <class Op>
  [[nodiscard]] HRESULT WithTimeout(LONG timeout, Op&& op) {
    // With kCurrentTimeout there is no get/set round trip, and op runs under whatever timeout is
    // already set.
    if (timeout == kCurrentTimeout) return op();
    LONG saved = 0;
    // If reading the current timeout fails, nothing has changed yet, so the failure returns before
    // op runs.
    HX_RETURN_IF_FAILED(GetTimeout(&saved));
    // If setting the new timeout fails, op does not run and there is nothing to restore.
    HX_RETURN_IF_FAILED(SetTimeout(timeout));
    const HRESULT hr = op();
    // The restore always runs once op has been called, whatever op returned.
    const HRESULT restored = SetTimeout(saved);
    // Worked cases: op E_FAIL with restore failing gives E_FAIL. Op S_OK with restore failing
    // gives the restore's code. Op S_FALSE with restore succeeding gives S_FALSE, so success codes
    // other than S_OK pass through.
    return FAILED(hr) || SUCCEEDED(restored) ? hr : restored;
  }
  // hr, or the status poll's result when hr is a success.
  [[nodiscard]] HRESULT ThenPoll(HRESULT hr) { return FAILED(hr) ? hr : PollInstrumentStatus(); }

  // Reports through the reporter when there is one (before InitializeFormattedIo there is not,
  // and the plain code is returned).
  [[nodiscard]] HRESULT ReportNull(std::string_view method, std::string_view parameter);
  // These take only extra text, without the method name that ReportNull and ReportBadType carry.
  [[nodiscard]] HRESULT ReportIo(std::string_view extra);
  [[nodiscard]] HRESULT ReportUnexpected(std::string_view extra);
  [[nodiscard]] HRESULT ReportMemory(std::string_view extra);
  [[nodiscard]] HRESULT ReportNoBuffer();
  // Carries the offending VARTYPE and method name, for the SAFEARRAY calls that choose their
  // element type at run time.
  [[nodiscard]] HRESULT ReportBadType(std::string_view method, VARTYPE type, std::string_view extra);

  // Called by Close after the buffer and the owner's objects are gone.
  [[nodiscard]] virtual HRESULT CloseTransport() = 0;
  // Hands the reply limit to the transport; a session without one keeps only this layer's check.
  [[nodiscard]] virtual HRESULT ApplyMaxReplySize(LONG bytes) {
    (void)bytes;
    // The default accepts any value and does nothing. The (void) cast keeps the unused parameter
    // from warning, and this layer's own loops still check the limit.
    return S_OK;
  }
  // The value the read-to-end loops check against.
  LONG MaxReplyBytes() const { return maxReplyBytes_; }
  // Only assigns the field. It skips SetMaxReplySize's 1 to 2147483647 check and the call to
  // ApplyMaxReplySize, so the caller must pass a value already in range.
  void AdoptMaxReplySize(LONG bytes) { maxReplyBytes_ = bytes; }
  // The failure of a reply over the limit, named in its text.
  [[nodiscard]] HRESULT ReportReplyTooLong();

  // Non-owning; null until InitializeFormattedIo sets it, per ReportNull's comment.
  errors::IErrorReporter* Reporter() const { return reporter_; }
  // Non-owning view of buffer_. It is null while buffer_ is empty, which includes after Close
  // releases it.
  CInstrBuffer* Buffer() const { return buffer_.get(); }

 private:
  // One template body per operation serves all five element types. The macro-declared overrides
  // for each type are the public entry points.
  template <class T>
  [[nodiscard]] HRESULT QueryNumberT(std::string_view command, T* value, LONG timeout);
  template <class T>
  [[nodiscard]] HRESULT QueryListT(std::string_view command, T* values, LONG capacity, LONG* count,
                                   std::string_view separators, LONG timeout);
  template <class T>
  [[nodiscard]] HRESULT WriteNumberT(std::string_view command, T value, bool sendEnd, LONG timeout);
  template <class T>
  [[nodiscard]] HRESULT WriteListT(std::string_view command, const T* values, LONG count, std::string_view separator,
                                   bool sendEnd, LONG timeout);
  template <class T>
  [[nodiscard]] HRESULT WriteBlockT(std::string_view command, const T* values, LONG count, bool sendEnd, LONG timeout);
  template <class T>
  [[nodiscard]] HRESULT ReadNumberT(T* value, bool discardRest, LONG timeout);
  template <class T>
  [[nodiscard]] HRESULT ReadListT(T* values, LONG capacity, LONG* count, std::string_view separators, LONG timeout);
  template <class T>
  [[nodiscard]] HRESULT ReadBlockT(T* values, LONG capacity, LONG* count, bool seek, LONG timeout);

  // Number text of value into numberText_ ("%d" or "%f").
  template <class T>
  [[nodiscard]] HRESULT FormatNumber(T value);
  // Not a template despite the T suffix. The element type arrives as a run-time VARTYPE, which
  // CheckSafeArray validates.
  [[nodiscard]] HRESULT WriteListSafeArrayT(std::string_view command, SAFEARRAY* values, VARTYPE type,
                                            std::string_view separator, bool sendEnd, LONG timeout);
  [[nodiscard]] HRESULT WriteBlockSafeArrayT(std::string_view command, SAFEARRAY* values, VARTYPE type, bool sendEnd,
                                             LONG timeout);
  // Writes "#<n><length>" and the bytes (swapped per element when the buffer says so).
  [[nodiscard]] HRESULT WriteBlockBytes(const void* data, LONG count, std::size_t elementSize);
  // Checks a SAFEARRAY for the list and block writes; *count receives its element count.
  [[nodiscard]] HRESULT CheckSafeArray(std::string_view method, SAFEARRAY* values, VARTYPE type, LONG* count);
  // Parses up to capacity numbers into *out (ReadList's rules, before the final discard).
  [[nodiscard]] HRESULT ScanNumberList(std::vector<double>* out, LONG capacity, std::string_view separators);
  template <class T>
  [[nodiscard]] HRESULT ScanNumberListInto(T* values, LONG capacity, LONG* count, std::string_view separators);
  // The Core forms take no timeout, so the public Poll and non-Poll wrappers can share one body.
  [[nodiscard]] HRESULT ReadListSafeArrayCore(VARTYPE type, SAFEARRAY** values, std::string_view separators);
  [[nodiscard]] HRESULT ReadStringListCore(std::vector<std::string>* values, std::string_view separators);
  // The block's scanf format and the caller's ArgList are passed through, with seek from the
  // public ReadBlock call.
  [[nodiscard]] HRESULT ReadBlockCore(std::string_view format, bool seek, ArgList& args);
  // The command goes out only after unread input is discarded, so the reply that follows is not
  // mixed with an earlier one.
  [[nodiscard]] HRESULT DiscardThenWrite(std::string_view command, LONG timeout);
  // The rest of the message appended to *out through the buffer (no timeout change).
  [[nodiscard]] HRESULT ReadRest(std::string* out);
  // Back end for the char* ReadResponse forms. It fills at most capacity bytes and reports the
  // length through count.
  [[nodiscard]] HRESULT ReadIntoBuffer(char* buffer, LONG capacity, LONG* count, LONG timeout);
  // Back end for the BSTR ReadResponse forms.
  [[nodiscard]] HRESULT ReadIntoBstr(BSTR* result, LONG timeout);

  // Owned. Close releases it before CloseTransport runs.
  std::unique_ptr<CInstrBuffer> buffer_;
  // Separate strings, so setting the read termination never changes the write termination.
  std::string readTermination_{kDefaultTermination};
  std::string writeTermination_{kDefaultTermination};
  // Raw pointers that this class does not delete. They are null until InitializeFormattedIo
  // supplies them.
  IInstrErrorPoller* poller_ = nullptr;
  errors::IErrorReporter* reporter_ = nullptr;
  // Held from InitializeFormattedIo's resolver parameter, typed as IEnumFormatter.
  enums::IEnumFormatter* resolver_ = nullptr;
  // Reused text areas: a call allocates only when a reply outgrows what came before.
  std::string scratch_;
  // Filled by FormatNumber with the "%d" or "%f" text of one value. The Number and List writes
  // then send it.
  std::string numberText_;
  // Reused number storage that keeps its capacity between calls.
  std::vector<double> numbers_;
  // Starts at the transport's default limit. SetMaxReplySize and AdoptMaxReplySize replace it, and
  // the read-to-end loops check against it.
  LONG maxReplyBytes_ = static_cast<LONG>(visa::kDefaultMaxReplyBytes);
};

}  // namespace halvx::io
