// CCStringWriter: the string target of the format engine; everything written is appended to a
// destination string. It cannot be read from.
#pragma once

#include <string>

#include "io/format/io_buffer.h"

namespace halvx::io {

class CCStringWriter final : public IIoBuffer {
 public:
  // dest must outlive the writer.
  explicit CCStringWriter(std::string* dest) : dest_(dest) {}

  HRESULT ReadChar(char*) override { return E_NOTIMPL; }
  HRESULT ReadBstr(BSTR*, LONG, bool) override { return E_NOTIMPL; }
  HRESULT ReadSafeArray(SAFEARRAY**, LONG, bool) override { return E_NOTIMPL; }
  HRESULT ReadBytes(BYTE*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT Read(char*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT PushBack() override { return E_NOTIMPL; }
  HRESULT ReadBinary(void*, LONG, LONG*, bool) override { return E_NOTIMPL; }

  HRESULT PutChar(char ch, bool sendEnd) override;
  HRESULT WriteBstr(BSTR text, LONG* countWritten, bool sendEnd) override;
  HRESULT WriteSafeArray(SAFEARRAY* bytes, LONG count, LONG* countWritten, bool sendEnd) override;
  HRESULT WriteString(const char* text, LONG* countWritten, bool sendEnd) override;
  HRESULT WriteBytes(const void* data, LONG count, LONG* countWritten, bool sendEnd) override;

  HRESULT DiscardInput() override { return E_NOTIMPL; }
  HRESULT Flush(bool) override { return S_OK; }
  HRESULT SetBufferSize(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetReadBufferSize(LONG*) override { return E_NOTIMPL; }
  HRESULT GetWriteBufferSize(LONG*) override { return E_NOTIMPL; }
  bool GetByteSwap() override { return false; }
  HRESULT SetByteSwap(bool) override { return E_NOTIMPL; }
  HRESULT Destroy() override { return S_OK; }

 private:
  std::string* dest_;
};

}  // namespace halvx::io
