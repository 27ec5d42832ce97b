// The session object of an open resource: IMessage and IEventManager over one transport.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "halvx/com/error_info.h"
#include "halvx/com/object.h"
#include "halvx/com/thread_locks.h"
#include "platform/visa/event_engine.h"
#include "platform/visa/io_log.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/transport.h"
#include "platform/visa/visa_com.h"

namespace halvx::visa {

// The one place where an operation the kind does not offer becomes VI_ERROR_NSUP_OPER.
[[nodiscard]] HRESULT RequireOffered(bool offered, const TransportKind& kind, std::string_view operation, REFIID iid);

class MessageSession : public com::ObjectRoot,
                       public IMessage,
                       public IMessageBytes,
                       public IMessageExchange,
                       public IMessageControl,
                       public IEventManager,
                       public ISupportErrorInfo,
                       private IEventHost {
 public:
  static std::span<const com::InterfaceMapEntry> InterfaceMap();

  MessageSession() : events_(this) {}
  ~MessageSession();
  // Run by ComObject before deletion: the event thread stops before anything goes.
  void FinalRelease();

  // Takes over an open transport.
  void Attach(ResourceName name, const TransportKind& kind, std::unique_ptr<ITransport> transport,
              const TransportOptions& options, const IoSettings& io, LONG lockState);

  // IVisaSession
  [[nodiscard]] HRESULT get_ResourceName(BSTR* name) override;
  [[nodiscard]] HRESULT get_HardwareInterfaceType(SHORT* type) override;
  [[nodiscard]] HRESULT get_HardwareInterfaceNumber(SHORT* number) override;
  [[nodiscard]] HRESULT get_LockState(LONG* accessMode) override;
  [[nodiscard]] HRESULT get_Timeout(LONG* milliseconds) override;
  [[nodiscard]] HRESULT put_Timeout(LONG milliseconds) override;
  [[nodiscard]] HRESULT LockRsrc(LONG type, LONG lockTimeout, BSTR requestedKey, BSTR* accessKey) override;
  [[nodiscard]] HRESULT UnlockRsrc() override;
  [[nodiscard]] HRESULT GetAttribute(LONG attribute, VARIANT* value) override;
  [[nodiscard]] HRESULT SetAttribute(LONG attribute, VARIANT value) override;
  [[nodiscard]] HRESULT Close() override;

  // IMessage
  [[nodiscard]] HRESULT Read(LONG count, SAFEARRAY** buffer) override;
  [[nodiscard]] HRESULT ReadString(LONG count, BSTR* buffer) override;
  [[nodiscard]] HRESULT Write(SAFEARRAY* buffer, LONG* retCount) override;
  [[nodiscard]] HRESULT WriteString(BSTR buffer, LONG* retCount) override;
  [[nodiscard]] HRESULT Clear() override;
  [[nodiscard]] HRESULT ReadSTB(SHORT* statusByte) override;
  [[nodiscard]] HRESULT get_TerminationCharacter(BYTE* termChar) override;
  [[nodiscard]] HRESULT put_TerminationCharacter(BYTE termChar) override;
  [[nodiscard]] HRESULT get_TerminationCharacterEnabled(VARIANT_BOOL* enabled) override;
  [[nodiscard]] HRESULT put_TerminationCharacterEnabled(VARIANT_BOOL enabled) override;
  [[nodiscard]] HRESULT get_SendEndEnabled(VARIANT_BOOL* enabled) override;
  [[nodiscard]] HRESULT put_SendEndEnabled(VARIANT_BOOL enabled) override;

  // IMessageBytes
  [[nodiscard]] HRESULT ReadBytes(BYTE* buffer, LONG count, LONG* retCount) override;
  [[nodiscard]] HRESULT WriteBytes(const BYTE* buffer, LONG count, LONG* retCount) override;

  // IMessageExchange
  [[nodiscard]] HRESULT LockExchange() override;
  [[nodiscard]] HRESULT UnlockExchange() override;

  // IMessageControl
  [[nodiscard]] HRESULT AssertTrigger() override;
  [[nodiscard]] HRESULT ControlREN(SHORT mode) override;

  // IEventManager
  [[nodiscard]] HRESULT EnableEvent(LONG eventType, LONG mechanism, LONG customEventType) override;
  [[nodiscard]] HRESULT DisableEvent(LONG eventType, LONG mechanism) override;
  [[nodiscard]] HRESULT DiscardEvents(LONG eventType, LONG mechanism) override;
  [[nodiscard]] HRESULT WaitOnEvent(LONG timeout, LONG eventType, LONG customEventType, IUnknown** event) override;
  [[nodiscard]] HRESULT InstallHandler(LONG eventType, IEventHandler* handler, LONG userHandle,
                                       LONG customEventType) override;
  [[nodiscard]] HRESULT UninstallHandler(LONG eventType, LONG userHandle, LONG customEventType) override;

  // ISupportErrorInfo
  [[nodiscard]] HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

 private:
  [[nodiscard]] HRESULT CheckOpen(REFIID iid) const;
  [[nodiscard]] HRESULT ReadLocked(LONG count, std::size_t* got, REFIID iid, IoLogScope& log);
  // One transport read into dest, its reason turned into the IMessage result; a message that
  // grows past the maximum reply size fails here (see ReplyTooLong).
  [[nodiscard]] HRESULT ReadInto(std::span<std::uint8_t> dest, std::size_t* got, REFIID iid, IoLogScope& log);
  // The failure of a reply over the limit, after its rest was read and dropped within the
  // exchange's deadline (ended: nothing is left of it) or the link was brought back to a
  // message boundary.
  [[nodiscard]] HRESULT ReplyTooLong(bool ended, REFIID iid);
  [[nodiscard]] HRESULT WriteLocked(std::span<const std::uint8_t> data, LONG* retCount, REFIID iid, IoLogScope& log);
  [[nodiscard]] HRESULT QueryStatusByte(std::uint8_t* stb, IoLogScope& log, std::string* detail);
  // The status byte as the kind delivers it (out of band, or "*STB?"), under both locks.
  [[nodiscard]] HRESULT ReadStatusByteLocked(std::uint8_t* stb, IoLogScope& log, std::string* detail);
  // Starts the event's source (under eventControl_): the transport's channel, or a first
  // "*STB?" for the poll. Disarm stops it.
  [[nodiscard]] HRESULT ArmServiceRequests();
  void DisarmServiceRequests();

  // IEventHost (the event thread)
  StbRead PollStatusByte(std::uint8_t* stb, std::string* detail) override;
  StbRead ReadStatusByteWaiting(const std::atomic<bool>& stop, std::uint8_t* stb, std::string* detail) override;
  IEventManager* AcquireForHandler() override;
  [[nodiscard]] HRESULT SetAttributeLocked(LONG attribute, const VARIANT& value);
  void PushSettings() { transport_->SetIoSettings(io_); }

  // Held for every I/O operation and by LockExchange; taken before lock_, never after it.
  com::ReentrantMutex exchangeLock_;
  com::FutexMutex lock_;
  ResourceName name_;
  const TransportKind* kind_ = nullptr;
  std::unique_ptr<ITransport> transport_;
  SerialSettings serial_;
  IoSettings io_;
  LONG lockState_ = VI_NO_LOCK;
  std::vector<std::uint8_t> scratch_;  // read staging, capacity kept between calls
  std::uint64_t replyBytes_ = 0;       // bytes of the message being read, delivered so far
  std::string text_;                   // write staging for strings
  // A query went out and its reply has not been read to its end: the status poll keeps off.
  bool replyPending_ = false;

  // Serialises enabling, disabling and handler changes; taken before exchangeLock_.
  std::mutex eventControl_;
  std::atomic<bool> dying_{false};
  EventEngine events_;
};

}  // namespace halvx::visa
