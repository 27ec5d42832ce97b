// The emulator's own SCPI program-message parser: splits a message into units (header, query
// mark, parameters) following IEEE 488.2 chapter 7. It knows nothing of the command set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace halvx::sim {

struct ScpiParam {
  enum class Kind { kNumeric, kCharacter, kString, kBlock };
  Kind kind = Kind::kNumeric;
  double number = 0.0;  // kNumeric: the value before any suffix multiplier
  std::string suffix;   // kNumeric: the unit suffix in upper case ("MV"), empty when absent
  std::string text;     // kCharacter: the mnemonic in upper case; kString, kBlock: the content
};

struct ScpiUnit {
  bool common = false;             // "*IDN?" and friends
  bool absolute = false;           // a leading ':' resets the path to the root
  bool query = false;              // the header ends with '?'
  std::vector<std::string> nodes;  // mnemonics in upper case, numeric suffixes kept ("OUTP1")
  std::vector<ScpiParam> params;
};

// Longest mnemonic accepted (IEEE 488.2 7.6.1.2): a longer one is error -112.
inline constexpr std::size_t kMaxMnemonicLength = 12;
// More parameters than this in one unit are refused (-108) rather than collected.
inline constexpr std::size_t kMaxParameters = 32;

class ScpiParser {
 public:
  explicit ScpiParser(std::string_view message) : text_(message) {}

  // Parses the next program message unit into `unit`. Returns false at the end of the message.
  // Throws ScpiException with a command error (-1xx) when the text is malformed; the caller then
  // abandons the rest of the message.
  [[nodiscard]] bool Next(ScpiUnit& unit);

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }
  void SkipWhite();
  std::string ReadMnemonic();
  void ReadHeader(ScpiUnit& unit);
  ScpiParam ReadParam();
  ScpiParam ReadDecimal();
  ScpiParam ReadNonDecimal();
  ScpiParam ReadString();
  ScpiParam ReadBlock();
  ScpiParam ReadCharacter();

  std::string_view text_;
  std::size_t pos_ = 0;
  bool first_ = true;
};

// Case-insensitive ASCII comparison and upper-casing, shared by the command tables.
std::string ToUpperAscii(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace halvx::sim
