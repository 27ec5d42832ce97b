// GUID text form: parse/format round trips, malformed texts, the UTF-16 entry points.
#include "halvx/com/guid.h"

#include <gtest/gtest.h>

#include <string>

namespace halvx::com {
namespace {

// Compile-time checks that MakeGuid runs in a constant expression and places digits by field. The
// lowercase "cdef" in the third group still gives Data3 == 0xCDEF.
static_assert(MakeGuid("{00000000-0000-0000-C000-000000000046}").Data4[0] == 0xC0);
static_assert(MakeGuid("{01234567-89ab-cdef-0123-456789ABCDEF}").Data1 == 0x01234567u);
static_assert(MakeGuid("{01234567-89ab-cdef-0123-456789ABCDEF}").Data3 == 0xCDEFu);

TEST(Guid, RoundTripsThroughText) {
  // Each row must parse and format back to identical text: braced, dashed, zero-padded, and in
  // uppercase.
  const char* rows[] = {
      "{00000000-0000-0000-0000-000000000000}", "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
      "{00000146-0000-0000-C000-000000000046}", "{6A1F0C11-3B2D-4E5F-8A9B-0C1D2E3F4A01}",
      "{12345678-9ABC-DEF0-1234-56789ABCDEF0}",
  };
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    GUID g{};
    ASSERT_EQ(GuidFromString(text, &g), S_OK);
    EXPECT_EQ(GuidToString(g), text);
  }
}

// Data1 to Data3 are numbers, while the last two groups fill Data4 byte by byte in text order.
// "0123" gives Data4[0]=0x01 and Data4[1]=0x23, and "456789ABCDEF" gives the other six.
TEST(Guid, FieldsLandWhereTheTextSays) {
  GUID g{};
  ASSERT_EQ(GuidFromString("{01234567-89AB-CDEF-0123-456789ABCDEF}", &g), S_OK);
  EXPECT_EQ(g.Data1, 0x01234567u);
  EXPECT_EQ(g.Data2, 0x89ABu);
  EXPECT_EQ(g.Data3, 0xCDEFu);
  const std::uint8_t d4[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g.Data4[i], d4[i]) << i;
}

TEST(Guid, LowerCaseParsesAndFormatsUpperCase) {
  GUID g{};
  // Lowercase digits parse, and formatting the result gives uppercase text.
  ASSERT_EQ(GuidFromString("{abcdef01-abcd-ef01-abcd-ef0123456789}", &g), S_OK);
  EXPECT_EQ(GuidToString(g), "{ABCDEF01-ABCD-EF01-ABCD-EF0123456789}");
}

TEST(Guid, MalformedTextsAreRejectedAndLeaveTheOutputAlone) {
  struct Row {
    const char* label;
    std::string text;
  };
  // Each row breaks one rule of the 38-character braced form. The embedded-NUL row gives its
  // length, 38, explicitly, so the string keeps the characters after the NUL.
  const Row rows[] = {
      {"empty", ""},
      {"no braces", "12345678-9ABC-DEF0-1234-56789ABCDEF0"},
      {"missing closing brace", "{12345678-9ABC-DEF0-1234-56789ABCDEF0"},
      {"missing opening brace", "12345678-9ABC-DEF0-1234-56789ABCDEF0}"},
      {"parentheses", "(12345678-9ABC-DEF0-1234-56789ABCDEF0)"},
      {"non-hex digit", "{1234567G-9ABC-DEF0-1234-56789ABCDEF0}"},
      {"dash moved", "{1234567-89ABC-DEF0-1234-56789ABCDEF0}"},
      {"dash missing", "{12345678-9ABC-DEF0-123456789ABCDEF0}"},
      {"too short", "{12345678-9ABC-DEF0-1234-56789ABCDEF}"},
      {"too long", "{12345678-9ABC-DEF0-1234-56789ABCDEF00}"},
      {"trailing blank", "{12345678-9ABC-DEF0-1234-56789ABCDEF0} "},
      {"leading blank", " {12345678-9ABC-DEF0-1234-56789ABCDEF0}"},
      {"sign in a field", "{+2345678-9ABC-DEF0-1234-56789ABCDEF0}"},
      {"blank in a field", "{12345678-9ABC-DEF0-1234-56789ABCDE 0}"},
      {"embedded NUL", std::string("{12345678-9ABC-DEF0-1234-56789ABC\0EF0}", 38)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The output is preset to a known value, so the test can see that a rejection leaves it
    // untouched.
    GUID g = MakeGuid("{11111111-1111-1111-1111-111111111111}");
    EXPECT_EQ(GuidFromString(row.text, &g), E_INVALIDARG);
    EXPECT_EQ(g, MakeGuid("{11111111-1111-1111-1111-111111111111}"));
  }
  // Even valid text gives E_POINTER when there is nowhere to write.
  EXPECT_EQ(GuidFromString("{12345678-9ABC-DEF0-1234-56789ABCDEF0}", nullptr), E_POINTER);
}

TEST(Guid, Equality) {
  const GUID a = MakeGuid("{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
  GUID b = a;
  EXPECT_EQ(a, b);
  // Flipping one bit of the last byte must break equality, so the comparison covers all 16 bytes.
  b.Data4[7] ^= 1;
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(a == GUID_NULL);
  EXPECT_EQ(GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

// The UTF-16 entry points follow GuidFromString's results: S_OK, E_INVALIDARG for bad text, and
// E_POINTER for null text or a null output.
TEST(Guid, Utf16EntryPoints) {
  IID iid{};
  EXPECT_EQ(IIDFromString(u"{00000000-0000-0000-C000-000000000046}", &iid), S_OK);
  EXPECT_EQ(iid, MakeGuid("{00000000-0000-0000-C000-000000000046}"));
  EXPECT_EQ(IIDFromString(u"{nonsense}", &iid), E_INVALIDARG);
  EXPECT_EQ(IIDFromString(nullptr, &iid), E_POINTER);
  EXPECT_EQ(IIDFromString(u"{00000000-0000-0000-C000-000000000046}", nullptr), E_POINTER);

  OLECHAR buf[39];
  // The return counts the characters written including the terminator: 38 + 1 = 39. A buffer of
  // 38, or no buffer, returns 0.
  EXPECT_EQ(StringFromGUID2(iid, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{00000000-0000-0000-C000-000000000046}");
  EXPECT_EQ(StringFromGUID2(iid, buf, 38), 0);  // no room for the terminator
  EXPECT_EQ(StringFromGUID2(iid, nullptr, 39), 0);
}

}  // namespace
}  // namespace halvx::com
