// The table of SCPI error numbers and texts, and the class of each number.
#include "sim/scpi_errors.h"

#include <array>

namespace halvx::sim {
namespace {

using enum ScpiError;

// The size must match the entries listed, since a larger size would silently pad the table with
// default-made entries. The order only decides the order in which AllScpiErrors lists them.
constexpr std::array<ScpiErrorInfo, 38> kErrors = {{
    {kNoError, "No error"},
    {kCommandError, "Command error"},
    {kInvalidCharacter, "Invalid character"},
    {kSyntaxError, "Syntax error"},
    {kInvalidSeparator, "Invalid separator"},
    {kDataTypeError, "Data type error"},
    {kParameterNotAllowed, "Parameter not allowed"},
    {kMissingParameter, "Missing parameter"},
    {kHeaderSeparatorError, "Header separator error"},
    {kProgramMnemonicTooLong, "Program mnemonic too long"},
    {kUndefinedHeader, "Undefined header"},
    {kHeaderSuffixOutOfRange, "Header suffix out of range"},
    {kNumericDataError, "Numeric data error"},
    {kInvalidCharacterInNumber, "Invalid character in number"},
    {kExponentTooLarge, "Exponent too large"},
    {kTooManyDigits, "Too many digits"},
    {kNumericDataNotAllowed, "Numeric data not allowed"},
    {kInvalidSuffix, "Invalid suffix"},
    {kSuffixNotAllowed, "Suffix not allowed"},
    {kInvalidCharacterData, "Invalid character data"},
    {kCharacterDataTooLong, "Character data too long"},
    {kCharacterDataNotAllowed, "Character data not allowed"},
    {kInvalidStringData, "Invalid string data"},
    {kStringDataNotAllowed, "String data not allowed"},
    {kInvalidBlockData, "Invalid block data"},
    {kBlockDataNotAllowed, "Block data not allowed"},
    {kExecutionError, "Execution error"},
    {kTriggerIgnored, "Trigger ignored"},
    {kInitIgnored, "Init ignored"},
    {kSettingsConflict, "Settings conflict"},
    {kDataOutOfRange, "Data out of range"},
    {kIllegalParameterValue, "Illegal parameter value"},
    {kHardwareError, "Hardware error"},
    {kQueueOverflow, "Queue overflow"},
    {kInputBufferOverrun, "Input buffer overrun"},
    {kQueryInterrupted, "Query INTERRUPTED"},
    {kQueryUnterminated, "Query UNTERMINATED"},
    {kQueryDeadlocked, "Query DEADLOCKED"},
}};

}  // namespace

// A view of the static table, valid for the whole run of the program.
std::span<const ScpiErrorInfo> AllScpiErrors() { return kErrors; }

// A linear search over the table; a code made from an int that is not listed, for example -999,
// gives "Unknown error".
std::string_view ScpiErrorText(ScpiError code) {
  for (const ScpiErrorInfo& e : kErrors) {
    if (e.code == code) return e.text;
  }
  return "Unknown error";
}

ScpiErrorClass ClassOf(ScpiError code) {
  // Classes are decided by number ranges, not by the table, so they work for unlisted codes too.
  const int n = Number(code);
  if (n == 0) return ScpiErrorClass::kNone;
  // -113 falls here (command), and -222 falls in the next range (execution).
  if (n <= -100 && n > -200) return ScpiErrorClass::kCommand;
  if (n <= -200 && n > -300) return ScpiErrorClass::kExecution;
  if (n <= -400 && n > -500) return ScpiErrorClass::kQuery;
  // Anything else, including -350, -363 and positive numbers, is device-dependent.
  return ScpiErrorClass::kDeviceDependent;
}

}  // namespace halvx::sim
