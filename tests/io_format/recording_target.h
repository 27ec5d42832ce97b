// Test double of IIoBuffer for the output side: records the bytes written and where END was
// asked for, can refuse bytes beyond a limit, and answers the byte-swap query as configured.
#pragma once

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "io/format/io_buffer.h"

namespace halvx::io::testing {

class RecordingTarget final : public IIoBuffer {
 public:
  std::string bytes;
  std::vector<std::size_t> endPositions;  // byte count at each send-END
  bool byteSwap = true;
  std::size_t limit = std::numeric_limits<std::size_t>::max();  // bytes accepted in total

  HRESULT ReadChar(char*) override { return E_NOTIMPL; }
  HRESULT ReadBstr(BSTR*, LONG, bool) override { return E_NOTIMPL; }
  HRESULT ReadSafeArray(SAFEARRAY**, LONG, bool) override { return E_NOTIMPL; }
  HRESULT ReadBytes(BYTE*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT Read(char*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT PushBack() override { return E_NOTIMPL; }
  HRESULT ReadBinary(void*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT PutChar(char ch, bool sendEnd) override { return WriteBytes(&ch, 1, nullptr, sendEnd); }
  HRESULT WriteBstr(BSTR, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT WriteSafeArray(SAFEARRAY*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT WriteString(const char* text, LONG* countWritten, bool sendEnd) override {
    return WriteBytes(text, static_cast<LONG>(std::strlen(text)), countWritten, sendEnd);
  }
  HRESULT WriteBytes(const void* data, LONG count, LONG* countWritten, bool sendEnd) override {
    const std::size_t room = limit > bytes.size() ? limit - bytes.size() : 0;
    const std::size_t n = std::min<std::size_t>(room, static_cast<std::size_t>(count));
    bytes.append(static_cast<const char*>(data), n);
    if (countWritten != nullptr) *countWritten = static_cast<LONG>(n);
    if (sendEnd) endPositions.push_back(bytes.size());
    return S_OK;
  }
  HRESULT DiscardInput() override { return E_NOTIMPL; }
  HRESULT Flush(bool) override { return S_OK; }
  HRESULT SetBufferSize(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetReadBufferSize(LONG*) override { return E_NOTIMPL; }
  HRESULT GetWriteBufferSize(LONG*) override { return E_NOTIMPL; }
  bool GetByteSwap() override { return byteSwap; }
  HRESULT SetByteSwap(bool swap) override {
    byteSwap = swap;
    return S_OK;
  }
  HRESULT Destroy() override { return S_OK; }
};

// A one-dimensional SAFEARRAY over caller-owned elements (enough for the engine, which reads
// the descriptor and the data directly).
template <class T>
SAFEARRAY VectorOver(T* data, ULONG count, VARTYPE vt, LONG lbound = 0) {
  SAFEARRAY sa{};
  sa.cDims = 1;
  sa.fFeatures = FADF_HAVEVARTYPE;
  sa.cbElements = sizeof(T);
  sa.pvData = data;
  sa.vt = vt;
  sa.rgsabound[0] = SAFEARRAYBOUND{count, lbound};
  return sa;
}

}  // namespace halvx::io::testing
