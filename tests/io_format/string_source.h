// Test double of IIoBuffer for the input side: delivers one reply from a string, with the end of
// the message either on the last character or only after it (as when the termination
// character arrives in a chunk of its own), and counts reads that reach past the end.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "halvx/result_codes.h"
#include "io/format/io_buffer.h"

namespace halvx::io::testing {

class StringSource final : public IIoBuffer {
 public:
  explicit StringSource(std::string reply, bool endAfterLast = false)
      : reply_(std::move(reply)), endAfterLast_(endAfterLast) {}

  bool byteSwap = true;
  int readsPastEnd = 0;  // reads after the message had ended (would start the next message)

  std::size_t Remaining() const { return reply_.size() - position_; }
  std::string Rest() const { return reply_.substr(position_); }

  HRESULT ReadChar(char* ch) override {
    LONG n = 0;
    const HRESULT hr = Read(ch, 1, &n, false);
    if (n == 0) *ch = '\0';
    return hr;
  }
  HRESULT ReadBstr(BSTR*, LONG, bool) override { return E_NOTIMPL; }
  HRESULT ReadSafeArray(SAFEARRAY**, LONG, bool) override { return E_NOTIMPL; }
  HRESULT ReadBytes(BYTE* buffer, LONG count, LONG* countRead, bool discardRest) override {
    return Read(reinterpret_cast<char*>(buffer), count, countRead, discardRest);
  }
  HRESULT Read(char* buffer, LONG count, LONG* countRead, bool discardRest) override {
    if (ended_) ++readsPastEnd;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max<LONG>(count, 0)), Remaining());
    std::memcpy(buffer, reply_.data() + position_, n);
    position_ += n;
    pushable_ = n > 0;
    if (countRead != nullptr) *countRead = static_cast<LONG>(n);
    if (discardRest) return DiscardInput();
    const bool end = Remaining() == 0 && (!endAfterLast_ || n == 0);
    if (end) ended_ = true;
    return end ? S_OK : MoreData;
  }
  HRESULT PushBack() override {
    if (!pushable_ || position_ == 0) return E_UNEXPECTED;
    --position_;
    pushable_ = false;
    ended_ = false;
    return S_OK;
  }
  HRESULT ReadBinary(void* buffer, LONG count, LONG* countRead, bool discardRest) override {
    return Read(static_cast<char*>(buffer), count, countRead, discardRest);
  }
  HRESULT PutChar(char, bool) override { return E_NOTIMPL; }
  HRESULT WriteBstr(BSTR, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT WriteSafeArray(SAFEARRAY*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT WriteString(const char*, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT WriteBytes(const void*, LONG, LONG*, bool) override { return E_NOTIMPL; }
  HRESULT DiscardInput() override {
    position_ = reply_.size();
    ended_ = true;
    return S_OK;
  }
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

 private:
  std::string reply_;
  bool endAfterLast_;
  std::size_t position_ = 0;
  bool pushable_ = false;
  bool ended_ = false;
};

}  // namespace halvx::io::testing
