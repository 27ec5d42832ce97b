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

class CIoSession : public virtual IIoSession, public virtual ILowLevelIo {
 public:
  CIoSession() = default;
  CIoSession(const CIoSession&) = delete;
  CIoSession& operator=(const CIoSession&) = delete;
  ~CIoSession() override;

  // ---- IIoSession
  HRESULT InitializeFormattedIo(IInstrErrorPoller* poller, errors::IErrorReporter* reporter,
                                enums::IEnumFormatter* resolver) override;
  HRESULT Close() override;
  HRESULT GetReadTermination(std::string* sequence) override;
  HRESULT SetReadTermination(std::string_view sequence) override;
  HRESULT GetWriteTermination(std::string* sequence) override;
  HRESULT SetWriteTermination(std::string_view sequence) override;
  HRESULT GetByteSwap(bool* swap) override;
  HRESULT SetByteSwap(bool swap) override;
  HRESULT SetBufferSize(LONG which, LONG capacity) override;
  HRESULT GetReadBufferSize(LONG* capacity) override;
  HRESULT GetWriteBufferSize(LONG* capacity) override;
  HRESULT FlushWrite(bool sendEnd, LONG timeout) override;
  HRESULT FlushRead(LONG timeout) override;
  HRESULT PollInstrumentStatus() override;
  // Checked here (1 to 2147483647), handed to the transport by ApplyMaxReplySize, and enforced
  // by the read-to-end loops of this layer as well.
  HRESULT SetMaxReplySize(LONG bytes) override;
  HRESULT GetMaxReplySize(LONG* bytes) override;
  HRESULT VScanfWhole(std::string_view format, ArgList& args, LONG timeout) override;

  HRESULT Printf(std::string_view format, FormatArgs args) override;
  HRESULT PrintfNoFlush(std::string_view format, FormatArgs args) override;
  HRESULT VPrintf(std::string_view format, ArgList& args, LONG timeout) override;
  HRESULT VPrintfNoFlush(std::string_view format, ArgList& args, LONG timeout) override;
  HRESULT Scanf(std::string_view format, FormatArgs args) override;
  HRESULT ScanfNoDiscard(std::string_view format, FormatArgs args) override;
  HRESULT ScanfTimeout(std::string_view format, LONG timeout, FormatArgs args) override;
  HRESULT ScanfTimeoutNoDiscard(std::string_view format, LONG timeout, FormatArgs args) override;
  HRESULT VScanf(std::string_view format, ArgList& args, LONG timeout) override;
  HRESULT VScanfNoDiscard(std::string_view format, ArgList& args, LONG timeout) override;
  HRESULT Query(std::string_view writeFormat, std::string_view readFormat, FormatArgs args) override;
  HRESULT QueryNoPoll(std::string_view writeFormat, std::string_view readFormat, FormatArgs args) override;
  HRESULT QueryTimeout(std::string_view writeFormat, std::string_view readFormat, LONG timeout,
                       FormatArgs args) override;
  HRESULT QueryTimeoutNoPoll(std::string_view writeFormat, std::string_view readFormat, LONG timeout,
                             FormatArgs args) override;
  HRESULT VQuery(std::string_view writeFormat, std::string_view readFormat, ArgList& args, LONG timeout) override;
  HRESULT VQueryNoPoll(std::string_view writeFormat, std::string_view readFormat, ArgList& args,
                       LONG timeout) override;

  HRESULT QueryResponse(std::string_view command, BSTR* result, LONG timeout) override;
  HRESULT QueryResponse(std::string_view command, std::string* result, LONG timeout) override;
  HRESULT QueryListSafeArray(std::string_view command, VARTYPE type, SAFEARRAY** values, std::string_view separators,
                             LONG timeout) override;
  HRESULT QueryStringList(std::string_view command, std::vector<std::string>* values, std::string_view separators,
                          LONG timeout) override;
  HRESULT QueryResponsePoll(std::string_view command, BSTR* result, LONG timeout) override;
  HRESULT QueryResponsePoll(std::string_view command, std::string* result, LONG timeout) override;
  HRESULT QueryListSafeArrayPoll(std::string_view command, VARTYPE type, SAFEARRAY** values,
                                 std::string_view separators, LONG timeout) override;
  HRESULT QueryStringListPoll(std::string_view command, std::vector<std::string>* values,
                              std::string_view separators, LONG timeout) override;
#define HX_DECLARE(T)                                                                                          \
  HRESULT QueryNumber(std::string_view command, T* value, LONG timeout) override;                             \
  HRESULT QueryNumberPoll(std::string_view command, T* value, LONG timeout) override;                         \
  HRESULT QueryList(std::string_view command, T* values, LONG capacity, LONG* count, std::string_view separators, \
                    LONG timeout) override;                                                                    \
  HRESULT QueryListPoll(std::string_view command, T* values, LONG capacity, LONG* count,                      \
                        std::string_view separators, LONG timeout) override;                                  \
  HRESULT WriteCommandNumberPoll(std::string_view command, T value, bool sendEnd, LONG timeout) override;     \
  HRESULT WriteNumberPoll(T value, bool sendEnd, LONG timeout) override;                                      \
  HRESULT WriteCommandNumber(std::string_view command, T value, bool sendEnd, LONG timeout) override;         \
  HRESULT WriteNumber(T value, bool sendEnd, LONG timeout) override;                                          \
  HRESULT WriteCommandListPoll(std::string_view command, const T* values, LONG count, std::string_view separator, \
                               bool sendEnd, LONG timeout) override;                                          \
  HRESULT WriteListPoll(const T* values, LONG count, std::string_view separator, bool sendEnd, LONG timeout)     \
      override;                                                                                                \
  HRESULT WriteCommandList(std::string_view command, const T* values, LONG count, std::string_view separator,    \
                           bool sendEnd, LONG timeout) override;                                              \
  HRESULT WriteList(const T* values, LONG count, std::string_view separator, bool sendEnd, LONG timeout) override; \
  HRESULT WriteCommandBlockPoll(std::string_view command, const T* values, LONG count, bool sendEnd, LONG timeout) \
      override;                                                                                                \
  HRESULT WriteBlockPoll(const T* values, LONG count, bool sendEnd, LONG timeout) override;                   \
  HRESULT WriteCommandBlock(std::string_view command, const T* values, LONG count, bool sendEnd, LONG timeout)    \
      override;                                                                                                \
  HRESULT WriteBlock(const T* values, LONG count, bool sendEnd, LONG timeout) override;                       \
  HRESULT ReadNumberPoll(T* value, bool discardRest, LONG timeout) override;                                  \
  HRESULT ReadNumber(T* value, bool discardRest, LONG timeout) override;                                      \
  HRESULT ReadListPoll(T* values, LONG capacity, LONG* count, std::string_view separators, LONG timeout) override; \
  HRESULT ReadList(T* values, LONG capacity, LONG* count, std::string_view separators, LONG timeout) override;     \
  HRESULT ReadBlockPoll(T* values, LONG capacity, LONG* count, bool seek, LONG timeout) override;             \
  HRESULT ReadBlock(T* values, LONG capacity, LONG* count, bool seek, LONG timeout) override;
  HX_IO_ELEMENT_TYPES(HX_DECLARE)
#undef HX_DECLARE

  HRESULT WriteRawPoll(const BYTE* data, LONG count, LONG* countWritten, bool sendEnd, LONG timeout) override;
  HRESULT WriteRawPoll(SAFEARRAY* data, LONG* countWritten, bool sendEnd, LONG timeout) override;
  HRESULT WriteRawPoll(BSTR text, LONG* countWritten, bool sendEnd, LONG timeout) override;
  HRESULT WriteRaw(const BYTE* data, LONG count, LONG* countWritten, bool sendEnd, LONG timeout) override;
  HRESULT WriteRaw(SAFEARRAY* data, LONG* countWritten, bool sendEnd, LONG timeout) override;
  HRESULT WriteRaw(BSTR text, LONG* countWritten, bool sendEnd, LONG timeout) override;
  HRESULT WriteRawPoll(const char* text, LONG* countWritten, bool sendEnd, LONG timeout) override;
  HRESULT WriteRawPoll(const std::string& text, LONG* countWritten, bool sendEnd, LONG timeout) override;
  HRESULT WriteTextPoll(std::string_view text, bool sendEnd, LONG timeout) override;
  HRESULT WriteRaw(const char* text, LONG* countWritten, bool sendEnd, LONG timeout) override;
  HRESULT WriteRaw(const std::string& text, LONG* countWritten, bool sendEnd, LONG timeout) override;
  HRESULT WriteText(std::string_view text, bool sendEnd, LONG timeout) override;

  HRESULT WriteCommandListSafeArrayPoll(std::string_view command, SAFEARRAY* values, VARTYPE type,
                                        std::string_view separator, bool sendEnd, LONG timeout) override;
  HRESULT WriteListSafeArrayPoll(SAFEARRAY* values, VARTYPE type, std::string_view separator, bool sendEnd,
                                 LONG timeout) override;
  HRESULT WriteCommandListSafeArray(std::string_view command, SAFEARRAY* values, VARTYPE type,
                                    std::string_view separator, bool sendEnd, LONG timeout) override;
  HRESULT WriteListSafeArray(SAFEARRAY* values, VARTYPE type, std::string_view separator, bool sendEnd,
                             LONG timeout) override;
  HRESULT WriteCommandBlockSafeArrayPoll(std::string_view command, SAFEARRAY* values, VARTYPE type, bool sendEnd,
                                         LONG timeout) override;
  HRESULT WriteBlockSafeArrayPoll(SAFEARRAY* values, VARTYPE type, bool sendEnd, LONG timeout) override;
  HRESULT WriteCommandBlockSafeArray(std::string_view command, SAFEARRAY* values, VARTYPE type, bool sendEnd,
                                     LONG timeout) override;
  HRESULT WriteBlockSafeArray(SAFEARRAY* values, VARTYPE type, bool sendEnd, LONG timeout) override;

  HRESULT ReadResponsePoll(BSTR* result, LONG timeout) override;
  HRESULT ReadResponsePoll(std::string* result, LONG timeout) override;
  HRESULT ReadResponsePoll(char* buffer, LONG capacity, LONG* count, LONG timeout) override;
  HRESULT ReadResponse(BSTR* result) override;
  HRESULT ReadResponse(BSTR* result, LONG timeout) override;
  HRESULT ReadResponse(std::string* result) override;
  HRESULT ReadResponse(std::string* result, LONG timeout) override;
  HRESULT ReadResponse(char* buffer, LONG capacity, LONG* count) override;
  HRESULT ReadResponse(char* buffer, LONG capacity, LONG* count, LONG timeout) override;
  HRESULT ReadToEnd(std::string* result, LONG timeout) override;

  HRESULT ReadListSafeArrayPoll(VARTYPE type, SAFEARRAY** values, std::string_view separators, LONG timeout) override;
  HRESULT ReadStringListPoll(std::vector<std::string>* values, std::string_view separators, LONG timeout) override;
  HRESULT ReadListSafeArray(VARTYPE type, SAFEARRAY** values, std::string_view separators, LONG timeout) override;
  HRESULT ReadStringList(std::vector<std::string>* values, std::string_view separators, LONG timeout) override;
  HRESULT ReadBlockSafeArrayPoll(VARTYPE type, SAFEARRAY** values, bool seek, LONG timeout) override;
  HRESULT ReadBlockSafeArray(VARTYPE type, SAFEARRAY** values, bool seek, LONG timeout) override;

  // ---- ILowLevelIo: every form on top of the two caller-buffer primitives, which the derived
  // session implements (LowLevelReadNoPoll and LowLevelWriteNoPoll with BYTE buffers).
  HRESULT LowLevelRead(SAFEARRAY** bytes, LONG count, LONG timeout) override;
  HRESULT LowLevelRead(BYTE* buffer, LONG count, LONG* countRead, LONG timeout) override;
  HRESULT LowLevelReadNoPoll(SAFEARRAY** bytes, LONG count, LONG timeout) override;
  HRESULT LowLevelReadString(BSTR* text, LONG count, LONG timeout) override;
  HRESULT LowLevelReadString(std::string* text, LONG count, LONG timeout) override;
  HRESULT LowLevelReadStringNoPoll(BSTR* text, LONG count, LONG timeout) override;
  HRESULT LowLevelReadStringNoPoll(std::string* text, LONG count, LONG timeout) override;
  HRESULT LowLevelWrite(SAFEARRAY* bytes, LONG* countWritten, LONG timeout) override;
  HRESULT LowLevelWrite(const BYTE* buffer, LONG count, LONG* countWritten, LONG timeout) override;
  HRESULT LowLevelWriteNoPoll(SAFEARRAY* bytes, LONG* countWritten, LONG timeout) override;
  HRESULT LowLevelWriteString(BSTR text, LONG* countWritten, LONG timeout) override;
  HRESULT LowLevelWriteString(const std::string& text, LONG* countWritten, LONG timeout) override;
  HRESULT LowLevelWriteStringNoPoll(BSTR text, LONG* countWritten, LONG timeout) override;
  HRESULT LowLevelWriteStringNoPoll(const std::string& text, LONG* countWritten, LONG timeout) override;
  using ILowLevelIo::LowLevelReadNoPoll;
  using ILowLevelIo::LowLevelWriteNoPoll;

 protected:
  // Runs op with the call's timeout in force (see io_session.h) and restores the old one on
  // every path. A failure of op wins over a failure of the restore.
  template <class Op>
  HRESULT WithTimeout(LONG timeout, Op&& op) {
    if (timeout == kCurrentTimeout) return op();
    LONG saved = 0;
    HX_RETURN_IF_FAILED(GetTimeout(&saved));
    HX_RETURN_IF_FAILED(SetTimeout(timeout));
    const HRESULT hr = op();
    const HRESULT restored = SetTimeout(saved);
    return FAILED(hr) || SUCCEEDED(restored) ? hr : restored;
  }
  // hr, or the status poll's result when hr is a success.
  HRESULT ThenPoll(HRESULT hr) { return FAILED(hr) ? hr : PollInstrumentStatus(); }

  // Reports through the reporter when there is one (before InitializeFormattedIo there is not,
  // and the plain code is returned).
  HRESULT ReportNull(std::string_view method, std::string_view parameter);
  HRESULT ReportIo(std::string_view extra);
  HRESULT ReportUnexpected(std::string_view extra);
  HRESULT ReportMemory(std::string_view extra);
  HRESULT ReportNoBuffer();
  HRESULT ReportBadType(std::string_view method, VARTYPE type, std::string_view extra);

  // Called by Close after the buffer and the owner's objects are gone.
  virtual HRESULT CloseTransport() = 0;
  // Hands the reply limit to the transport; a session without one keeps only this layer's check.
  virtual HRESULT ApplyMaxReplySize(LONG bytes) {
    (void)bytes;
    return S_OK;
  }
  LONG MaxReplyBytes() const { return maxReplyBytes_; }
  void AdoptMaxReplySize(LONG bytes) { maxReplyBytes_ = bytes; }
  // The failure of a reply over the limit, named in its text.
  HRESULT ReportReplyTooLong();

  errors::IErrorReporter* Reporter() const { return reporter_; }
  CInstrBuffer* Buffer() const { return buffer_.get(); }

 private:
  template <class T>
  HRESULT QueryNumberT(std::string_view command, T* value, LONG timeout);
  template <class T>
  HRESULT QueryListT(std::string_view command, T* values, LONG capacity, LONG* count, std::string_view separators,
                     LONG timeout);
  template <class T>
  HRESULT WriteNumberT(std::string_view command, T value, bool sendEnd, LONG timeout);
  template <class T>
  HRESULT WriteListT(std::string_view command, const T* values, LONG count, std::string_view separator, bool sendEnd,
                     LONG timeout);
  template <class T>
  HRESULT WriteBlockT(std::string_view command, const T* values, LONG count, bool sendEnd, LONG timeout);
  template <class T>
  HRESULT ReadNumberT(T* value, bool discardRest, LONG timeout);
  template <class T>
  HRESULT ReadListT(T* values, LONG capacity, LONG* count, std::string_view separators, LONG timeout);
  template <class T>
  HRESULT ReadBlockT(T* values, LONG capacity, LONG* count, bool seek, LONG timeout);

  // Number text of value into numberText_ ("%d" or "%f").
  template <class T>
  HRESULT FormatNumber(T value);
  HRESULT WriteListSafeArrayT(std::string_view command, SAFEARRAY* values, VARTYPE type, std::string_view separator,
                              bool sendEnd, LONG timeout);
  HRESULT WriteBlockSafeArrayT(std::string_view command, SAFEARRAY* values, VARTYPE type, bool sendEnd,
                               LONG timeout);
  // Writes "#<n><length>" and the bytes (swapped per element when the buffer says so).
  HRESULT WriteBlockBytes(const void* data, LONG count, std::size_t elementSize);
  // Checks a SAFEARRAY for the list and block writes; *count receives its element count.
  HRESULT CheckSafeArray(std::string_view method, SAFEARRAY* values, VARTYPE type, LONG* count);
  // Parses up to capacity numbers into *out (ReadList's rules, before the final discard).
  HRESULT ScanNumberList(std::vector<double>* out, LONG capacity, std::string_view separators);
  template <class T>
  HRESULT ScanNumberListInto(T* values, LONG capacity, LONG* count, std::string_view separators);
  HRESULT ReadListSafeArrayCore(VARTYPE type, SAFEARRAY** values, std::string_view separators);
  HRESULT ReadStringListCore(std::vector<std::string>* values, std::string_view separators);
  HRESULT ReadBlockCore(std::string_view format, bool seek, ArgList& args);
  HRESULT DiscardThenWrite(std::string_view command, LONG timeout);
  // The rest of the message appended to *out through the buffer (no timeout change).
  HRESULT ReadRest(std::string* out);
  HRESULT ReadIntoBuffer(char* buffer, LONG capacity, LONG* count, LONG timeout);
  HRESULT ReadIntoBstr(BSTR* result, LONG timeout);

  std::unique_ptr<CInstrBuffer> buffer_;
  std::string readTermination_{kDefaultTermination};
  std::string writeTermination_{kDefaultTermination};
  IInstrErrorPoller* poller_ = nullptr;
  errors::IErrorReporter* reporter_ = nullptr;
  enums::IEnumFormatter* resolver_ = nullptr;
  // Reused text areas: a call allocates only when a reply outgrows what came before.
  std::string scratch_;
  std::string numberText_;
  std::vector<double> numbers_;
  LONG maxReplyBytes_ = static_cast<LONG>(visa::kDefaultMaxReplyBytes);
};

}  // namespace halvx::io
