// CInstrBuffer: the instrument buffer between the format engine and a session's ILowLevelIo.
//
// Read side: whole chunks of the read capacity are fetched from the instrument; a chunk that ends
// the message (END) has the read termination sequence at its end hidden from the reads. The
// parser reads one character at a time and may push back the character it just read.
// Write side: bytes are collected and sent in chunks of the write capacity; a flush with END
// appends the write termination sequence unless the data already ends with it, and a flush
// without END switches the session's send-END off for that write so the message stays open.
//
// What a reader of the statuses needs to know (see also IIoBuffer):
// - S_OK from a read means the message ended with the data returned (or nothing is left);
//   MoreData means the message continues. A failure of the session passes through unchanged.
// - The end of a message is only known after a fetch: when the last chunk held nothing but the
//   termination sequence, the final character came with MoreData and the next read returns S_OK
//   with nothing read. ReadChar then stores '\0'; use Read with a count of 1 to tell that case
//   from a NUL byte in the data.
// - A read that finds nothing available starts a new message (it fetches), also after END.
// - ReadBinary takes the buffered bytes including a hidden termination sequence, since in a
//   binary block that byte is data.
//
// One buffer belongs to one session and is used under the driver's lock; it has no lock of its
// own. Failures go to the error reporter, whose result code is returned.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "halvx/com/bstr.h"
#include "halvx/com/hresult.h"
#include "halvx/com/safearray.h"
#include "halvx/result_codes.h"
#include "io/format/io_buffer.h"

namespace halvx::errors {
class IErrorReporter;
}

namespace halvx::io {

class ILowLevelIo;

inline constexpr LONG kDefaultInstrBufferCapacity = 4096;
// Both termination sequences are this until the session changes them.
inline constexpr std::string_view kDefaultTermination = "\n";
// DiscardInput drops the rest of a message in reads of this many bytes.
inline constexpr LONG kDiscardChunk = 1000;

class CInstrBuffer final : public IIoBuffer {
 public:
  // Neither pointer is owned; both must outlive the buffer. Use CreateInstrBuffer, which also
  // allocates the byte areas.
  CInstrBuffer(ILowLevelIo* io, errors::IErrorReporter* reporter);
  CInstrBuffer(const CInstrBuffer&) = delete;
  CInstrBuffer& operator=(const CInstrBuffer&) = delete;
  ~CInstrBuffer() override = default;

  [[nodiscard]] HRESULT ReadChar(char* ch) override;
  [[nodiscard]] HRESULT ReadNextChar(char* ch, bool* got) override {
    if (available_ > 0) {
      *ch = readBuffer_[readPosition_++];
      --available_;
      --notConsumed_;
      *got = true;
      return ReadStatus();
    }
    return IIoBuffer::ReadNextChar(ch, got);
  }
  [[nodiscard]] HRESULT ReadBstr(BSTR* text, LONG count, bool discardRest) override;
  [[nodiscard]] HRESULT ReadSafeArray(SAFEARRAY** bytes, LONG count, bool discardRest) override;
  [[nodiscard]] HRESULT ReadBytes(BYTE* buffer, LONG count, LONG* countRead, bool discardRest) override;
  [[nodiscard]] HRESULT Read(char* buffer, LONG count, LONG* countRead, bool discardRest) override;
  [[nodiscard]] HRESULT PushBack() override;
  [[nodiscard]] HRESULT ReadBinary(void* buffer, LONG count, LONG* countRead, bool discardRest) override;

  [[nodiscard]] HRESULT PutChar(char ch, bool sendEnd) override;
  [[nodiscard]] HRESULT WriteBstr(BSTR text, LONG* countWritten, bool sendEnd) override;
  [[nodiscard]] HRESULT WriteSafeArray(SAFEARRAY* bytes, LONG count, LONG* countWritten, bool sendEnd) override;
  [[nodiscard]] HRESULT WriteString(const char* text, LONG* countWritten, bool sendEnd) override;
  [[nodiscard]] HRESULT WriteBytes(const void* data, LONG count, LONG* countWritten, bool sendEnd) override;

  // Reads and drops the rest of the message, unless the last fetch failed (see fetchFailed_).
  [[nodiscard]] HRESULT DiscardInput() override;
  [[nodiscard]] HRESULT Flush(bool sendEnd) override;
  // Capacities below 1 are refused with the allocation message and change nothing.
  [[nodiscard]] HRESULT SetBufferSize(LONG which, LONG capacity) override;
  [[nodiscard]] HRESULT GetReadBufferSize(LONG* capacity) override;
  [[nodiscard]] HRESULT GetWriteBufferSize(LONG* capacity) override;
  bool GetByteSwap() override { return byteSwap_; }
  [[nodiscard]] HRESULT SetByteSwap(bool swap) override {
    byteSwap_ = swap;
    return S_OK;
  }
  // Frees the byte areas. Afterwards reads, writes and flushes of pending bytes give
  // E_UNEXPECTED; the object itself is deleted by its owner.
  [[nodiscard]] HRESULT Destroy() override;

  // The session copies its termination sequences in whenever they change. A new read sequence
  // applies from the next fetch. The write area is regrown so that the new write sequence
  // always fits behind a full buffer; the bytes already collected are kept.
  [[nodiscard]] HRESULT SetReadTermination(std::string_view sequence);
  [[nodiscard]] HRESULT SetWriteTermination(std::string_view sequence);
  const std::string& ReadTermination() const { return readTermination_; }
  const std::string& WriteTermination() const { return writeTermination_; }

  // Allocates both areas with the given capacities (used by CreateInstrBuffer).
  [[nodiscard]] HRESULT AllocateAreas(LONG readCapacity, LONG writeCapacity);

 private:
  [[nodiscard]] HRESULT Fetch();
  // Copies up to count available bytes (fetching as needed) into dest; *copied is always set.
  [[nodiscard]] HRESULT ReadAvailable(char* dest, LONG count, LONG* copied);
  // MoreData while bytes are available or the message goes on, else S_OK.
  [[nodiscard]] HRESULT ReadStatus() const { return (available_ > 0 || !endSeen_) ? MoreData : S_OK; }
  [[nodiscard]] HRESULT Append(const char* data, LONG count, LONG* countWritten, bool sendEnd);
  [[nodiscard]] HRESULT WriteChunk(LONG total, bool restoreSendEnd);
  void ClearRead();
  [[nodiscard]] HRESULT ReplaceWriteArea(LONG capacity, std::size_t terminationLength);

  ILowLevelIo* io_;
  errors::IErrorReporter* reporter_;
  std::unique_ptr<char[]> readBuffer_;
  // Allocated with room for the write termination sequence behind writeCapacity_ bytes.
  std::unique_ptr<char[]> writeBuffer_;
  LONG readCapacity_ = 0;
  LONG writeCapacity_ = 0;
  // Bytes of the last fetch from readPosition_ on; the termination sequence hidden at the end of
  // a message is counted here but not in available_.
  LONG notConsumed_ = 0;
  LONG available_ = 0;
  LONG writeCount_ = 0;
  LONG readPosition_ = 0;
  bool endSeen_ = true;
  bool endSeenAtFetch_ = true;
  bool fetchFailed_ = false;  // the last fetch failed: DiscardInput does not wait for the rest
  std::string writeTermination_{kDefaultTermination};
  std::string readTermination_{kDefaultTermination};
  bool byteSwap_ = true;
};

// Creates a session's instrument buffer: the given termination sequences, both capacities
// kDefaultInstrBufferCapacity, END seen, byte swapping on. When the buffer cannot be created,
// "Failed to create the formatted I/O read and write buffers." is reported here (the caller
// only returns the code). Null io, reporter or out: E_POINTER.
[[nodiscard]] HRESULT CreateInstrBuffer(ILowLevelIo* io, errors::IErrorReporter* reporter,
                                        std::string_view readTermination, std::string_view writeTermination,
                                        std::unique_ptr<CInstrBuffer>* out);

}  // namespace halvx::io
