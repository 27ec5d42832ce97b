// Sequence::FromCsvText and FromCsvFile: the strict reader of a sequence file, every complaint
// with the line it is about.
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "halvx/result_codes.h"
#include "halvx/workbench.hpp"
#include "workbench/workbench_error.h"

namespace halvx::workbench {
namespace {

// 16 << 20 bytes, 16 MiB.
constexpr std::size_t kMaxFileBytes = 16u << 20;
// The header must name these columns in this order.
constexpr std::array<std::string_view, 4> kColumns{"voltage", "current", "dwell", "ramp"};
// The first three columns are required. The fourth, ramp, is optional.
constexpr std::size_t kRequiredColumns = 3;
constexpr std::string_view kHeaderShape = "voltage,current,dwell[,ramp]";
// A field is quoted in a message up to this many bytes.
constexpr std::size_t kShownField = 40;

// Only spaces and tabs count as blank. A field made only of blanks trims to empty.
std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // The length runs from the first to the last character that is not blank.
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// There is no quoting: every comma splits. "1,,2" gives three fields with an empty middle one, and
// a trailing comma gives an empty last field. The result always has at least one field.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(
        Trim(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// The names in kColumns are lowercase, and only ASCII A–Z is folded, so "Voltage" and "VOLTAGE"
// match "voltage".
bool SameName(std::string_view field, std::string_view name) {
  if (field.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = field[i] >= 'A' && field[i] <= 'Z' ? static_cast<char>(field[i] - 'A' + 'a') : field[i];
    if (c != name[i]) return false;
  }
  return true;
}

// A field as a message shows it: in quotes, control characters and bytes outside ASCII as \xNN,
// cut at kShownField bytes.
std::string Shown(std::string_view field) {
  std::string out = "'";
  for (std::size_t i = 0; i < field.size() && i < kShownField; ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    // Backslash and quote are escaped as well, so the quoted text can be read back without
    // ambiguity. A tab shows as \x09.
    if (c < 0x20 || c >= 0x7F || c == '\\' || c == '\'') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  // "..." is added only when bytes were cut.
  if (field.size() > kShownField) out += "...";
  return out + "'";
}

// A plain decimal number, all of the field: from_chars's grammar (no '+', no hex), finite.
bool ParseNumber(std::string_view field, double* value) {
  if (field.empty()) return false;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), *value);
  // The whole field must be used, so "1.5V" fails. A value out of range fails through ec. A value
  // that parses as infinity or NaN still fails the finite check.
  return ec == std::errc() && end == field.data() + field.size() && std::isfinite(*value);
}

}  // namespace

HRESULT Sequence::FromCsvText(std::string_view text, Sequence* sequence, std::string_view sourceName) {
  try {
    if (!sequence) return Fail(E_POINTER, "FromCsvText: sequence is null");
    // Messages start with this name, or "sequence" when none is given.
    const std::string source(sourceName.empty() ? std::string_view("sequence") : sourceName);
    std::size_t lineNo = 0;
    // Messages read "source:line: what", all with E_IVI_INVALID_FILE_FORMAT.
    auto complain = [&](std::size_t line, const std::string& what) {
      return Fail(E_IVI_INVALID_FILE_FORMAT, source + ":" + std::to_string(line) + ": " + what);
    };
    // A UTF-8 byte order mark is dropped, but only at the very start.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    std::size_t columns = 0;  // 0 until the header is read
    std::vector<Step> steps;
    // The test pos <= size lets a last line with no line break be read. Setting pos to size + 1
    // ends the loop after it.
    for (std::size_t pos = 0; pos <= text.size();) {
      const std::size_t nl = text.find('\n', pos);
      std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
      // A final line break ends the last line; it does not open one more.
      if (nl == std::string_view::npos && line.empty() && lineNo > 0) break;
      // Blank and comment lines are counted too, so the line numbers match the file.
      ++lineNo;
      // Only one trailing CR is removed, which accepts CRLF line endings.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      const std::string_view trimmed = Trim(line);
      // Blank lines and lines starting with '#' are skipped anywhere, before the header as well.
      if (trimmed.empty() || trimmed.front() == '#') continue;
      const std::vector<std::string_view> fields = SplitFields(trimmed);
      if (columns == 0) {
        // A header has three or four fields, each naming the column in that position.
        bool header = fields.size() >= kRequiredColumns && fields.size() <= kColumns.size();
        for (std::size_t i = 0; header && i < fields.size(); ++i) header = SameName(fields[i], kColumns[i]);
        if (!header)
          return complain(lineNo,
                          "the first line must be the header " + std::string(kHeaderShape) + ", not " + Shown(trimmed));
        columns = fields.size();
        continue;
      }
      // The message names the first missing column. With a 4-column header and 2 fields, it names
      // "dwell".
      if (fields.size() < columns)
        return complain(lineNo, "missing column " + std::string(kColumns[fields.size()]) + " (" +
                                    std::to_string(columns) + " expected, " + std::to_string(fields.size()) +
                                    " found)");
      if (fields.size() > columns)
        return complain(lineNo,
                        std::to_string(fields.size()) + " columns, but the header names " + std::to_string(columns));
      // ramp stays 0 under a 3-column header.
      double values[kColumns.size()] = {0, 0, 0, 0};
      for (std::size_t i = 0; i < columns; ++i) {
        const std::string name(kColumns[i]);
        if (fields[i].empty()) {
          // kRequiredColumns is also ramp's index, so only ramp may be empty.
          if (i == kRequiredColumns) continue;  // an empty ramp: no ramp
          return complain(lineNo, "missing value for " + name);
        }
        if (!ParseNumber(fields[i], &values[i]))
          return complain(lineNo, "bad number " + Shown(fields[i]) + " for " + name);
        if (values[i] < 0) return complain(lineNo, "negative " + name + " " + NumberText(values[i]));
      }
      steps.push_back(Step{values[0], values[1], values[2], values[3]});
    }
    if (columns == 0)
      return complain(std::max<std::size_t>(lineNo, 1),
                      "empty file: expected the header " + std::string(kHeaderShape) + " and at least one step");
    // A header with no step lines after it is refused.
    if (steps.empty()) return complain(lineNo, "no steps after the header");
    // *sequence changes only on success. Every failure leaves it as it was.
    sequence->steps_ = std::move(steps);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Sequence::FromCsvFile(const std::string& path, Sequence* sequence) {
  try {
    if (!sequence) return Fail(E_POINTER, "FromCsvFile: sequence is null");
    auto reason = [](int error) {
      char buffer[256];
      // The text returned by strerror_r is copied into a std::string before the buffer goes out of
      // scope.
      return std::string(::strerror_r(error, buffer, sizeof buffer));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      // Only ENOENT counts as file not found. Every other open error is "cannot open".
      return Fail(error == ENOENT ? E_IVI_FILE_NOT_FOUND : E_IVI_CANNOT_OPEN_FILE,
                  "cannot open the sequence file " + path + ": " + reason(error));
    }
    std::string text;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      // A read interrupted by a signal is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int error = errno;
        ::close(fd);
        return Fail(E_IVI_READING_FILE, "cannot read the sequence file " + path + ": " + reason(error));
      }
      if (n == 0) break;
      // The size is checked before appending, so text never grows past kMaxFileBytes.
      if (text.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
        ::close(fd);
        return Fail(E_IVI_INVALID_FILE_FORMAT,
                    "the sequence file " + path + " is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // The path becomes the source name in every parse message.
    return FromCsvText(text, sequence, path);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace halvx::workbench
