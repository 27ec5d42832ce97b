// CVisaComSession: the I/O session bound to our VISA-COM equivalent (session, message, event
// manager, optional asynchronous and register interfaces, formatted I/O component).
#pragma once

#include <string>
#include <string_view>

#include "halvx/com/com_ptr.h"
#include "io/session/visa_session.h"
#include "platform/visa/visa_com.h"

namespace halvx::io {

class CVisaComSession final : public CVisaSession,
                              public virtual IVisaComSession,
                              public virtual IVisaComLowLevelIo,
                              public virtual IVisaComSessionInfo,
                              public virtual IVisaComMemoryIo,
                              public IVisaComEventManager,
                              public IVisaComDirectIo {
 public:
  CVisaComSession() = default;
  ~CVisaComSession() override;

  // Takes the open VISA-COM session: IMessage and IEventManager are required (their query's
  // failure is returned), the asynchronous and register interfaces optional. formattedIo (may
  // be null) is attached to the message interface by the caller.
  HRESULT Attach(IVisaSession* session, IFormattedIO488* formattedIo);

  // ---- transport primitives of IIoSession / ILowLevelIo
  HRESULT ReadStatusByte(SHORT* statusByte) override;
  HRESULT DeviceClear() override;
  HRESULT SetTimeout(LONG milliseconds) override;
  HRESULT GetTimeout(LONG* milliseconds) override;
  HRESULT SetTerminationCharacter(BYTE character) override;
  HRESULT GetTerminationCharacter(BYTE* character) override;
  HRESULT SetTerminationCharacterEnabled(bool enabled) override;
  HRESULT GetTerminationCharacterEnabled(bool* enabled) override;
  HRESULT SetSendEndEnabled(bool enabled) override;
  HRESULT GetSendEndEnabled(bool* enabled) override;
  HRESULT Lock(LONG accessMode, LONG lockTimeout) override;
  HRESULT Unlock() override;
  HRESULT LowLevelReadNoPoll(BYTE* buffer, LONG count, LONG* countRead, LONG timeout) override;
  HRESULT LowLevelReadNoPoll(SAFEARRAY** bytes, LONG count, LONG timeout) override;
  HRESULT LowLevelWriteNoPoll(const BYTE* buffer, LONG count, LONG* countWritten, LONG timeout) override;
  HRESULT LowLevelWriteNoPoll(SAFEARRAY* bytes, LONG* countWritten, LONG timeout) override;

  // ---- IVisaComSession (and the direct I/O that IIoSession carries)
  HRESULT GetIVisaSessionPointer(IVisaSession** object) override;
  HRESULT GetIFormattedIO488Pointer(IFormattedIO488** object) override;
  HRESULT GetIMessagePointer(IMessage** object) override;
  HRESULT GetIAsyncMessagePointer(IAsyncMessage** object) override;
  HRESULT GetIRegisterPointer(IRegister** object) override;
  HRESULT GetISharedRegisterPointer(ISharedRegister** object) override;
  HRESULT GetIEventManagerPointer(IEventManager** object) override;
  HRESULT ReadBytes(SAFEARRAY** data) override;
  HRESULT ReadToEndPoll(std::string* result, LONG timeout) override;
  HRESULT ReadString(BSTR* data) override;
  HRESULT WriteBytes(SAFEARRAY* data, LONGLONG* written) override;
  HRESULT WriteTextEndPoll(std::string_view text, LONG timeout) override;
  HRESULT WriteString(BSTR data) override;
  HRESULT GetLastStatus(HRESULT* status) override;

  // ---- exchanges: the message session's exchange lock, which its own operations and the
  // formatted I/O object attached to it take too (nothing where the session has none).
  void LockExchange() override {
    if (exchange_) exchange_->LockExchange();
  }
  void UnlockExchange() override {
    if (exchange_) exchange_->UnlockExchange();
  }

  // ---- IVisaLowLevelIo / IVisaComLowLevelIo
  HRESULT ReadAsync(LONG count, LONG* jobId) override;
  HRESULT WriteAsync(const BYTE* data, LONG count, LONG* jobId) override;
  HRESULT WriteAsyncString(BSTR text, LONG* jobId) override;
  HRESULT TerminateAsync(LONG jobId) override;

  // ---- IVisaSessionInfo / IVisaComSessionInfo
  HRESULT GetInterfaceType(SHORT* type) override;
  HRESULT GetInterfaceNumber(SHORT* number) override;
  HRESULT GetManufacturerId(USHORT* id) override;
  HRESULT GetProtocol(SHORT* protocol) override;
  HRESULT GetAttributeVariant(LONG attribute, VARIANT* value) override;
  HRESULT GetResourceName(std::string* name) override;

  // ---- IVisaMemoryIo
  HRESULT In8(SHORT space, ULONGLONG offset, BYTE* value) override;
  HRESULT In16(SHORT space, ULONGLONG offset, SHORT* value) override;
  HRESULT In32(SHORT space, ULONGLONG offset, LONG* value) override;
  HRESULT In64(SHORT space, ULONGLONG offset, LONGLONG* value) override;
  HRESULT Out8(SHORT space, ULONGLONG offset, BYTE value) override;
  HRESULT Out16(SHORT space, ULONGLONG offset, SHORT value) override;
  HRESULT Out32(SHORT space, ULONGLONG offset, LONG value) override;
  HRESULT Out64(SHORT space, ULONGLONG offset, LONGLONG value) override;
  HRESULT MoveIn8(SHORT space, ULONGLONG offset, LONG length, BYTE* data) override;
  HRESULT MoveIn16(SHORT space, ULONGLONG offset, LONG length, SHORT* data) override;
  HRESULT MoveIn32(SHORT space, ULONGLONG offset, LONG length, LONG* data) override;
  HRESULT MoveIn64(SHORT space, ULONGLONG offset, LONG length, LONGLONG* data) override;
  HRESULT MoveOut8(SHORT space, ULONGLONG offset, LONG length, const BYTE* data) override;
  HRESULT MoveOut16(SHORT space, ULONGLONG offset, LONG length, const SHORT* data) override;
  HRESULT MoveOut32(SHORT space, ULONGLONG offset, LONG length, const LONG* data) override;
  HRESULT MoveOut64(SHORT space, ULONGLONG offset, LONG length, const LONGLONG* data) override;
  HRESULT Move(SHORT sourceSpace, ULONGLONG sourceOffset, SHORT sourceWidth, SHORT destinationSpace,
               ULONGLONG destinationOffset, SHORT destinationWidth, LONG length) override;
  HRESULT MoveAsync(SHORT sourceSpace, ULONGLONG sourceOffset, SHORT sourceWidth, SHORT destinationSpace,
                    ULONGLONG destinationOffset, SHORT destinationWidth, LONG length, LONG* jobId) override;
  HRESULT AllocateMemory(LONG size, ULONGLONG* offset) override;
  HRESULT FreeMemory(ULONGLONG offset) override;
  HRESULT GetSourceBigEndian(bool* value) override;
  HRESULT GetSourceIncrement(LONG* value) override;
  HRESULT GetDestinationBigEndian(bool* value) override;
  HRESULT GetDestinationIncrement(LONG* value) override;

  // ---- IVisaComEventManager
  HRESULT EnableEvent(LONG eventType, LONG mechanism) override;
  HRESULT DisableEvent(LONG eventType, LONG mechanism) override;
  HRESULT DiscardEvents(LONG eventType, LONG mechanism) override;
  HRESULT WaitOnEvent(LONG timeout, LONG eventType, LONG* occurred) override;

  // ---- IVisaComDirectIo
  HRESULT AssertTrigger(SHORT protocol) override;
  HRESULT SetIoProtocol(SHORT protocol) override;

 protected:
  HRESULT CloseTransport() override;
  HRESULT ReadAttributeVariant(LONG attribute, VARIANT* value) override;
  HRESULT ApplyMaxReplySize(LONG bytes) override;

 private:
  // Remembers the status of a VISA-COM call and returns it.
  HRESULT Track(HRESULT hr) {
    lastStatus_ = hr;
    return hr;
  }
  // Register checks, in this order: the interface, the address space, the offset.
  HRESULT CheckRegister(SHORT space, ULONGLONG offset);
  HRESULT CheckRegister64(SHORT space, ULONGLONG offset);
  // A 64-bit register operation VISA-COM does not offer becomes its own message.
  HRESULT Register64Result(HRESULT hr);
  template <class T>
  HRESULT CopyMoved(SAFEARRAY* array, LONG length, T* data);
  template <class T>
  HRESULT MakeMoveArray(VARTYPE type, LONG length, const T* data, SAFEARRAY** array);
  HRESULT CheckEvent(LONG eventType, LONG mechanism);
  // Reads a whole message from IMessage in 4096-byte pieces, appended to *out; a message longer
  // than the reply limit fails with the limit named.
  HRESULT ReadWholeMessage(std::string* out);
  HRESULT NoMessage();

  ComPtr<IVisaSession> session_;
  ComPtr<IMessage> message_;
  // The same session's reads and writes on caller memory, when it offers them.
  ComPtr<IMessageBytes> messageBytes_;
  ComPtr<IMessageExchange> exchange_;
  ComPtr<IEventManager> events_;
  ComPtr<IAsyncMessage> async_;
  ComPtr<IRegister> register_;
  ComPtr<ISharedRegister> sharedRegister_;
  ComPtr<IFormattedIO488> formattedIo_;
  HRESULT lastStatus_ = S_OK;
};

}  // namespace halvx::io
