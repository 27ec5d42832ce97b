// The VISA-COM equivalent: resource manager, session, message, event manager, the optional
// asynchronous and register interfaces (no transport here offers them), and formatted I/O.
//
// The I/O session uses these through QueryInterface: IMessage and IEventManager are on every
// session; IAsyncMessage, IRegister and ISharedRegister answer E_NOINTERFACE on every session.
#pragma once

#include "halvx/com/bstr.h"
#include "halvx/com/safearray.h"
#include "halvx/com/unknown.h"
#include "halvx/com/variant.h"
#include "platform/visa/visa_status.h"

// Access modes of Open and LockRsrc.
inline constexpr LONG VI_NO_LOCK = 0;
inline constexpr LONG VI_EXCLUSIVE_LOCK = 1;
inline constexpr LONG VI_SHARED_LOCK = 2;
inline constexpr LONG VI_LOAD_CONFIG = 4;

inline constexpr LONG VI_TMO_IMMEDIATE = 0;
inline constexpr LONG VI_TMO_INFINITE = -1;

// Interface types (HardwareInterfaceType, VI_ATTR_INTF_TYPE).
inline constexpr SHORT VI_INTF_ASRL = 4;
inline constexpr SHORT VI_INTF_TCPIP = 6;

// Attributes readable (and, where noted, writable) through GetAttribute/SetAttribute.
inline constexpr LONG VI_ATTR_RSRC_NAME = static_cast<LONG>(0xBFFF0002u);          // VT_BSTR
inline constexpr LONG VI_ATTR_SEND_END_EN = 0x3FFF0016;                            // VT_BOOL, writable
inline constexpr LONG VI_ATTR_TERMCHAR = 0x3FFF0018;                               // VT_UI1, writable
inline constexpr LONG VI_ATTR_TMO_VALUE = 0x3FFF001A;                              // VT_UI4, writable
inline constexpr LONG VI_ATTR_ASRL_BAUD = 0x3FFF0021;                              // VT_UI4, writable (ASRL)
inline constexpr LONG VI_ATTR_ASRL_DATA_BITS = 0x3FFF0022;                         // VT_UI2, writable (ASRL)
inline constexpr LONG VI_ATTR_ASRL_PARITY = 0x3FFF0023;                            // VT_UI2, writable (ASRL)
inline constexpr LONG VI_ATTR_ASRL_STOP_BITS = 0x3FFF0024;                         // VT_UI2, writable (ASRL)
inline constexpr LONG VI_ATTR_ASRL_FLOW_CNTRL = 0x3FFF0025;                        // VT_UI2, writable (ASRL)
inline constexpr LONG VI_ATTR_TERMCHAR_EN = 0x3FFF0038;                            // VT_BOOL, writable
inline constexpr LONG VI_ATTR_INTF_TYPE = 0x3FFF0171;                              // VT_UI2
inline constexpr LONG VI_ATTR_INTF_NUM = 0x3FFF0176;                               // VT_UI2
inline constexpr LONG VI_ATTR_TCPIP_ADDR = static_cast<LONG>(0xBFFF0195u);         // VT_BSTR (TCPIP)
inline constexpr LONG VI_ATTR_TCPIP_PORT = 0x3FFF0197;                             // VT_UI2 (SOCKET)
inline constexpr LONG VI_ATTR_TCPIP_DEVICE_NAME = static_cast<LONG>(0xBFFF0199u);  // VT_BSTR (INSTR)
// Our own: the longest message a read accepts, in bytes (VT_UI4, writable, 1 to 2147483647; 1 MiB
// unless the open's "MaxReplySize" option says otherwise). A longer reply fails the read that
// crosses the limit with VI_ERROR_IO naming it, without being buffered; its rest is read and
// dropped within the exchange's time-out, or the link is made again (a socket) or cleared.
inline constexpr LONG VI_ATTR_HALVX_MAX_REPLY_SIZE = 0x3FFF7E01;  // VT_UI4, writable
// The event queue's bound (VISA's own attribute): 1 to 65536, 50 unless set. A request that
// finds the queue full is dropped, counted, and the next WaitOnEvent fails once with
// VI_ERROR_QUEUE_OVERFLOW. Lowering it keeps what is queued.
inline constexpr LONG VI_ATTR_MAX_QUEUE_LENGTH = 0x3FFF0005;  // VT_UI4, writable
// Our own: how often a raw socket or serial session with VI_EVENT_SERVICE_REQ enabled asks
// "*STB?" while it is idle, in milliseconds (1 to 3600000, 100 unless set). VXI-11 sessions
// keep the value but do not poll: the instrument calls in.
inline constexpr LONG VI_ATTR_HALVX_SRQ_POLL_INTERVAL = 0x3FFF7E02;  // VT_UI4, writable
// Our own counters since the open, read-only: requests dropped on a full queue; status-byte
// reads that failed (a poll, or the read after a request: the session goes on); interrupt
// calls ignored (an unknown handle, a call that is not device_intr_srq, a malformed record),
// and a rebuilt VXI-11 link whose interrupt channel could not be set up again.
inline constexpr LONG VI_ATTR_HALVX_SRQ_DROPPED = 0x3FFF7E03;        // VT_UI4
inline constexpr LONG VI_ATTR_HALVX_SRQ_STB_FAILURES = 0x3FFF7E04;   // VT_UI4
inline constexpr LONG VI_ATTR_HALVX_SRQ_IGNORED_CALLS = 0x3FFF7E05;  // VT_UI4
// Our own counter: status polls done (each one "*STB?" exchange), the cost of polling.
inline constexpr LONG VI_ATTR_HALVX_SRQ_POLLS = 0x3FFF7E06;  // VT_UI4

// Events and mechanisms of IEventManager. Every session delivers VI_EVENT_SERVICE_REQ (see
// IEventManager); no other event type is offered.
inline constexpr LONG VI_EVENT_IO_COMPLETION = 0x3FFF2009;
inline constexpr LONG VI_EVENT_SERVICE_REQ = 0x3FFF200B;
inline constexpr LONG VI_ALL_ENABLED_EVENTS = 0x3FFF7FFF;
inline constexpr LONG VI_QUEUE = 1;
inline constexpr LONG VI_HNDLR = 2;
inline constexpr LONG VI_SUSPEND_HNDLR = 4;
inline constexpr LONG VI_ALL_MECH = 0xFFFF;

struct IVisaSession : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{3577B541-F36F-4168-A351-0B3FA334E7E8}");
  [[nodiscard]] virtual HRESULT get_ResourceName(BSTR* name) = 0;  // the canonical name
  [[nodiscard]] virtual HRESULT get_HardwareInterfaceType(SHORT* type) = 0;
  [[nodiscard]] virtual HRESULT get_HardwareInterfaceNumber(SHORT* number) = 0;
  [[nodiscard]] virtual HRESULT get_LockState(LONG* accessMode) = 0;
  [[nodiscard]] virtual HRESULT get_Timeout(LONG* milliseconds) = 0;
  // -1 waits without limit; other negative values are VI_ERROR_INV_PARAMETER.
  [[nodiscard]] virtual HRESULT put_Timeout(LONG milliseconds) = 0;
  // VI_EXCLUSIVE_LOCK where the device offers locking (TCPIP INSTR); VI_SHARED_LOCK where the
  // device keeps shared locks (HiSLIP): requestedKey, or a new key when it is null or empty, is
  // returned in *accessKey. An exclusive lock's *accessKey receives null.
  [[nodiscard]] virtual HRESULT LockRsrc(LONG type, LONG lockTimeout, BSTR requestedKey, BSTR* accessKey) = 0;
  [[nodiscard]] virtual HRESULT UnlockRsrc() = 0;
  [[nodiscard]] virtual HRESULT GetAttribute(LONG attribute, VARIANT* value) = 0;
  [[nodiscard]] virtual HRESULT SetAttribute(LONG attribute, VARIANT value) = 0;
  // Ends the link; later calls give VI_ERROR_INV_OBJECT. Releasing the last reference closes too.
  [[nodiscard]] virtual HRESULT Close() = 0;
};

struct IMessage : IVisaSession {
  static constexpr IID kIid = halvx::com::MakeGuid("{25C93964-21E8-4EAD-9CF2-2DF2419A6E8D}");
  // Reads up to count bytes into a new VT_UI1 vector. S_OK: the message ended (END);
  // VISACOM_S_TERM_CHAR: ended by the termination character; VISACOM_S_MAX_CNT: count filled
  // and the message continues. On failure *buffer is null.
  [[nodiscard]] virtual HRESULT Read(LONG count, SAFEARRAY** buffer) = 0;
  // As Read, the bytes as text (UTF-8 to UTF-16).
  [[nodiscard]] virtual HRESULT ReadString(LONG count, BSTR* buffer) = 0;
  // Writes a VT_UI1 vector as one message (END on its last byte when SendEndEnabled).
  [[nodiscard]] virtual HRESULT Write(SAFEARRAY* buffer, LONG* retCount) = 0;
  // Writes text (UTF-16 to UTF-8); *retCount is the byte count written.
  [[nodiscard]] virtual HRESULT WriteString(BSTR buffer, LONG* retCount) = 0;
  [[nodiscard]] virtual HRESULT Clear() = 0;
  [[nodiscard]] virtual HRESULT ReadSTB(SHORT* statusByte) = 0;
  [[nodiscard]] virtual HRESULT get_TerminationCharacter(BYTE* termChar) = 0;
  [[nodiscard]] virtual HRESULT put_TerminationCharacter(BYTE termChar) = 0;
  [[nodiscard]] virtual HRESULT get_TerminationCharacterEnabled(VARIANT_BOOL* enabled) = 0;
  [[nodiscard]] virtual HRESULT put_TerminationCharacterEnabled(VARIANT_BOOL enabled) = 0;
  [[nodiscard]] virtual HRESULT get_SendEndEnabled(VARIANT_BOOL* enabled) = 0;
  [[nodiscard]] virtual HRESULT put_SendEndEnabled(VARIANT_BOOL enabled) = 0;
};

// Our own companion of IMessage on every message session: Read and Write on the caller's memory,
// with the same results and error information, so that a message costs no array allocation.
struct IMessageBytes : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{EADA8D44-5FEE-4DAC-83CA-9F93A1DA1C62}");
  // As IMessage::Read into buffer[0, count); *retCount is the byte count read.
  [[nodiscard]] virtual HRESULT ReadBytes(BYTE* buffer, LONG count, LONG* retCount) = 0;
  // As IMessage::Write of buffer[0, count).
  [[nodiscard]] virtual HRESULT WriteBytes(const BYTE* buffer, LONG count, LONG* retCount) = 0;
};

// Our own companion of IMessage on every message session: the exchange lock of the connection.
// While a thread holds it, no other thread's read, write, clear or status-byte read of this
// session (through IMessage, IMessageBytes or a formatted I/O object attached to it) runs, so a
// command and the read of its reply are not interleaved with another user's. Re-entrant for the
// holding thread; every LockExchange is balanced by an UnlockExchange on the same thread. Each
// I/O operation takes it for itself, so a lone operation is always whole; a caller's own write
// and its later read are two operations unless the caller holds the lock around both.
struct IMessageExchange : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{6B1E2F3A-9C47-4D8E-B5A2-3F0C7D91E4B6}");
  [[nodiscard]] virtual HRESULT LockExchange() = 0;
  [[nodiscard]] virtual HRESULT UnlockExchange() = 0;
};

// Modes of ControlREN (VISA's viGpibControlREN values).
inline constexpr SHORT VI_GPIB_REN_DEASSERT = 0;
inline constexpr SHORT VI_GPIB_REN_ASSERT = 1;
inline constexpr SHORT VI_GPIB_REN_DEASSERT_GTL = 2;
inline constexpr SHORT VI_GPIB_REN_ASSERT_ADDRESS = 3;
inline constexpr SHORT VI_GPIB_REN_ASSERT_LLO = 4;
inline constexpr SHORT VI_GPIB_REN_ASSERT_ADDRESS_LLO = 5;
inline constexpr SHORT VI_GPIB_REN_ADDRESS_GTL = 6;

// Our own companion of IMessage for the device operations some links carry out of band (HiSLIP):
// the device trigger and remote/local control. A link without them gives VI_ERROR_NSUP_OPER.
struct IMessageControl : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{9D4A6C1E-2B7F-4E35-A8C0-51F3E6B2D947}");
  [[nodiscard]] virtual HRESULT AssertTrigger() = 0;
  [[nodiscard]] virtual HRESULT ControlREN(SHORT mode) = 0;  // VI_GPIB_REN_*
};

// An event that occurred: what WaitOnEvent hands out and what a handler receives.
struct IVisaEvent : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{0E7B3C52-8F41-4B6A-9D2E-6A15C3F08B71}");
  virtual HRESULT get_Type(LONG* eventType) = 0;
  virtual HRESULT get_CustomEventType(LONG* customEventType) = 0;  // always 0 here
  // Releases what the event holds; the object stays valid until its last Release.
  virtual HRESULT Close() = 0;
};

// A service request, with the status byte the session read for it: the device's status byte
// (VXI-11 device_readstb, RQS in bit 6) or the reply to "*STB?" (MSS in bit 6). -1 when the
// request arrived but its status byte could not be read (the read failed, or the session stayed
// busy longer than its time-out); the failure is counted in VI_ATTR_HALVX_SRQ_STB_FAILURES.
struct IServiceRequestEvent : IVisaEvent {
  static constexpr IID kIid = halvx::com::MakeGuid("{5C9A1E07-3B6D-4F28-A4C1-92E7D05B3F6A}");
  virtual HRESULT get_StatusByte(SHORT* statusByte) = 0;
};

struct IEventManager;

// What InstallHandler takes. HandleEvent runs on a thread of the session's own (never on a
// thread that holds the session's exchange lock), one event at a time, in the order they came.
// It may call back into the session, e.g. ReadSTB or a query (the session is idle for it), and
// may install, uninstall, enable, disable and close; it must not wait on events of the same
// session (only its own thread could deliver them: WaitOnEvent there fails at once with
// VI_ERROR_NSUP_OPER) and should return soon: the next request waits for it. vi and event are
// valid for the call; AddRef what is kept.
struct IEventHandler : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{A8D46F1B-2C95-4E37-B0F8-13C6E9A7D254}");
  virtual HRESULT HandleEvent(IEventManager* vi, IVisaEvent* event, LONG userHandle) = 0;
};

// Events of a session: VI_EVENT_SERVICE_REQ is offered on every transport, through the queue
// (VI_QUEUE, WaitOnEvent) and through handlers (VI_HNDLR, or VI_SUSPEND_HNDLR to keep events for
// the handlers until VI_HNDLR is enabled). Any other event type is VI_ERROR_INV_EVENT; an
// unknown mechanism VI_ERROR_INV_MECH. VI_ALL_ENABLED_EVENTS stands for the service request in
// DisableEvent, DiscardEvents and WaitOnEvent.
//
// How requests arrive: over VXI-11 the instrument calls the session's interrupt channel (a small
// DEVICE_INTR server of the session's own, armed while the event is enabled); over a raw socket
// or a serial line a thread of the session asks "*STB?" every VI_ATTR_HALVX_SRQ_POLL_INTERVAL ms
// while the session is idle (never between a caller's write and the read of its reply, never
// delaying a caller by more than one "*STB?") and raises the event when MSS (bit 6) rises. A
// condition that keeps MSS set raises one event; one already set when the event is enabled
// raises none. A poll that fails raises nothing and is counted (VI_ATTR_HALVX_SRQ_STB_FAILURES);
// the session goes on. Latency: one interval plus a round trip at most (polling); an interrupt
// call plus one device_readstb (VXI-11).
struct IEventManager : IVisaSession {
  static constexpr IID kIid = halvx::com::MakeGuid("{3AB2D88A-C62A-48BE-8D45-4D46ED2A7BA1}");
  // Arms the event's source the first time any mechanism is enabled (VXI-11: create_intr_chan
  // and device_enable_srq; polling: one "*STB?" to learn where MSS stands); a failure there is
  // the call's. VISACOM_S_EVENT_EN when the mechanism was enabled already. VI_HNDLR needs an
  // installed handler (VI_ERROR_HNDLR_NINSTALLED); VI_HNDLR with VI_SUSPEND_HNDLR is
  // VI_ERROR_INV_MECH.
  [[nodiscard]] virtual HRESULT EnableEvent(LONG eventType, LONG mechanism, LONG customEventType) = 0;
  // Disables the mechanisms (VI_ALL_MECH: all); the source is disarmed when none is left.
  // Waiters wake with VI_ERROR_NENABLED when the queue is disabled. Queued events stay (a later
  // WaitOnEvent still takes them) until DiscardEvents. VISACOM_S_EVENT_DIS when none was enabled.
  [[nodiscard]] virtual HRESULT DisableEvent(LONG eventType, LONG mechanism) = 0;
  // Empties the queue (VI_QUEUE), the events kept for suspended handlers (VI_SUSPEND_HNDLR) or
  // both (VI_ALL_MECH), and forgets an overflow not yet reported. VISACOM_S_QUEUE_EMPTY when
  // there was nothing.
  [[nodiscard]] virtual HRESULT DiscardEvents(LONG eventType, LONG mechanism) = 0;
  // Takes the oldest queued event, waiting up to timeout ms for one (0: only looks; -1: without
  // limit) without holding the session's exchange lock: other threads keep using the session.
  // *event receives an IServiceRequestEvent. Failures: VI_ERROR_TMO when none came in time;
  // VI_ERROR_NENABLED when the queue is not enabled or is disabled during the wait;
  // VI_ERROR_INV_OBJECT when the session is closed (also during the wait); once after requests
  // were dropped on a full queue, VI_ERROR_QUEUE_OVERFLOW (the queued events stay).
  [[nodiscard]] virtual HRESULT WaitOnEvent(LONG timeout, LONG eventType, LONG customEventType, IUnknown** event) = 0;
  // Adds handler for eventType (handlers added later run first). userHandle comes back in every
  // call and names the handler for UninstallHandler.
  [[nodiscard]] virtual HRESULT InstallHandler(LONG eventType, IEventHandler* handler, LONG userHandle,
                                               LONG customEventType) = 0;
  // Removes the handlers installed with userHandle (VI_ERROR_INV_HNDLR_REF when there is none);
  // a handler running on the session's thread finishes its call. Removing the last one while
  // VI_HNDLR is enabled disables the handler mechanism.
  [[nodiscard]] virtual HRESULT UninstallHandler(LONG eventType, LONG userHandle, LONG customEventType) = 0;
};

struct IAsyncMessage : IVisaSession {
  static constexpr IID kIid = halvx::com::MakeGuid("{3306BD34-F962-4E41-9C19-9E10B3EC83CA}");
  [[nodiscard]] virtual HRESULT ReadAsync(LONG count, LONG* jobId) = 0;
  [[nodiscard]] virtual HRESULT WriteAsync(SAFEARRAY* buffer, LONG* jobId) = 0;
  [[nodiscard]] virtual HRESULT WriteAsyncString(BSTR buffer, LONG* jobId) = 0;
  [[nodiscard]] virtual HRESULT Terminate(LONG jobId) = 0;
};

struct IRegister : IVisaSession {
  static constexpr IID kIid = halvx::com::MakeGuid("{7FC1C0B8-5937-4175-8E16-E88F02977FD3}");
  [[nodiscard]] virtual HRESULT In8(SHORT space, LONG offset, BYTE* value) = 0;
  [[nodiscard]] virtual HRESULT In16(SHORT space, LONG offset, SHORT* value) = 0;
  [[nodiscard]] virtual HRESULT In32(SHORT space, LONG offset, LONG* value) = 0;
  [[nodiscard]] virtual HRESULT In64(SHORT space, LONG offset, LONGLONG* value) = 0;
  [[nodiscard]] virtual HRESULT Out8(SHORT space, LONG offset, BYTE value) = 0;
  [[nodiscard]] virtual HRESULT Out16(SHORT space, LONG offset, SHORT value) = 0;
  [[nodiscard]] virtual HRESULT Out32(SHORT space, LONG offset, LONG value) = 0;
  [[nodiscard]] virtual HRESULT Out64(SHORT space, LONG offset, LONGLONG value) = 0;
  [[nodiscard]] virtual HRESULT MoveIn8(SHORT space, LONG offset, LONG length, SAFEARRAY** data) = 0;
  [[nodiscard]] virtual HRESULT MoveIn16(SHORT space, LONG offset, LONG length, SAFEARRAY** data) = 0;
  [[nodiscard]] virtual HRESULT MoveIn32(SHORT space, LONG offset, LONG length, SAFEARRAY** data) = 0;
  [[nodiscard]] virtual HRESULT MoveIn64(SHORT space, LONG offset, LONG length, SAFEARRAY** data) = 0;
  [[nodiscard]] virtual HRESULT MoveOut8(SHORT space, LONG offset, LONG length, SAFEARRAY* data) = 0;
  [[nodiscard]] virtual HRESULT MoveOut16(SHORT space, LONG offset, LONG length, SAFEARRAY* data) = 0;
  [[nodiscard]] virtual HRESULT MoveOut32(SHORT space, LONG offset, LONG length, SAFEARRAY* data) = 0;
  [[nodiscard]] virtual HRESULT MoveOut64(SHORT space, LONG offset, LONG length, SAFEARRAY* data) = 0;
  [[nodiscard]] virtual HRESULT Move(SHORT sourceSpace, LONG sourceOffset, SHORT sourceWidth, SHORT destinationSpace,
                                     LONG destinationOffset, SHORT destinationWidth, LONG length) = 0;
  [[nodiscard]] virtual HRESULT get_SourceBigEndian(VARIANT_BOOL* value) = 0;
  [[nodiscard]] virtual HRESULT get_SourceIncrement(LONG* value) = 0;
  [[nodiscard]] virtual HRESULT get_DestinationBigEndian(VARIANT_BOOL* value) = 0;
  [[nodiscard]] virtual HRESULT get_DestinationIncrement(LONG* value) = 0;
};

struct ISharedRegister : IVisaSession {
  static constexpr IID kIid = halvx::com::MakeGuid("{96B08527-D961-4129-8981-5751C9ABBA96}");
  [[nodiscard]] virtual HRESULT AllocateMemory(LONG size, LONG* offset) = 0;
  [[nodiscard]] virtual HRESULT FreeMemory(LONG offset) = 0;
};

struct IResourceManager : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{19F901D0-51BF-4450-875A-E74AB1F6D0E3}");
  // accessMode: VI_NO_LOCK or VI_EXCLUSIVE_LOCK (plus VI_LOAD_CONFIG, ignored); openTimeout
  // bounds the connection set-up; options: see ParseTransportOptions (null or empty: defaults).
  // Malformed name: VI_ERROR_INV_RSRC_NAME; absent or unreachable: VI_ERROR_RSRC_NFOUND.
  [[nodiscard]] virtual HRESULT Open(BSTR resourceName, LONG accessMode, LONG openTimeout, BSTR options,
                                     IVisaSession** session) = 0;
  [[nodiscard]] virtual HRESULT ParseRsrc(BSTR resourceName, SHORT* interfaceType, SHORT* interfaceNumber,
                                          BSTR* resourceClass, BSTR* canonicalName) = 0;
};

// Formatted I/O over an attached IMessage. Number types are VARTYPE values: VT_UI1, VT_I2,
// VT_I4, VT_R4, VT_R8, and VT_EMPTY for "as the value is" (writes) or a double (reads);
// lists also take VT_BSTR. Numbers are written and read locale-independently.
struct IFormattedIO488 : IUnknown {
  static constexpr IID kIid = halvx::com::MakeGuid("{749370AE-2FFC-4372-A395-BBC5927407F1}");
  [[nodiscard]] virtual HRESULT putref_IO(IMessage* io) = 0;
  [[nodiscard]] virtual HRESULT get_IO(IMessage** io) = 0;
  [[nodiscard]] virtual HRESULT WriteString(BSTR data, VARIANT_BOOL flushAndEnd) = 0;
  [[nodiscard]] virtual HRESULT WriteNumber(VARIANT data, LONG type, VARIANT_BOOL flushAndEnd) = 0;
  // data holds a one-dimensional array (VT_ARRAY | element type); separator goes between elements.
  [[nodiscard]] virtual HRESULT WriteList(VARIANT* data, LONG type, BSTR separator, VARIANT_BOOL flushAndEnd) = 0;
  // The rest of the current message, terminator included.
  [[nodiscard]] virtual HRESULT ReadString(BSTR* data) = 0;
  // One number of the current message; with flushToEnd the rest of the message is dropped.
  [[nodiscard]] virtual HRESULT ReadNumber(LONG type, VARIANT_BOOL flushToEnd, VARIANT* data) = 0;
  // The numbers (or texts) of the rest of the message, split at any of the separators
  // (null or empty: ","), as a one-dimensional array in *data.
  [[nodiscard]] virtual HRESULT ReadList(LONG type, BSTR separators, VARIANT* data) = 0;
  [[nodiscard]] virtual HRESULT FlushWrite(VARIANT_BOOL sendEnd) = 0;
  // Drops buffered input and the rest of the current message.
  [[nodiscard]] virtual HRESULT FlushRead() = 0;
};

inline constexpr CLSID CLSID_VisaResourceManager = halvx::com::MakeGuid("{5ECCFCA2-26D0-452C-953C-358B56D8DD99}");
inline constexpr CLSID CLSID_VisaFormattedIO488 = halvx::com::MakeGuid("{3391DF3D-45BB-484D-8660-5F0FE2894E08}");

namespace halvx::visa {

[[nodiscard]] HRESULT CreateResourceManager(IResourceManager** manager);
[[nodiscard]] HRESULT CreateFormattedIO488(IFormattedIO488** formattedIo);

// Registers both classes with the class registry (ProgIDs "Halvx.VISA.GlobalRM" and
// "Halvx.VISA.BasicFormattedIO"), so CoCreateInstance can make them.
[[nodiscard]] HRESULT RegisterVisaComClasses();

}  // namespace halvx::visa
