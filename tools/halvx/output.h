// The results a command prints: an ordered tree of named values, shown as aligned text for
// people or as JSON for scripts (--json).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace halvx::cli {

struct Record;

// A value: nothing (null), text, a whole number, a real, a truth value, a record, or a list.
struct Value {
  std::variant<std::monostate, std::string, std::int64_t, double, bool, std::vector<std::pair<std::string, Value>>,
               std::vector<Value>>
      v;
  Value() = default;
  Value(std::string s) : v(std::move(s)) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(std::int64_t n) : v(n) {}
  Value(int n) : v(static_cast<std::int64_t>(n)) {}
  Value(double d) : v(d) {}
  Value(bool b) : v(b) {}
  Value(const Record& r);
  Value(std::vector<Value> list) : v(std::move(list)) {}
};

// Named values in insertion order; names are unique by convention of the caller.
struct Record {
  std::vector<std::pair<std::string, Value>> fields;
  Record& Add(std::string name, Value value) {
    fields.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

inline Value::Value(const Record& r) : v(r.fields) {}

// JSON text of a value: strings escaped (every control character, C1 included, as \u00XX; a
// byte outside valid UTF-8 as U+FFFD, so the output is always valid UTF-8), non-finite reals as
// null, reals with 15 significant digits.
std::string ToJson(const Value& value);
// Human text: "name  value" lines, nested records indented, lists one item a line; text values
// as TerminalText shows them.
std::string ToText(const Record& record);
// Text from the instrument or the driver as it may reach a terminal: control characters (C0,
// DEL, C1) and bytes outside valid UTF-8 as \xNN (line breaks and tabs as \n, \r, \t), the
// backslash doubled; valid UTF-8 stays. Nothing in it can move the cursor, recolour or retitle
// the terminal, or start a line of its own.
std::string TerminalText(std::string_view text);
// A message of the tool's own, whose line breaks are its own and whose instrument parts went
// through TerminalText already: line breaks and backslashes stay, every other control character
// and stray byte is written as \xNN, so the message is safe whatever else it holds.
std::string TerminalLines(std::string_view text);
// A status or result code as its 32 bits in hex: "0xBFFA0001".
std::string StatusHex(long long code);
// A real as people read it: the shortest of %.15g that round-trips well enough for a display.
std::string FormatReal(double d);

}  // namespace halvx::cli
