// The message table's shape, its code lookup and the formatting of texts with inserts.
#include "errors/message_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halvx/result_codes.h"

namespace halvx::errors {
namespace {

// There are 46 entries and each of the ids 1 to 46 is found, so each id appears exactly once;
// LookupMessageCode must give the same code and help context as the entry.
TEST(MessageTableTest, HoldsIdsOneToFortySixWithTheDriverPrefix) {
  const auto table = DriverMessageTable();
  ASSERT_EQ(table.size(), 46u);
  for (int id = 1; id <= 46; ++id) {
    SCOPED_TRACE(id);
    const MessageEntry* entry = FindMessage(table, id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->id, id);
    EXPECT_TRUE(entry->text.starts_with("Halvex: ")) << entry->text;
    EXPECT_EQ(LookupMessageCode(id).code, entry->code);
    EXPECT_EQ(LookupMessageCode(id).helpContext, entry->helpContext);
  }
}

TEST(MessageTableTest, IdsWithoutAnEntryAreNotFoundAndMapToUnexpected) {
  // Zero, negative ids and ids past the last entry have no entry, and LookupMessageCode falls back
  // to E_UNEXPECTED with help context 0.
  for (int id : {0, -1, 47, 1000}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(FindMessage(DriverMessageTable(), id), nullptr);
    EXPECT_EQ(LookupMessageCode(id).code, E_UNEXPECTED);
    EXPECT_EQ(LookupMessageCode(id).helpContext, 0u);
  }
}

TEST(MessageTableTest, FindsEntriesOfATableNotOrderedById) {
  // The ids are listed 7 before 3, so a lookup that relied on entries sorted by id would fail
  // here.
  const MessageEntry table[] = {{7, "seven", S_OK, 0}, {3, "three", S_OK, 0}};
  ASSERT_NE(FindMessage(table, 3), nullptr);
  EXPECT_EQ(FindMessage(table, 3)->text, "three");
  EXPECT_EQ(FindMessage(table, 7)->text, "seven");
  EXPECT_EQ(FindMessage(table, 1), nullptr);
}

TEST(FormatMessageTextTest, SubstitutesInsertsAndTrims) {
  struct Row {
    const char* label;
    std::string_view text;
    std::vector<std::string_view> inserts;
    std::string_view expected;
  };
  // %n takes insert n counting from 1, in any order; extra inserts are ignored, inserted text is
  // not scanned again, %% becomes one %, and a % not followed by a digit or % stays; white space
  // is trimmed from both ends after substitution, so " \t text \n" gives "text" while inner line
  // breaks stay.
  const Row rows[] = {
      {"plain", "Halvex: Success.", {}, "Halvex: Success."},
      {"in order", "a %1 b %2 c %3", {"x", "y", "z"}, "a x b y c z"},
      {"out of order", "%3-%1-%2", {"x", "y", "z"}, "z-x-y"},
      {"unused inserts", "only %1", {"x", "y"}, "only x"},
      {"empty insert", "Halvex: I/O error: %1.", {""}, "Halvex: I/O error: ."},
      {"insert text is not read again", "v=%1", {"%2 100%"}, "v=%2 100%"},
      {"percent escape", "100%% of %1", {"x"}, "100% of x"},
      {"other percent stays", "50% off %", {}, "50% off %"},
      {"table line break trimmed", "text\r\n", {}, "text"},
      {"white space at both ends", " \t text \n", {}, "text"},
      {"insert brings white space to an end", "%1", {"  padded \r\n"}, "padded"},
      {"inner white space kept", "a  b\r\nc", {}, "a  b\r\nc"},
      {"all white space", " \r\n", {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // out starts as "stale", so a passing row shows the output replaces what was there rather than
    // appending to it.
    std::string out = "stale";
    std::string_view reason;
    ASSERT_TRUE(FormatMessageText(row.text, row.inserts, &out, &reason));
    EXPECT_EQ(out, row.expected);
  }
}

TEST(FormatMessageTextTest, AnInsertNotSuppliedFailsTheFormatting) {
  std::string out = "stale";
  std::string_view reason;
  const std::string_view inserts[] = {"x"};
  // Only one insert is given, so %2 has nothing to take: the call fails, clears out rather than
  // leaving half a result, and gives a non-empty reason.
  EXPECT_FALSE(FormatMessageText("a %1 b %2", inserts, &out, &reason));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(reason.empty());
}

}  // namespace
}  // namespace halvx::errors
