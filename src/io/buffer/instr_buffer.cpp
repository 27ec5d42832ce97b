// CInstrBuffer: fetch and END handling, reads with push-back, binary reads past the buffer,
// chunked writes, flushes with and without END, discard and resizing.
#include "io/buffer/instr_buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "errors/error_reporter.h"
#include "halvx/result_codes.h"
#include "io/buffer/low_level_io.h"

namespace halvx::io {
namespace {

constexpr std::string_view kPushBackNotRead =
    "Can't push character back into read buffer.  Buffer has not been read from.";
constexpr std::string_view kBstrAllocFailed = "Could not allocate BSTR memory for Read.";
constexpr std::string_view kSafeArrayAllocFailed = "Could not allocate SAFEARRAY memory for Read.";
constexpr const char* kReadAreaAllocFailed = "Couldn't allocate formatted I/O read buffer with a capacity of %d bytes.";
constexpr const char* kWriteAreaAllocFailed =
    "Couldn't allocate formatted I/O write buffer with a capacity of %d bytes.";
constexpr const char* kShortFlush =
    "Flush of formatted I/O write buffer only successfully sent %d of %d bytes to the device.";
constexpr std::string_view kCreateFailed = "Failed to create the formatted I/O read and write buffers.";
constexpr std::string_view kUnknownValue = "<Unknown Value>";

// Message text with up to two integers; fixed storage keeps the report path allocation-free.
struct MessageText {
  char text[160];
  std::string_view View() const { return text; }
};

MessageText MessageWith(const char* pattern, LONG a, LONG b = 0) {
  MessageText m{};
  std::snprintf(m.text, sizeof m.text, pattern, static_cast<int>(a), static_cast<int>(b));
  return m;
}

std::unique_ptr<char[]> AllocZeroed(std::size_t size) {
  return std::unique_ptr<char[]>(new (std::nothrow) char[size]());
}

void SetCount(LONG* count, LONG value) {
  if (count != nullptr) *count = value;
}

bool EndsWith(const char* data, LONG count, const std::string& tail) {
  const auto n = static_cast<LONG>(tail.size());
  return n > 0 && count >= n && std::memcmp(data + (count - n), tail.data(), tail.size()) == 0;
}

// A transport that claims more than it was asked for must not move us past our areas.
LONG Clamp(LONG count, LONG limit) { return std::clamp<LONG>(count, 0, limit); }

}  // namespace

CInstrBuffer::CInstrBuffer(ILowLevelIo* io, errors::IErrorReporter* reporter) : io_(io), reporter_(reporter) {}

HRESULT CInstrBuffer::AllocateAreas(LONG readCapacity, LONG writeCapacity) {
  if (readCapacity < 1 || writeCapacity < 1) return E_INVALIDARG;
  auto readArea = AllocZeroed(static_cast<std::size_t>(readCapacity));
  if (!readArea) return E_OUTOFMEMORY;
  HX_RETURN_IF_FAILED(ReplaceWriteArea(writeCapacity, writeTermination_.size()));
  readBuffer_ = std::move(readArea);
  readCapacity_ = readCapacity;
  ClearRead();
  return S_OK;
}

HRESULT CInstrBuffer::ReplaceWriteArea(LONG capacity, std::size_t terminationLength) {
  if (capacity < 1 || terminationLength > static_cast<std::size_t>(std::numeric_limits<LONG>::max() - capacity)) {
    return E_INVALIDARG;
  }
  auto area = AllocZeroed(static_cast<std::size_t>(capacity) + terminationLength);
  if (!area) return E_OUTOFMEMORY;
  // Only reached with an empty buffer or an unchanged capacity, so the kept bytes always fit.
  const LONG keep = std::min(writeCount_, capacity);
  if (keep > 0) std::memcpy(area.get(), writeBuffer_.get(), static_cast<std::size_t>(keep));
  writeBuffer_ = std::move(area);
  writeCapacity_ = capacity;
  writeCount_ = keep;
  return S_OK;
}

void CInstrBuffer::ClearRead() {
  fetchFailed_ = false;
  if (readBuffer_) std::memset(readBuffer_.get(), 0, static_cast<std::size_t>(readPosition_ + notConsumed_));
  readPosition_ = 0;
  notConsumed_ = 0;
  available_ = 0;
  endSeen_ = true;
  endSeenAtFetch_ = true;
}

HRESULT CInstrBuffer::Fetch() {
  if (!readBuffer_) return E_UNEXPECTED;
  LONG got = 0;
  const HRESULT hr =
      io_->LowLevelReadNoPoll(reinterpret_cast<BYTE*>(readBuffer_.get()), readCapacity_, &got, kUseSessionTimeout);
  fetchFailed_ = FAILED(hr);
  if (FAILED(hr)) return hr;
  got = Clamp(got, readCapacity_);
  readPosition_ = 0;
  notConsumed_ = got;
  available_ = got;
  endSeen_ = endSeenAtFetch_ = (hr == S_OK);
  // The termination sequence is hidden, not dropped: a push-back after the last character and
  // a binary block ending in that byte both still find the right bytes.
  if (endSeen_ && EndsWith(readBuffer_.get(), got, readTermination_)) {
    available_ -= static_cast<LONG>(readTermination_.size());
  }
  return hr;
}

HRESULT CInstrBuffer::ReadAvailable(char* dest, LONG count, LONG* copied) {
  *copied = 0;
  if (count < 1) return S_OK;
  if (available_ == 0) HX_RETURN_IF_FAILED(Fetch());
  LONG done = 0;
  // Every pass copies at least one byte or fetches once; a fetch that brings nothing while the
  // message goes on ends the loop instead of spinning on the transport.
  while (done < count) {
    if (available_ > 0) {
      const LONG n = std::min(count - done, available_);
      std::memcpy(dest + done, readBuffer_.get() + readPosition_, static_cast<std::size_t>(n));
      readPosition_ += n;
      available_ -= n;
      notConsumed_ -= n;
      done += n;
      continue;
    }
    if (endSeen_) break;
    const HRESULT hr = Fetch();
    if (FAILED(hr)) {
      *copied = done;
      return hr;
    }
    if (available_ == 0 && !endSeen_) break;
  }
  *copied = done;
  return S_OK;
}

HRESULT CInstrBuffer::Read(char* buffer, LONG count, LONG* countRead, bool discardRest) {
  SetCount(countRead, 0);
  if (buffer == nullptr) return reporter_->ReportNullPointer("pBuf", "");
  LONG copied = 0;
  const HRESULT hr = ReadAvailable(buffer, count, &copied);
  SetCount(countRead, copied);
  if (FAILED(hr)) return hr;
  if (discardRest) return DiscardInput();
  return ReadStatus();
}

HRESULT CInstrBuffer::ReadChar(char* ch) {
  if (ch == nullptr) return reporter_->ReportNullPointer("pBuf", "");
  // The parser's path: one byte straight from the buffer when one is there.
  if (available_ > 0) {
    *ch = readBuffer_[readPosition_++];
    --available_;
    --notConsumed_;
    return ReadStatus();
  }
  LONG copied = 0;
  const HRESULT hr = Read(ch, 1, &copied, false);
  if (SUCCEEDED(hr) && copied == 0) *ch = '\0';
  return hr;
}

HRESULT CInstrBuffer::ReadBytes(BYTE* buffer, LONG count, LONG* countRead, bool discardRest) {
  return Read(reinterpret_cast<char*>(buffer), count, countRead, discardRest);
}

HRESULT CInstrBuffer::PushBack() {
  if (readPosition_ == 0) return reporter_->ReportOutOfMemory(kPushBackNotRead);
  const bool nothingAvailable = available_ == 0;
  --readPosition_;
  ++notConsumed_;
  ++available_;
  if (nothingAvailable) endSeen_ = endSeenAtFetch_;
  return S_OK;
}

HRESULT CInstrBuffer::ReadBstr(BSTR* text, LONG count, bool discardRest) {
  if (text == nullptr) return reporter_->ReportNullPointer("pbstrBuf", "");
  *text = nullptr;
  const LONG n = std::max<LONG>(count, 0);
  std::unique_ptr<char[]> area(new (std::nothrow) char[static_cast<std::size_t>(n) + 1]);
  if (!area) return reporter_->ReportOutOfMemory(kBstrAllocFailed);
  LONG got = 0;
  const HRESULT hr = Read(area.get(), n, &got, discardRest);
  if (FAILED(hr)) return hr;
  *text = SysAllocStringByteLen(area.get(), static_cast<UINT>(got));
  if (*text == nullptr) return reporter_->ReportOutOfMemory(kBstrAllocFailed);
  return hr;
}

HRESULT CInstrBuffer::ReadSafeArray(SAFEARRAY** bytes, LONG count, bool discardRest) {
  if (bytes == nullptr) return reporter_->ReportNullPointer("ppsaBuf", "");
  *bytes = nullptr;
  const LONG n = std::max<LONG>(count, 0);
  com::SafeArray array(VT_UI1, static_cast<ULONG>(n));
  if (!array) return reporter_->ReportOutOfMemory(kSafeArrayAllocFailed);
  LONG got = 0;
  HRESULT hr = S_OK;
  {
    com::SafeArrayData<char> data(array.Get());
    HX_RETURN_IF_FAILED(data.Result());
    // A zero-length array may have no data area; Read still needs a non-null target.
    char none = 0;
    hr = Read(data.Data() != nullptr ? data.Data() : &none, n, &got, discardRest);
  }
  if (FAILED(hr)) return hr;  // the array is destroyed on the way out
  const SAFEARRAYBOUND bound{static_cast<ULONG>(got), 0};
  HX_RETURN_IF_FAILED(SafeArrayRedim(array.Get(), &bound));
  *bytes = array.Detach();
  return hr;
}

HRESULT CInstrBuffer::ReadBinary(void* buffer, LONG count, LONG* countRead, bool discardRest) {
  SetCount(countRead, 0);
  if (buffer == nullptr) return reporter_->ReportNullPointer("pBuf", "");
  if (!readBuffer_) return E_UNEXPECTED;
  const LONG n = std::max<LONG>(count, 0);
  auto* dest = static_cast<char*>(buffer);

  bool termCharEnabled = false;
  HX_RETURN_IF_FAILED(io_->GetTerminationCharacterEnabled(&termCharEnabled));
  if (termCharEnabled) HX_RETURN_IF_FAILED(io_->SetTerminationCharacterEnabled(false));

  // Buffered bytes first, the hidden termination sequence included: inside a block it is data.
  const LONG buffered = std::min(n, notConsumed_);
  std::memcpy(dest, readBuffer_.get() + readPosition_, static_cast<std::size_t>(buffered));
  readPosition_ += buffered;
  notConsumed_ -= buffered;
  available_ = std::max<LONG>(available_ - buffered, 0);
  LONG total = buffered;

  HRESULT hr = ReadStatus();
  if (buffered < n) {
    LONG got = 0;
    hr = io_->LowLevelReadNoPoll(reinterpret_cast<BYTE*>(dest + buffered), n - buffered, &got, kUseSessionTimeout);
    if (SUCCEEDED(hr)) {
      total += Clamp(got, n - buffered);
      endSeen_ = endSeenAtFetch_ = (hr == S_OK);
    }
  }
  if (termCharEnabled) {
    const HRESULT restore = io_->SetTerminationCharacterEnabled(true);
    if (FAILED(restore) && SUCCEEDED(hr)) hr = restore;
  }
  SetCount(countRead, total);
  if (FAILED(hr)) return hr;
  if (discardRest) return DiscardInput();
  return hr;
}

HRESULT CInstrBuffer::Append(const char* data, LONG count, LONG* countWritten, bool sendEnd) {
  SetCount(countWritten, 0);
  if (!writeBuffer_) return E_UNEXPECTED;
  const LONG n = std::max<LONG>(count, 0);
  LONG accepted = 0;
  // A full buffer is sent only when more bytes follow, so a message that fills it exactly still
  // gets its termination sequence and END from the final flush.
  while (accepted < n) {
    if (writeCount_ >= writeCapacity_) {
      const HRESULT hr = Flush(false);
      if (FAILED(hr)) {
        SetCount(countWritten, accepted);
        return hr;
      }
      if (writeCount_ >= writeCapacity_) {  // nothing left the buffer
        SetCount(countWritten, accepted);
        return E_UNEXPECTED;
      }
    }
    const LONG k = std::min(n - accepted, writeCapacity_ - writeCount_);
    std::memcpy(writeBuffer_.get() + writeCount_, data + accepted, static_cast<std::size_t>(k));
    writeCount_ += k;
    accepted += k;
  }
  SetCount(countWritten, accepted);
  if (sendEnd) return Flush(true);
  return S_OK;
}

HRESULT CInstrBuffer::PutChar(char ch, bool sendEnd) { return Append(&ch, 1, nullptr, sendEnd); }

HRESULT CInstrBuffer::WriteBstr(BSTR text, LONG* countWritten, bool sendEnd) {
  SetCount(countWritten, 0);
  const std::string narrow = com::Utf8FromBstr(text);
  if (narrow.size() > static_cast<std::size_t>(std::numeric_limits<LONG>::max())) return E_INVALIDARG;
  return Append(narrow.data(), static_cast<LONG>(narrow.size()), countWritten, sendEnd);
}

HRESULT CInstrBuffer::WriteSafeArray(SAFEARRAY* bytes, LONG count, LONG* countWritten, bool sendEnd) {
  SetCount(countWritten, 0);
  if (bytes == nullptr) return reporter_->ReportNullPointer("SAFEARRAY is NULL.", "");
  if (SafeArrayGetDim(bytes) != 1)
    return reporter_->ReportInvalidValue("psa", kUnknownValue, "SAFEARRAY is not one-dimensional.");
  if (bytes->rgsabound[0].lLbound != 0)
    return reporter_->ReportInvalidValue("psa", kUnknownValue, "SAFEARRAY is not zero-based.");
  VARTYPE vt = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(bytes, &vt)) || vt != VT_UI1) {
    return reporter_->ReportInvalidValue("psa", kUnknownValue, "SAFEARRAY was not of the expected type.");
  }
  // Never past the array's own elements, whatever count says.
  const ULONG elements = bytes->rgsabound[0].cElements;
  const LONG n = static_cast<LONG>(std::min<ULONG>(static_cast<ULONG>(std::max<LONG>(count, 0)), elements));
  com::SafeArrayData<const char> data(bytes);
  HX_RETURN_IF_FAILED(data.Result());
  return Append(data.Data(), n, countWritten, sendEnd);
}

HRESULT CInstrBuffer::WriteString(const char* text, LONG* countWritten, bool sendEnd) {
  SetCount(countWritten, 0);
  if (text == nullptr) return reporter_->ReportNullPointer("pBuf", "");
  const std::size_t length = std::strlen(text);
  if (length > static_cast<std::size_t>(std::numeric_limits<LONG>::max())) return E_INVALIDARG;
  return Append(text, static_cast<LONG>(length), countWritten, sendEnd);
}

HRESULT CInstrBuffer::WriteBytes(const void* data, LONG count, LONG* countWritten, bool sendEnd) {
  SetCount(countWritten, 0);
  if (data == nullptr) return reporter_->ReportNullPointer("pBuf", "");
  return Append(static_cast<const char*>(data), count, countWritten, sendEnd);
}

HRESULT CInstrBuffer::Flush(bool sendEnd) {
  if (writeCount_ == 0) return S_OK;
  if (!writeBuffer_) return E_UNEXPECTED;
  LONG total = writeCount_;
  bool restoreSendEnd = false;
  if (sendEnd) {
    // The area has room for the sequence behind a full buffer.
    if (!writeTermination_.empty() && !EndsWith(writeBuffer_.get(), total, writeTermination_)) {
      std::memcpy(writeBuffer_.get() + total, writeTermination_.data(), writeTermination_.size());
      total += static_cast<LONG>(writeTermination_.size());
    }
  } else {
    bool sendEndOn = false;
    HX_RETURN_IF_FAILED(io_->GetSendEndEnabled(&sendEndOn));
    if (sendEndOn) {
      HX_RETURN_IF_FAILED(io_->SetSendEndEnabled(false));
      restoreSendEnd = true;
    }
  }
  return WriteChunk(total, restoreSendEnd);
}

HRESULT CInstrBuffer::WriteChunk(LONG total, bool restoreSendEnd) {
  LONG written = 0;
  HRESULT hr =
      io_->LowLevelWriteNoPoll(reinterpret_cast<const BYTE*>(writeBuffer_.get()), total, &written, kUseSessionTimeout);
  written = SUCCEEDED(hr) || written > 0 ? Clamp(written, total) : 0;
  if (restoreSendEnd) {
    const HRESULT restore = io_->SetSendEndEnabled(true);
    if (FAILED(restore) && SUCCEEDED(hr)) hr = restore;
  }
  if (SUCCEEDED(hr) && written < total) hr = reporter_->ReportIoError(MessageWith(kShortFlush, written, total).View());

  // The buffer is emptied whatever happened. A message that failed part-way is abandoned, and the
  // caller has the failure: sending its unsent rest in front of the next command would glue the
  // two into one line the instrument cannot parse, or worse, can (the transport brings the link
  // back to a message boundary before the next write instead).
  std::memset(writeBuffer_.get(), 0, static_cast<std::size_t>(total));
  writeCount_ = 0;
  return hr;
}

HRESULT CInstrBuffer::DiscardInput() {
  HRESULT hr = S_OK;
  // After a failed fetch the message is abandoned: its rest did not come within the time-out
  // (or the link failed), and waiting for it again would charge the next call a second time-out.
  // Whatever of it still arrives is dropped by the transport before the next command.
  if (!endSeen_ && !fetchFailed_) {
    // Ends at END or at a failure (a silent instrument times out).
    do {
      BSTR chunk = nullptr;
      hr = io_->LowLevelReadStringNoPoll(&chunk, kDiscardChunk, kUseSessionTimeout);
      SysFreeString(chunk);
    } while (hr == MoreData);
  }
  ClearRead();
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CInstrBuffer::SetBufferSize(LONG which, LONG capacity) {
  if (which == kReadBuffer || which == kBothBuffers) {
    HX_RETURN_IF_FAILED(DiscardInput());
    std::unique_ptr<char[]> area = capacity >= 1 ? AllocZeroed(static_cast<std::size_t>(capacity)) : nullptr;
    if (!area) return reporter_->ReportOutOfMemory(MessageWith(kReadAreaAllocFailed, capacity).View());
    readBuffer_ = std::move(area);
    readCapacity_ = capacity;
  }
  if (which == kWriteBuffer || which == kBothBuffers) {
    HX_RETURN_IF_FAILED(Flush(true));
    if (FAILED(ReplaceWriteArea(capacity, writeTermination_.size()))) {
      return reporter_->ReportOutOfMemory(MessageWith(kWriteAreaAllocFailed, capacity).View());
    }
  }
  return S_OK;
}

HRESULT CInstrBuffer::GetReadBufferSize(LONG* capacity) {
  if (capacity == nullptr) return E_POINTER;
  *capacity = readCapacity_;
  return S_OK;
}

HRESULT CInstrBuffer::GetWriteBufferSize(LONG* capacity) {
  if (capacity == nullptr) return E_POINTER;
  *capacity = writeCapacity_;
  return S_OK;
}

HRESULT CInstrBuffer::Destroy() {
  readBuffer_.reset();
  writeBuffer_.reset();
  readCapacity_ = writeCapacity_ = 0;
  readPosition_ = notConsumed_ = available_ = writeCount_ = 0;
  endSeen_ = endSeenAtFetch_ = true;
  std::string().swap(readTermination_);
  std::string().swap(writeTermination_);
  return S_OK;
}

HRESULT CInstrBuffer::SetReadTermination(std::string_view sequence) {
  try {
    readTermination_.assign(sequence);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CInstrBuffer::SetWriteTermination(std::string_view sequence) {
  if (writeBuffer_ && sequence.size() > writeTermination_.size() &&
      FAILED(ReplaceWriteArea(writeCapacity_, sequence.size()))) {
    return reporter_->ReportOutOfMemory(MessageWith(kWriteAreaAllocFailed, writeCapacity_).View());
  }
  try {
    writeTermination_.assign(sequence);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CreateInstrBuffer(ILowLevelIo* io, errors::IErrorReporter* reporter, std::string_view readTermination,
                          std::string_view writeTermination, std::unique_ptr<CInstrBuffer>* out) {
  if (out == nullptr || io == nullptr || reporter == nullptr) return E_POINTER;
  out->reset();
  std::unique_ptr<CInstrBuffer> buffer(new (std::nothrow) CInstrBuffer(io, reporter));
  if (!buffer || FAILED(buffer->SetReadTermination(readTermination)) ||
      FAILED(buffer->SetWriteTermination(writeTermination)) ||
      FAILED(buffer->AllocateAreas(kDefaultInstrBufferCapacity, kDefaultInstrBufferCapacity))) {
    return reporter->ReportOutOfMemory(kCreateFailed);
  }
  *out = std::move(buffer);
  return S_OK;
}

}  // namespace halvx::io
