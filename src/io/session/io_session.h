// IIoSession: the driver's connection to one instrument (formatted and typed I/O, attributes).
// Timeouts: kCurrentTimeout uses the session's timeout; any other value applies to that call only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "halvx/com/bstr.h"
#include "halvx/com/hresult.h"
#include "halvx/com/safearray.h"

struct IFormattedIO488;

namespace halvx::errors {
class IErrorReporter;
}
namespace halvx::enums {
class IEnumFormatter;
}

namespace halvx::io {

class ArgList;
class IInstrErrorPoller;

inline constexpr LONG kCurrentTimeout = -2;

class IIoSession {
 public:
  virtual HRESULT InitializeFormattedIo(IInstrErrorPoller* poller, errors::IErrorReporter* reporter,
                                        enums::IEnumFormatter* resolver) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT SetTimeout(LONG milliseconds) = 0;
  virtual HRESULT GetTimeout(LONG* milliseconds) = 0;
  // Sends what the write buffer holds; with sendEnd the message ends there.
  virtual HRESULT FlushWrite(bool sendEnd, LONG timeout) = 0;
  // Discards whatever is left of the current input message.
  virtual HRESULT FlushRead(LONG timeout) = 0;
  virtual HRESULT PollInstrumentStatus() = 0;
  // Formats into the write buffer without sending.
  virtual HRESULT VPrintfNoFlush(std::string_view format, ArgList& args, LONG timeout) = 0;
  // Parses the reply into args, discards the rest of the message, then polls.
  virtual HRESULT VScanf(std::string_view format, ArgList& args, LONG timeout) = 0;
  // Writes text literally (a "%" in it is not a directive); no poll.
  virtual HRESULT WriteText(std::string_view text, bool sendEnd, LONG timeout) = 0;
  // Reads the rest of the current message; no poll.
  virtual HRESULT ReadToEnd(std::string* result, LONG timeout) = 0;

  // Direct message I/O, past the formatted I/O buffer: one whole response as bytes or text, and
  // raw writes (the count written comes back).
  virtual HRESULT ReadBytes(SAFEARRAY** data) = 0;
  virtual HRESULT ReadString(BSTR* data) = 0;
  virtual HRESULT WriteBytes(SAFEARRAY* data, LONGLONG* written) = 0;
  virtual HRESULT WriteString(BSTR data) = 0;
  // The formatted I/O object of the open resource, with a reference added; null when none.
  virtual HRESULT GetIFormattedIO488Pointer(IFormattedIO488** object) = 0;

  virtual ~IIoSession() = default;
};

// Opens an I/O session on a resource descriptor. Live transports install theirs; tests install fakes.
using IoSessionOpener = std::function<HRESULT(std::string_view resourceDescriptor, std::unique_ptr<IIoSession>* out)>;

}  // namespace halvx::io
