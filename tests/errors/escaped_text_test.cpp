// Instrument text made safe for messages: every control character, every byte outside valid
// UTF-8 and the backslash are written out; everything else is kept, nothing is dropped.
#include <gtest/gtest.h>

#include <string>

#include "errors/escaped_text.h"

namespace halvx::errors {
namespace {

// Each row gives a label, the raw text and the expected escaped form; the rows together cover
// bytes kept as they are, control and DEL bytes written as a backslash, x and two upper-case hex
// digits, the backslash doubled, and every byte of an invalid, overlong, cut-short or out-of-range
// UTF-8 sequence written out one by one.
TEST(EscapeInstrumentText, WritesOutWhatCouldCutOrReshapeAMessage) {
  struct Row {
    const char* label;
    std::string text;
    const char* escaped;
  };
  const Row rows[] = {
      {"plain", "HLX-130 rev 1.04", "HLX-130 rev 1.04"},
      {"empty", "", ""},
      {"NUL inside and at the end", std::string("a\0b\0", 4), "a\\x00b\\x00"},
      {"line breaks and tab", "1\r\n2\t3", "1\\x0D\\x0A2\\x093"},
      {"escape sequence", "\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {"DEL", "a\x7f", "a\\x7F"},
      {"backslash, so that an escape in the text is told from one made here", "\\x00", "\\\\x00"},
      {"valid UTF-8 stays",
       "5 \xce\xa9, 20 \xc2\xb0"
       "C, \xe2\x82\xac, \xf0\x9f\x94\x8c",
       "5 \xce\xa9, 20 \xc2\xb0"
       "C, \xe2\x82\xac, \xf0\x9f\x94\x8c"},
      {"C1 control (CSI) in UTF-8",
       "\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},
      {"byte that starts nothing",
       "a\xff"
       "b\x80",
       "a\\xFFb\\x80"},
      {"sequence cut short at the end", "ok\xe2\x82", "ok\\xE2\\x82"},
      {"sequence cut short by ASCII",
       "\xe2"
       "A",
       "\\xE2A"},
      {"overlong form", "\xc0\xaf\xe0\x80\xaf", "\\xC0\\xAF\\xE0\\x80\\xAF"},
      {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
  };
  for (const Row& row : rows) {
    // SCOPED_TRACE puts the row's label on any failure, so one bad row is named and the loop still
    // checks the rest.
    SCOPED_TRACE(row.label);
    // The expected column can be a plain C string because escaped output never holds a NUL byte; a
    // NUL in the input always becomes "\x00".
    EXPECT_EQ(EscapeInstrumentText(row.text), row.escaped);
  }
}

TEST(EscapeDescriptionControls, LeavesMessagesOwnLineBreaksAndReportsWhenNothingChanged) {
  std::string out = "untouched";
  // Unlike EscapeInstrumentText, this keeps CR, LF and tab and does not double the backslash, so a
  // message like this needs no change: the call returns false and leaves out as it was.
  EXPECT_FALSE(EscapeDescriptionControls("Halvex: I/O error.\r\n\tdetail \\ 5 \xce\xa9", &out));
  EXPECT_EQ(out, "untouched");
  // The explicit length of 11 keeps the embedded NUL; without it the string would end after "a".
  ASSERT_TRUE(EscapeDescriptionControls(std::string("a\0b\x1b[0m\r\n\xc2\x9b", 11), &out));
  // The NUL, the escape byte and the C1 sequence are written out, while the message's own CR LF
  // between them stays.
  EXPECT_EQ(out, "a\\x00b\\x1B[0m\r\n\\xC2\\x9B");
}

}  // namespace
}  // namespace halvx::errors
