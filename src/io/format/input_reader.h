// InputReader: the input side's view of its byte source. Characters one at a time with
// push-back, bulk and binary reads, and the end of the message remembered, because a read after
// the end would start the instrument's next message.
#pragma once

#include <cstddef>

#include "halvx/com/hresult.h"
#include "io/format/io_buffer.h"

namespace halvx::io {

class InputReader {
 public:
  explicit InputReader(IIoBuffer* source) : source_(source) {}

  // One character. *got is false when the message had nothing left (then, and after the last
  // character, Ended() is true and no further read reaches the source). Returns a failure of the
  // source or S_OK.
  [[nodiscard]] HRESULT Next(char* c, bool* got);
  // Returns the character that the last Next delivered to the source; the message then
  // continues with it.
  [[nodiscard]] HRESULT PushBack();
  // Up to count bytes, fewer only at the end of the message; *got receives the number read.
  // Binary reads bypass termination handling; text reads do not.
  [[nodiscard]] HRESULT ReadText(char* dest, std::size_t count, std::size_t* got);
  [[nodiscard]] HRESULT ReadBinary(void* dest, std::size_t count, std::size_t* got);
  // Reads and drops count bytes (binary: true for block data), or the whole rest of the
  // message when count is kToEnd.
  static constexpr std::size_t kToEnd = static_cast<std::size_t>(-1);
  [[nodiscard]] HRESULT Skip(std::size_t count, bool binary);

  bool Ended() const { return ended_; }
  // Whether any character of the message has been read yet.
  bool Started() const { return started_; }
  // The read status of the engine: MoreData while the message continues.
  [[nodiscard]] HRESULT Status() const;
  IIoBuffer* Source() const { return source_; }

 private:
  [[nodiscard]] HRESULT Bulk(void* dest, std::size_t count, std::size_t* got, bool binary);

  IIoBuffer* source_;
  bool ended_ = false;
  bool canPushBack_ = false;
  bool started_ = false;
};

// White space and digits as in the POSIX locale, independent of the process locale.
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Skips white space; *c is the first other character (*got false at the end of the message).
[[nodiscard]] HRESULT SkipSpace(InputReader& in, char* c, bool* got);

// Blanks that may follow the last directive of a reply read whole: space, tab, CR, LF.
inline bool IsTrailingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace halvx::io
