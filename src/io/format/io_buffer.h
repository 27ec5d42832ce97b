// IIoBuffer: the byte source and sink of the format engine (the instrument buffer and the
// string writer implement it). Operations appear in slot order.
#pragma once

#include "halvx/com/bstr.h"
#include "halvx/com/hresult.h"
#include "halvx/com/safearray.h"

namespace halvx::io {

// Which buffers SetBufferSize resizes.
inline constexpr LONG kReadBuffer = 0;
inline constexpr LONG kWriteBuffer = 1;
inline constexpr LONG kBothBuffers = 2;

class IIoBuffer {
 public:
  // Reads. A read returns S_OK when the data read ends the instrument's message, MoreData when
  // the message continues, or a failure. With discardRest the unread rest of the message is
  // dropped afterwards. countRead is optional (may be null).
  [[nodiscard]] virtual HRESULT ReadChar(char* ch) = 0;
  [[nodiscard]] virtual HRESULT ReadBstr(BSTR* text, LONG count, bool discardRest) = 0;
  [[nodiscard]] virtual HRESULT ReadSafeArray(SAFEARRAY** bytes, LONG count, bool discardRest) = 0;
  [[nodiscard]] virtual HRESULT ReadBytes(BYTE* buffer, LONG count, LONG* countRead, bool discardRest) = 0;
  [[nodiscard]] virtual HRESULT Read(char* buffer, LONG count, LONG* countRead, bool discardRest) = 0;
  // The parser's one-byte read: Read of one byte, *got telling whether a byte came. A buffer
  // with bytes at hand overrides it to skip the general path.
  [[nodiscard]] virtual HRESULT ReadNextChar(char* ch, bool* got) {
    LONG n = 0;
    const HRESULT hr = Read(ch, 1, &n, false);
    *got = n > 0;
    return hr;
  }
  // Only the character just read can be pushed back.
  [[nodiscard]] virtual HRESULT PushBack() = 0;
  // Binary blocks: bypasses the termination character and, for the part not yet buffered, the
  // buffer itself.
  [[nodiscard]] virtual HRESULT ReadBinary(void* buffer, LONG count, LONG* countRead, bool discardRest) = 0;

  // Writes. sendEnd: after storing the bytes, flush and mark the end of the message.
  // countWritten is optional and receives the number of bytes accepted.
  [[nodiscard]] virtual HRESULT PutChar(char ch, bool sendEnd) = 0;
  [[nodiscard]] virtual HRESULT WriteBstr(BSTR text, LONG* countWritten, bool sendEnd) = 0;
  // count elements of a one-dimensional, zero-based VT_UI1 array.
  [[nodiscard]] virtual HRESULT WriteSafeArray(SAFEARRAY* bytes, LONG count, LONG* countWritten, bool sendEnd) = 0;
  [[nodiscard]] virtual HRESULT WriteString(const char* text, LONG* countWritten, bool sendEnd) = 0;
  [[nodiscard]] virtual HRESULT WriteBytes(const void* data, LONG count, LONG* countWritten, bool sendEnd) = 0;

  [[nodiscard]] virtual HRESULT DiscardInput() = 0;
  [[nodiscard]] virtual HRESULT Flush(bool sendEnd) = 0;
  // which: kReadBuffer, kWriteBuffer or kBothBuffers; any other value does nothing.
  [[nodiscard]] virtual HRESULT SetBufferSize(LONG which, LONG capacity) = 0;
  [[nodiscard]] virtual HRESULT GetReadBufferSize(LONG* capacity) = 0;
  [[nodiscard]] virtual HRESULT GetWriteBufferSize(LONG* capacity) = 0;
  // Whether multi-byte binary block elements must be byte-swapped on the way out or in.
  virtual bool GetByteSwap() = 0;
  [[nodiscard]] virtual HRESULT SetByteSwap(bool swap) = 0;
  // Frees the owned byte areas; the object itself is released by its owner.
  [[nodiscard]] virtual HRESULT Destroy() = 0;

  virtual ~IIoBuffer() = default;
};

}  // namespace halvx::io
