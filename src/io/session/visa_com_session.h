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
  [[nodiscard]] HRESULT Attach(IVisaSession* session, IFormattedIO488* formattedIo);

  // ---- transport primitives of IIoSession / ILowLevelIo
  [[nodiscard]] HRESULT ReadStatusByte(SHORT* statusByte) override;
  [[nodiscard]] HRESULT DeviceClear() override;
  [[nodiscard]] HRESULT SetTimeout(LONG milliseconds) override;
  [[nodiscard]] HRESULT GetTimeout(LONG* milliseconds) override;
  [[nodiscard]] HRESULT SetTerminationCharacter(BYTE character) override;
  [[nodiscard]] HRESULT GetTerminationCharacter(BYTE* character) override;
  [[nodiscard]] HRESULT SetTerminationCharacterEnabled(bool enabled) override;
  [[nodiscard]] HRESULT GetTerminationCharacterEnabled(bool* enabled) override;
  [[nodiscard]] HRESULT SetSendEndEnabled(bool enabled) override;
  [[nodiscard]] HRESULT GetSendEndEnabled(bool* enabled) override;
  [[nodiscard]] HRESULT Lock(LONG accessMode, LONG lockTimeout) override;
  [[nodiscard]] HRESULT Unlock() override;
  [[nodiscard]] HRESULT LowLevelReadNoPoll(BYTE* buffer, LONG count, LONG* countRead, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelReadNoPoll(SAFEARRAY** bytes, LONG count, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelWriteNoPoll(const BYTE* buffer, LONG count, LONG* countWritten, LONG timeout) override;
  [[nodiscard]] HRESULT LowLevelWriteNoPoll(SAFEARRAY* bytes, LONG* countWritten, LONG timeout) override;

  // ---- IVisaComSession (and the direct I/O that IIoSession carries)
  [[nodiscard]] HRESULT GetIVisaSessionPointer(IVisaSession** object) override;
  [[nodiscard]] HRESULT GetIFormattedIO488Pointer(IFormattedIO488** object) override;
  [[nodiscard]] HRESULT GetIMessagePointer(IMessage** object) override;
  [[nodiscard]] HRESULT GetIAsyncMessagePointer(IAsyncMessage** object) override;
  [[nodiscard]] HRESULT GetIRegisterPointer(IRegister** object) override;
  [[nodiscard]] HRESULT GetISharedRegisterPointer(ISharedRegister** object) override;
  [[nodiscard]] HRESULT GetIEventManagerPointer(IEventManager** object) override;
  [[nodiscard]] HRESULT ReadBytes(SAFEARRAY** data) override;
  [[nodiscard]] HRESULT ReadToEndPoll(std::string* result, LONG timeout) override;
  [[nodiscard]] HRESULT ReadString(BSTR* data) override;
  [[nodiscard]] HRESULT WriteBytes(SAFEARRAY* data, LONGLONG* written) override;
  [[nodiscard]] HRESULT WriteTextEndPoll(std::string_view text, LONG timeout) override;
  [[nodiscard]] HRESULT WriteString(BSTR data) override;
  [[nodiscard]] HRESULT GetLastStatus(HRESULT* status) override;

  // ---- exchanges: the message session's exchange lock, which its own operations and the
  // formatted I/O object attached to it take too (nothing where the session has none).
  void LockExchange() override {
    if (exchange_) (void)exchange_->LockExchange();  // S_OK always: it waits until the lock is taken
  }
  void UnlockExchange() override {
    if (exchange_) (void)exchange_->UnlockExchange();  // S_OK always
  }

  // ---- IVisaLowLevelIo / IVisaComLowLevelIo
  [[nodiscard]] HRESULT ReadAsync(LONG count, LONG* jobId) override;
  [[nodiscard]] HRESULT WriteAsync(const BYTE* data, LONG count, LONG* jobId) override;
  [[nodiscard]] HRESULT WriteAsyncString(BSTR text, LONG* jobId) override;
  [[nodiscard]] HRESULT TerminateAsync(LONG jobId) override;

  // ---- IVisaSessionInfo / IVisaComSessionInfo
  [[nodiscard]] HRESULT GetInterfaceType(SHORT* type) override;
  [[nodiscard]] HRESULT GetInterfaceNumber(SHORT* number) override;
  [[nodiscard]] HRESULT GetManufacturerId(USHORT* id) override;
  [[nodiscard]] HRESULT GetProtocol(SHORT* protocol) override;
  [[nodiscard]] HRESULT GetAttributeVariant(LONG attribute, VARIANT* value) override;
  [[nodiscard]] HRESULT GetResourceName(std::string* name) override;

  // ---- IVisaMemoryIo
  [[nodiscard]] HRESULT In8(SHORT space, ULONGLONG offset, BYTE* value) override;
  [[nodiscard]] HRESULT In16(SHORT space, ULONGLONG offset, SHORT* value) override;
  [[nodiscard]] HRESULT In32(SHORT space, ULONGLONG offset, LONG* value) override;
  [[nodiscard]] HRESULT In64(SHORT space, ULONGLONG offset, LONGLONG* value) override;
  [[nodiscard]] HRESULT Out8(SHORT space, ULONGLONG offset, BYTE value) override;
  [[nodiscard]] HRESULT Out16(SHORT space, ULONGLONG offset, SHORT value) override;
  [[nodiscard]] HRESULT Out32(SHORT space, ULONGLONG offset, LONG value) override;
  [[nodiscard]] HRESULT Out64(SHORT space, ULONGLONG offset, LONGLONG value) override;
  [[nodiscard]] HRESULT MoveIn8(SHORT space, ULONGLONG offset, LONG length, BYTE* data) override;
  [[nodiscard]] HRESULT MoveIn16(SHORT space, ULONGLONG offset, LONG length, SHORT* data) override;
  [[nodiscard]] HRESULT MoveIn32(SHORT space, ULONGLONG offset, LONG length, LONG* data) override;
  [[nodiscard]] HRESULT MoveIn64(SHORT space, ULONGLONG offset, LONG length, LONGLONG* data) override;
  [[nodiscard]] HRESULT MoveOut8(SHORT space, ULONGLONG offset, LONG length, const BYTE* data) override;
  [[nodiscard]] HRESULT MoveOut16(SHORT space, ULONGLONG offset, LONG length, const SHORT* data) override;
  [[nodiscard]] HRESULT MoveOut32(SHORT space, ULONGLONG offset, LONG length, const LONG* data) override;
  [[nodiscard]] HRESULT MoveOut64(SHORT space, ULONGLONG offset, LONG length, const LONGLONG* data) override;
  [[nodiscard]] HRESULT Move(SHORT sourceSpace, ULONGLONG sourceOffset, SHORT sourceWidth, SHORT destinationSpace,
                             ULONGLONG destinationOffset, SHORT destinationWidth, LONG length) override;
  [[nodiscard]] HRESULT MoveAsync(SHORT sourceSpace, ULONGLONG sourceOffset, SHORT sourceWidth, SHORT destinationSpace,
                                  ULONGLONG destinationOffset, SHORT destinationWidth, LONG length,
                                  LONG* jobId) override;
  [[nodiscard]] HRESULT AllocateMemory(LONG size, ULONGLONG* offset) override;
  [[nodiscard]] HRESULT FreeMemory(ULONGLONG offset) override;
  [[nodiscard]] HRESULT GetSourceBigEndian(bool* value) override;
  [[nodiscard]] HRESULT GetSourceIncrement(LONG* value) override;
  [[nodiscard]] HRESULT GetDestinationBigEndian(bool* value) override;
  [[nodiscard]] HRESULT GetDestinationIncrement(LONG* value) override;

  // ---- IVisaComEventManager
  [[nodiscard]] HRESULT EnableEvent(LONG eventType, LONG mechanism) override;
  [[nodiscard]] HRESULT DisableEvent(LONG eventType, LONG mechanism) override;
  [[nodiscard]] HRESULT DiscardEvents(LONG eventType, LONG mechanism) override;
  [[nodiscard]] HRESULT WaitOnEvent(LONG timeout, LONG eventType, LONG* occurred) override;

  // ---- IVisaComDirectIo
  [[nodiscard]] HRESULT AssertTrigger(SHORT protocol) override;
  [[nodiscard]] HRESULT SetIoProtocol(SHORT protocol) override;

 protected:
  [[nodiscard]] HRESULT CloseTransport() override;
  [[nodiscard]] HRESULT ReadAttributeVariant(LONG attribute, VARIANT* value) override;
  [[nodiscard]] HRESULT ApplyMaxReplySize(LONG bytes) override;

 private:
  // Remembers the status of a VISA-COM call and returns it.
  [[nodiscard]] HRESULT Track(HRESULT hr) {
    lastStatus_ = hr;
    return hr;
  }
  // Register checks, in this order: the interface, the address space, the offset.
  [[nodiscard]] HRESULT CheckRegister(SHORT space, ULONGLONG offset);
  [[nodiscard]] HRESULT CheckRegister64(SHORT space, ULONGLONG offset);
  // A 64-bit register operation VISA-COM does not offer becomes its own message.
  [[nodiscard]] HRESULT Register64Result(HRESULT hr);
  template <class T>
  [[nodiscard]] HRESULT CopyMoved(SAFEARRAY* array, LONG length, T* data);
  template <class T>
  [[nodiscard]] HRESULT MakeMoveArray(VARTYPE type, LONG length, const T* data, SAFEARRAY** array);
  [[nodiscard]] HRESULT CheckEvent(LONG eventType, LONG mechanism);
  // Reads a whole message from IMessage in 4096-byte pieces, appended to *out; a message longer
  // than the reply limit fails with the limit named.
  [[nodiscard]] HRESULT ReadWholeMessage(std::string* out);
  [[nodiscard]] HRESULT NoMessage();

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
