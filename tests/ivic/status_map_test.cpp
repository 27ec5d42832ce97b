// The COM result -> IVI-C status map and the IVI-C message table.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

// Before halvx.h: its VI_SUCCESS macro would otherwise rename the VISA layer's constant.
#include "platform/visa/visa_status.h"

#include "halvx/result_codes.h"
#include "ivic/ivic_status.h"

namespace halvx::ivic {
namespace {

// Each listed row maps a run of results one to one onto a run of statuses. For example, 0x8004704B
// lies in the row starting at 0x80047049, so it must map to 0xBFFA0049 + 2 = 0xBFFA004B.
// Single-code rows have first == last.
constexpr HRESULT H(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
constexpr ViStatus S(std::uint32_t bits) { return static_cast<ViStatus>(bits); }

TEST(ResultStatusMap, EveryListedResultAndOnlyThoseAreMapped) {
  struct Row {
    std::uint32_t first, last, status;
  };
  const Row rows[] = {{0x80044214u, 0x80044217u, 0xBFFA4214u}, {0x80047000u, 0x80047004u, 0xBFFA0000u},
                      {0x8004700Bu, 0x8004700Bu, 0xBFFA000Bu}, {0x80047010u, 0x80047013u, 0xBFFA0010u},
                      {0x8004701Du, 0x8004701Du, 0xBFFA001Du}, {0x80047020u, 0x80047020u, 0xBFFA0020u},
                      {0x80047023u, 0x80047023u, 0xBFFA0023u}, {0x80047044u, 0x80047044u, 0xBFFA0044u},
                      {0x80047049u, 0x8004704Cu, 0xBFFA0049u}, {0x80047056u, 0x80047059u, 0xBFFA0056u},
                      {0x8004705Bu, 0x80047067u, 0xBFFA005Bu}, {0x80041001u, 0x80041001u, 0xBFFA1001u},
                      {0x00047065u, 0x00047069u, 0x3FFA0065u}};
  // Collects every code the rows cover, so the sweep below can skip them and the count can be
  // checked.
  std::set<std::uint32_t> listed;
  for (const Row& row : rows) {
    for (std::uint32_t code = row.first; code <= row.last; ++code) {
      SCOPED_TRACE(::testing::Message() << std::hex << code);
      // The expected status keeps the code's offset from the start of its row.
      EXPECT_EQ(MapComResult(H(code)), S(row.status + (code - row.first)));
      listed.insert(code);
    }
  }
  // Sum of the row lengths (4+5+1+4+1+1+1+1+4+4+13+1+5). A row typed with overlapping or reversed
  // bounds would change this count.
  EXPECT_EQ(listed.size(), 45u);
  // Everything else in the driver's ranges, and the platform's results, is the general failure.
  for (std::uint32_t base : {0x80040000u, 0x00040000u}) {
    // Sweeps all 65536 low halves of both bases. ASSERT stops at the first mismatch, so a broken
    // map reports one code instead of thousands.
    for (std::uint32_t low = 0; low <= 0xFFFFu; ++low) {
      const std::uint32_t code = base | low;
      // Listed codes were already checked against their own statuses above.
      if (listed.count(code) || code == 0) continue;
      ASSERT_EQ(MapComResult(H(code)), kStatusFailure) << std::hex << code;
    }
  }
  // A zero result maps to status zero.
  EXPECT_EQ(MapComResult(0), 0);
  // Common COM results outside both bases fall to the general failure. 0x8004700C sits in the gap
  // between the 0x8004700B row and the row starting at 0x80047010.
  for (HRESULT other : {S_FALSE, E_POINTER, E_UNEXPECTED, E_OUTOFMEMORY, E_NOINTERFACE, E_FAIL, H(0x8004700Cu)}) {
    EXPECT_EQ(MapComResult(other), kStatusFailure) << std::hex << other;
  }
}

TEST(ResultStatusMap, NamedDriverResults) {
  EXPECT_EQ(MapComResult(E_IVI_UNKNOWN_PHYSICAL_IDENTIFIER), HALVX_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER);
  EXPECT_EQ(MapComResult(E_IVI_INVALID_VALUE), HALVX_ERROR_INVALID_VALUE);
  EXPECT_EQ(MapComResult(E_IVI_NOT_INITIALIZED), HALVX_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(MapComResult(E_HALVEX_IO_TIMEOUT), HALVX_ERROR_IO_TIMEOUT);
  EXPECT_EQ(MapComResult(E_IVIDCPWR_TRIGGER_NOT_SOFTWARE), HALVX_ERROR_TRIGGER_NOT_SOFTWARE);
  EXPECT_EQ(MapComResult(S_IVI_NSUP_RESET), HALVX_WARN_NSUP_RESET);
  EXPECT_EQ(MapComResult(E_IVI_NULL_POINTER), HALVX_ERROR_NULL_POINTER);
}

// Every error of the VISA layer reaches IVI-C as itself, and halvx_error_message's table knows
// its text from that layer's own table; its successes and codes it does not have stay outside.
TEST(ResultStatusMap, VisaErrorsPassThroughWithTheVisaTexts) {
  int errors = 0;
  for (const visa::StatusInfo& row : visa::AllStatuses()) {
    SCOPED_TRACE(row.name);
    // Non-negative VISA codes are successes or warnings. Apart from zero, they must not pass
    // through as themselves.
    if (row.code >= 0) {
      EXPECT_TRUE(row.code == 0 || MapComResult(row.code) == kStatusFailure);
      continue;
    }
    ++errors;
    // Negative VISA codes keep their numeric value unchanged as a ViStatus.
    EXPECT_EQ(MapComResult(row.code), static_cast<ViStatus>(row.code));
    EXPECT_EQ(IviCMessageText(row.code), row.description);
  }
  // A lower bound only, so the test does not break when the VISA table grows.
  EXPECT_GE(errors, 25);
  // These two texts are checked literally, not only against the VISA table, so both tables
  // drifting together would still be caught.
  EXPECT_EQ(IviCMessageText(static_cast<ViStatus>(0xBFFF0015u)), "Timeout expired before the operation completed");
  EXPECT_EQ(IviCMessageText(static_cast<ViStatus>(0xBFFF00A6u)), "The connection to the resource was lost");
  // 0xBFFE0015 has the same low half as the timeout code above but a different high half, so the
  // lookup must match the whole code.
  for (std::uint32_t unknown : {0xBFFF0001u, 0xBFFFFFFFu, 0xBFFE0015u}) {
    EXPECT_EQ(MapComResult(H(unknown)), kStatusFailure) << std::hex << unknown;
    EXPECT_EQ(IviCMessageText(S(unknown)), "") << std::hex << unknown;
  }
}

TEST(IviCMessageTable, PlaceholdersAreFilledInOrder) {
  // Inserts replace %1, %2 and %3 in order.
  EXPECT_EQ(FormatIviCMessage(HALVX_ERROR_VALUE_NOT_SUPPORTED, {"1", "Behavior", "halvx_ConfigureCurrentLimit"}),
            "Does not support this class-compliant feature:  Enumeration value '1' passed as the value for parameter "
            "'Behavior' in function 'halvx_ConfigureCurrentLimit'.");
  // Missing inserts leave their placeholders; a text without any is unchanged.
  EXPECT_EQ(FormatIviCMessage(HALVX_ERROR_TYPES_DO_NOT_MATCH, {"Get"}),
            "GetAttribute%2 called for attribute '%3' of type '%4'.");
  // The inserts are ignored when the text has no placeholders.
  EXPECT_EQ(FormatIviCMessage(HALVX_ERROR_RESOURCE_UNKNOWN, {"x"}), "Unknown resource.");
  // A code not in the table yields an empty string, whatever the inserts.
  EXPECT_EQ(FormatIviCMessage(12345, {"x"}), "");
}

TEST(IviCMessageTable, TextsKeepTheirPlaceholdersAndCodesAreUnique) {
  struct Case {
    ViStatus code;
    const char* text;
  };
  // The last three cases give an empty text: a code in the driver's status range with no entry,
  // the general failure, and an arbitrary number.
  const Case cases[] = {
      {0, "Success."},
      {HALVX_ERROR_BADLY_FORMED_SELECTOR, "The repeated capability selector is badly-formed."},
      {HALVX_ERROR_INVALID_ATTRIBUTE, "Attribute ID '%1' not recognized."},
      {HALVX_ERROR_TYPES_DO_NOT_MATCH, "%1Attribute%2 called for attribute '%3' of type '%4'."},
      {HALVX_ERROR_INVALID_SESSION_HANDLE, "Invalid session handle."},
      {HALVX_WARN_NSUP_REV_QUERY, "Firmware revision query is not supported by this instrument."},
      {HALVX_ERROR_INSTRUMENT_STATUS, "Instrument error detected.  Use ErrorQuery() to determine the error(s)."},
      {S(0xBFFA0014u), ""},
      {kStatusFailure, ""},
      {12345, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(IviCMessageText(c.code), c.text) << std::hex << c.code;
  std::set<ViStatus> codes;
  for (const IviCMessage& m : IviCMessageTable()) {
    // insert().second is false for a code already seen, so a duplicate entry fails here.
    EXPECT_TRUE(codes.insert(m.code).second) << std::hex << m.code;
    EXPECT_FALSE(m.text.empty());
  }
  // Pins the table's size, so adding or dropping an entry must update this count.
  EXPECT_EQ(codes.size(), 51u);
  // Every status the map can produce has a text.
  for (const ResultStatusRange& row : ResultStatusMap()) {
    // Walks every result of every map row, so a status produced by the map but missing from the
    // table fails with that result's code.
    for (HRESULT hr = row.first; hr <= row.last; ++hr) EXPECT_TRUE(codes.count(MapComResult(hr))) << std::hex << hr;
  }
}

}  // namespace
}  // namespace halvx::ivic
