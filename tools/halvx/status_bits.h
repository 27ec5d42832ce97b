// The names of the status registers' bits (status byte, standard event, operation, questionable):
// one table for every command that decodes a register.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvx::cli {

// 16 names per register, null for a bit without a name: "QUES questionable summary" ...
using BitNames = const char* const (&)[16];

BitNames StatusByteBits();
BitNames StandardEventBits();
BitNames OperationBits();
BitNames QuestionableBits();

// The bits set in value, low to high, by name ("bit 9" for one without a name).
struct SetBit {
  int bit;
  std::string name;
};
std::vector<SetBit> DecodeBits(std::int32_t value, BitNames names);
// "72 = QUES questionable summary | MSS master summary", or "0".
std::string DecodedText(std::int32_t value, BitNames names);

}  // namespace halvx::cli
