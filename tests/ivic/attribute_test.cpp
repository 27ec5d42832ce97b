// The attribute table and the ten attribute functions: lookup errors, every row reached through
// its typed function, value conversions, channel handling and the reads without a session.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "ivic/attribute_table.h"
#include "ivic_fixture.h"

namespace halvx::testing {
namespace {

using ivic::AttrType;
using AttributeTest = IvicTest;

// Short names for the four attribute types, so each row of kRows fits on one line.
constexpr AttrType I32 = AttrType::kInt32, R64 = AttrType::kReal64, B = AttrType::kBoolean, S = AttrType::kString;

// What the table promises for one attribute: its value type, whether it has a write handler, and
// whether it is addressed through a channel name. KeepsThePublishedRows compares these against the
// table, and EveryRowIsReachedThroughItsTypedFunction rebuilds one from each live entry.
struct Row {
  ViAttr id;
  AttrType type;
  bool writable;
  bool channel;
};
// The published attributes: their IDs, types, access and scope stay as they are. The table may
// grow (a row of idl/halvex.idl), so the tests that call every attribute walk the table itself.
const Row kRows[] = {
    {IVI_ATTR_RANGE_CHECK, B, true, false},
    {IVI_ATTR_QUERY_INSTRUMENT_STATUS, B, true, false},
    {IVI_ATTR_CACHE, B, true, false},
    {IVI_ATTR_SIMULATE, B, true, false},
    {IVI_ATTR_RECORD_COERCIONS, B, true, false},
    {IVI_ATTR_DRIVER_SETUP, S, false, false},
    {IVI_ATTR_INTERCHANGE_CHECK, B, true, false},
    {IVI_ATTR_CHANNEL_COUNT, I32, false, false},
    {IVI_ATTR_SPECIFIC_DRIVER_PREFIX, S, false, false},
    {IVI_ATTR_IO_RESOURCE_DESCRIPTOR, S, false, false},
    {IVI_ATTR_LOGICAL_NAME, S, false, false},
    {IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS, S, false, false},
    {IVI_ATTR_GROUP_CAPABILITIES, S, false, false},
    {IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, S, false, false},
    {IVI_ATTR_INSTRUMENT_MANUFACTURER, S, false, false},
    {IVI_ATTR_INSTRUMENT_MODEL, S, false, false},
    {IVI_ATTR_SPECIFIC_DRIVER_VENDOR, S, false, false},
    {IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION, S, false, false},
    {IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, I32, false, false},
    {IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION, I32, false, false},
    {IVI_ATTR_SPECIFIC_DRIVER_REVISION, S, false, false},
    {IVIDCPWR_ATTR_VOLTAGE_LEVEL, R64, true, true},
    {IVIDCPWR_ATTR_OVP_ENABLED, B, true, true},
    {IVIDCPWR_ATTR_OVP_LIMIT, R64, true, true},
    {IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR, I32, true, true},
    {IVIDCPWR_ATTR_CURRENT_LIMIT, R64, true, true},
    {IVIDCPWR_ATTR_OUTPUT_ENABLED, B, true, true},
    {IVIDCPWR_ATTR_TRIGGER_SOURCE, I32, true, true},
    {IVIDCPWR_ATTR_TRIGGERED_CURRENT_LIMIT, R64, true, true},
    {IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL, R64, true, true},
    {HALVX_ATTR_SYSTEM_IO_TIMEOUT, I32, true, false},
    {HALVX_ATTR_OUTPUT_CURRENT_LIMIT, R64, true, true},
    {HALVX_ATTR_OUTPUT_ENABLED, B, true, true},
    {HALVX_ATTR_OUTPUT_OCP, R64, true, true},
    {HALVX_ATTR_OUTPUT_OVP, R64, true, true},
    {HALVX_ATTR_OUTPUT_TRIGGERED_CURRENT_LIMIT, R64, true, true},
    {HALVX_ATTR_OUTPUT_TRIGGERED_VOLTAGE_LEVEL, R64, true, true},
    {HALVX_ATTR_OUTPUT_TRIGGER_SOURCE, I32, true, true},
    {HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, R64, true, true},
    {HALVX_ATTR_OUTPUT_WATCH_DOG_DELAY, R64, true, true},
    {HALVX_ATTR_OUTPUT_STATUS_OPERATION_CONDITION, I32, false, true},
    {HALVX_ATTR_OUTPUT_STATUS_OPERATION_ENABLE, I32, true, true},
    {HALVX_ATTR_OUTPUT_STATUS_OPERATION_EVENT, I32, false, true},
    {HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_ENABLE, I32, true, true},
    {HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_CONDITION, I32, false, true},
    {HALVX_ATTR_OUTPUT_STATUS_QUESTIONABLE_EVENT, I32, false, true},
    {HALVX_ATTR_OUTPUT_PON_STATE, I32, true, true},
    {HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY, I32, true, false},
    {HALVX_ATTR_CONFIGURE_REMOTE_SENSING, B, true, false},
    {HALVX_ATTR_CONFIGURE_ONE_CONTROL, I32, true, false},
    {HALVX_ATTR_EXTERNAL_CC_STATUS_POLARITY, I32, true, false},
    {HALVX_ATTR_EXTERNAL_CV_STATUS_POLARITY, I32, true, false},
    {HALVX_ATTR_EXTERNAL_OUTPUT_STATUS_POLARITY, I32, true, false},
    {HALVX_ATTR_EXTERNAL_PROTECTION_STATUS_POLARITY, I32, true, false},
    {HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_ENABLED, B, true, false},
    {HALVX_ATTR_EXTERNAL_OUTPUT_CONTROL_LOGIC, I32, true, false},
    {HALVX_ATTR_STATUS_OPERATION_CONDITION, I32, false, false},
    {HALVX_ATTR_STATUS_OPERATION_EVENT, I32, false, false},
    {HALVX_ATTR_STATUS_OPERATION_ENABLE, I32, true, false},
    {HALVX_ATTR_STATUS_QUESTIONABLE_CONDITION, I32, false, false},
    {HALVX_ATTR_STATUS_QUESTIONABLE_EVENT, I32, false, false},
    {HALVX_ATTR_STATUS_QUESTIONABLE_ENABLE, I32, true, false},
    {HALVX_ATTR_STATUS_STANDARD_EVENT_ENABLE, I32, true, false},
    {HALVX_ATTR_STATUS_STANDARD_EVENT_EVENT, I32, false, false},
    {HALVX_ATTR_STATUS_BYTE_CONDITION, I32, false, false},
    {HALVX_ATTR_STATUS_BYTE_ENABLE, I32, true, false},
    {HALVX_ATTR_EXTERNAL_CC_CONTROL, I32, true, false},
    {HALVX_ATTR_EXTERNAL_CV_CONTROL, I32, true, false},
    {HALVX_ATTR_SYSTEM_RECALL_CONFIRMATION, B, true, false},
};

// The four statuses the attribute lookup itself gives: an unknown ID, the wrong typed function, or
// the wrong access. Any other failure, such as one from I/O, does not count as a lookup error.
bool IsLookupError(ViStatus st) {
  return st == HALVX_ERROR_INVALID_ATTRIBUTE || st == HALVX_ERROR_TYPES_DO_NOT_MATCH ||
         st == HALVX_ERROR_ATTR_NOT_READABLE || st == HALVX_ERROR_ATTR_NOT_WRITABLE;
}

// Each published row must still be found with the same type and scope. A read handler must always
// be present, and a write handler only where the row is writable.
TEST(AttributeTable, KeepsThePublishedRows) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.id);
    const ivic::AttributeEntry* entry = ivic::FindAttribute(row.id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->type, row.type);
    EXPECT_NE(entry->read, nullptr);
    EXPECT_EQ(entry->write != nullptr, row.writable);
    EXPECT_EQ(entry->channelBased, row.channel);
  }
  // Neither an ID missing from the table (the same one the lookup-error test uses) nor zero may
  // resolve to an entry.
  EXPECT_EQ(ivic::FindAttribute(1150031), nullptr);
  EXPECT_EQ(ivic::FindAttribute(0), nullptr);
}

// Reads every row through its typed function and writes each writable one back with what it
// read: no row may fail its lookup, and in simulation only the I/O-bound ones may fail at all.
TEST_F(AttributeTest, EveryRowIsReachedThroughItsTypedFunction) {
  const ViSession vi = OpenSimulated();
  // Walks the live table rather than kRows, so rows added later are also called.
  for (const ivic::AttributeEntry& entry : ivic::AttributeTable()) {
    SCOPED_TRACE(entry.name);
    const Row row{entry.id, entry.type, entry.write != nullptr, entry.channelBased};
    // Channel-based rows are addressed through the one channel name; driver-level rows get an
    // empty selector.
    const char* channel = row.channel ? "OutputChannel1" : "";
    // Both start at 0, so a row that is never written (read-only, string, or Simulate) passes the
    // write checks unchanged.
    ViStatus read = 0, write = 0;
    switch (row.type) {
      case AttrType::kInt32: {
        ViInt32 v = 0;
        read = halvx_GetAttributeViInt32(vi, channel, row.id, &v);
        // Writes back exactly what was read, so the session's state is the same after the loop as
        // before it.
        if (row.writable) write = halvx_SetAttributeViInt32(vi, channel, row.id, v);
        break;
      }
      case AttrType::kReal64: {
        ViReal64 v = 0;
        read = halvx_GetAttributeViReal64(vi, channel, row.id, &v);
        if (row.writable) write = halvx_SetAttributeViReal64(vi, channel, row.id, v);
        break;
      }
      case AttrType::kBoolean: {
        ViBoolean v = 0;
        read = halvx_GetAttributeViBoolean(vi, channel, row.id, &v);
        // Simulate is read but never written back, so write stays 0 for it.
        if (row.writable && row.id != IVI_ATTR_SIMULATE) write = halvx_SetAttributeViBoolean(vi, channel, row.id, v);
        break;
      }
      // Covers kString. Strings are only read here, even the writable ones, so their write status
      // stays 0.
      default: {
        char v[256];
        read = halvx_GetAttributeViString(vi, channel, row.id, sizeof v, v);
        break;
      }
    }
    // Lookup errors are refused for every row, including the three I/O-bound ones that are exempt
    // below.
    EXPECT_FALSE(IsLookupError(read)) << std::hex << read;
    EXPECT_FALSE(IsLookupError(write)) << std::hex << write;
    // A few members only work with an instrument: the I/O timeout, the power-on state, the
    // recall confirmation.
    if (row.id != HALVX_ATTR_SYSTEM_IO_TIMEOUT && row.id != HALVX_ATTR_OUTPUT_PON_STATE &&
        row.id != HALVX_ATTR_SYSTEM_RECALL_CONFIRMATION) {
      // A status of 0 or above passes, so a positive warning status is accepted too.
      EXPECT_GE(read, 0) << std::hex << read << " " << ErrorOf(vi);
      EXPECT_GE(write, 0) << std::hex << write << " " << ErrorOf(vi);
    }
    // A read-only Int32 row gives not-writable, while any other read-only type gives
    // types-do-not-match. For example, IVI_ATTR_CHANNEL_COUNT gives the first and
    // IVI_ATTR_LOGICAL_NAME gives the second, so the type check comes before the access check.
    if (!row.writable) {
      EXPECT_EQ(halvx_SetAttributeViInt32(vi, channel, row.id, 1),
                row.type == I32 ? HALVX_ERROR_ATTR_NOT_WRITABLE : HALVX_ERROR_TYPES_DO_NOT_MATCH);
    }
  }
}

// Each case checks the returned status and also the session's stored error, both its code and its
// text. The expected texts keep their %n placeholders unfilled, because that is how ErrorOf
// returns them here.
TEST_F(AttributeTest, LookupErrorsCarryTheirTexts) {
  const ViSession vi = OpenSimulated();
  struct Case {
    const char* label;
    ViStatus status;
    ViStatus (*call)(ViSession);
    const char* text;
  };
  const Case cases[] = {
      {"unknown id", HALVX_ERROR_INVALID_ATTRIBUTE,
       [](ViSession s) {
         // v is never read; only the status and the stored error matter.
         ViInt32 v;
         return halvx_GetAttributeViInt32(s, "", 1150031, &v);
       },
       "Attribute ID '%1' not recognized."},
      {"real read of a boolean", HALVX_ERROR_TYPES_DO_NOT_MATCH,
       [](ViSession s) {
         ViReal64 v;
         return halvx_GetAttributeViReal64(s, "", IVI_ATTR_CACHE, &v);
       },
       "%1Attribute%2 called for attribute '%3' of type '%4'."},
      {"string write of a read-only", HALVX_ERROR_ATTR_NOT_WRITABLE,
       [](ViSession s) { return halvx_SetAttributeViString(s, "", IVI_ATTR_LOGICAL_NAME, "x"); },
       "Attribute '%1' is read-only."},
      {"int write of the channel count", HALVX_ERROR_ATTR_NOT_WRITABLE,
       [](ViSession s) { return halvx_SetAttributeViInt32(s, "", IVI_ATTR_CHANNEL_COUNT, 2); },
       "Attribute '%1' is read-only."},
      {"session read", HALVX_ERROR_TYPES_DO_NOT_MATCH,
       [](ViSession s) {
         // The Session-typed functions go through the same lookup: IVI_ATTR_CACHE is a boolean, so
         // reading it as a session is a type mismatch.
         ViSession v;
         return halvx_GetAttributeViSession(s, "", IVI_ATTR_CACHE, &v);
       },
       "%1Attribute%2 called for attribute '%3' of type '%4'."},
      {"session read of an unknown id", HALVX_ERROR_INVALID_ATTRIBUTE,
       [](ViSession s) {
         // An ID that is not in the table gives invalid-attribute even through the Session
         // function, so the ID is looked up before its type is compared.
         ViSession v;
         return halvx_GetAttributeViSession(s, "", 42, &v);
       },
       "Attribute ID '%1' not recognized."},
      {"session write", HALVX_ERROR_TYPES_DO_NOT_MATCH,
       [](ViSession s) { return halvx_SetAttributeViSession(s, "", HALVX_ATTR_SYSTEM_IO_TIMEOUT, 1); },
       "%1Attribute%2 called for attribute '%3' of type '%4'."},
      {"null value", HALVX_ERROR_NULL_POINTER,
       [](ViSession s) { return halvx_GetAttributeViBoolean(s, "", IVI_ATTR_QUERY_INSTRUMENT_STATUS, nullptr); },
       "Parameter AttributeValue is VI_NULL."},
      {"null channel value", HALVX_ERROR_NULL_POINTER,
       [](ViSession s) { return halvx_GetAttributeViReal64(s, "", HALVX_ATTR_OUTPUT_OVP, nullptr); },
       "Parameter AttributeValue is VI_NULL."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clearing first makes the error read afterwards belong to this case alone.
    halvx_ClearError(vi);
    EXPECT_EQ(c.call(vi), c.status);
    ViStatus code = 0;
    EXPECT_EQ(ErrorOf(vi, &code), c.text);
    EXPECT_EQ(code, c.status);
  }
}

// A null value pointer is refused before the driver is asked, for the query-instrument-status
// flag as for every other read: with a closed session too, the status is the null pointer's,
// not the one a driver call would give; and the session's flag is not touched by the attempt.
TEST_F(AttributeTest, NullValueOfEveryBooleanReadIsRefusedFirst) {
  // A live session records every write. The flag is turned on, then the record is emptied, so any
  // traffic afterwards would show that the driver was asked.
  const ViSession vi = OpenLive();
  ASSERT_EQ(halvx_SetAttributeViBoolean(vi, "", IVI_ATTR_QUERY_INSTRUMENT_STATUS, VI_TRUE), 0);
  script_->writes.clear();
  // The four boolean flags, each read with a null value pointer.
  const ViAttr flags[] = {IVI_ATTR_QUERY_INSTRUMENT_STATUS, IVI_ATTR_RANGE_CHECK, IVI_ATTR_CACHE, IVI_ATTR_SIMULATE};
  for (ViAttr id : flags) {
    SCOPED_TRACE(id);
    halvx_ClearError(vi);
    EXPECT_EQ(halvx_GetAttributeViBoolean(vi, "", id, nullptr), HALVX_ERROR_NULL_POINTER);
    ViStatus code = 0;
    EXPECT_EQ(ErrorOf(vi, &code), "Parameter AttributeValue is VI_NULL.");
    EXPECT_EQ(code, HALVX_ERROR_NULL_POINTER);
  }
  // No command reached the instrument, so each null pointer was refused before any driver query.
  EXPECT_TRUE(script_->writes.empty());
  ViBoolean on = VI_FALSE;
  // The refused reads left the flag as it was set above.
  EXPECT_EQ(halvx_GetAttributeViBoolean(vi, "", IVI_ATTR_QUERY_INSTRUMENT_STATUS, &on), 0);
  EXPECT_EQ(on, VI_TRUE);
  ASSERT_EQ(halvx_close(vi), 0);
  // Cleared because the session was closed here, so the fixture's member no longer names it.
  vi_ = 0;
  // With the session closed, a null pointer still reports the null-pointer status; only with a
  // real pointer does the invalid handle show.
  EXPECT_EQ(halvx_GetAttributeViBoolean(vi, "", IVI_ATTR_QUERY_INSTRUMENT_STATUS, nullptr), HALVX_ERROR_NULL_POINTER);
  EXPECT_EQ(halvx_GetAttributeViBoolean(vi, "", IVI_ATTR_QUERY_INSTRUMENT_STATUS, &on),
            HALVX_ERROR_INVALID_SESSION_HANDLE);
}

TEST_F(AttributeTest, ValueConversions) {
  const ViSession vi = OpenSimulated();
  ViBoolean flag = 0;
  // 2 is not VI_TRUE, yet it reads back as VI_TRUE: any nonzero boolean is stored as true.
  EXPECT_EQ(halvx_SetAttributeViBoolean(vi, "", HALVX_ATTR_OUTPUT_ENABLED, 2), 0);
  EXPECT_EQ(halvx_GetAttributeViBoolean(vi, "", HALVX_ATTR_OUTPUT_ENABLED, &flag), 0);
  EXPECT_EQ(flag, VI_TRUE);
  ViInt32 value = 0;
  EXPECT_EQ(halvx_SetEnable3(vi, 0x1FF), 0);  // 8-bit register: low 8 bits
  EXPECT_EQ(halvx_GetEnable3(vi, &value), 0);
  EXPECT_EQ(value, 0xFF);
  EXPECT_EQ(halvx_SetEvent2(vi, 0x18000), 0);  // 16-bit register: low 16 bits, read sign-extended
  EXPECT_EQ(halvx_GetEvent2(vi, &value), 0);
  // 0x18000 keeps 0x8000, whose top bit is set, so it reads back as -32768.
  EXPECT_EQ(value, -32768);
  EXPECT_EQ(halvx_GetAttributeViInt32(vi, "", HALVX_ATTR_STATUS_OPERATION_ENABLE, &value), 0);
  EXPECT_EQ(value, -32768);  // halvx_GetEvent2 serves the operation Enable register
  // Written with an empty selector and read back through OutputChannel1, so both reach the same
  // register. 0x7FFF, the largest positive 16-bit value, comes back unchanged.
  EXPECT_EQ(halvx_SetEnable(vi, "", 0x7FFF), 0);
  EXPECT_EQ(halvx_GetEnable(vi, "OutputChannel1", &value), 0);
  EXPECT_EQ(value, 0x7FFF);
  // Written through the generic attribute function and read through GetTriggerSource2, which must
  // see the same value.
  EXPECT_EQ(halvx_SetAttributeViInt32(vi, "", HALVX_ATTR_OUTPUT_TRIGGER_SOURCE, HALVX_VAL_TRIGGER_SOURCE_SW_TRIG_FUNC),
            0);
  EXPECT_EQ(halvx_GetTriggerSource2(vi, "", &value), 0);
  EXPECT_EQ(value, HALVX_VAL_TRIGGER_SOURCE_SW_TRIG_FUNC);
  ViReal64 level = 0;
  // A range naming a single channel is accepted for the write. The empty selector then reads the
  // 4.25 back, while the same range is refused on the read.
  EXPECT_EQ(halvx_SetVoltageLevel2(vi, "OutputChannel1-OutputChannel1", 4.25), 0);
  EXPECT_EQ(halvx_GetVoltageLevel2(vi, "", &level), 0);
  EXPECT_EQ(level, 4.25);
  EXPECT_EQ(halvx_GetVoltageLevel2(vi, "OutputChannel1-OutputChannel1", &level), HALVX_ERROR_BADLY_FORMED_SELECTOR);
  // The simulated session reports one channel.
  EXPECT_EQ(halvx_GetAttributeViInt32(vi, "", IVI_ATTR_CHANNEL_COUNT, &value), 0);
  EXPECT_EQ(value, 1);
}

// Driver-level rows ignore a malformed selector and an unknown channel. The timeout read is
// compared with whatever status the empty selector gets, since that row may fail without an
// instrument.
TEST_F(AttributeTest, DriverLevelRowsIgnoreTheChannelName) {
  const ViSession vi = OpenSimulated();
  ViInt32 expected = 0, value = 0;
  const ViStatus st = halvx_GetAttributeViInt32(vi, "", HALVX_ATTR_SYSTEM_IO_TIMEOUT, &expected);
  EXPECT_EQ(halvx_GetAttributeViInt32(vi, "[bad,", HALVX_ATTR_SYSTEM_IO_TIMEOUT, &value), st);
  EXPECT_EQ(halvx_SetStartupPriority(vi, HALVX_VAL_STARTUP_PRIORITY_CC), 0);
  EXPECT_EQ(halvx_GetAttributeViInt32(vi, "no such:channel", HALVX_ATTR_CONFIGURE_STARTUP_PRIORITY, &value), 0);
  EXPECT_EQ(value, HALVX_VAL_STARTUP_PRIORITY_CC);
}

TEST_F(AttributeTest, StringReadsAndTheReadsWithoutASession) {
  char buffer[256];
  // With size 0 and a null buffer, the result is the size needed: "halvx" is 5 characters plus the
  // terminator, which makes 6.
  EXPECT_EQ(halvx_GetAttributeViString(VI_NULL, "", IVI_ATTR_SPECIFIC_DRIVER_PREFIX, 0, nullptr), 6);
  char small[3] = "##";
  // A 3-byte buffer gets the first 2 characters and a terminator, and the needed size is still
  // returned.
  EXPECT_EQ(halvx_GetAttributeViString(VI_NULL, "", IVI_ATTR_SPECIFIC_DRIVER_PREFIX, 3, small), 6);
  EXPECT_STREQ(small, "ha");
  // 12345 names no opened session; the prefix is returned anyway, so this read does not look at
  // the session.
  EXPECT_EQ(halvx_GetAttributeViString(12345, "", IVI_ATTR_SPECIFIC_DRIVER_PREFIX, sizeof buffer, buffer), 0);
  EXPECT_STREQ(buffer, "halvx");
  for (ViAttr id : {IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION, IVI_ATTR_SPECIFIC_DRIVER_VENDOR,
                    IVI_ATTR_SPECIFIC_DRIVER_REVISION, IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS}) {
    SCOPED_TRACE(id);
    // Emptied first, so the non-empty check proves the call wrote the text.
    std::strcpy(buffer, "");
    EXPECT_EQ(halvx_GetAttributeViString(VI_NULL, "", id, sizeof buffer, buffer), 0);
    EXPECT_STRNE(buffer, "");
    // The size needed, with a null buffer.
    EXPECT_EQ(halvx_GetAttributeViString(VI_NULL, "", id, 0, nullptr), static_cast<ViStatus>(std::strlen(buffer) + 1));
  }
  // The class spec major version can also be read without a session, and it is positive.
  ViInt32 major = 0;
  EXPECT_EQ(halvx_GetAttributeViInt32(VI_NULL, "", IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, &major), 0);
  EXPECT_GT(major, 0);
  // The others need a session.
  EXPECT_EQ(halvx_GetAttributeViString(VI_NULL, "", IVI_ATTR_INSTRUMENT_MODEL, sizeof buffer, buffer),
            HALVX_ERROR_INVALID_SESSION_HANDLE);
  const ViSession vi = OpenSimulated();
  EXPECT_EQ(halvx_GetAttributeViString(vi, "", IVI_ATTR_IO_RESOURCE_DESCRIPTOR, sizeof buffer, buffer), 0);
  EXPECT_STREQ(buffer, kSocketResource);
  // Four bytes hold three characters and the terminator; the return is the full descriptor length
  // plus 1.
  char tiny[4];
  EXPECT_EQ(halvx_GetAttributeViString(vi, "", IVI_ATTR_IO_RESOURCE_DESCRIPTOR, sizeof tiny, tiny),
            static_cast<ViStatus>(std::strlen(kSocketResource) + 1));
  EXPECT_STREQ(tiny, "TCP");
}

}  // namespace
}  // namespace halvx::testing
