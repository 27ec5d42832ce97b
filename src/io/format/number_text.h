// Locale-independent printf-style text for the format engine: integers, reals, characters and
// strings with the printf flags "-", "+", " ", "0", a field width and a precision.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvx::io {

// Directive text is built here: small texts stay on the stack.
class TextBuffer {
 public:
  void Clear() {
    size_ = 0;
    heap_.clear();
  }
  void Append(std::string_view text);
  void Append(char c) { Append(std::string_view(&c, 1)); }
  void AppendFill(char c, std::size_t count);
  const char* Data() const { return heap_.empty() ? small_.data() : heap_.data(); }
  std::size_t Size() const { return size_; }
  std::string_view View() const { return {Data(), size_}; }

 private:
  std::array<char, 256> small_;  // uninitialized: only [0, size_) is ever read
  std::string heap_;             // used once the text outgrows small_
  std::size_t size_ = 0;
};

// Flags, width and precision of one printf conversion; -1 means not given.
struct PrintSpec {
  bool minus = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  int width = -1;
  int precision = -1;
};

// Widths and precisions beyond this are refused by the engine (a "*" can carry any int).
inline constexpr int kMaxFieldWidth = 4096;

// The digits of an unsigned integer: printf's "u", "o", "x" and "X".
enum class Radix : std::uint8_t { kDecimal, kOctal, kHex, kHexUpper };
// printf's "f", "e", "E", "g" and "G".
enum class RealStyle : std::uint8_t { kFixed, kExponent, kExponentUpper, kGeneral, kGeneralUpper };

void AppendSigned(TextBuffer* out, std::int64_t value, const PrintSpec& spec);
void AppendUnsigned(TextBuffer* out, std::uint64_t value, Radix radix, const PrintSpec& spec);
void AppendReal(TextBuffer* out, double value, RealStyle style, const PrintSpec& spec);
// %c and %s: "-" and width; a precision truncates strings.
void AppendChar(TextBuffer* out, char c, const PrintSpec& spec);
void AppendString(TextBuffer* out, std::string_view text, const PrintSpec& spec);

}  // namespace halvx::io
