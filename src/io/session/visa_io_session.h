// The VISA interface family of the I/O session: IVisaIoSession, IVisaLowLevelIo,
// IVisaSessionInfo, IVisaMemoryIo, and their VISA-COM forms (IVisaComSession,
// IVisaComLowLevelIo, IVisaComSessionInfo, IVisaComMemoryIo), plus IVisaComEventManager and
// IVisaComDirectIo. Operations appear in slot order; conventions as in io_session.h.
//
// Register, shared-memory and asynchronous operations need the optional interfaces of the open
// resource. Without them each fails with its "does not support" message, without calling the
// VISA layer. Argument values outside VISA's sets (address space, data width, event type and
// mechanism, I/O and trigger protocol) fail with their "Unsupported ..." message.
#pragma once

#include <string>

#include "halvx/com/hresult.h"
#include "halvx/com/safearray.h"
#include "halvx/com/variant.h"
#include "io/buffer/low_level_io.h"
#include "io/session/io_session.h"

struct IAsyncMessage;
struct IEventManager;
struct IMessage;
struct IRegister;
struct ISharedRegister;
struct IVisaSession;

namespace halvx::io {

// VISA's address spaces, data widths, event mechanisms and protocols the session accepts.
inline constexpr SHORT kVisaLocalSpace = 0;
inline constexpr SHORT kVisaA16Space = 1;
inline constexpr SHORT kVisaA24Space = 2;
inline constexpr SHORT kVisaA32Space = 3;
inline constexpr SHORT kVisaA64Space = 4;
inline constexpr SHORT kVisaWidth8 = 1;
inline constexpr SHORT kVisaWidth16 = 2;
inline constexpr SHORT kVisaWidth32 = 4;
inline constexpr SHORT kVisaWidth64 = 8;

// A session on a VISA resource. It adds no operation of its own to IIoSession; it is the type
// the VISA-COM session derives from.
class IVisaIoSession : public virtual IIoSession {
 public:
  ~IVisaIoSession() override = default;
};

class IVisaLowLevelIo : public virtual ILowLevelIo {
 public:
  // Asynchronous reads and writes; *jobId names the job.
  [[nodiscard]] virtual HRESULT ReadAsync(LONG count, LONG* jobId) = 0;
  [[nodiscard]] virtual HRESULT WriteAsync(const BYTE* data, LONG count, LONG* jobId) = 0;
  ~IVisaLowLevelIo() override = default;
};

class IVisaSessionInfo {
 public:
  [[nodiscard]] virtual HRESULT GetInterfaceType(SHORT* type) = 0;
  [[nodiscard]] virtual HRESULT GetInterfaceNumber(SHORT* number) = 0;
  [[nodiscard]] virtual HRESULT GetManufacturerId(USHORT* id) = 0;
  [[nodiscard]] virtual HRESULT GetProtocol(SHORT* protocol) = 0;
  // A VISA attribute by number, converted to the requested type; a value that does not
  // convert is reported with the attribute number and the type.
  [[nodiscard]] virtual HRESULT GetAttribute(LONG attribute, std::string* value) = 0;
  [[nodiscard]] virtual HRESULT GetAttribute(LONG attribute, BYTE* value) = 0;
  [[nodiscard]] virtual HRESULT GetAttribute(LONG attribute, USHORT* value) = 0;
  [[nodiscard]] virtual HRESULT GetAttribute(LONG attribute, ULONG* value) = 0;
  [[nodiscard]] virtual HRESULT GetAttribute(LONG attribute, ULONGLONG* value) = 0;
  [[nodiscard]] virtual HRESULT GetAttribute(LONG attribute, bool* value) = 0;
  virtual ~IVisaSessionInfo() = default;
};

// Register access. Offsets are 64-bit here; VISA-COM takes 32 bits, so larger ones are refused.
// The Move forms move length elements between the address space and the caller's array.
class IVisaMemoryIo {
 public:
  [[nodiscard]] virtual HRESULT In8(SHORT space, ULONGLONG offset, BYTE* value) = 0;
  [[nodiscard]] virtual HRESULT In16(SHORT space, ULONGLONG offset, SHORT* value) = 0;
  [[nodiscard]] virtual HRESULT In32(SHORT space, ULONGLONG offset, LONG* value) = 0;
  [[nodiscard]] virtual HRESULT In64(SHORT space, ULONGLONG offset, LONGLONG* value) = 0;
  [[nodiscard]] virtual HRESULT Out8(SHORT space, ULONGLONG offset, BYTE value) = 0;
  [[nodiscard]] virtual HRESULT Out16(SHORT space, ULONGLONG offset, SHORT value) = 0;
  [[nodiscard]] virtual HRESULT Out32(SHORT space, ULONGLONG offset, LONG value) = 0;
  [[nodiscard]] virtual HRESULT Out64(SHORT space, ULONGLONG offset, LONGLONG value) = 0;
  [[nodiscard]] virtual HRESULT MoveIn8(SHORT space, ULONGLONG offset, LONG length, BYTE* data) = 0;
  [[nodiscard]] virtual HRESULT MoveIn16(SHORT space, ULONGLONG offset, LONG length, SHORT* data) = 0;
  [[nodiscard]] virtual HRESULT MoveIn32(SHORT space, ULONGLONG offset, LONG length, LONG* data) = 0;
  [[nodiscard]] virtual HRESULT MoveIn64(SHORT space, ULONGLONG offset, LONG length, LONGLONG* data) = 0;
  [[nodiscard]] virtual HRESULT MoveOut8(SHORT space, ULONGLONG offset, LONG length, const BYTE* data) = 0;
  [[nodiscard]] virtual HRESULT MoveOut16(SHORT space, ULONGLONG offset, LONG length, const SHORT* data) = 0;
  [[nodiscard]] virtual HRESULT MoveOut32(SHORT space, ULONGLONG offset, LONG length, const LONG* data) = 0;
  [[nodiscard]] virtual HRESULT MoveOut64(SHORT space, ULONGLONG offset, LONG length, const LONGLONG* data) = 0;
  [[nodiscard]] virtual HRESULT Move(SHORT sourceSpace, ULONGLONG sourceOffset, SHORT sourceWidth,
                                     SHORT destinationSpace, ULONGLONG destinationOffset, SHORT destinationWidth,
                                     LONG length) = 0;
  [[nodiscard]] virtual HRESULT MoveAsync(SHORT sourceSpace, ULONGLONG sourceOffset, SHORT sourceWidth,
                                          SHORT destinationSpace, ULONGLONG destinationOffset, SHORT destinationWidth,
                                          LONG length, LONG* jobId) = 0;
  [[nodiscard]] virtual HRESULT AllocateMemory(LONG size, ULONGLONG* offset) = 0;
  [[nodiscard]] virtual HRESULT FreeMemory(ULONGLONG offset) = 0;
  [[nodiscard]] virtual HRESULT GetSourceBigEndian(bool* value) = 0;
  [[nodiscard]] virtual HRESULT GetSourceIncrement(LONG* value) = 0;
  [[nodiscard]] virtual HRESULT GetDestinationBigEndian(bool* value) = 0;
  [[nodiscard]] virtual HRESULT GetDestinationIncrement(LONG* value) = 0;
  virtual ~IVisaMemoryIo() = default;
};

class IVisaComSession : public virtual IVisaIoSession {
 public:
  // The VISA-COM interfaces of the open resource, each with a reference added; null when absent.
  [[nodiscard]] virtual HRESULT GetIVisaSessionPointer(IVisaSession** object) = 0;
  // GetIFormattedIO488Pointer: inherited from IIoSession, in this place of the order.
  [[nodiscard]] virtual HRESULT GetIMessagePointer(IMessage** object) = 0;
  [[nodiscard]] virtual HRESULT GetIAsyncMessagePointer(IAsyncMessage** object) = 0;
  [[nodiscard]] virtual HRESULT GetIRegisterPointer(IRegister** object) = 0;
  [[nodiscard]] virtual HRESULT GetISharedRegisterPointer(ISharedRegister** object) = 0;
  [[nodiscard]] virtual HRESULT GetIEventManagerPointer(IEventManager** object) = 0;
  // ReadBytes (direct): inherited from IIoSession.
  // ReadToEnd through the instrument buffer, then the status poll.
  [[nodiscard]] virtual HRESULT ReadToEndPoll(std::string* result, LONG timeout) = 0;
  // ReadString, WriteBytes (direct): inherited from IIoSession.
  // WriteText through the instrument buffer with END, then the status poll.
  [[nodiscard]] virtual HRESULT WriteTextEndPoll(std::string_view text, LONG timeout) = 0;
  // WriteString (direct): inherited from IIoSession.
  // The status of the last VISA-COM call of the session.
  [[nodiscard]] virtual HRESULT GetLastStatus(HRESULT* status) = 0;
  ~IVisaComSession() override = default;
};

class IVisaComLowLevelIo : public virtual IVisaLowLevelIo {
 public:
  [[nodiscard]] virtual HRESULT WriteAsyncString(BSTR text, LONG* jobId) = 0;
  [[nodiscard]] virtual HRESULT TerminateAsync(LONG jobId) = 0;
  ~IVisaComLowLevelIo() override = default;
};

class IVisaComSessionInfo : public virtual IVisaSessionInfo {
 public:
  // The attribute as VISA-COM delivers it.
  [[nodiscard]] virtual HRESULT GetAttributeVariant(LONG attribute, VARIANT* value) = 0;
  [[nodiscard]] virtual HRESULT GetResourceName(std::string* name) = 0;
  ~IVisaComSessionInfo() override = default;
};

// VISA-COM form of the register access; it adds no operation.
class IVisaComMemoryIo : public virtual IVisaMemoryIo {
 public:
  ~IVisaComMemoryIo() override = default;
};

class IVisaComEventManager {
 public:
  [[nodiscard]] virtual HRESULT EnableEvent(LONG eventType, LONG mechanism) = 0;
  [[nodiscard]] virtual HRESULT DisableEvent(LONG eventType, LONG mechanism) = 0;
  [[nodiscard]] virtual HRESULT DiscardEvents(LONG eventType, LONG mechanism) = 0;
  // Waits for an event of eventType; *occurred receives the type that arrived.
  [[nodiscard]] virtual HRESULT WaitOnEvent(LONG timeout, LONG eventType, LONG* occurred) = 0;
  virtual ~IVisaComEventManager() = default;
};

class IVisaComDirectIo {
 public:
  // protocol: VISA's trigger protocols (default, on, off, sync, reserve, unreserve).
  [[nodiscard]] virtual HRESULT AssertTrigger(SHORT protocol) = 0;
  // protocol: VISA's I/O protocols (normal, fast data channel, HS488, 488.2 strings, USBTMC
  // vendor), written to the session's I/O protocol attribute.
  [[nodiscard]] virtual HRESULT SetIoProtocol(SHORT protocol) = 0;
  virtual ~IVisaComDirectIo() = default;
};

}  // namespace halvx::io
