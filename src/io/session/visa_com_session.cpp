// CVisaComSession: the session's transport primitives, direct message I/O, information,
// register, event and asynchronous operations over VISA-COM.
#include "io/session/visa_com_session.h"

#include <algorithm>
#include <cstring>

#include "errors/error_reporter.h"
#include "halvx/result_codes.h"

namespace halvx::io {
namespace {

// These are the texts handed to ReportIo when a session lacks an optional VISA-COM interface or a
// caller passes a value the checks below refuse; each operation picks the one that names what it
// could not do.
constexpr std::string_view kNoRegister = "The VISA-COM session does not support register-based operations.";
constexpr std::string_view kNoSharedRegister =
    "The VISA-COM session does not support shared memory register-based operations.";
constexpr std::string_view kNo64BitRegister = "The VISA-COM session does not support 64-bit register-based operations.";
constexpr std::string_view kNoAsync = "The VISA-COM session does not support asynchronous messaging operations.";
constexpr std::string_view kNoMoveAsync = "The VISA-COM session does not support the MoveAsync operation.";
constexpr std::string_view kBadSpace = "Unsupported VISA address space.";
constexpr std::string_view kBadWidth = "Unsupported VISA data width.";
constexpr std::string_view kBadMechanism = "Unsupported VISA event mechanism.";
constexpr std::string_view kBadEventType = "Unsupported VISA event type.";
constexpr std::string_view kBadIoProtocol = "Unsupported VISA I/O protocol.";
constexpr std::string_view kBadTriggerProtocol = "Unsupported VISA trigger protocol.";
// CheckRegister and FreeMemory raise this for offsets above 0xFFFFFFFF, because every VISA-COM
// register call below takes its offset as a 32-bit LONG.
constexpr std::string_view kBadOffset =
    "Address space offset is greater than the 32-bit maximum value supported by VISA-COM.";
constexpr std::string_view kBadAccessMode = "Unsupported VISA session access mode.";
// Raised when VISA-COM hands back more elements than the caller's buffer was declared to hold, or
// elements of another size.
constexpr std::string_view kCopyFailed = "Read function failed to copy data into the user buffer.";
// The two write texts cover a byte SAFEARRAY that could not be created, or that could not be
// locked for the copy.
constexpr std::string_view kWriteAllocFailed = "Write could not allocate SAFEARRAY.";
constexpr std::string_view kWriteCopyFailed = "Write could not copy data to SAFEARRAY.";

// Direct reads ask VISA-COM for this much at a time.
constexpr LONG kDirectReadChunk = 4096;
// VISA's attributes behind the information operations.
constexpr LONG kAttrManufacturerId = 0x3FFF00D9;
constexpr LONG kAttrIoProtocol = 0x3FFF001C;

// VISA-COM's read statuses in the session's terms: count reached with the message going on is
// MoreData; a read ended by the termination character ended the message like END.
[[nodiscard]] HRESULT TranslateReadStatus(HRESULT hr) {
  // For example, a 4096-byte read that fills its count returns VISACOM_S_MAX_CNT and becomes
  // MoreData, so the caller keeps reading; every other code, failures included, passes through
  // unchanged.
  if (hr == VISACOM_S_MAX_CNT) return MoreData;
  if (hr == VISACOM_S_TERM_CHAR) return S_OK;
  return hr;
}

// Copies a held interface into an out-parameter with an added reference that the caller must
// release. An empty pointer gives *out == nullptr and still returns S_OK, so callers test the
// pointer rather than the result. out must not be null; every caller checks it first.
template <class T>
[[nodiscard]] HRESULT CopyOut(const ComPtr<T>& p, T** out) {
  *out = p.Get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

// Destroys a SAFEARRAY at the end of a scope.
struct ArrayGuard {
  // The guard owns whatever array is placed here, either at construction or through the
  // out-parameter of the call that produces it, so no other code may destroy that array.
  SAFEARRAY* array = nullptr;
  ~ArrayGuard() {
    if (array) SafeArrayDestroy(array);
  }
};

}  // namespace

CVisaComSession::~CVisaComSession() {
  // A session that is still attached is closed here; once CloseTransport has run, session_ is
  // empty and this step is skipped.
  if (session_) (void)CloseTransport();  // a destructor has no one to report a failed close to
}

// IMessage and IEventManager are required. If either query fails, the error returns before
// session_ is set, so the object is left without a session.
HRESULT CVisaComSession::Attach(IVisaSession* session, IFormattedIO488* formattedIo) {
  if (session == nullptr) return E_POINTER;
  ComPtr<IVisaSession> s(session);
  HX_RETURN_IF_FAILED(s.As(&message_));
  HX_RETURN_IF_FAILED(s.As(&events_));
  // The byte-level message and exchange interfaces are optional. A failed query leaves them empty;
  // LowLevelReadNoPoll and LowLevelWriteNoPoll then fall back to SAFEARRAY transfers.
  if (FAILED(s.As(&messageBytes_))) messageBytes_.Reset();
  if (FAILED(s.As(&exchange_))) exchange_.Reset();
  // The limit the session was opened with (its "MaxReplySize" option) is this layer's too.
  com::Variant limit;
  // Only an unsigned 32-bit value from 1 to visa::kMaxReplyBytesLimit is adopted. A missing
  // attribute, another variant type, or zero leaves this layer's limit as it was.
  if (SUCCEEDED(s->GetAttribute(VI_ATTR_HALVX_MAX_REPLY_SIZE, &limit)) && limit.vt == VT_UI4 && limit.ulVal >= 1 &&
      limit.ulVal <= visa::kMaxReplyBytesLimit) {
    AdoptMaxReplySize(static_cast<LONG>(limit.ulVal));
  }
  // Optional: absent on every transport here, so their operations report "does not support".
  if (FAILED(s.As(&async_))) async_.Reset();
  if (FAILED(s.As(&register_))) register_.Reset();
  if (FAILED(s.As(&sharedRegister_))) sharedRegister_.Reset();
  formattedIo_ = formattedIo;
  // session_ is stored last. CloseTransport and the destructor test it to decide whether there is
  // anything to close.
  session_ = std::move(s);
  return S_OK;
}

// This is the answer for any operation on a session that was never attached or has been closed.
HRESULT CVisaComSession::NoMessage() { return E_IVI_NOT_INITIALIZED; }

HRESULT CVisaComSession::CloseTransport() {
  // Closing twice is harmless: the first close empties session_, so a second call returns S_OK
  // without calling VISA-COM.
  if (!session_) return S_OK;
  // The helper interfaces are dropped before Close, so no member keeps an interface of a closed
  // session. The pointer getters then hand out null.
  formattedIo_.Reset();
  async_.Reset();
  register_.Reset();
  sharedRegister_.Reset();
  events_.Reset();
  messageBytes_.Reset();
  message_.Reset();
  // exchange_ stays until this object goes: a frame that holds the exchange lock while it
  // closes the session unlocks it afterwards through it (a lock left held would stall a
  // service-request handler still calling the closed session).
  ComPtr<IVisaSession> session = std::move(session_);
  // session_ is moved out before Close runs, so even a failed Close leaves this object closed.
  return Track(session->Close());
}

// ---- transport primitives

HRESULT CVisaComSession::ReadStatusByte(SHORT* statusByte) {
  // The report keeps the name the driver has always given this operation in its messages.
  if (statusByte == nullptr) return ReportNull("ReadStatusBte", "psStatusByte");
  // This test is on the message interface, not on session_: the status byte, device clear and
  // termination settings all go through IMessage.
  if (!message_) return NoMessage();
  return Track(message_->ReadSTB(statusByte));
}

HRESULT CVisaComSession::DeviceClear() {
  if (!message_) return NoMessage();
  return Track(message_->Clear());
}

HRESULT CVisaComSession::SetTimeout(LONG milliseconds) {
  // The timeout goes through the session interface itself, so it depends on session_ rather than
  // message_.
  if (!session_) return NoMessage();
  return Track(session_->put_Timeout(milliseconds));
}

HRESULT CVisaComSession::GetTimeout(LONG* milliseconds) {
  if (milliseconds == nullptr) return ReportNull("GetTimeout", "plTimeout");
  if (!session_) return NoMessage();
  return Track(session_->get_Timeout(milliseconds));
}

HRESULT CVisaComSession::SetTerminationCharacter(BYTE character) {
  if (!message_) return NoMessage();
  return Track(message_->put_TerminationCharacter(character));
}

HRESULT CVisaComSession::GetTerminationCharacter(BYTE* character) {
  if (character == nullptr) return ReportNull("GetTerminationCharacter", "pcTermChar");
  if (!message_) return NoMessage();
  return Track(message_->get_TerminationCharacter(character));
}

HRESULT CVisaComSession::SetTerminationCharacterEnabled(bool enabled) {
  if (!message_) return NoMessage();
  return Track(message_->put_TerminationCharacterEnabled(enabled ? VARIANT_TRUE : VARIANT_FALSE));
}

HRESULT CVisaComSession::GetTerminationCharacterEnabled(bool* enabled) {
  if (enabled == nullptr) return ReportNull("GetTerminationCharacterEnabled", "pbEnabled");
  if (!message_) return NoMessage();
  // VARIANT_BOOL is turned into bool by comparing with VARIANT_FALSE, so any nonzero value reads
  // as true.
  VARIANT_BOOL value = VARIANT_FALSE;
  HX_RETURN_IF_FAILED(Track(message_->get_TerminationCharacterEnabled(&value)));
  *enabled = value != VARIANT_FALSE;
  return S_OK;
}

HRESULT CVisaComSession::SetSendEndEnabled(bool enabled) {
  if (!message_) return NoMessage();
  return Track(message_->put_SendEndEnabled(enabled ? VARIANT_TRUE : VARIANT_FALSE));
}

HRESULT CVisaComSession::GetSendEndEnabled(bool* enabled) {
  if (enabled == nullptr) return ReportNull("GetSendEndEnabled", "pbEnabled");
  if (!message_) return NoMessage();
  VARIANT_BOOL value = VARIANT_FALSE;
  HX_RETURN_IF_FAILED(Track(message_->get_SendEndEnabled(&value)));
  *enabled = value != VARIANT_FALSE;
  return S_OK;
}

HRESULT CVisaComSession::Lock(LONG accessMode, LONG lockTimeout) {
  // The mode is checked before the session, so an unsupported mode is reported even on a closed
  // session. Only the exclusive and shared modes pass.
  if (accessMode != kExclusiveLock && accessMode != kSharedLock) return ReportIo(kBadAccessMode);
  if (!session_) return NoMessage();
  // This layer does not use the key LockRsrc returns. It is freed at once, even when the lock
  // failed; SysFreeString does nothing for a null BSTR.
  BSTR key = nullptr;
  const HRESULT hr = Track(session_->LockRsrc(accessMode, lockTimeout, nullptr, &key));
  SysFreeString(key);
  return hr;
}

HRESULT CVisaComSession::Unlock() {
  if (!session_) return NoMessage();
  return Track(session_->UnlockRsrc());
}

HRESULT CVisaComSession::LowLevelReadNoPoll(BYTE* buffer, LONG count, LONG* countRead, LONG timeout) {
  // *countRead is zeroed first, so every early failure leaves the caller with zero bytes read.
  if (countRead != nullptr) *countRead = 0;
  if (buffer == nullptr) return ReportNull("LowLevelReadNoPoll", "pBuf");
  if (!message_) return NoMessage();
  // With the byte-level interface, VISA-COM reads straight into the caller's buffer. Otherwise the
  // data arrives as a SAFEARRAY and is copied out below.
  if (messageBytes_) {
    return WithTimeout(timeout,
                       [&] { return TranslateReadStatus(Track(messageBytes_->ReadBytes(buffer, count, countRead))); });
  }
  return WithTimeout(timeout, [&] {
    ArrayGuard got;
    const HRESULT hr = Track(message_->Read(count, &got.array));
    if (FAILED(hr)) return hr;
    const ULONG n = SafeArrayGetElementCount(got.array);
    // The copy is refused when more elements come back than were asked for. For example, count 10
    // with 12 bytes returned gives kCopyFailed. A negative count is treated as 0, so any data at
    // all is refused.
    if (n > static_cast<ULONG>(std::max<LONG>(count, 0)) || (n > 0 && got.array->pvData == nullptr)) {
      return ReportIo(kCopyFailed);
    }
    if (n > 0) std::memcpy(buffer, got.array->pvData, n);
    if (countRead != nullptr) *countRead = static_cast<LONG>(n);
    // The read status is translated after the copy, so a read that filled its count reports
    // MoreData with the bytes already in place.
    return TranslateReadStatus(hr);
  });
}

// The caller receives the array VISA-COM allocated and must destroy it. *bytes is nulled first, so
// a failure hands back nothing.
HRESULT CVisaComSession::LowLevelReadNoPoll(SAFEARRAY** bytes, LONG count, LONG timeout) {
  if (bytes == nullptr) return ReportNull("LowLevelReadNoPoll", "ppsaBuf");
  *bytes = nullptr;
  if (!message_) return NoMessage();
  return WithTimeout(timeout, [&] { return TranslateReadStatus(Track(message_->Read(count, bytes))); });
}

HRESULT CVisaComSession::LowLevelWriteNoPoll(const BYTE* buffer, LONG count, LONG* countWritten, LONG timeout) {
  if (countWritten != nullptr) *countWritten = 0;
  // A null buffer is accepted only with a zero or negative count, which sends an empty write.
  if (buffer == nullptr && count > 0) return ReportNull("LowLevelWriteNoPoll", "pBuf");
  if (!message_) return NoMessage();
  if (messageBytes_) {
    return WithTimeout(timeout, [&] {
      LONG written = 0;
      // Negative counts are clamped to 0 before they reach VISA-COM.
      const HRESULT hr = Track(messageBytes_->WriteBytes(buffer, std::max<LONG>(count, 0), &written));
      if (countWritten != nullptr) *countWritten = written;
      return hr;
    });
  }
  // The fallback copies the caller's bytes into a one-dimensional byte SAFEARRAY, which the guard
  // destroys after the write. For example, count -5 becomes an empty array.
  ArrayGuard bytes{SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(std::max<LONG>(count, 0)))};
  if (bytes.array == nullptr) return ReportIo(kWriteAllocFailed);
  void* data = nullptr;
  // The array is locked only for the copy and unlocked before the write, because SafeArrayDestroy
  // refuses a locked array and the guard could not free it.
  if (FAILED(SafeArrayAccessData(bytes.array, &data))) return ReportIo(kWriteCopyFailed);
  if (count > 0) std::memcpy(data, buffer, static_cast<std::size_t>(count));
  SafeArrayUnaccessData(bytes.array);
  return WithTimeout(timeout, [&] {
    LONG written = 0;
    const HRESULT hr = Track(message_->Write(bytes.array, &written));
    if (countWritten != nullptr) *countWritten = written;
    return hr;
  });
}

HRESULT CVisaComSession::LowLevelWriteNoPoll(SAFEARRAY* bytes, LONG* countWritten, LONG timeout) {
  // The caller keeps ownership of bytes; only the count written comes back.
  if (countWritten != nullptr) *countWritten = 0;
  if (bytes == nullptr) return ReportNull("LowLevelWriteNoPoll", "psaBuf");
  if (!message_) return NoMessage();
  return WithTimeout(timeout, [&] {
    LONG written = 0;
    const HRESULT hr = Track(message_->Write(bytes, &written));
    if (countWritten != nullptr) *countWritten = written;
    return hr;
  });
}

// ---- IVisaComSession

HRESULT CVisaComSession::GetIVisaSessionPointer(IVisaSession** object) {
  // Each getter hands out an added reference that the caller releases. A member left empty by
  // Attach or by CloseTransport gives a null pointer with S_OK.
  if (object == nullptr) return ReportNull("GetIVisaSessionPointer", "ppObject");
  return CopyOut(session_, object);
}
HRESULT CVisaComSession::GetIFormattedIO488Pointer(IFormattedIO488** object) {
  if (object == nullptr) return ReportNull("GetIFormattedIO488Pointer", "ppObject");
  return CopyOut(formattedIo_, object);
}
HRESULT CVisaComSession::GetIMessagePointer(IMessage** object) {
  if (object == nullptr) return ReportNull("GetIMessagePointer", "ppObject");
  return CopyOut(message_, object);
}
HRESULT CVisaComSession::GetIAsyncMessagePointer(IAsyncMessage** object) {
  if (object == nullptr) return ReportNull("GetIAsyncMessagePointer", "ppObject");
  return CopyOut(async_, object);
}
HRESULT CVisaComSession::GetIRegisterPointer(IRegister** object) {
  if (object == nullptr) return ReportNull("GetIRegisterPointer", "ppObject");
  return CopyOut(register_, object);
}
HRESULT CVisaComSession::GetISharedRegisterPointer(ISharedRegister** object) {
  if (object == nullptr) return ReportNull("GetISharedRegisterPointer", "ppObject");
  return CopyOut(sharedRegister_, object);
}
HRESULT CVisaComSession::GetIEventManagerPointer(IEventManager** object) {
  if (object == nullptr) return ReportNull("GetIEventManagerPointer", "ppObject");
  return CopyOut(events_, object);
}

HRESULT CVisaComSession::ReadWholeMessage(std::string* out) {
  // The local reference keeps the message interface alive for the whole loop, even if
  // CloseTransport resets message_ meanwhile. out must point to a string, and the pieces are
  // appended to whatever it already holds.
  ComPtr<IMessage> message = message_;
  if (!message) return NoMessage();
  // Bounded by the message: each piece is data or a failure (a silent device times out), and by
  // the reply limit, which our message session enforces itself (this check is for others).
  for (;;) {
    ArrayGuard piece;
    const HRESULT hr = Track(message->Read(kDirectReadChunk, &piece.array));
    if (FAILED(hr)) return hr;
    const ULONG n = SafeArrayGetElementCount(piece.array);
    if (n > 0) out->append(static_cast<const char*>(piece.array->pvData), n);
    // Any success other than VISACOM_S_MAX_CNT, such as END or the termination character, ends the
    // message.
    if (hr != VISACOM_S_MAX_CNT) return S_OK;
    // The limit is tested only after a piece that filled its count. With a limit of 10000, totals
    // of 4096 and 8192 pass, and a third full piece brings the total to 12288, so the partial
    // reply is discarded. A final short piece is kept even if it crosses the limit.
    if (out->size() > static_cast<std::size_t>(MaxReplyBytes())) {
      out->clear();
      return ReportReplyTooLong();
    }
  }
}

HRESULT CVisaComSession::ReadBytes(SAFEARRAY** data) {
  if (data == nullptr) return ReportNull("ReadBytes", "ppsaData");
  *data = nullptr;
  std::string bytes;
  HX_RETURN_IF_FAILED(ReadWholeMessage(&bytes));
  // An empty message yields a zero-length array, not a null one.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (array == nullptr) return ReportMemory("Couldn't allocate temporary buffer.");
  if (!bytes.empty()) std::memcpy(array->pvData, bytes.data(), bytes.size());
  *data = array;
  return S_OK;
}

HRESULT CVisaComSession::ReadString(BSTR* data) {
  if (data == nullptr) return ReportNull("ReadString", "pbstrData");
  *data = nullptr;
  // The pieces are joined as bytes first, so a character split between two reads stays whole.
  std::string bytes;
  HX_RETURN_IF_FAILED(ReadWholeMessage(&bytes));
  *data = com::BstrFromUtf8(bytes);
  // A null BSTR from the conversion is reported as an allocation failure.
  return *data ? S_OK : ReportMemory("Couldn't allocate temporary buffer.");
}

HRESULT CVisaComSession::WriteBytes(SAFEARRAY* data, LONGLONG* written) {
  // written is checked and zeroed before data, so even a null data argument leaves *written at 0.
  if (written == nullptr) return ReportNull("WriteBytes", "pcbActual");
  *written = 0;
  if (data == nullptr) return ReportNull("WriteBytes", "psaData");
  ComPtr<IMessage> message = message_;
  if (!message) return NoMessage();
  LONG count = 0;
  const HRESULT hr = Track(message->Write(data, &count));
  *written = count;
  return hr;
}

HRESULT CVisaComSession::WriteString(BSTR data) {
  ComPtr<IMessage> message = message_;
  if (!message) return NoMessage();
  LONG count = 0;
  // The count written is dropped; only the status is returned.
  return Track(message->WriteString(data, &count));
}

HRESULT CVisaComSession::ReadToEndPoll(std::string* result, LONG timeout) {
  // ReadToEnd runs to completion first, and its result decides what ThenPoll does.
  return ThenPoll(ReadToEnd(result, timeout));
}

HRESULT CVisaComSession::WriteTextEndPoll(std::string_view text, LONG timeout) {
  // WriteText receives true as its second argument here, and its result goes on to ThenPoll.
  return ThenPoll(WriteText(text, true, timeout));
}

HRESULT CVisaComSession::ApplyMaxReplySize(LONG bytes) {
  if (!session_) return NoMessage();
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_UI4;
  // The value is sent as an unsigned 32-bit VARIANT, the same type Attach accepts when it reads
  // the attribute back.
  value.ulVal = static_cast<ULONG>(bytes);
  const HRESULT hr = Track(session_->SetAttribute(VI_ATTR_HALVX_MAX_REPLY_SIZE, value));
  // A session of another make has no such attribute: this layer's own check still holds.
  return hr == VI_ERROR_NSUP_ATTR ? S_OK : hr;
}

HRESULT CVisaComSession::GetLastStatus(HRESULT* status) {
  if (status == nullptr) return ReportNull("GetLastStatus", "pStatus");
  *status = lastStatus_;
  return S_OK;
}

// ---- asynchronous I/O

HRESULT CVisaComSession::ReadAsync(LONG count, LONG* jobId) {
  // The async interface is tested before the job id, so a session without it reports kNoAsync even
  // when jobId is null.
  if (!async_) return ReportIo(kNoAsync);
  if (jobId == nullptr) return ReportNull("ReadAsync", "plJobId");
  return Track(async_->ReadAsync(count, jobId));
}

HRESULT CVisaComSession::WriteAsync(const BYTE* data, LONG count, LONG* jobId) {
  if (!async_) return ReportIo(kNoAsync);
  if (jobId == nullptr) return ReportNull("WriteAsync", "plJobId");
  if (data == nullptr && count > 0) return ReportNull("WriteAsync", "pBuf");
  // The bytes are copied into a byte SAFEARRAY that the guard destroys once WriteAsync returns; a
  // negative count becomes an empty array.
  ArrayGuard bytes{SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(std::max<LONG>(count, 0)))};
  if (bytes.array == nullptr) return ReportIo(kWriteAllocFailed);
  if (count > 0) std::memcpy(bytes.array->pvData, data, static_cast<std::size_t>(count));
  return Track(async_->WriteAsync(bytes.array, jobId));
}

HRESULT CVisaComSession::WriteAsyncString(BSTR text, LONG* jobId) {
  if (!async_) return ReportIo(kNoAsync);
  if (jobId == nullptr) return ReportNull("WriteAsyncString", "plJobId");
  return Track(async_->WriteAsyncString(text, jobId));
}

HRESULT CVisaComSession::TerminateAsync(LONG jobId) {
  if (!async_) return ReportIo(kNoAsync);
  return Track(async_->Terminate(jobId));
}

// ---- information

HRESULT CVisaComSession::GetInterfaceType(SHORT* type) {
  if (type == nullptr) return ReportNull("GetInterfaceType", "psType");
  if (!session_) return NoMessage();
  // Interface type and number both come from session_, not from the message interface.
  return Track(session_->get_HardwareInterfaceType(type));
}

HRESULT CVisaComSession::GetInterfaceNumber(SHORT* number) {
  if (number == nullptr) return ReportNull("GetInterfaceNumber", "psNumber");
  if (!session_) return NoMessage();
  return Track(session_->get_HardwareInterfaceNumber(number));
}

HRESULT CVisaComSession::GetManufacturerId(USHORT* id) {
  if (id == nullptr) return ReportNull("GetManufacturerId", "pusId");
  // The value is read through GetAttribute with kAttrManufacturerId, which fills *id.
  return GetAttribute(kAttrManufacturerId, id);
}

HRESULT CVisaComSession::GetProtocol(SHORT* protocol) {
  if (protocol == nullptr) return ReportNull("GetProtocol", "psProtocol");
  USHORT value = 0;
  // The protocol is read as an unsigned 16-bit value and handed back as a SHORT with the same
  // bits; SetIoProtocol writes it back as VT_UI2.
  HX_RETURN_IF_FAILED(GetAttribute(kAttrIoProtocol, &value));
  *protocol = static_cast<SHORT>(value);
  return S_OK;
}

// This variant skips the null check that GetAttributeVariant adds; VISA-COM fills the VARIANT.
HRESULT CVisaComSession::ReadAttributeVariant(LONG attribute, VARIANT* value) {
  if (!session_) return NoMessage();
  return Track(session_->GetAttribute(attribute, value));
}

HRESULT CVisaComSession::GetAttributeVariant(LONG attribute, VARIANT* value) {
  if (value == nullptr) return ReportNull("GetAttribute", "pvarValue");
  return ReadAttributeVariant(attribute, value);
}

HRESULT CVisaComSession::GetResourceName(std::string* name) {
  if (name == nullptr) return ReportNull("GetResourceName", "pbstrName");
  if (!session_) return NoMessage();
  // The Bstr wrapper frees the name once it has been converted to UTF-8.
  com::Bstr text;
  HX_RETURN_IF_FAILED(Track(session_->get_ResourceName(text.Receive())));
  *name = text.Utf8();
  return S_OK;
}

// ---- registers

HRESULT CVisaComSession::CheckRegister(SHORT space, ULONGLONG offset) {
  // The order of the tests decides which message is reported: first a missing register interface,
  // then a bad space, then an offset beyond 32 bits.
  if (!register_) return ReportIo(kNoRegister);
  if (!IsAddressSpace(space)) return ReportIo(kBadSpace);
  // 0xFFFFFFFF passes and is later cast to LONG with its bits kept; 0x100000000 is refused.
  if (offset > 0xFFFFFFFFull) return ReportIo(kBadOffset);
  return S_OK;
}

// The 64-bit operations use the same checks; they differ only in how Register64Result maps their
// result.
HRESULT CVisaComSession::CheckRegister64(SHORT space, ULONGLONG offset) { return CheckRegister(space, offset); }

HRESULT CVisaComSession::Register64Result(HRESULT hr) {
  // A VISA-COM answer of not supported or not implemented becomes the 64-bit message; every other
  // result passes through.
  return hr == VI_ERROR_NSUP_OPER || hr == E_NOTIMPL ? ReportIo(kNo64BitRegister) : hr;
}

template <class T>
HRESULT CVisaComSession::CopyMoved(SAFEARRAY* array, LONG length, T* data) {
  // For example, MoveIn16 with length 4 accepts up to four two-byte elements. Five elements, or
  // elements of another size, give kCopyFailed and nothing is copied.
  const ULONG n = SafeArrayGetElementCount(array);
  if (n > static_cast<ULONG>(std::max<LONG>(length, 0)) || SafeArrayGetElemsize(array) != sizeof(T)) {
    return ReportIo(kCopyFailed);
  }
  if (n > 0) std::memcpy(data, array->pvData, n * sizeof(T));
  return S_OK;
}

template <class T>
HRESULT CVisaComSession::MakeMoveArray(VARTYPE type, LONG length, const T* data, SAFEARRAY** array) {
  *array = SafeArrayCreateVector(type, 0, static_cast<ULONG>(std::max<LONG>(length, 0)));
  if (*array == nullptr) return ReportIo(kWriteAllocFailed);
  if (length > 0) std::memcpy((*array)->pvData, data, static_cast<std::size_t>(length) * sizeof(T));
  return S_OK;
}

// Each expansion defines one register read: the check, then the null test of the result pointer,
// then the call with the offset narrowed to LONG, whose result goes through RESULT.
#define HX_REGISTER_IN(NAME, T, CHECK, RESULT)                                      \
  HRESULT CVisaComSession::NAME(SHORT space, ULONGLONG offset, T* value) {          \
    HX_RETURN_IF_FAILED(CHECK(space, offset));                                      \
    if (value == nullptr) return ReportNull(#NAME, "pValue");                       \
    return RESULT(Track(register_->NAME(space, static_cast<LONG>(offset), value))); \
  }
// The write form has no out-pointer to test, so it goes straight from the check to the call.
#define HX_REGISTER_OUT(NAME, T, CHECK, RESULT)                                     \
  HRESULT CVisaComSession::NAME(SHORT space, ULONGLONG offset, T value) {           \
    HX_RETURN_IF_FAILED(CHECK(space, offset));                                      \
    return RESULT(Track(register_->NAME(space, static_cast<LONG>(offset), value))); \
  }
// This is the identity mapping for the 8-, 16- and 32-bit operations, whose results pass through
// unchanged.
#define HX_SAME(hr) (hr)
// The check runs before the null test, so a session without registers reports kNoRegister even for
// a null value.
HX_REGISTER_IN(In8, BYTE, CheckRegister, HX_SAME)
HX_REGISTER_IN(In16, SHORT, CheckRegister, HX_SAME)
HX_REGISTER_IN(In32, LONG, CheckRegister, HX_SAME)
HX_REGISTER_IN(In64, LONGLONG, CheckRegister64, Register64Result)
HX_REGISTER_OUT(Out8, BYTE, CheckRegister, HX_SAME)
HX_REGISTER_OUT(Out16, SHORT, CheckRegister, HX_SAME)
HX_REGISTER_OUT(Out32, LONG, CheckRegister, HX_SAME)
HX_REGISTER_OUT(Out64, LONGLONG, CheckRegister64, Register64Result)

#define HX_MOVE_IN(NAME, T, CHECK, RESULT)                                                                       \
  HRESULT CVisaComSession::NAME(SHORT space, ULONGLONG offset, LONG length, T* data) {                           \
    HX_RETURN_IF_FAILED(CHECK(space, offset));                                                                   \
    if (data == nullptr) return ReportNull(#NAME, "pData");                                                      \
    ArrayGuard moved;                                                                                            \
    HX_RETURN_IF_FAILED(RESULT(Track(register_->NAME(space, static_cast<LONG>(offset), length, &moved.array)))); \
    return CopyMoved(moved.array, length, data);                                                                 \
  }
#define HX_MOVE_OUT(NAME, T, VT, CHECK, RESULT)                                                    \
  HRESULT CVisaComSession::NAME(SHORT space, ULONGLONG offset, LONG length, const T* data) {       \
    HX_RETURN_IF_FAILED(CHECK(space, offset));                                                     \
    if (data == nullptr && length > 0) return ReportNull(#NAME, "pData");                          \
    ArrayGuard values;                                                                             \
    HX_RETURN_IF_FAILED(MakeMoveArray(VT, length, data, &values.array));                           \
    return RESULT(Track(register_->NAME(space, static_cast<LONG>(offset), length, values.array))); \
  }
HX_MOVE_IN(MoveIn8, BYTE, CheckRegister, HX_SAME)
HX_MOVE_IN(MoveIn16, SHORT, CheckRegister, HX_SAME)
HX_MOVE_IN(MoveIn32, LONG, CheckRegister, HX_SAME)
HX_MOVE_IN(MoveIn64, LONGLONG, CheckRegister64, Register64Result)
HX_MOVE_OUT(MoveOut8, BYTE, VT_UI1, CheckRegister, HX_SAME)
HX_MOVE_OUT(MoveOut16, SHORT, VT_I2, CheckRegister, HX_SAME)
HX_MOVE_OUT(MoveOut32, LONG, VT_I4, CheckRegister, HX_SAME)
HX_MOVE_OUT(MoveOut64, LONGLONG, VT_I8, CheckRegister64, Register64Result)
#undef HX_REGISTER_IN
#undef HX_REGISTER_OUT
#undef HX_MOVE_IN
#undef HX_MOVE_OUT
#undef HX_SAME

HRESULT CVisaComSession::Move(SHORT sourceSpace, ULONGLONG sourceOffset, SHORT sourceWidth, SHORT destinationSpace,
                              ULONGLONG destinationOffset, SHORT destinationWidth, LONG length) {
  // Both ends are checked in full before the widths are; length goes to VISA-COM unchecked.
  HX_RETURN_IF_FAILED(CheckRegister(sourceSpace, sourceOffset));
  HX_RETURN_IF_FAILED(CheckRegister(destinationSpace, destinationOffset));
  if (!IsDataWidth(sourceWidth) || !IsDataWidth(destinationWidth)) return ReportIo(kBadWidth);
  return Track(register_->Move(sourceSpace, static_cast<LONG>(sourceOffset), sourceWidth, destinationSpace,
                               static_cast<LONG>(destinationOffset), destinationWidth, length));
}

// The asynchronous move always fails. Its message says whether registers are missing entirely or
// only this operation is.
HRESULT CVisaComSession::MoveAsync(SHORT, ULONGLONG, SHORT, SHORT, ULONGLONG, SHORT, LONG, LONG*) {
  return ReportIo(register_ ? kNoMoveAsync : kNoRegister);
}

HRESULT CVisaComSession::AllocateMemory(LONG size, ULONGLONG* offset) {
  if (!sharedRegister_) return ReportIo(kNoSharedRegister);
  if (offset == nullptr) return ReportNull("AllocateMemory", "pullOffset");
  LONG at = 0;
  HX_RETURN_IF_FAILED(Track(sharedRegister_->AllocateMemory(size, &at)));
  *offset = static_cast<ULONG>(at);
  return S_OK;
}

HRESULT CVisaComSession::FreeMemory(ULONGLONG offset) {
  if (!sharedRegister_) return ReportIo(kNoSharedRegister);
  // This is the same 32-bit offset limit that CheckRegister applies.
  if (offset > 0xFFFFFFFFull) return ReportIo(kBadOffset);
  return Track(sharedRegister_->FreeMemory(static_cast<LONG>(offset)));
}

HRESULT CVisaComSession::GetSourceBigEndian(bool* value) {
  // As in the other register operations, register_ is tested before the pointer.
  if (!register_) return ReportIo(kNoRegister);
  if (value == nullptr) return ReportNull("GetSourceBigEndian", "pbValue");
  VARIANT_BOOL v = VARIANT_FALSE;
  HX_RETURN_IF_FAILED(Track(register_->get_SourceBigEndian(&v)));
  *value = v != VARIANT_FALSE;
  return S_OK;
}

HRESULT CVisaComSession::GetSourceIncrement(LONG* value) {
  if (!register_) return ReportIo(kNoRegister);
  if (value == nullptr) return ReportNull("GetSourceIncrement", "plValue");
  return Track(register_->get_SourceIncrement(value));
}

HRESULT CVisaComSession::GetDestinationBigEndian(bool* value) {
  if (!register_) return ReportIo(kNoRegister);
  if (value == nullptr) return ReportNull("GetDestinationBigEndian", "pbValue");
  VARIANT_BOOL v = VARIANT_FALSE;
  HX_RETURN_IF_FAILED(Track(register_->get_DestinationBigEndian(&v)));
  *value = v != VARIANT_FALSE;
  return S_OK;
}

HRESULT CVisaComSession::GetDestinationIncrement(LONG* value) {
  if (!register_) return ReportIo(kNoRegister);
  if (value == nullptr) return ReportNull("GetDestinationIncrement", "plValue");
  return Track(register_->get_DestinationIncrement(value));
}

// ---- events

HRESULT CVisaComSession::CheckEvent(LONG eventType, LONG mechanism) {
  // Type and mechanism are checked before the presence of events_, so bad arguments are reported
  // on a closed session as well.
  if (!IsEventType(eventType)) return ReportIo(kBadEventType);
  if (!IsEventMechanism(mechanism)) return ReportIo(kBadMechanism);
  return events_ ? S_OK : NoMessage();
}

HRESULT CVisaComSession::EnableEvent(LONG eventType, LONG mechanism) {
  HX_RETURN_IF_FAILED(CheckEvent(eventType, mechanism));
  return Track(events_->EnableEvent(eventType, mechanism, 0));
}

HRESULT CVisaComSession::DisableEvent(LONG eventType, LONG mechanism) {
  HX_RETURN_IF_FAILED(CheckEvent(eventType, mechanism));
  return Track(events_->DisableEvent(eventType, mechanism));
}

HRESULT CVisaComSession::DiscardEvents(LONG eventType, LONG mechanism) {
  HX_RETURN_IF_FAILED(CheckEvent(eventType, mechanism));
  return Track(events_->DiscardEvents(eventType, mechanism));
}

HRESULT CVisaComSession::WaitOnEvent(LONG timeout, LONG eventType, LONG* occurred) {
  if (occurred == nullptr) return ReportNull("WaitOnEvent", "plEventType");
  *occurred = 0;
  // Only the caller's event type is validated here; the mechanism checked is the fixed value 1,
  // not a caller's argument.
  HX_RETURN_IF_FAILED(CheckEvent(eventType, 1));
  ComPtr<IUnknown> event;
  // The event object returned is not used, and the ComPtr releases it. *occurred is set to the
  // requested type only after the wait succeeds.
  HX_RETURN_IF_FAILED(Track(events_->WaitOnEvent(timeout, eventType, 0, event.ReleaseAndGetAddressOf())));
  *occurred = eventType;
  return S_OK;
}

// ---- direct I/O settings

HRESULT CVisaComSession::AssertTrigger(SHORT protocol) {
  // The protocol is validated before the session is looked at.
  if (!IsTriggerProtocol(protocol)) return ReportIo(kBadTriggerProtocol);
  // Links with an out-of-band trigger (HiSLIP) carry it; the others answer as VISA does.
  ComPtr<IMessageControl> control;
  if (session_ &&
      SUCCEEDED(session_->QueryInterface(IMessageControl::kIid, reinterpret_cast<void**>(control.GetAddressOf()))))
    return Track(control->AssertTrigger());
  // With no session_, or with a session lacking IMessageControl, the call fails with
  // VI_ERROR_NSUP_OPER rather than NoMessage.
  return Track(visa::Fail(VI_ERROR_NSUP_OPER, IMessage::kIid, "the resource does not assert triggers"));
}

HRESULT CVisaComSession::SetIoProtocol(SHORT protocol) {
  if (!IsIoProtocol(protocol)) return ReportIo(kBadIoProtocol);
  if (!session_) return NoMessage();
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_UI2;
  value.uiVal = static_cast<USHORT>(protocol);
  // The protocol is sent as VT_UI2, the unsigned 16-bit form that GetProtocol reads back.
  return Track(session_->SetAttribute(kAttrIoProtocol, value));
}

}  // namespace halvx::io
