// CIoSession: initialization, attributes, formatted I/O, raw writes, string reads and the
// low-level forms built on the two transport primitives.
#include "io/session/io_session_core.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "errors/error_reporter.h"
#include "halvx/result_codes.h"
#include "io/format/formatted_io.h"
#include "io/session/instr_error_poller.h"

namespace halvx::io {
namespace {

// Shared message for every allocation failure in the read paths: the growing scratch string, the
// SAFEARRAY vector and the BSTR conversions all report with it.
constexpr std::string_view kTempBufferAllocFailed = "Couldn't allocate temporary buffer.";

// Caps a size_t at what a LONG count can carry before the cast, so a huge length is capped instead
// of wrapping negative; e.g. a size of 5 gives 5, and a size of 0x80000000 gives 0x7FFFFFFF.
LONG StringLength(std::size_t size) { return static_cast<LONG>(std::min<std::size_t>(size, 0x7FFFFFFF)); }

}  // namespace

// A session that was never initialized, or was already closed, has no buffer and skips this.
CIoSession::~CIoSession() {
  if (buffer_) (void)buffer_->Destroy();  // only frees memory: it cannot fail
}

// ---- reports

HRESULT CIoSession::ReportNull(std::string_view method, std::string_view parameter) {
  // Each Report helper forwards to the reporter when one is attached and otherwise returns the
  // bare HRESULT, so reports made before InitializeFormattedIo or after Close still yield a
  // failure code.
  return reporter_ ? reporter_->ReportNullPointer(method, parameter, "") : E_POINTER;
}
HRESULT CIoSession::ReportIo(std::string_view extra) { return reporter_ ? reporter_->ReportIoError(extra) : E_FAIL; }
HRESULT CIoSession::ReportUnexpected(std::string_view extra) {
  return reporter_ ? reporter_->ReportUnexpectedResponse(extra) : E_UNEXPECTED;
}
HRESULT CIoSession::ReportMemory(std::string_view extra) {
  return reporter_ ? reporter_->ReportOutOfMemory(extra) : E_OUTOFMEMORY;
}
// Returned by every call that needs buffer_, that is, before a successful InitializeFormattedIo or
// after Close.
HRESULT CIoSession::ReportNoBuffer() { return reporter_ ? reporter_->ReportNotInitialized("") : E_IVI_NOT_INITIALIZED; }
HRESULT CIoSession::ReportBadType(std::string_view method, VARTYPE type, std::string_view extra) {
  // The type is widened to LONG so it can be printed with "%d" and named as the eType argument.
  return reporter_ ? reporter_->ReportInvalidValue(method, "eType", static_cast<LONG>(type), "%d", extra)
                   : E_INVALIDARG;
}

// ---- session

HRESULT CIoSession::InitializeFormattedIo(IInstrErrorPoller* poller, errors::IErrorReporter* reporter,
                                          enums::IEnumFormatter* resolver) {
  // Checked before anything is torn down, so a call with a null argument leaves an existing buffer
  // and collaborators in place.
  if (poller == nullptr || reporter == nullptr || resolver == nullptr) return E_POINTER;
  // Reinitializing discards the old buffer and whatever it held; the new one is built from the
  // cached termination strings, so terminations set before or between initializations carry over.
  if (buffer_) {
    (void)buffer_->Destroy();  // only frees memory: it cannot fail
    buffer_.reset();
  }
  poller_ = poller;
  reporter_ = reporter;
  resolver_ = resolver;
  // The collaborators are already replaced by this point, so they stay set even if buffer creation
  // fails.
  return CreateInstrBuffer(this, reporter, readTermination_, writeTermination_, &buffer_);
}

// The buffer is torn down and the collaborators dropped before the transport closes, so later
// calls take the no-buffer path and reports fall back to bare HRESULTs; the terminations and
// maxReplyBytes_ are kept.
HRESULT CIoSession::Close() {
  if (buffer_) {
    (void)buffer_->Destroy();  // only frees memory: it cannot fail
    buffer_.reset();
  }
  poller_ = nullptr;
  reporter_ = nullptr;
  resolver_ = nullptr;
  return CloseTransport();
}

HRESULT CIoSession::GetReadTermination(std::string* sequence) {
  if (sequence == nullptr) return ReportNull("GetReadTermination", "pbstrTermination");
  *sequence = readTermination_;
  return S_OK;
}

HRESULT CIoSession::SetReadTermination(std::string_view sequence) {
  // The cached copy is updated before the buffer is asked, so it changes even when the buffer
  // rejects the sequence; with no buffer it only takes effect at the next InitializeFormattedIo.
  readTermination_ = sequence;
  return buffer_ ? buffer_->SetReadTermination(sequence) : S_OK;
}

HRESULT CIoSession::GetWriteTermination(std::string* sequence) {
  if (sequence == nullptr) return ReportNull("GetWriteTermination", "pbstrTermination");
  *sequence = writeTermination_;
  return S_OK;
}

HRESULT CIoSession::SetWriteTermination(std::string_view sequence) {
  // Unlike the read side, the cached write termination changes only after the buffer accepts it; a
  // refusal is reported as an allocation failure that names the current write buffer capacity.
  if (buffer_ && FAILED(buffer_->SetWriteTermination(sequence))) {
    LONG capacity = 0;
    (void)buffer_->GetWriteBufferSize(&capacity);  // cannot fail with a non-null pointer
    // 128 bytes holds the fixed text plus any int; snprintf truncates rather than overflowing.
    char text[128];
    std::snprintf(text, sizeof text, "Couldn't allocate formatted I/O write buffer with a capacity of %d bytes.",
                  static_cast<int>(capacity));
    return ReportMemory(text);
  }
  writeTermination_ = sequence;
  return S_OK;
}

HRESULT CIoSession::GetByteSwap(bool* swap) {
  if (swap == nullptr) return ReportNull("GetByteSwap", "pbByteSwap");
  // Byte swap lives only in the buffer, so unlike the terminations it has no cached value and
  // cannot be read or set before initialization.
  if (!buffer_) return ReportNoBuffer();
  *swap = buffer_->GetByteSwap();
  return S_OK;
}

HRESULT CIoSession::SetByteSwap(bool swap) {
  if (!buffer_) return ReportNoBuffer();
  return buffer_->SetByteSwap(swap);
}

HRESULT CIoSession::SetBufferSize(LONG which, LONG capacity) {
  if (!buffer_) return ReportNoBuffer();
  // Which buffer the which selector names, and whether the capacity is in range, are left for the
  // buffer to check.
  return buffer_->SetBufferSize(which, capacity);
}

HRESULT CIoSession::GetReadBufferSize(LONG* capacity) {
  if (capacity == nullptr) return ReportNull("GetReadBufferSize", "plSize");
  if (!buffer_) return ReportNoBuffer();
  return buffer_->GetReadBufferSize(capacity);
}

HRESULT CIoSession::GetWriteBufferSize(LONG* capacity) {
  if (capacity == nullptr) return ReportNull("GetWriteBufferSize", "plSize");
  if (!buffer_) return ReportNoBuffer();
  return buffer_->GetWriteBufferSize(capacity);
}

HRESULT CIoSession::FlushWrite(bool sendEnd, LONG timeout) {
  if (!buffer_) return ReportNoBuffer();
  // sendEnd is handed to Flush unchanged; the flush runs inside the WithTimeout scope for the
  // given timeout.
  return WithTimeout(timeout, [&] { return buffer_->Flush(sendEnd); });
}

HRESULT CIoSession::FlushRead(LONG timeout) {
  if (!buffer_) return ReportNoBuffer();
  // FlushRead throws unread input away rather than returning it.
  return WithTimeout(timeout, [&] { return buffer_->DiscardInput(); });
}

// Without a poller (before InitializeFormattedIo or after Close), polling succeeds and does
// nothing.
HRESULT CIoSession::PollInstrumentStatus() { return poller_ ? poller_->PollInstrumentErrors() : S_OK; }

HRESULT CIoSession::SetMaxReplySize(LONG bytes) {
  // Zero and negative limits are rejected; 1 is the smallest accepted.
  if (bytes < 1) {
    return reporter_ ? reporter_->ReportInvalidValue("SetMaxReplySize", "lBytes", bytes, "%d",
                                                     "The maximum reply size must be at least 1 byte.")
                     : E_INVALIDARG;
  }
  // The transport limit is applied first, and maxReplyBytes_ changes only if that succeeds, so
  // GetMaxReplySize never returns a value the transport refused.
  HX_RETURN_IF_FAILED(ApplyMaxReplySize(bytes));
  maxReplyBytes_ = bytes;
  return S_OK;
}

HRESULT CIoSession::GetMaxReplySize(LONG* bytes) {
  if (bytes == nullptr) return ReportNull("GetMaxReplySize", "plBytes");
  *bytes = maxReplyBytes_;
  return S_OK;
}

HRESULT CIoSession::ReportReplyTooLong() {
  // Built from maxReplyBytes_; e.g. a limit of 4096 gives "...maximum reply size of 4096 bytes
  // (MaxReplySize)...".
  return ReportIo("The reply is longer than the maximum reply size of " + std::to_string(maxReplyBytes_) +
                  " bytes (MaxReplySize); the rest of it was discarded.");
}

// ---- formatted I/O

HRESULT CIoSession::Printf(std::string_view format, FormatArgs args) {
  // The braced argument list is wrapped in an ArgList that lives only for this call and is passed
  // on by reference.
  ArgList list(std::span<const FormatArg>(args.begin(), args.size()));
  return VPrintf(format, list, kCurrentTimeout);
}

HRESULT CIoSession::PrintfNoFlush(std::string_view format, FormatArgs args) {
  ArgList list(std::span<const FormatArg>(args.begin(), args.size()));
  return VPrintfNoFlush(format, list, kCurrentTimeout);
}

HRESULT CIoSession::VPrintf(std::string_view format, ArgList& args, LONG timeout) {
  if (!buffer_) return ReportNoBuffer();
  // Formatting and a flush with sendEnd true share one timeout scope; ThenPoll is applied after
  // that scope ends and gets the combined result.
  return ThenPoll(WithTimeout(timeout, [&] {
    HX_RETURN_IF_FAILED(CFormattedIo::Format(buffer_.get(), resolver_, format, args));
    return buffer_->Flush(true);
  }));
}

HRESULT CIoSession::VPrintfNoFlush(std::string_view format, ArgList& args, LONG timeout) {
  if (!buffer_) return ReportNoBuffer();
  // Without the flush, the formatted bytes stay in the write buffer until a later Printf or
  // FlushWrite sends them.
  return WithTimeout(timeout, [&] { return CFormattedIo::Format(buffer_.get(), resolver_, format, args); });
}

HRESULT CIoSession::Scanf(std::string_view format, FormatArgs args) {
  return ScanfTimeout(format, kCurrentTimeout, args);
}

HRESULT CIoSession::ScanfNoDiscard(std::string_view format, FormatArgs args) {
  return ScanfTimeoutNoDiscard(format, kCurrentTimeout, args);
}

HRESULT CIoSession::ScanfTimeout(std::string_view format, LONG timeout, FormatArgs args) {
  ArgList list(std::span<const FormatArg>(args.begin(), args.size()));
  return VScanf(format, list, timeout);
}

HRESULT CIoSession::ScanfTimeoutNoDiscard(std::string_view format, LONG timeout, FormatArgs args) {
  ArgList list(std::span<const FormatArg>(args.begin(), args.size()));
  return VScanfNoDiscard(format, list, timeout);
}

HRESULT CIoSession::VScanf(std::string_view format, ArgList& args, LONG timeout) {
  if (!buffer_) return ReportNoBuffer();
  return ThenPoll(WithTimeout(timeout, [&] {
    HX_RETURN_IF_FAILED(CFormattedIo::Scan(buffer_.get(), resolver_, format, args));
    // After a successful scan the rest of the message is thrown away, so the next read starts on a
    // fresh reply; if the scan fails, the discard is skipped.
    return buffer_->DiscardInput();
  }));
}

HRESULT CIoSession::VScanfWhole(std::string_view format, ArgList& args, LONG timeout) {
  if (!buffer_) return ReportNoBuffer();
  return ThenPoll(WithTimeout(timeout, [&] {
    const HRESULT hr = CFormattedIo::ScanWhole(buffer_.get(), resolver_, format, args);
    // The rest of the message goes either way; a failure of the scan is the one to report.
    const HRESULT discarded = buffer_->DiscardInput();
    // A scan failure wins over a discard failure; e.g. a failed scan with a good discard returns
    // the scan's code, and a good scan with a failed discard returns the discard's.
    return FAILED(hr) ? hr : discarded;
  }));
}

// Leaves unscanned input in the buffer, so several scans can take one reply piece by piece.
HRESULT CIoSession::VScanfNoDiscard(std::string_view format, ArgList& args, LONG timeout) {
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] { return CFormattedIo::Scan(buffer_.get(), resolver_, format, args); });
}

HRESULT CIoSession::Query(std::string_view writeFormat, std::string_view readFormat, FormatArgs args) {
  return QueryTimeout(writeFormat, readFormat, kCurrentTimeout, args);
}

HRESULT CIoSession::QueryNoPoll(std::string_view writeFormat, std::string_view readFormat, FormatArgs args) {
  return QueryTimeoutNoPoll(writeFormat, readFormat, kCurrentTimeout, args);
}

HRESULT CIoSession::QueryTimeout(std::string_view writeFormat, std::string_view readFormat, LONG timeout,
                                 FormatArgs args) {
  ArgList list(std::span<const FormatArg>(args.begin(), args.size()));
  return VQuery(writeFormat, readFormat, list, timeout);
}

HRESULT CIoSession::QueryTimeoutNoPoll(std::string_view writeFormat, std::string_view readFormat, LONG timeout,
                                       FormatArgs args) {
  ArgList list(std::span<const FormatArg>(args.begin(), args.size()));
  return VQueryNoPoll(writeFormat, readFormat, list, timeout);
}

HRESULT CIoSession::VQuery(std::string_view writeFormat, std::string_view readFormat, ArgList& args, LONG timeout) {
  // The poll follows the whole write-then-read exchange, not each half.
  return ThenPoll(VQueryNoPoll(writeFormat, readFormat, args, timeout));
}

HRESULT CIoSession::VQueryNoPoll(std::string_view writeFormat, std::string_view readFormat, ArgList& args,
                                 LONG timeout) {
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] {
    // Stale input from an earlier reply is dropped first, so the scan reads the answer to this
    // query rather than leftovers.
    HX_RETURN_IF_FAILED(buffer_->DiscardInput());
    // The same ArgList is given to both the write format and the read format.
    HX_RETURN_IF_FAILED(CFormattedIo::Format(buffer_.get(), resolver_, writeFormat, args));
    HX_RETURN_IF_FAILED(buffer_->Flush(true));
    // Unlike VScanf, what the scan leaves of the reply is not discarded here; the leading discard
    // of the next query clears it.
    return CFormattedIo::Scan(buffer_.get(), resolver_, readFormat, args);
  });
}

// ---- raw writes

HRESULT CIoSession::WriteRaw(const BYTE* data, LONG count, LONG* countWritten, bool sendEnd, LONG timeout) {
  // countWritten is zeroed first so it reads 0 after any early failure.
  if (countWritten != nullptr) *countWritten = 0;
  // A null pointer is allowed when there is nothing to send, and a negative count is clamped to
  // zero, so a null buffer with count 0, or a count of -5, writes nothing rather than failing.
  if (data == nullptr && count > 0) return ReportNull("WriteRaw", "pBuf");
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout,
                     [&] { return buffer_->WriteBytes(data, std::max<LONG>(count, 0), countWritten, sendEnd); });
}

HRESULT CIoSession::WriteRaw(SAFEARRAY* data, LONG* countWritten, bool sendEnd, LONG timeout) {
  if (countWritten != nullptr) *countWritten = 0;
  if (!buffer_) return ReportNoBuffer();
  // The buffer checks the array (null, shape, type) and reports what is wrong with it.
  const LONG count = data ? static_cast<LONG>(SafeArrayGetElementCount(data)) : 0;
  return WithTimeout(timeout, [&] { return buffer_->WriteSafeArray(data, count, countWritten, sendEnd); });
}

HRESULT CIoSession::WriteRaw(BSTR text, LONG* countWritten, bool sendEnd, LONG timeout) {
  if (countWritten != nullptr) *countWritten = 0;
  if (!buffer_) return ReportNoBuffer();
  // No null check here: the BSTR, null included, goes straight to the buffer.
  return WithTimeout(timeout, [&] { return buffer_->WriteBstr(text, countWritten, sendEnd); });
}

HRESULT CIoSession::WriteRaw(const char* text, LONG* countWritten, bool sendEnd, LONG timeout) {
  if (countWritten != nullptr) *countWritten = 0;
  // Unlike the BSTR form, the char* form rejects null outright.
  if (text == nullptr) return ReportNull("WriteRaw", "pszBuf");
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] { return buffer_->WriteString(text, countWritten, sendEnd); });
}

HRESULT CIoSession::WriteRaw(const std::string& text, LONG* countWritten, bool sendEnd, LONG timeout) {
  // Sent as bytes with the string's own length, so zero bytes inside the string are included.
  return WriteRaw(reinterpret_cast<const BYTE*>(text.data()), StringLength(text.size()), countWritten, sendEnd,
                  timeout);
}

HRESULT CIoSession::WriteText(std::string_view text, bool sendEnd, LONG timeout) {
  return WriteRaw(reinterpret_cast<const BYTE*>(text.data()), StringLength(text.size()), nullptr, sendEnd, timeout);
}

HRESULT CIoSession::WriteRawPoll(const BYTE* data, LONG count, LONG* countWritten, bool sendEnd, LONG timeout) {
  // Each Poll variant is its non-polling form with the result passed through ThenPoll.
  return ThenPoll(WriteRaw(data, count, countWritten, sendEnd, timeout));
}
HRESULT CIoSession::WriteRawPoll(SAFEARRAY* data, LONG* countWritten, bool sendEnd, LONG timeout) {
  return ThenPoll(WriteRaw(data, countWritten, sendEnd, timeout));
}
HRESULT CIoSession::WriteRawPoll(BSTR text, LONG* countWritten, bool sendEnd, LONG timeout) {
  return ThenPoll(WriteRaw(text, countWritten, sendEnd, timeout));
}
HRESULT CIoSession::WriteRawPoll(const char* text, LONG* countWritten, bool sendEnd, LONG timeout) {
  return ThenPoll(WriteRaw(text, countWritten, sendEnd, timeout));
}
HRESULT CIoSession::WriteRawPoll(const std::string& text, LONG* countWritten, bool sendEnd, LONG timeout) {
  return ThenPoll(WriteRaw(text, countWritten, sendEnd, timeout));
}
HRESULT CIoSession::WriteTextPoll(std::string_view text, bool sendEnd, LONG timeout) {
  return ThenPoll(WriteText(text, sendEnd, timeout));
}

// ---- string reads

HRESULT CIoSession::ReadRest(std::string* out) {
  // The read buffer's size sets the chunk; the floor of 1 keeps a zero size from giving empty
  // reads that never advance.
  LONG chunk = 0;
  HX_RETURN_IF_FAILED(buffer_->GetReadBufferSize(&chunk));
  chunk = std::max<LONG>(chunk, 1);
  // Bounded by the message: every read takes at least one byte or ends it (or times out), and
  // a message longer than the reply limit ends the loop.
  const std::size_t start = out->size();
  for (;;) {
    // Checked before each chunk, against what earlier passes added; e.g. with a 100-byte limit and
    // full 64-byte chunks, the third pass trips it after 128 bytes.
    if (out->size() - start > static_cast<std::size_t>(maxReplyBytes_)) {
      // On overflow the partial reply is dropped, leaving out as it was on entry, and the rest of
      // the message is discarded so it cannot be taken for the next reply.
      out->resize(start);
      (void)buffer_->DiscardInput();
      return ReportReplyTooLong();
    }
    const std::size_t old = out->size();
    try {
      // The string grows by one chunk before the read so the buffer writes straight into it; on
      // bad_alloc the old size is restored.
      out->resize(old + static_cast<std::size_t>(chunk));
    } catch (const std::bad_alloc&) {
      out->resize(old);
      return ReportMemory(kTempBufferAllocFailed);
    }
    LONG got = 0;
    const HRESULT hr = buffer_->Read(out->data() + old, chunk, &got, false);
    // Trims the part of the chunk that the read didn't fill; a negative count is treated as 0.
    out->resize(old + static_cast<std::size_t>(std::max<LONG>(got, 0)));
    // MoreData means the chunk filled and the message goes on; any other success ends the loop as
    // S_OK, and a failure is returned with the bytes read so far left in out.
    if (hr != MoreData) return FAILED(hr) ? hr : S_OK;
  }
}

HRESULT CIoSession::ReadToEnd(std::string* result, LONG timeout) {
  if (result == nullptr) return ReportNull("ReadToEnd", "pstrResult");
  // Cleared before the buffer check, so result is empty on every failure after the null check.
  result->clear();
  if (!buffer_) return ReportNoBuffer();
  return WithTimeout(timeout, [&] { return ReadRest(result); });
}

HRESULT CIoSession::ReadIntoBstr(BSTR* result, LONG timeout) {
  if (result == nullptr) return ReportNull("ReadResponse", "pbstrResult");
  *result = nullptr;
  // scratch_ is a member reused across reads, so its capacity carries over between calls.
  scratch_.clear();
  if (!buffer_) return ReportNoBuffer();
  HX_RETURN_IF_FAILED(WithTimeout(timeout, [&] { return ReadRest(&scratch_); }));
  *result = com::BstrFromUtf8(scratch_);
  // A null BSTR after conversion is taken as an allocation failure.
  return *result ? S_OK : ReportMemory(kTempBufferAllocFailed);
}

HRESULT CIoSession::ReadIntoBuffer(char* buffer, LONG capacity, LONG* count, LONG timeout) {
  if (count != nullptr) *count = 0;
  // A capacity below 1 is reported as a null-pointer error, as there is no room even for the
  // terminator.
  if (buffer == nullptr || capacity < 1) return ReportNull("ReadResponse", "pBuf");
  buffer[0] = '\0';
  scratch_.clear();
  if (!buffer_) return ReportNoBuffer();
  HX_RETURN_IF_FAILED(WithTimeout(timeout, [&] { return ReadRest(&scratch_); }));
  // One byte is kept for the terminator; e.g. capacity 8 with a 20-byte reply copies 7 bytes, sets
  // count to 7 and returns MoreData.
  const std::size_t n = std::min<std::size_t>(scratch_.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(buffer, scratch_.data(), n);
  buffer[n] = '\0';
  if (count != nullptr) *count = static_cast<LONG>(n);
  // MoreData signals truncation; the cut-off part is not recoverable, since the whole message was
  // already read into scratch_.
  return n < scratch_.size() ? MoreData : S_OK;
}

// The ReadResponse overloads differ in target type (BSTR, std::string or a caller's char buffer)
// and in whether an explicit timeout is given.
HRESULT CIoSession::ReadResponse(BSTR* result) { return ReadIntoBstr(result, kCurrentTimeout); }
HRESULT CIoSession::ReadResponse(BSTR* result, LONG timeout) { return ReadIntoBstr(result, timeout); }
HRESULT CIoSession::ReadResponse(std::string* result) { return ReadToEnd(result, kCurrentTimeout); }
HRESULT CIoSession::ReadResponse(std::string* result, LONG timeout) { return ReadToEnd(result, timeout); }
HRESULT CIoSession::ReadResponse(char* buffer, LONG capacity, LONG* count) {
  return ReadIntoBuffer(buffer, capacity, count, kCurrentTimeout);
}
HRESULT CIoSession::ReadResponse(char* buffer, LONG capacity, LONG* count, LONG timeout) {
  return ReadIntoBuffer(buffer, capacity, count, timeout);
}
HRESULT CIoSession::ReadResponsePoll(BSTR* result, LONG timeout) { return ThenPoll(ReadIntoBstr(result, timeout)); }
HRESULT CIoSession::ReadResponsePoll(std::string* result, LONG timeout) { return ThenPoll(ReadToEnd(result, timeout)); }
HRESULT CIoSession::ReadResponsePoll(char* buffer, LONG capacity, LONG* count, LONG timeout) {
  return ThenPoll(ReadIntoBuffer(buffer, capacity, count, timeout));
}

// ---- low-level forms

HRESULT CIoSession::LowLevelReadNoPoll(SAFEARRAY** bytes, LONG count, LONG timeout) {
  if (bytes == nullptr) return ReportNull("LowLevelReadNoPoll", "ppsaBuf");
  *bytes = nullptr;
  // A negative count becomes zero, giving an empty vector.
  count = std::max<LONG>(count, 0);
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count));
  if (array == nullptr) return ReportMemory(kTempBufferAllocFailed);
  LONG got = 0;
  // Reads straight into the array's storage through the byte-pointer transport primitive.
  const HRESULT hr = LowLevelReadNoPoll(static_cast<BYTE*>(array->pvData), count, &got, timeout);
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return hr;
  }
  const SAFEARRAYBOUND bound{static_cast<ULONG>(got), 0};
  // The vector is shrunk to what arrived; e.g. asking for 10 and getting 4 leaves a 4-element
  // array.
  if (got < count) SafeArrayRedim(array, &bound);
  *bytes = array;
  // hr may be a success code other than S_OK, and it is passed back along with the array.
  return hr;
}

HRESULT CIoSession::LowLevelReadStringNoPoll(std::string* text, LONG count, LONG timeout) {
  if (text == nullptr) return ReportNull("LowLevelReadStringNoPoll", "pstrBuf");
  count = std::max<LONG>(count, 0);
  text->resize(static_cast<std::size_t>(count));
  LONG got = 0;
  const HRESULT hr = LowLevelReadNoPoll(reinterpret_cast<BYTE*>(text->data()), count, &got, timeout);
  // On failure the string is emptied, so partial bytes are never handed back.
  text->resize(static_cast<std::size_t>(SUCCEEDED(hr) ? std::max<LONG>(got, 0) : 0));
  return hr;
}

HRESULT CIoSession::LowLevelReadStringNoPoll(BSTR* text, LONG count, LONG timeout) {
  if (text == nullptr) return ReportNull("LowLevelReadStringNoPoll", "pbstrBuf");
  *text = nullptr;
  std::string bytes;
  const HRESULT hr = LowLevelReadStringNoPoll(&bytes, count, timeout);
  if (FAILED(hr)) return hr;
  *text = com::BstrFromUtf8(bytes);
  // The read's own HRESULT is kept, so a success code other than S_OK reaches the caller.
  return *text ? hr : ReportMemory(kTempBufferAllocFailed);
}

HRESULT CIoSession::LowLevelRead(SAFEARRAY** bytes, LONG count, LONG timeout) {
  return ThenPoll(LowLevelReadNoPoll(bytes, count, timeout));
}
HRESULT CIoSession::LowLevelRead(BYTE* buffer, LONG count, LONG* countRead, LONG timeout) {
  return ThenPoll(LowLevelReadNoPoll(buffer, count, countRead, timeout));
}
HRESULT CIoSession::LowLevelReadString(BSTR* text, LONG count, LONG timeout) {
  return ThenPoll(LowLevelReadStringNoPoll(text, count, timeout));
}
HRESULT CIoSession::LowLevelReadString(std::string* text, LONG count, LONG timeout) {
  return ThenPoll(LowLevelReadStringNoPoll(text, count, timeout));
}

HRESULT CIoSession::LowLevelWriteNoPoll(SAFEARRAY* bytes, LONG* countWritten, LONG timeout) {
  if (countWritten != nullptr) *countWritten = 0;
  if (bytes == nullptr) return ReportNull("LowLevelWriteNoPoll", "psaBuf");
  // Only one-dimensional arrays of one-byte elements are accepted; this returns E_INVALIDARG
  // directly, without the reporter.
  if (SafeArrayGetDim(bytes) != 1 || SafeArrayGetElemsize(bytes) != 1) return E_INVALIDARG;
  return LowLevelWriteNoPoll(static_cast<const BYTE*>(bytes->pvData),
                             static_cast<LONG>(SafeArrayGetElementCount(bytes)), countWritten, timeout);
}

HRESULT CIoSession::LowLevelWriteStringNoPoll(const std::string& text, LONG* countWritten, LONG timeout) {
  return LowLevelWriteNoPoll(reinterpret_cast<const BYTE*>(text.data()), StringLength(text.size()), countWritten,
                             timeout);
}

HRESULT CIoSession::LowLevelWriteStringNoPoll(BSTR text, LONG* countWritten, LONG timeout) {
  // The BSTR is converted to UTF-8 first, so countWritten counts bytes of that encoding, not BSTR
  // characters.
  return LowLevelWriteStringNoPoll(com::Utf8FromBstr(text), countWritten, timeout);
}

HRESULT CIoSession::LowLevelWrite(SAFEARRAY* bytes, LONG* countWritten, LONG timeout) {
  return ThenPoll(LowLevelWriteNoPoll(bytes, countWritten, timeout));
}
HRESULT CIoSession::LowLevelWrite(const BYTE* buffer, LONG count, LONG* countWritten, LONG timeout) {
  return ThenPoll(LowLevelWriteNoPoll(buffer, count, countWritten, timeout));
}
HRESULT CIoSession::LowLevelWriteString(BSTR text, LONG* countWritten, LONG timeout) {
  return ThenPoll(LowLevelWriteStringNoPoll(text, countWritten, timeout));
}
HRESULT CIoSession::LowLevelWriteString(const std::string& text, LONG* countWritten, LONG timeout) {
  return ThenPoll(LowLevelWriteStringNoPoll(text, countWritten, timeout));
}

}  // namespace halvx::io
