// A scripted ILowLevelIo: plays input segments in chosen chunk sizes, with or without END, and
// records every read request, every write (bytes and the send-END setting at write time) and
// every change of the two session settings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "halvx/result_codes.h"
#include "io/buffer/low_level_io.h"

namespace halvx::io::testing {

// What a read returns when the script has nothing left: the instrument stays silent.
inline constexpr HRESULT kTimedOut = E_HALVEX_IO_TIMEOUT;

class ScriptedLowLevelIo final : public ILowLevelIo {
 public:
  struct Segment {
    std::string bytes;
    bool end = true;  // END comes with the segment's last byte
  };
  struct Request {
    LONG count;
    LONG timeout;
  };
  struct Written {
    std::string bytes;
    bool end;  // the send-END setting when the write happened
  };

  void Reply(std::string bytes, bool end = true) { input.push_back({std::move(bytes), end}); }
  // Everything written, concatenated.
  std::string AllWritten() const {
    std::string all;
    for (const Written& w : writes) all += w.bytes;
    return all;
  }

  // Script.
  std::deque<Segment> input;
  std::size_t chunk = std::numeric_limits<std::size_t>::max();  // at most this many bytes per read
  bool termCharEndsReads = false;                        // while enabled, a '\n' ends a read with S_OK, as on a socket
  LONG acceptAtMost = std::numeric_limits<LONG>::max();  // bytes taken per write
  HRESULT failWritesWith = S_OK;

  // Session settings and records.
  bool termCharEnabled = true;
  bool sendEndEnabled = true;
  std::vector<bool> termCharSets, sendEndSets;
  std::vector<Request> reads;  // reads into a caller buffer
  std::vector<LONG> stringReads;
  std::vector<Written> writes;

  HRESULT SetTerminationCharacterEnabled(bool enabled) override {
    termCharSets.push_back(enabled);
    termCharEnabled = enabled;
    return S_OK;
  }
  HRESULT GetTerminationCharacterEnabled(bool* enabled) override {
    *enabled = termCharEnabled;
    return S_OK;
  }
  HRESULT SetSendEndEnabled(bool enabled) override {
    sendEndSets.push_back(enabled);
    sendEndEnabled = enabled;
    return S_OK;
  }
  HRESULT GetSendEndEnabled(bool* enabled) override {
    *enabled = sendEndEnabled;
    return S_OK;
  }

  HRESULT LowLevelRead(SAFEARRAY**, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelRead(BYTE*, LONG, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelReadNoPoll(SAFEARRAY**, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelReadNoPoll(BYTE* buffer, LONG count, LONG* countRead, LONG timeout) override {
    reads.push_back({count, timeout});
    std::string got;
    const HRESULT hr = Take(count, &got);
    std::copy(got.begin(), got.end(), buffer);
    *countRead = static_cast<LONG>(got.size());
    return hr;
  }
  HRESULT LowLevelReadString(BSTR*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelReadString(std::string*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelReadStringNoPoll(BSTR* text, LONG count, LONG) override {
    stringReads.push_back(count);
    std::string got;
    const HRESULT hr = Take(count, &got);
    *text = SysAllocStringByteLen(got.data(), static_cast<UINT>(got.size()));
    return hr;
  }
  HRESULT LowLevelReadStringNoPoll(std::string*, LONG, LONG) override { return E_NOTIMPL; }

  HRESULT LowLevelWrite(SAFEARRAY*, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWrite(const BYTE*, LONG, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWriteNoPoll(SAFEARRAY*, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWriteNoPoll(const BYTE* buffer, LONG count, LONG* countWritten, LONG) override {
    *countWritten = 0;
    if (FAILED(failWritesWith)) return failWritesWith;
    const LONG n = std::min(count, acceptAtMost);
    writes.push_back({std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n)),
                      sendEndEnabled && n == count});
    *countWritten = n;
    return S_OK;
  }
  HRESULT LowLevelWriteString(BSTR, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWriteString(const std::string&, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWriteStringNoPoll(BSTR, LONG*, LONG) override { return E_NOTIMPL; }
  HRESULT LowLevelWriteStringNoPoll(const std::string&, LONG*, LONG) override { return E_NOTIMPL; }

 private:
  // One read: at most count and chunk bytes of the front segment.
  HRESULT Take(LONG count, std::string* out) {
    if (input.empty()) return kTimedOut;
    const Segment& segment = input.front();
    std::size_t n =
        std::min({static_cast<std::size_t>(std::max<LONG>(count, 0)), chunk, segment.bytes.size() - offset_});
    bool endedByTermChar = false;
    if (termCharEnabled && termCharEndsReads) {
      const std::size_t at = segment.bytes.find('\n', offset_);
      if (at != std::string::npos && at < offset_ + n) {
        n = at - offset_ + 1;
        endedByTermChar = true;
      }
    }
    out->assign(segment.bytes, offset_, n);
    offset_ += n;
    if (offset_ == segment.bytes.size()) {
      const bool end = segment.end;
      input.pop_front();
      offset_ = 0;
      return end || endedByTermChar ? S_OK : MoreData;
    }
    return endedByTermChar ? S_OK : MoreData;
  }

  std::size_t offset_ = 0;
};

}  // namespace halvx::io::testing
