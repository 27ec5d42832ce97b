// Text helpers of option-string and DriverSetup parsing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvx::session {

using NameValuePairs = std::vector<std::pair<std::string, std::string>>;

std::string_view TrimWhitespace(std::string_view s);
std::string ToLowerAscii(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// "true", "VI_TRUE", "1" / "false", "VI_FALSE", "0" (ignoring case); anything else is no boolean.
std::optional<bool> ParseBooleanWord(std::string_view value);

// Reads an integer as atoi does: leading white space, an optional sign, the leading digits;
// unreadable text gives 0. Saturates instead of overflowing.
int AtoiLike(std::string_view s);

// "IoTimeout" value: whole milliseconds from 1 to 2147483647, blanks around allowed; nothing else.
inline constexpr std::string_view kIoTimeoutOption = "IoTimeout";
std::optional<std::int32_t> ParseIoTimeoutMs(std::string_view value);

// Successive non-overlapping matches of "[^,=]+=[^,=]+", each split at its "=" and trimmed.
// A later pair replaces the value of an earlier one with the same name (names compare exactly);
// the pairs keep the order in which their names first appeared.
NameValuePairs ParseNameValuePairs(std::string_view text);

// Splits an option string at its DriverSetup keyword (any letter case): the options before it and
// the DriverSetup text after it (everything to the end of the string).
struct OptionStringParts {
  std::string_view options;
  std::optional<std::string_view> driverSetup;
};
OptionStringParts SplitDriverSetup(std::string_view optionString);

// The IDN reply's four fields: runs of commas count as one separator, fields are trimmed.
struct IdentityFields {
  std::string manufacturer, model, serialNumber, firmwareRevision;
};
IdentityFields SplitIdentityReply(std::string_view reply);

}  // namespace halvx::session
