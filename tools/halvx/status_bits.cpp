// The status registers' bit names, and decoding a register's value by them.
#include "status_bits.h"

namespace halvx::cli {
namespace {

// Each table has 16 entries; an initializer list that stops short leaves the remaining entries
// null, and DecodeBits prints those as "bit N". Bits 0 and 1 of the status byte are null here, so
// they come out as "bit 0" and "bit 1".
constexpr const char* kStatusByteBits[16] = {nullptr,
                                             nullptr,
                                             "EAV error available",
                                             "QUES questionable summary",
                                             "MAV message available",
                                             "ESB event summary",
                                             "MSS master summary",
                                             "OPER operation summary"};
// Only bits 0 to 7 of the standard event register have names; bits 8 to 15 are left null.
constexpr const char* kEventBits[16] = {"OPC operation complete",     "RQC request control", "QYE query error",
                                        "DDE device-dependent error", "EXE execution error", "CME command error",
                                        "URQ user request",           "PON power on"};
// In the operation register only bits 5, 8 and 10 are named.
constexpr const char* kOperationBits[16] = {nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            "WTG waiting for trigger",
                                            nullptr,
                                            nullptr,
                                            "CV constant voltage",
                                            nullptr,
                                            "CC constant current"};
// Bits 0 and 1 here are the same ones RunProtection tests directly with masks 1 and 2.
constexpr const char* kQuestionableBits[16] = {"OV over-voltage", "OC over-current", nullptr, nullptr, nullptr,
                                               nullptr,           nullptr,           nullptr, nullptr, "WDOG watchdog"};

}  // namespace

// Each accessor returns a reference to the whole static array, so BitNames keeps its length of 16
// and any bit from 0 to 15 can be indexed.
BitNames StatusByteBits() { return kStatusByteBits; }
BitNames StandardEventBits() { return kEventBits; }
BitNames OperationBits() { return kOperationBits; }
BitNames QuestionableBits() { return kQuestionableBits; }

std::vector<SetBit> DecodeBits(std::int32_t value, BitNames names) {
  std::vector<SetBit> bits;
  for (int bit = 0; bit < 16; ++bit) {
    // Only bits 0 to 15 are tested, so higher bits of value are dropped, and a negative value such
    // as -1 decodes as all 16 bits set.
    if (!(value & (1 << bit))) continue;
    bits.push_back({bit, names[bit] ? names[bit] : "bit " + std::to_string(bit)});
  }
  return bits;
}

std::string DecodedText(std::int32_t value, BitNames names) {
  std::string text = std::to_string(value);
  const std::vector<SetBit> bits = DecodeBits(value, names);
  // For example, 40 has bits 3 and 5 set, so it gives "40 = QUES questionable summary | ESB event
  // summary".
  for (std::size_t i = 0; i < bits.size(); ++i) text += (i == 0 ? " = " : " | ") + bits[i].name;
  return text;
}

}  // namespace halvx::cli
