// SCPI error numbers the emulator reports, their standard texts and classes, and the exception
// that carries one out of the parser and the command handlers.
#pragma once

#include <span>
#include <stdexcept>
#include <string_view>

namespace halvx::sim {

// The standard SCPI-1999 / IEEE 488.2 error numbers used by the emulator.
enum class ScpiError : int {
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

// The class of an error, by its range of numbers: it decides the event bit it sets and whether
// the rest of a program message still runs.
enum class ScpiErrorClass {
  kNone,             // 0
  kCommand,          // -100..-199: the message is not understood
  kExecution,        // -200..-299: understood, not carried out
  kDeviceDependent,  // -300..-399 (and device-specific positive numbers)
  kQuery,            // -400..-499: the message exchange protocol was broken
};

struct ScpiErrorInfo {
  ScpiError code;
  std::string_view text;
};

// Every error the emulator knows, with its standard text: the one table of numbers and texts.
std::span<const ScpiErrorInfo> AllScpiErrors();

// The standard text of an error number ("Undefined header"); "Unknown error" for others.
std::string_view ScpiErrorText(ScpiError code);
ScpiErrorClass ClassOf(ScpiError code);
constexpr int Number(ScpiError code) { return static_cast<int>(code); }

// Thrown inside the emulator's parser and command handlers; caught where a message is executed.
class ScpiException : public std::runtime_error {
 public:
  explicit ScpiException(ScpiError code) : std::runtime_error("SCPI error"), code_(code) {}
  ScpiError Code() const { return code_; }

 private:
  ScpiError code_;
};

[[noreturn]] inline void Fail(ScpiError code) { throw ScpiException(code); }

}  // namespace halvx::sim
