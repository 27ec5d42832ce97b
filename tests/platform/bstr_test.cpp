// BSTR allocation (lengths, null, embedded NULs, byte-length strings), the owning wrapper, and
// UTF-8 <-> UTF-16 conversion including surrogates and invalid input.
#include "halvx/com/bstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace halvx::com {
namespace {

// The string is counted up to its terminator. Three UTF-16 units give a length of 3 and a byte
// length of 6, and a NUL is still stored after the last counted unit, which b[3] checks.
TEST(Bstr, AllocStringCopiesUpToTheTerminator) {
  BSTR b = SysAllocString(u"abc");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(std::u16string(b), u"abc");
  EXPECT_EQ(b[3], 0);
  SysFreeString(b);
}

// Null is accepted everywhere. Allocating from null yields null, both lengths of null are 0,
// freeing null does nothing, and the view and UTF-8 helpers map null to an empty string. An empty
// literal, by contrast, yields a real allocation.
TEST(Bstr, NullAndEmpty) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);  // allowed

  BSTR e = SysAllocString(u"");
  ASSERT_NE(e, nullptr);  // an empty string is not a null one
  EXPECT_EQ(SysStringLen(e), 0u);
  EXPECT_EQ(e[0], 0);
  SysFreeString(e);

  EXPECT_EQ(BstrView(nullptr), u"");
  EXPECT_EQ(Utf8FromBstr(nullptr), "");
}

// With an explicit length, embedded NULs belong to the string, so the five units including two
// zeros give length 5. The comparison goes through BstrView, which uses the counted length; a
// NUL-terminated copy would stop at the first zero.
TEST(Bstr, AllocStringLenKeepsEmbeddedNuls) {
  const OLECHAR text[] = {u'a', 0, u'b', 0, u'c'};
  BSTR b = SysAllocStringLen(text, 5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 5u);
  EXPECT_EQ(BstrView(b), std::u16string_view(text, 5));
  EXPECT_EQ(b[5], 0);  // terminated after the counted length
  SysFreeString(b);
}

// A null source with a nonzero length allocates that many zero units plus the terminator, so
// indices 0 through 4 are all checked.
TEST(Bstr, AllocStringLenWithNullTextIsZeroedOfThatLength) {
  BSTR b = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 4u);
  for (UINT i = 0; i <= 4; ++i) EXPECT_EQ(b[i], 0) << i;
  SysFreeString(b);
}

// With 3 bytes the character length is 3 / 2 = 1, yet SysStringByteLen still reports 3 and a zero
// byte follows the third byte.
TEST(Bstr, ByteLengthStrings) {
  // Odd byte counts: the character length rounds down, the bytes are kept exactly.
  BSTR b = SysAllocStringByteLen("abc", 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringByteLen(b), 3u);
  EXPECT_EQ(SysStringLen(b), 1u);
  EXPECT_EQ(std::memcmp(b, "abc", 3), 0);
  EXPECT_EQ(reinterpret_cast<const char*>(b)[3], 0);
  SysFreeString(b);

  // A null source of 5 bytes is zero-filled over all 5 bytes.
  BSTR z = SysAllocStringByteLen(nullptr, 5);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(SysStringByteLen(z), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(reinterpret_cast<const char*>(z)[i], 0);
  SysFreeString(z);

  // Bytes that include a zero are copied as they are, and 4 bytes give a character length of 4 / 2
  // = 2.
  const char bytes[] = {'\x01', '\0', '\xFF', '\0'};
  BSTR w = SysAllocStringByteLen(bytes, 4);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SysStringLen(w), 2u);
  EXPECT_EQ(std::memcmp(w, bytes, 4), 0);
  SysFreeString(w);
}

// SysReAllocString replaces the string through the slot it is given. Null text leaves the slot
// null, and a null slot makes the call return false.
TEST(Bstr, ReAllocReplacesAndFreesTheOldString) {
  BSTR b = SysAllocString(u"old");
  ASSERT_TRUE(SysReAllocString(&b, u"newer"));
  EXPECT_EQ(BstrView(b), u"newer");
  ASSERT_TRUE(SysReAllocString(&b, nullptr));
  EXPECT_EQ(b, nullptr);
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

// The wrapper copies deeply: a copy gets its own allocation, with a different pointer but the same
// contents, and moving leaves the source empty.
TEST(Bstr, WrapperOwnsCopiesAndMoves) {
  Bstr a("hello");
  EXPECT_EQ(a.Length(), 5u);
  EXPECT_EQ(a.Utf8(), "hello");

  Bstr copy = a;
  EXPECT_NE(copy.Get(), a.Get());
  EXPECT_EQ(BstrView(copy.Get()), BstrView(a.Get()));

  Bstr moved = std::move(copy);
  EXPECT_EQ(copy.Get(), nullptr);  // NOLINT: moved-from is empty by contract
  EXPECT_EQ(moved.Utf8(), "hello");

  // Detach hands out the raw pointer and clears the wrapper, and Attach takes ownership of it
  // again.
  BSTR raw = moved.Detach();
  EXPECT_EQ(moved.Get(), nullptr);
  Bstr again;
  again.Attach(raw);
  EXPECT_EQ(again.Utf8(), "hello");

  // The address Receive returns is the wrapper's own slot, so a string written through it becomes
  // owned by the wrapper.
  BSTR* slot = again.Receive();  // frees what it held
  EXPECT_EQ(*slot, nullptr);
  *slot = SysAllocString(u"out");
  EXPECT_EQ(again.Utf8(), "out");

  // Constructing from a null pointer keeps null instead of allocating an empty string, and copying
  // a null wrapper stays null.
  Bstr fromNull(static_cast<const OLECHAR*>(nullptr));
  EXPECT_EQ(fromNull.Get(), nullptr);
  Bstr nullCopy = fromNull;
  EXPECT_EQ(nullCopy.Get(), nullptr);
}

// The string_view with an explicit length of 3 is needed here, because a plain literal would end
// at the NUL. An empty view still yields a non-null, zero-length BSTR.
TEST(Bstr, FromUtf8KeepsEmbeddedNulsAndConvertsNonAscii) {
  BSTR b = BstrFromUtf8(std::string_view("a\0b", 3));
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(BstrView(b), std::u16string_view(u"a\0b", 3));
  SysFreeString(b);

  BSTR e = BstrFromUtf8("");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(SysStringLen(e), 0u);
  SysFreeString(e);

  // The last character lies outside the BMP, so it becomes two UTF-16 units, and the trip back
  // must reproduce the original bytes exactly.
  BSTR u = BstrFromUtf8("V\xC2\xB5\xE2\x82\xAC\xF0\x9F\x98\x80");  // "Vµ€😀"
  EXPECT_EQ(BstrView(u), u"V\u00B5\u20AC\U0001F600");
  EXPECT_EQ(Utf8FromBstr(u), "V\xC2\xB5\xE2\x82\xAC\xF0\x9F\x98\x80");
  SysFreeString(u);
}

// Every row is checked in both directions, so each must be an exact round trip. The boundary rows
// sit at the edges of the surrogate range and of each encoding length, as their labels say.
TEST(Utf, ValidTextConvertsBothWays) {
  struct Row {
    const char* label;
    std::string utf8;
    std::u16string utf16;
  };
  const Row rows[] = {
      {"empty", "", u""},
      {"ascii", "VOLT 12.5", u"VOLT 12.5"},
      {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"two-byte", "\xC3\xA9", u"\u00E9"},
      {"highest two-byte", "\xDF\xBF", u"\u07FF"},
      {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
      {"just below surrogates", "\xED\x9F\xBF", u"\uD7FF"},
      {"just above surrogates", "\xEE\x80\x80", u"\uE000"},
      {"highest BMP", "\xEF\xBF\xBF", u"\uFFFF"},
      {"first supplementary", "\xF0\x90\x80\x80", u"\U00010000"},
      {"emoji", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"mixed", "x\xC3\xA9y\xF0\x9F\x98\x80z", u"x\u00E9y\U0001F600z"},
  };
  for (const Row& row : rows) {
    // SCOPED_TRACE attaches the row label to any failure reported by the checks that follow.
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Utf8ToUtf16(row.utf8), row.utf16);
    EXPECT_EQ(Utf16ToUtf8(row.utf16), row.utf8);
  }
}

// A high surrogate followed by a low one yields a single four-byte UTF-8 sequence. The size check
// confirms that the literal really holds two units.
TEST(Utf, SurrogatePairsBecomeOneCodePoint) {
  const std::u16string pair = u"\xD83D\xDE00";
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(pair), "\xF0\x9F\x98\x80");
}

// A surrogate that is not part of a high-then-low pair gives one replacement, and the next unit is
// still converted on its own. "high then letter" keeps the A, and "low then high" gives two
// replacements because the order is reversed.
TEST(Utf, LoneSurrogatesBecomeReplacementCharacters) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  struct Row {
    const char* label;
    std::u16string in;
    std::string out;
  };
  const Row rows[] = {
      {"lone high", std::u16string(1, char16_t(0xD800)), kReplacement},
      {"lone low", std::u16string(1, char16_t(0xDC00)), kReplacement},
      {"high then letter", std::u16string{char16_t(0xD83D), u'A'}, kReplacement + "A"},
      {"low then high", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, kReplacement + kReplacement},
      {"high at end after text", std::u16string{u'A', char16_t(0xDBFF)}, "A" + kReplacement},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Utf16ToUtf8(row.in), row.out);
  }
}

// Each malformed piece becomes U+FFFD and decoding resumes after it. As the rows show, the
// overlong two-byte form gives two replacements, while the overlong three- and four-byte forms,
// the encoded surrogate and the value beyond U+10FFFF give one each. Lead F5 gives one replacement
// per byte.
TEST(Utf, InvalidBytesBecomeReplacementCharactersAndTheRestSurvives) {
  const char16_t kR = 0xFFFD;
  struct Row {
    const char* label;
    std::string in;
    std::u16string out;
  };
  const Row rows[] = {
      {"stray continuation", "\x80", {kR}},
      {"stray continuation between letters",
       "a\xBF"
       "b",
       {u'a', kR, u'b'}},
      {"truncated two-byte at end", "a\xC3", {u'a', kR}},
      {"two-byte lead before ascii", "\xC3(", {kR, u'('}},
      {"overlong slash", "\xC0\xAF", {kR, kR}},
      {"overlong three-byte", "\xE0\x80\xAF", {kR}},
      {"encoded surrogate", "\xED\xA0\x80", {kR}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {kR}},
      {"invalid lead F5", "\xF5\x80\x80\x80", {kR, kR, kR, kR}},
      {"invalid lead FF", "\xFF", {kR}},
      {"overlong four-byte", "\xF0\x80\x80\x80", {kR}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Utf8ToUtf16(row.in), row.out);
  }
  // A cut multi-byte sequence never swallows the valid character after it.
  const std::u16string cut = Utf8ToUtf16(
      "\xE2\x82"
      "A");
  // The cut prefix may yield one or more replacements. The loop requires only that all of them are
  // U+FFFD and that the final A survives, so their count is not fixed.
  ASSERT_FALSE(cut.empty());
  EXPECT_EQ(cut.front(), kR);
  EXPECT_EQ(cut.back(), u'A');
  for (char16_t c : cut.substr(0, cut.size() - 1)) EXPECT_EQ(c, kR);
}

// The string holds every BMP value from 1 up, skipping the surrogate range, which cannot stand
// alone. Converting it to UTF-8 and back must return the same string.
TEST(Utf, EveryBmpCodePointRoundTrips) {
  std::u16string all;
  for (char32_t cp = 1; cp <= 0xFFFF; ++cp)
    if (cp < 0xD800 || cp > 0xDFFF) all.push_back(static_cast<char16_t>(cp));
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(all)), all);
}

}  // namespace
}  // namespace halvx::com
