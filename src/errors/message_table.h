// The driver's message table (ids 1 to 46: text, result code, help context) and the formatting
// of an entry with its inserts.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "errors/error_reporter.h"
#include "halvx/com/hresult.h"

namespace halvx::errors {

struct MessageEntry {
  int id;
  // Inserts are written %1 to %9 and filled in order; "%%" stands for one percent sign.
  std::string_view text;
  HRESULT code;
  DWORD helpContext;
};

inline constexpr int kMessageCount = 46;

// The driver's own table: ids 1 to 46 in order.
std::span<const MessageEntry> DriverMessageTable();

// The entry with this id, or null when the table has none.
const MessageEntry* FindMessage(std::span<const MessageEntry> table, int id);

struct MessageCode {
  HRESULT code;
  DWORD helpContext;
};

// The driver's code and help context of a message; any id outside 1 to 46 is E_UNEXPECTED with
// help context 0, whatever text a message table may hold for it.
MessageCode LookupMessageCode(int id);

// Fills *out with text, its inserts substituted, trimmed of white space at both ends. An insert
// the message uses but the caller did not give makes the formatting fail: returns false, *out
// is empty and *reason says why.
bool FormatMessageText(std::string_view text, InsertList inserts, std::string* out, std::string_view* reason);

}  // namespace halvx::errors
