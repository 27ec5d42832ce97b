// ScanWhole: a reply is used only when its format describes all of it. Every row runs against
// the string source (end with the last character, and known only after it) and through the
// instrument buffer cut at every chunk size, in two read-area sizes, with END arriving with the
// termination character, with the termination character read on its own, or in an empty read
// after the last byte; each must give the same outcome and leave the same rest of the message.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "io/format/formatted_io.h"
#include "io_format/buffered_reply.h"
#include "io_format/scan_harness.h"
#include "io_format/string_source.h"

namespace halvx::io {
namespace {

using namespace std::string_view_literals;
using testing::BufferedReply;
using testing::Destinations;
using testing::EndArrives;
using testing::FakeResolver;
using testing::StatusText;
using testing::StringSource;

struct Row {
  std::string_view format;
  std::string_view reply;
  std::string_view dests;
  HRESULT status;
  std::string_view expected;  // destinations afterwards, see scan_harness.h
  // What the message still holds afterwards; nullopt: it has been read to its end.
  std::optional<std::string_view> rest;
};

std::string Visible(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (static_cast<unsigned char>(c) < 0x20)
      out += "\\x" + std::to_string(static_cast<unsigned char>(c));
    else
      out += c;
  }
  return out;
}

void Check(const Row& row, HRESULT status, const Destinations& dests, const std::string& rest) {
  EXPECT_EQ(StatusText(status), StatusText(row.status));
  EXPECT_EQ(dests.Render(), row.expected);
  if (row.rest) {
    EXPECT_EQ(Visible(rest), Visible(*row.rest));
  }
}

void RunRow(const Row& row) {
  SCOPED_TRACE("format \"" + Visible(row.format) + "\" on \"" + Visible(row.reply) + "\"");
  FakeResolver resolver;
  for (bool endAfterLast : {false, true}) {
    SCOPED_TRACE(endAfterLast ? "string, end known late" : "string");
    StringSource source{std::string(row.reply), endAfterLast};
    Destinations dests(row.dests);
    ArgList args(dests.Args());
    const HRESULT status = CFormattedIo::ScanWhole(&source, &resolver, row.format, args);
    EXPECT_EQ(source.readsPastEnd, 0) << "read past the end of the message";
    if (!row.rest) {
      EXPECT_EQ(source.Remaining(), 0u);
    }
    Check(row, status, dests, source.Rest());
  }
  // The termination character the buffer hides counts as one more byte to cut.
  const std::size_t wire = row.reply.size() + 1;
  for (EndArrives end : {EndArrives::kWithTermination, EndArrives::kTerminationAlone, EndArrives::kEmptyAfterwards}) {
    for (LONG capacity : {3, 64}) {
      for (std::size_t chunk = 1; chunk <= wire; ++chunk) {
        SCOPED_TRACE("buffer of " + std::to_string(capacity) + ", chunks of " + std::to_string(chunk) + ", END " +
                     (end == EndArrives::kWithTermination    ? "with \\n"
                      : end == EndArrives::kTerminationAlone ? "with \\n alone"
                                                             : "in an empty read"));
        BufferedReply reply(row.reply, chunk, capacity, end);
        ASSERT_NE(reply.Source(), nullptr);
        Destinations dests(row.dests);
        ArgList args(dests.Args());
        const HRESULT status = CFormattedIo::ScanWhole(reply.Source(), &resolver, row.format, args);
        // A read past the end would have asked the script for another message and timed out.
        if (!row.rest) {
          EXPECT_TRUE(reply.AllDelivered());
        }
        Check(row, status, dests, row.rest ? reply.Rest() : std::string());
        if (::testing::Test::HasFailure()) return;  // one failing delivery says enough
      }
    }
  }
}

TEST(ScanWhole, OnlyBlanksMayFollowTheFormat) {
  const std::vector<Row> rows = {
      {"%lf", "12.5", "d", S_OK, "12.5", std::nullopt},
      {"%lf", "  +1.25E+01 \t\r", "d", S_OK, "12.5", std::nullopt},
      {"%lf", "12.5\r\n", "d", S_OK, "12.5", std::nullopt},
      {"%d", "42 ", "i", S_OK, "42", std::nullopt},
      {"%hd", "-7\n\n", "h", S_OK, "-7", std::nullopt},
      // Garbage after a number: the values read stay, the call fails, the rest is kept.
      {"%lf", "12abc", "d", E_UNEXPECTED, "12", "abc"},
      {"%d", "12abc", "i", E_UNEXPECTED, "12", "abc"},
      {"%d", "0x10", "i", E_UNEXPECTED, "0", "x10"},
      {"%lf", "0x10", "d", E_UNEXPECTED, "0", "x10"},
      {"%lf", "1\0 2.5"sv, "d", E_UNEXPECTED, "1", "\0 2.5"sv},
      {"%d", "12 3", "i", E_UNEXPECTED, "12", "3"},
      {"%lf", "12.5;", "d", E_UNEXPECTED, "12.5", ";"},
      {"%lf", "12.5\f", "d", E_UNEXPECTED, "12.5", "\f"},  // only space, tab, CR and LF are blanks
      {"%hd", "9.9E37", "h", E_UNEXPECTED, "9", ".9E37"},
      {"%lf", "9.9E37", "d", S_OK, "inf", std::nullopt},
      // Formats of several values.
      {"%lf,%lf,%lf,%lf", "1,2,3,4", "d d d d", S_OK, "1|2|3|4", std::nullopt},
      {"%lf,%lf,%lf,%lf", "1,2,3,4,5", "d d d d", E_UNEXPECTED, "1|2|3|4", ",5"},
      // A reply that ends before the format does lacks values: no answer.
      {"%lf,%lf,%lf,%lf", "1,2", "d d d d", E_UNEXPECTED, "1|2|99|99", std::nullopt},
      {"%lf,%lf", "1,", "d d", E_UNEXPECTED, "1|99", std::nullopt},
      {"%d:%d", "", "i i", E_UNEXPECTED, "99|99", std::nullopt},
      // ... unless what is left may read nothing: a text that is the rest of the message.
      {"%d,%$Ct", "5,", "i s", S_OK, "5|old", std::nullopt},
      {"%d %$CT", "5", "i s", S_OK, "5|old", std::nullopt},
      {"%d:%d:%d:%d", "1:2:3:4 ", "i i i i", S_OK, "1|2|3|4", std::nullopt},
      {"%d,%$Ct", "-222,\"Data out of range\"", "i s", S_OK, "-222|\"Data out of range\"", std::nullopt},
      {"%#$Cs", "HALVEX,HLX-120,SN42,1.0", "#64 s", S_OK, "23|HALVEX,HLX-120,SN42,1.0", std::nullopt},
      {"%s", "two words", "c16", E_UNEXPECTED, "two", "words"},
      {"%,3d", "1,2,3,4", "[i3]", E_UNEXPECTED, "1,2,3", ",4"},
      // Enumerations: the longest token is read, what follows it is no part of the answer.
      {"%{VARIANT_BOOL}[^\n]", "1", "h", S_OK, "-1", std::nullopt},
      {"%{VARIANT_BOOL}[^\n]", "OFF\r", "h", S_OK, "0", std::nullopt},
      {"%{VARIANT_BOOL}[^\n]", "OFFSET", "h", E_UNEXPECTED, "0", "SET"},
      {"%{VARIANT_BOOL}[^\n]", " \tOFF \r", "h", S_OK, "0", std::nullopt},
      // Failures of the directives come first and are Scan's own.
      {"%lf", "", "d", E_UNEXPECTED, "99", std::nullopt},
      {"%lf", "V", "d", E_UNEXPECTED, "99", "V"},
      {"%{VARIANT_BOOL}[^\n]", "X", "h", E_IVI_UNEXPECTED_RESPONSE, "99", std::nullopt},
      {"%d%", "12", "i", E_UNEXPECTED, "99", "12"},  // no format, nothing read
      // An empty format describes an empty message.
      {"", "", "", S_OK, "", std::nullopt},
      {"", " \r\t", "", S_OK, "", std::nullopt},
      {"", "x", "", E_UNEXPECTED, "", "x"},
  };
  for (const Row& row : rows) {
    RunRow(row);
  }
}

// Scan itself keeps the VISA rule: the caller discards whatever the format leaves.
TEST(ScanWhole, ScanStillLeavesTheRestToTheCaller) {
  StringSource source("12abc");
  double value = 0;
  EXPECT_EQ(Scan(&source, nullptr, "%lf", &value), MoreData);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(source.Rest(), "abc");
  StringSource again("12abc");
  EXPECT_EQ(ScanWhole(&again, nullptr, "%lf", &value), E_UNEXPECTED);
  EXPECT_EQ(again.Rest(), "abc");
  EXPECT_EQ(ScanWhole(nullptr, nullptr, "%lf", &value), E_INVALIDARG);
}

}  // namespace
}  // namespace halvx::io
