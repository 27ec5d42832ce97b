// Standard texts of the SCPI error numbers and the event-status bit each sets.
#include "sim/scpi_errors.h"

namespace halvx::sim {

std::string_view ScpiErrorText(int code) {
  switch (code) {
    case kNoError: return "No error";
    case kCommandError: return "Command error";
    case kInvalidCharacter: return "Invalid character";
    case kSyntaxError: return "Syntax error";
    case kInvalidSeparator: return "Invalid separator";
    case kDataTypeError: return "Data type error";
    case kParameterNotAllowed: return "Parameter not allowed";
    case kMissingParameter: return "Missing parameter";
    case kHeaderSeparatorError: return "Header separator error";
    case kProgramMnemonicTooLong: return "Program mnemonic too long";
    case kUndefinedHeader: return "Undefined header";
    case kHeaderSuffixOutOfRange: return "Header suffix out of range";
    case kNumericDataError: return "Numeric data error";
    case kInvalidCharacterInNumber: return "Invalid character in number";
    case kExponentTooLarge: return "Exponent too large";
    case kTooManyDigits: return "Too many digits";
    case kNumericDataNotAllowed: return "Numeric data not allowed";
    case kInvalidSuffix: return "Invalid suffix";
    case kSuffixNotAllowed: return "Suffix not allowed";
    case kInvalidCharacterData: return "Invalid character data";
    case kCharacterDataTooLong: return "Character data too long";
    case kCharacterDataNotAllowed: return "Character data not allowed";
    case kInvalidStringData: return "Invalid string data";
    case kStringDataNotAllowed: return "String data not allowed";
    case kInvalidBlockData: return "Invalid block data";
    case kBlockDataNotAllowed: return "Block data not allowed";
    case kExecutionError: return "Execution error";
    case kTriggerIgnored: return "Trigger ignored";
    case kInitIgnored: return "Init ignored";
    case kSettingsConflict: return "Settings conflict";
    case kDataOutOfRange: return "Data out of range";
    case kIllegalParameterValue: return "Illegal parameter value";
    case kHardwareError: return "Hardware error";
    case kQueueOverflow: return "Queue overflow";
    case kInputBufferOverrun: return "Input buffer overrun";
    case kQueryInterrupted: return "Query INTERRUPTED";
    case kQueryUnterminated: return "Query UNTERMINATED";
    case kQueryDeadlocked: return "Query DEADLOCKED";
    default: return "Unknown error";
  }
}

std::uint8_t ScpiErrorEsrBit(int code) {
  if (code == kNoError) return 0;
  if (code <= -100 && code > -200) return 0x20;
  if (code <= -200 && code > -300) return 0x10;
  if (code <= -400 && code > -500) return 0x04;
  return 0x08;  // -300..-399 and device-specific positive numbers
}

}  // namespace halvx::sim
