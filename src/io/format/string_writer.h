// CCStringWriter: the string target of the format engine; everything written is appended to a
// destination string. It cannot be read from.
#pragma once

#include <string>

#include "io/format/io_buffer.h"

namespace halvx::io {

// Only the write side of IIoBuffer is implemented. Each successful write appends at once to the
// destination string, so there is no buffering, flushing or byte swapping to manage.
class CCStringWriter final : public IIoBuffer {
 public:
  // dest must outlive the writer.
  explicit CCStringWriter(std::string* dest) : dest_(dest) {}

  // Every read and push-back call returns E_NOTIMPL, because the writer has no input.
  [[nodiscard]] HRESULT ReadChar(char*) override { return E_NOTIMPL; }
  [[nodiscard]] HRESULT ReadBstr(BSTR*, LONG, bool) override { return E_NOTIMPL; }
  [[nodiscard]] HRESULT ReadSafeArray(SAFEARRAY**, LONG, bool) override { return E_NOTIMPL; }
  [[nodiscard]] HRESULT ReadBytes(BYTE*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  [[nodiscard]] HRESULT Read(char*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  [[nodiscard]] HRESULT PushBack() override { return E_NOTIMPL; }
  [[nodiscard]] HRESULT ReadBinary(void*, LONG, LONG*, bool) override { return E_NOTIMPL; }

  [[nodiscard]] HRESULT PutChar(char ch, bool sendEnd) override;
  [[nodiscard]] HRESULT WriteBstr(BSTR text, LONG* countWritten, bool sendEnd) override;
  [[nodiscard]] HRESULT WriteSafeArray(SAFEARRAY* bytes, LONG count, LONG* countWritten, bool sendEnd) override;
  [[nodiscard]] HRESULT WriteString(const char* text, LONG* countWritten, bool sendEnd) override;
  [[nodiscard]] HRESULT WriteBytes(const void* data, LONG count, LONG* countWritten, bool sendEnd) override;

  [[nodiscard]] HRESULT DiscardInput() override { return E_NOTIMPL; }
  // Flush has nothing to do because writes land in dest_ immediately. The sendEnd flags here and
  // on the writes are ignored.
  [[nodiscard]] HRESULT Flush(bool) override { return S_OK; }
  [[nodiscard]] HRESULT SetBufferSize(LONG, LONG) override { return E_NOTIMPL; }
  [[nodiscard]] HRESULT GetReadBufferSize(LONG*) override { return E_NOTIMPL; }
  [[nodiscard]] HRESULT GetWriteBufferSize(LONG*) override { return E_NOTIMPL; }
  // Byte order is never swapped, and SetByteSwap refuses to change that.
  bool GetByteSwap() override { return false; }
  [[nodiscard]] HRESULT SetByteSwap(bool) override { return E_NOTIMPL; }
  // Destroy returns S_OK and leaves dest_ and its contents as they are.
  [[nodiscard]] HRESULT Destroy() override { return S_OK; }

 private:
  // Not owned by the writer; each successful write appends to it.
  std::string* dest_;
};

}  // namespace halvx::io
