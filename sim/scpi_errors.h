// SCPI error numbers the emulator reports, their standard texts, and the exception that carries one.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace halvx::sim {

// The standard SCPI-1999 / IEEE 488.2 error numbers used by the emulator.
enum ScpiError : int {
  kNoError = 0,
  kCommandError = -100,
  kInvalidCharacter = -101,
  kSyntaxError = -102,
  kInvalidSeparator = -103,
  kDataTypeError = -104,
  kParameterNotAllowed = -108,
  kMissingParameter = -109,
  kHeaderSeparatorError = -111,
  kProgramMnemonicTooLong = -112,
  kUndefinedHeader = -113,
  kHeaderSuffixOutOfRange = -114,
  kNumericDataError = -120,
  kInvalidCharacterInNumber = -121,
  kExponentTooLarge = -123,
  kTooManyDigits = -124,
  kNumericDataNotAllowed = -128,
  kInvalidSuffix = -131,
  kSuffixNotAllowed = -138,
  kInvalidCharacterData = -141,
  kCharacterDataTooLong = -144,
  kCharacterDataNotAllowed = -148,
  kInvalidStringData = -151,
  kStringDataNotAllowed = -158,
  kInvalidBlockData = -161,
  kBlockDataNotAllowed = -168,
  kExecutionError = -200,
  kTriggerIgnored = -211,
  kInitIgnored = -213,
  kSettingsConflict = -221,
  kDataOutOfRange = -222,
  kIllegalParameterValue = -224,
  kHardwareError = -240,
  kQueueOverflow = -350,
  kInputBufferOverrun = -363,
  kQueryInterrupted = -410,
  kQueryUnterminated = -420,
  kQueryDeadlocked = -430,
};

// The standard text of an error number ("Undefined header"); "Unknown error" for others.
std::string_view ScpiErrorText(int code);

// The Standard Event Status Register bit an error sets: command error 0x20, execution error 0x10,
// device-dependent error 0x08, query error 0x04; 0 for "No error".
std::uint8_t ScpiErrorEsrBit(int code);

// Thrown inside the emulator's parser and command handlers; caught where a message is executed.
class ScpiException : public std::runtime_error {
 public:
  explicit ScpiException(int code) : std::runtime_error("SCPI error"), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

}  // namespace halvx::sim
