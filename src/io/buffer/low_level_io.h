// ILowLevelIo: unformatted reads and writes of an I/O session, and the two session settings that
// shape them (termination character ends a read; END goes with the last byte of a write).
//
// Read status convention (every read form): S_OK when the data returned ends the instrument's
// message (END, or a read ended by the termination character), MoreData when the count filled
// first and the message continues, or a failure, passed through unchanged. Operations appear in
// slot order. The forms without "NoPoll" call their no-poll twin and then, if that succeeded,
// the instrument status poll, whose result they return.
#pragma once

#include <string>

#include "halvx/com/bstr.h"
#include "halvx/com/hresult.h"
#include "halvx/com/safearray.h"

namespace halvx::io {

// Timeout argument meaning "the session's current timeout" (the same -2 as the I/O session's).
// Any other value of -1 or more applies to that call only.
inline constexpr LONG kUseSessionTimeout = -2;

class ILowLevelIo {
 public:
  [[nodiscard]] virtual HRESULT SetTerminationCharacterEnabled(bool enabled) = 0;
  [[nodiscard]] virtual HRESULT GetTerminationCharacterEnabled(bool* enabled) = 0;
  [[nodiscard]] virtual HRESULT SetSendEndEnabled(bool enabled) = 0;
  [[nodiscard]] virtual HRESULT GetSendEndEnabled(bool* enabled) = 0;

  // Reads of at most count bytes. The SAFEARRAY forms return a new one-dimensional VT_UI1 array
  // holding exactly the bytes read; the caller-buffer forms store the count read in *countRead.
  [[nodiscard]] virtual HRESULT LowLevelRead(SAFEARRAY** bytes, LONG count, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT LowLevelRead(BYTE* buffer, LONG count, LONG* countRead, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT LowLevelReadNoPoll(SAFEARRAY** bytes, LONG count, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT LowLevelReadNoPoll(BYTE* buffer, LONG count, LONG* countRead, LONG timeout) = 0;
  // The BSTR forms hold the bytes as text of the system code page (converted); the string forms
  // return that text as it came.
  [[nodiscard]] virtual HRESULT LowLevelReadString(BSTR* text, LONG count, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT LowLevelReadString(std::string* text, LONG count, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT LowLevelReadStringNoPoll(BSTR* text, LONG count, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT LowLevelReadStringNoPoll(std::string* text, LONG count, LONG timeout) = 0;

  // Writes; *countWritten receives the number of bytes the instrument accepted. The session's
  // send-END setting decides whether END goes with the last byte.
  [[nodiscard]] virtual HRESULT LowLevelWrite(SAFEARRAY* bytes, LONG* countWritten, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT LowLevelWrite(const BYTE* buffer, LONG count, LONG* countWritten, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT LowLevelWriteNoPoll(SAFEARRAY* bytes, LONG* countWritten, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT LowLevelWriteNoPoll(const BYTE* buffer, LONG count, LONG* countWritten,
                                                    LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT LowLevelWriteString(BSTR text, LONG* countWritten, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT LowLevelWriteString(const std::string& text, LONG* countWritten, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT LowLevelWriteStringNoPoll(BSTR text, LONG* countWritten, LONG timeout) = 0;
  [[nodiscard]] virtual HRESULT LowLevelWriteStringNoPoll(const std::string& text, LONG* countWritten,
                                                          LONG timeout) = 0;

  virtual ~ILowLevelIo() = default;
};

}  // namespace halvx::io
