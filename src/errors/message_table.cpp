// The 46 messages of the driver with their result codes and help contexts, and their formatting.
#include "errors/message_table.h"

#include <array>

#include "errors/message_ids.h"
#include "halvx/result_codes.h"

namespace halvx::errors {
namespace {

// I/O and model messages (42-44) and the trigger message (45) point into the help file.
constexpr DWORD kIoHelpContext = 16;
// The only entry with this help context is the trigger message. All others use 0 or
// kIoHelpContext.
constexpr DWORD kTriggerHelpContext = 3;

// There is one entry per id, in id order. Each entry holds a text with %1 to %9 inserts, a result
// code and a help context. The element count is fixed by kMessageCount, so adding a message needs
// a new id, a new count and an entry in matching order.
constexpr std::array<MessageEntry, kMessageCount> kMessages{{
    {kMsgSuccess, "Halvex: Success.", S_OK, 0},
    {kMsgCannotRecover, "Halvex: Unrecoverable failure.", E_IVI_CANNOT_RECOVER, 0},
    {kMsgInstrumentStatus, "Halvex: Instrument error detected.  Use ErrorQuery() to determine error(s).",
     E_IVI_INSTRUMENT_STATUS, 0},
    {kMsgCannotOpenFile, "Halvex: Cannot open file.", E_IVI_CANNOT_OPEN_FILE, 0},
    {kMsgReadingFile, "Halvex: Error reading file.", E_IVI_READING_FILE, 0},
    {kMsgWritingFile, "Halvex: Error writing file.", E_IVI_WRITING_FILE, 0},
    {kMsgInvalidPathName, "Halvex: The path name is invalid.", E_IVI_INVALID_PATHNAME, 0},
    {kMsgInvalidValue, "Halvex: Invalid value '%1' for method '%2', parameter '%3'.", E_IVI_INVALID_VALUE, 0},
    {kMsgFunctionNotSupported, "Halvex: Does not support this class-compliant feature: method '%1'.",
     E_IVI_FUNCTION_NOT_SUPPORTED, 0},
    {kMsgAttributeNotSupported, "Halvex: Does not support this class-compliant feature: property '%1'.",
     E_IVI_ATTRIBUTE_NOT_SUPPORTED, 0},
    {kMsgValueNotSupported,
     "Halvex: Does not support this class-compliant feature: Enumeration value '%1' passed as the value for "
     "parameter '%2' in method '%3'.",
     E_IVI_VALUE_NOT_SUPPORTED, 0},
    {kMsgNotInitialized, "Halvex: A connection to the instrument has not been established.", E_IVI_NOT_INITIALIZED, 0},
    {kMsgUnknownChannelName, "Halvex: Unknown channel name.", E_IVI_UNKNOWN_CHANNEL_NAME, 0},
    {kMsgTooManyOpenFiles, "Halvex: Too many files are opened.", E_IVI_TOO_MANY_OPEN_FILES, 0},
    {kMsgChannelNameRequired, "Halvex: A channel name is required.", E_IVI_CHANNEL_NAME_REQUIRED, 0},
    {kMsgMissingOptionName, "Halvex: The option string is missing an option name.", E_IVI_MISSING_OPTION_NAME, 0},
    {kMsgMissingOptionValue, "Halvex: The option string is missing an option value.", E_IVI_MISSING_OPTION_VALUE, 0},
    {kMsgBadOptionName, "Halvex: The '%1' name in the option string is unknown.", E_IVI_BAD_OPTION_NAME, 0},
    {kMsgBadOptionValue, "Halvex: The '%1' value in the option string is unknown.", E_IVI_BAD_OPTION_VALUE, 0},
    {kMsgOutOfMemory, "Halvex: Could not allocate necessary memory.", E_IVI_OUT_OF_MEMORY, 0},
    {kMsgOperationPending, "Halvex: Operation in progress.", E_IVI_OPERATION_PENDING, 0},
    {kMsgNullPointer, "Halvex: Null pointer passed for method '%1', parameter '%2'.", E_IVI_NULL_POINTER, 0},
    {kMsgUnexpectedResponse, "Halvex: Unexpected response from the instrument.", E_IVI_UNEXPECTED_RESPONSE, 0},
    {kMsgFileNotFound, "Halvex: File not found.", E_IVI_FILE_NOT_FOUND, 0},
    {kMsgInvalidFileFormat, "Halvex: Invalid file format.", E_IVI_INVALID_FILE_FORMAT, 0},
    {kMsgStatusNotAvailable, "Halvex: The instrument status is not available.", E_IVI_STATUS_NOT_AVAILABLE, 0},
    {kMsgIdQueryFailed, "Halvex: Instrument ID query failed.", E_IVI_ID_QUERY_FAILED, 0},
    {kMsgResetFailed, "Halvex: Instrument reset failed.", E_IVI_RESET_FAILED, 0},
    {kMsgResourceUnknown, "Halvex: Unknown resource.", E_IVI_RESOURCE_UNKNOWN, 0},
    {kMsgAlreadyInitialized, "Halvex: The driver is already initialized.", E_IVI_ALREADY_INITIALIZED, 0},
    {kMsgSimulationStateUnchangeable, "Halvex: The simulation state cannot be changed.",
     E_IVI_SIMULATION_STATE_UNCHANGEABLE, 0},
    {kMsgInvalidNumberOfLevelsInSelector,
     "Halvex: The number of levels in the selector is not valid for the '%1' repeated capability.",
     E_IVI_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR, 0},
    {kMsgInvalidRangeInSelector, "Halvex: The range '%1' is not valid for the repeated capability '%2'.",
     E_IVI_INVALID_RANGE_IN_SELECTOR, 0},
    {kMsgUnknownNameInSelector, "Halvex: Unknown name in selector.", E_IVI_UNKNOWN_NAME_IN_SELECTOR, 0},
    {kMsgBadlyFormedSelector, "Halvex: The repeated capability selector is badly-formed.", E_IVI_BADLY_FORMED_SELECTOR,
     0},
    {kMsgUnknownPhysicalIdentifier, "Halvex: Unknown physical repeated capability selector.",
     E_IVI_UNKNOWN_PHYSICAL_IDENTIFIER, 0},
    {kMsgIdQueryNotSupported, "Halvex: ID Query is not supported by this instrument.", S_IVI_NSUP_ID_QUERY, 0},
    {kMsgResetNotSupported, "Halvex: Reset is not supported by this instrument.", S_IVI_NSUP_RESET, 0},
    {kMsgSelfTestNotSupported, "Halvex: Self test is not supported by this instrument.", S_IVI_NSUP_SELF_TEST, 0},
    {kMsgErrorQueryNotSupported, "Halvex: Error query is not supported by this instrument.", S_IVI_NSUP_ERROR_QUERY, 0},
    {kMsgRevisionQueryNotSupported, "Halvex: Firmware revision query is not supported by this instrument.",
     S_IVI_NSUP_REV_QUERY, 0},
    {kMsgIoGeneral, "Halvex: I/O error: %1.", E_HALVEX_IO_GENERAL, kIoHelpContext},
    {kMsgIoTimeout, "Halvex: I/O timeout error: %1.", E_HALVEX_IO_TIMEOUT, kIoHelpContext},
    {kMsgModelNotSupported, "Halvex: Instrument model does not support this feature: %1.", E_HALVEX_MODEL_NOT_SUPPORTED,
     kIoHelpContext},
    {kMsgTriggerNotSoftware, "Halvex: The trigger source is not set to software trigger.",
     E_IVIDCPWR_TRIGGER_NOT_SOFTWARE, kTriggerHelpContext},
    {kMsgSafetyEnvelope, "Halvex: %1.", E_HALVEX_SAFETY_ENVELOPE, 0},
}};

// Lookups index the table directly, so its order must follow the ids.
constexpr bool IdsInOrder() {
  // Checks at compile time that each entry's id equals its position plus one.
  for (int i = 0; i < kMessageCount; ++i)
    if (kMessages[i].id != i + 1) return false;
  return true;
}
// Reordering or skipping an id stops the build instead of breaking lookups at run time.
static_assert(IdsInOrder(), "message table out of id order");

// Matches the six characters that isspace accepts in the "C" locale, and it can be evaluated at
// compile time.
constexpr bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

// Returns a view of the static table, valid for the whole run of the program.
std::span<const MessageEntry> DriverMessageTable() { return kMessages; }

// The fast path indexes the table directly when the entry at id minus one carries that id. Other
// tables fall back to a scan, which returns the first match in table order. An id not found gives
// nullptr. Example: id 5 in the ordered table returns table[4] without scanning.
const MessageEntry* FindMessage(std::span<const MessageEntry> table, int id) {
  if (id >= 1 && static_cast<std::size_t>(id) <= table.size() && table[id - 1].id == id) return &table[id - 1];
  for (const MessageEntry& entry : table)
    if (entry.id == id) return &entry;
  return nullptr;
}

MessageCode LookupMessageCode(int id) {
  // Reads the driver's own table, not any table given to the constructor. An id of 0, or one above
  // kMessageCount, gives E_UNEXPECTED with help context 0.
  if (id < 1 || id > kMessageCount) return {E_UNEXPECTED, 0};
  return {kMessages[id - 1].code, kMessages[id - 1].helpContext};
}

// Replaces %1 to %9 with inserts[n-1], turns %% into %, and copies any other % unchanged. On
// failure it clears out, sets *reason and returns false, so reason is written only then. Example:
// "'%1' is %%" with insert "x" gives "'x' is %".
bool FormatMessageText(std::string_view text, InsertList inserts, std::string* out, std::string_view* reason) {
  out->clear();
  // Reserves enough for each insert used once. A text using an insert twice simply makes the
  // string grow.
  std::size_t size = text.size();
  for (std::string_view insert : inserts) size += insert.size();
  out->reserve(size);

  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A % that ends the text has no digit after it and is copied as is.
    if (c != '%' || i + 1 == text.size()) {
      out->push_back(c);
      continue;
    }
    const char next = text[i + 1];
    if (next >= '1' && next <= '9') {
      // '1' maps to index 0 and '9' to index 8. There is no two-digit insert, so "%10" is insert 1
      // followed by '0'.
      const std::size_t index = static_cast<std::size_t>(next - '1');
      // Example: "%3" with two inserts fails here, leaving out empty.
      if (index >= inserts.size()) {
        out->clear();
        *reason = "The message uses an insert that was not supplied.";
        return false;
      }
      // An insert containing "%1" therefore appears literally in the result.
      out->append(inserts[index]);  // inserted text is never read for inserts again
      ++i;
    } else if (next == '%') {
      out->push_back('%');
      ++i;
    } else {
      // For "%x" or "%0", only the % is copied here. The next character is copied on the next
      // pass.
      out->push_back(c);
    }
  }

  // Table texts end with a line break; trimming also drops white space an insert brought to an end.
  std::size_t end = out->size();
  while (end > 0 && IsSpace((*out)[end - 1])) --end;
  // Trims trailing space after all inserts are placed. For example, "  Halvex: x \n" ends up as
  // "Halvex: x".
  out->resize(end);
  std::size_t begin = 0;
  while (begin < out->size() && IsSpace((*out)[begin])) ++begin;
  // Trims leading space too, so the result can be empty when the text and inserts are all space.
  out->erase(0, begin);
  return true;
}

}  // namespace halvx::errors
