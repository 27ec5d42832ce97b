// The class and instrument-specific functions: null-pointer checks and their texts, raw byte
// I/O, channel names, memories and triggers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "ivic_fixture.h"

namespace halvx::testing {
namespace {

using FunctionTest = IvicTest;

// Each function given a null output fails with the null-pointer status, its text names the first
// null parameter in order, and no command reaches the scripted instrument.
TEST_F(FunctionTest, NullOutputsAreReportedInParameterOrderBeforeAnythingIsSent) {
  const ViSession vi = OpenLive();
  ViReal64 v = 0;
  ViBoolean b = 0;
  // call receives the session and two valid outputs, so a case can pass real pointers for earlier
  // parameters and null for a later one.
  struct Case {
    const char* label;
    ViStatus (*call)(ViSession, ViReal64*, ViBoolean*);
    const char* text;
  };
  const Case cases[] = {
      {"Measure", [](ViSession s, ViReal64*, ViBoolean*) { return halvx_Measure(s, "", 0, nullptr); },
       "Parameter Measurement is VI_NULL."},
      {"QueryMaxCurrentLimit",
       [](ViSession s, ViReal64*, ViBoolean*) { return halvx_QueryMaxCurrentLimit(s, "", 1, nullptr); },
       "Parameter MaxCurrentLimit is VI_NULL."},
      {"QueryMaxVoltageLevel",
       [](ViSession s, ViReal64*, ViBoolean*) { return halvx_QueryMaxVoltageLevel(s, "", 1, nullptr); },
       "Parameter MaxVoltageLevel is VI_NULL."},
      {"QueryOutputState", [](ViSession s, ViReal64*, ViBoolean*) { return halvx_QueryOutputState(s, "", 0, nullptr); },
       "Parameter InState is VI_NULL."},
      {"Measure2", [](ViSession s, ViReal64*, ViBoolean*) { return halvx_Measure2(s, "", 0, nullptr); },
       "Parameter Val is VI_NULL."},
      {"MeasureAll both", [](ViSession s, ViReal64*, ViBoolean*) { return halvx_MeasureAll(s, "", nullptr, nullptr); },
       "Parameter Current is VI_NULL."},
      {"MeasureAll voltage", [](ViSession s, ViReal64* p, ViBoolean*) { return halvx_MeasureAll(s, "", p, nullptr); },
       "Parameter Voltage is VI_NULL."},
      {"QueryCurrentLimitMax",
       [](ViSession s, ViReal64*, ViBoolean*) { return halvx_QueryCurrentLimitMax(s, "", nullptr); },
       "Parameter Val is VI_NULL."},
      {"QueryVoltageLevelMax",
       [](ViSession s, ViReal64*, ViBoolean*) { return halvx_QueryVoltageLevelMax(s, "", nullptr); },
       "Parameter Val is VI_NULL."},
      {"PreviewMemory ovp",
       [](ViSession s, ViReal64* p, ViBoolean*) { return halvx_PreviewMemory(s, 1, p, p, p, nullptr); },
       "Parameter OVP is VI_NULL."},
      {"PreviewMemory all",
       [](ViSession s, ViReal64*, ViBoolean*) { return halvx_PreviewMemory(s, 1, nullptr, nullptr, nullptr, nullptr); },
       "Parameter Current is VI_NULL."},
      {"PreviewMemory ocp",
       [](ViSession s, ViReal64* p, ViBoolean*) { return halvx_PreviewMemory(s, 1, p, p, nullptr, p); },
       "Parameter OCP is VI_NULL."},
      {"viRead",
       [](ViSession s, ViReal64*, ViBoolean*) {
         ViByte buf[4];
         return halvx_viRead(s, 4, buf, nullptr);
       },
       "Parameter ReturnCount is VI_NULL."},
      {"viWrite",
       [](ViSession s, ViReal64*, ViBoolean*) {
         return halvx_viWrite(s, 1, reinterpret_cast<const ViByte*>("x"), nullptr);
       },
       "Parameter ReturnCount is VI_NULL."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every call gets &v and &b, so only the outputs a case sets to nullptr are null.
    EXPECT_EQ(c.call(vi, &v, &b), HALVX_ERROR_NULL_POINTER);
    ViStatus code = 0;
    EXPECT_EQ(ErrorOf(vi, &code), c.text);
    EXPECT_EQ(code, HALVX_ERROR_NULL_POINTER);
  }
  // An empty write log proves each check ran before anything was sent.
  EXPECT_TRUE(script_->writes.empty());
}

TEST_F(FunctionTest, RawByteIo) {
  const ViSession vi = OpenLive();
  // The scripted instrument answers "MEAS:ALL?" with ten bytes.
  script_->Reply("MEAS:ALL?", "0123456789");
  ViInt64 count = -1;
  const char* query = "MEAS:ALL?";
  EXPECT_EQ(halvx_viWrite(vi, static_cast<ViInt64>(std::strlen(query)), reinterpret_cast<const ViByte*>(query), &count),
            0);
  // count reports the bytes written, 9 for "MEAS:ALL?".
  EXPECT_EQ(count, 9);
  ASSERT_FALSE(script_->writes.empty());
  EXPECT_EQ(script_->writes.back(), query);
  // At most count bytes are copied; the rest of the response is gone.
  ViByte buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(halvx_viRead(vi, 4, buffer, &count), 0);
  EXPECT_EQ(count, 4);
  // Reading 4 of the 10-byte reply fills buffer[0..3] with "0123" and leaves buffer[4] as '#'.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "0123#");
  // The previous read consumed the whole reply, so this read fails.
  EXPECT_NE(halvx_viRead(vi, 4, buffer, &count), 0);  // nothing left to read
  // Count 0 reads a response and keeps none of it.
  EXPECT_EQ(halvx_viWrite(vi, 9, reinterpret_cast<const ViByte*>(query), &count), 0);
  EXPECT_EQ(halvx_viRead(vi, 0, buffer, &count), 0);
  EXPECT_EQ(count, 0);
  // A null read buffer reads and drops one response.
  EXPECT_EQ(halvx_viWrite(vi, 9, reinterpret_cast<const ViByte*>(query), &count), 0);
  count = 7;
  // The status here is not success, and count keeps the 7 set above.
  EXPECT_EQ(halvx_viRead(vi, 4, nullptr, &count), static_cast<ViStatus>(0x80000000u));
  EXPECT_EQ(count, 7);
  // A null write buffer passes no array, which the driver rejects.
  EXPECT_EQ(halvx_viWrite(vi, 3, nullptr, &count), HALVX_ERROR_NULL_POINTER);
  // Negative counts are no capacity at all.
  EXPECT_EQ(halvx_viRead(vi, -1, buffer, &count), HALVX_ERROR_INVALID_VALUE);
  // The text quotes the value, the function and the parameter.
  EXPECT_EQ(ErrorOf(vi), "Invalid value '-1' for function 'halvx_viRead', parameter 'Count'.");
  EXPECT_EQ(halvx_viWrite(vi, -5, buffer, &count), HALVX_ERROR_INVALID_VALUE);
  EXPECT_EQ(ErrorOf(vi), "Invalid value '-5' for function 'halvx_viWrite', parameter 'Count'.");
}

TEST_F(FunctionTest, RawByteIoIsNotAvailableInSimulation) {
  const ViSession vi = OpenSimulated();
  ViInt64 count = 0;
  ViByte buffer[4];
  EXPECT_EQ(halvx_viRead(vi, 4, buffer, &count), HALVX_ERROR_IO_GENERAL);
  // In simulation raw I/O fails as an I/O error whose text mentions simulation.
  EXPECT_NE(ErrorOf(vi).find("simulation"), std::string::npos);
}

TEST_F(FunctionTest, ChannelNames) {
  const ViSession vi = OpenSimulated();
  char name[32];
  EXPECT_EQ(halvx_GetChannelName(vi, 1, sizeof name, name), 0);
  EXPECT_STREQ(name, "OutputChannel1");
  // Size 0 with a null buffer returns 15, the 14 characters of "OutputChannel1" plus the
  // terminator; size 7 copies six characters, "Output", and also returns 15.
  EXPECT_EQ(halvx_GetChannelName(vi, 1, 0, nullptr), 15);
  EXPECT_EQ(halvx_GetChannelName(vi, 1, 7, name), 15);
  EXPECT_STREQ(name, "Output");
  // Index 0, 2 and -1 are all invalid, and each text names the Index parameter.
  for (ViInt32 index : {0, 2, -1}) {
    EXPECT_EQ(halvx_GetChannelName(vi, index, sizeof name, name), HALVX_ERROR_INVALID_VALUE);
    EXPECT_NE(ErrorOf(vi).find("Index"), std::string::npos);
  }
}

TEST_F(FunctionTest, ConfigureAndQueryInSimulation) {
  const ViSession vi = OpenSimulated();
  EXPECT_EQ(halvx_ConfigureCurrentLimit(vi, "", IVIDCPWR_VAL_CURRENT_REGULATE, 1.5), 0);
  // 5 passed as a boolean reads back as VI_TRUE.
  EXPECT_EQ(halvx_ConfigureOutputEnabled(vi, "", 5), 0);
  EXPECT_EQ(halvx_ConfigureTriggerSource(vi, "", IVIDCPWR_VAL_SOFTWARE_TRIG), 0);
  EXPECT_EQ(halvx_ConfigureTriggeredCurrentLimit(vi, "", 0.5), 0);
  EXPECT_EQ(halvx_ConfigureTriggeredVoltageLevel(vi, "OutputChannel1", 3.0), 0);
  EXPECT_EQ(halvx_ConfigureVoltageLevel(vi, "", 5.0), 0);
  ViBoolean flag = 0;
  ViReal64 value = 0;
  ViInt32 source = -1;
  EXPECT_EQ(halvx_GetAttributeViReal64(vi, "", IVIDCPWR_ATTR_CURRENT_LIMIT, &value), 0);
  EXPECT_EQ(value, 1.5);
  EXPECT_EQ(halvx_GetAttributeViBoolean(vi, "", IVIDCPWR_ATTR_OUTPUT_ENABLED, &flag), 0);
  EXPECT_EQ(flag, VI_TRUE);
  EXPECT_EQ(halvx_GetAttributeViInt32(vi, "", IVIDCPWR_ATTR_TRIGGER_SOURCE, &source), 0);
  EXPECT_EQ(source, IVIDCPWR_VAL_SOFTWARE_TRIG);
  EXPECT_EQ(halvx_GetAttributeViReal64(vi, "", IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL, &value), 0);
  EXPECT_EQ(value, 3.0);
  ViReal64 q[4] = {-1, -1, -1, -1};
  EXPECT_EQ(halvx_PreviewMemory(vi, 1, &q[0], &q[1], &q[2], &q[3]), 0);
  EXPECT_EQ(halvx_SaveMemory(vi, 2), 0);
  // Memory 99 is invalid, and the text quotes '99'.
  EXPECT_EQ(halvx_RecallMemory(vi, 99), HALVX_ERROR_INVALID_VALUE);
  EXPECT_NE(ErrorOf(vi).find("'99'"), std::string::npos);
  ViReal64 current = -1, voltage = -1;
  EXPECT_EQ(halvx_MeasureAll(vi, "", &current, &voltage), 0);
}

// Without an instrument, members that must talk to one fail with the not-initialized status and a
// text that mentions the connection.
TEST_F(FunctionTest, DriverResultsAreMappedWithTheirDescriptions) {
  const ViSession vi = OpenSimulated();
  // Members that need an instrument report the driver's not-connected failure.
  for (auto fn : {halvx_Abort, halvx_Initiate, halvx_SendSoftwareTrigger, halvx_Abort2, halvx_Initiate2,
                  halvx_SendSoftwareTrigger2, halvx_Clear, halvx_Preset}) {
    // Clearing first makes the checks below see only this call's error.
    halvx_ClearError(vi);
    EXPECT_EQ(fn(vi), HALVX_ERROR_NOT_INITIALIZED);
    ViStatus code = 0;
    EXPECT_NE(ErrorOf(vi, &code).find("connection"), std::string::npos);
    EXPECT_EQ(code, HALVX_ERROR_NOT_INITIALIZED);
  }
  EXPECT_EQ(halvx_ResetOutputProtection(vi, ""), HALVX_ERROR_NOT_INITIALIZED);
  // A range naming the one channel gives the not-connected status, not a selector error.
  EXPECT_EQ(halvx_ResetOutputProtection2(vi, "OutputChannel1-OutputChannel1"), HALVX_ERROR_NOT_INITIALIZED);
}

// What the driver does not support (E_NOTIMPL on the COM side, without a description) says in
// IVI-C which function, value or attribute it is, and nothing reaches the instrument.
TEST_F(FunctionTest, UnsupportedMembersNameWhatIsNotSupported) {
  // live picks a scripted session so the write log can be checked; otherwise a simulated one is
  // used.
  struct Case {
    const char* label;
    bool live;
    std::function<ViStatus(ViSession)> call;
    ViStatus status;
    const char* text;
  };
  // The texts are compared exactly, including the double space before Enumeration; a behavior of
  // 7, outside the enumeration, gets the same status as the valid but unsupported trip value.
  const Case cases[] = {
      {"trip behavior", false,
       [](ViSession s) { return halvx_ConfigureCurrentLimit(s, "", IVIDCPWR_VAL_CURRENT_TRIP, 1.0); },
       HALVX_ERROR_VALUE_NOT_SUPPORTED,
       "Does not support this class-compliant feature:  Enumeration value '1' passed as the value for parameter "
       "'Behavior' in function 'halvx_ConfigureCurrentLimit'."},
      {"behavior outside the enumeration", true, [](ViSession s) { return halvx_ConfigureCurrentLimit(s, "", 7, 1.0); },
       HALVX_ERROR_VALUE_NOT_SUPPORTED,
       "Does not support this class-compliant feature:  Enumeration value '7' passed as the value for parameter "
       "'Behavior' in function 'halvx_ConfigureCurrentLimit'."},
      {"output range", true,
       [](ViSession s) { return halvx_ConfigureOutputRange(s, "", IVIDCPWR_VAL_RANGE_VOLTAGE, 30.0); },
       HALVX_ERROR_VALUE_NOT_SUPPORTED,
       "Does not support this class-compliant feature:  Enumeration value '1' passed as the value for parameter "
       "'RangeType' in function 'halvx_ConfigureOutputRange'."},
      {"OVP configuration", false, [](ViSession s) { return halvx_ConfigureOVP(s, "", VI_TRUE, 30.0); },
       HALVX_ERROR_FUNCTION_NOT_SUPPORTED,
       "Does not support this class-compliant feature: function 'halvx_ConfigureOVP'"},
      {"output state query", true,
       [](ViSession s) {
         ViBoolean in = 7;
         const ViStatus st = halvx_QueryOutputState(s, "", IVIDCPWR_VAL_OUTPUT_CONSTANT_VOLTAGE, &in);
         EXPECT_EQ(in, 7);  // not written by a failing call
         return st;
       },
       HALVX_ERROR_FUNCTION_NOT_SUPPORTED,
       "Does not support this class-compliant feature: function 'halvx_QueryOutputState'"},
      {"OVP enabled read, live", true,
       [](ViSession s) {
         ViBoolean on = 0;
         return halvx_GetAttributeViBoolean(s, "", IVIDCPWR_ATTR_OVP_ENABLED, &on);
       },
       HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED,
       "Does not support this class-compliant feature: attribute 'IVIDCPWR_ATTR_OVP_ENABLED'."},
      {"current limit behavior write to a range, live", true,
       [](ViSession s) {
         return halvx_SetAttributeViInt32(s, "OutputChannel1-OutputChannel1", IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR, 0);
       },
       HALVX_ERROR_ATTRIBUTE_NOT_SUPPORTED,
       "Does not support this class-compliant feature: attribute 'IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case opens a fresh session and closes it at the end of the loop.
    const ViSession vi = c.live ? OpenLive() : OpenSimulated();
    EXPECT_EQ(c.call(vi), c.status);
    ViStatus code = 0;
    EXPECT_EQ(ErrorOf(vi, &code), c.text);
    EXPECT_EQ(code, c.status);
    if (c.live) {
      // On a live session nothing may reach the instrument for an unsupported member.
      EXPECT_TRUE(script_->writes.empty());
    }
    char message[256] = "";
    EXPECT_EQ(halvx_error_message(vi, c.status, message), 0);
    // halvx_error_message for each unsupported status starts with the same feature prefix; rfind
    // at 0 is the prefix test.
    EXPECT_EQ(std::string(message).rfind("Does not support this class-compliant feature:", 0), 0u);
    EXPECT_EQ(halvx_close(vi), 0);
  }
  // In simulation the two attributes are cached like any other.
  const ViSession vi = OpenSimulated();
  // In simulation OVP enabled is stored and read back like any other attribute.
  EXPECT_EQ(halvx_SetAttributeViBoolean(vi, "", IVIDCPWR_ATTR_OVP_ENABLED, VI_FALSE), 0);
  ViBoolean on = 1;
  EXPECT_EQ(halvx_GetAttributeViBoolean(vi, "", IVIDCPWR_ATTR_OVP_ENABLED, &on), 0);
  EXPECT_EQ(on, VI_FALSE);
}

// A failure of the VISA layer keeps its status through IVI-C (it is no longer the general
// failure), and the session's error keeps its description.
TEST_F(FunctionTest, VisaFailuresKeepTheirStatus) {
  const ViSession vi = OpenLive();
  // Time-out, connection lost, I/O error (the VISA layer's codes; its header cannot sit beside halvx.h).
  for (std::uint32_t visa : {0xBFFF0015u, 0xBFFF00A6u, 0xBFFF003Eu}) {
    SCOPED_TRACE(::testing::Message() << std::hex << visa);
    // The script fails every write with this VISA status.
    script_->failWritesWith = static_cast<HRESULT>(visa);
    halvx_ClearError(vi);
    // Both a configure and a measure return the VISA status itself, not the general I/O failure.
    EXPECT_EQ(halvx_ConfigureVoltageLevel(vi, "", 1.0), static_cast<ViStatus>(visa));
    ViReal64 value = 0;
    EXPECT_EQ(halvx_Measure(vi, "", IVIDCPWR_VAL_MEASURE_VOLTAGE, &value), static_cast<ViStatus>(visa));
  }
  script_->failWritesWith = S_OK;
}

TEST_F(FunctionTest, TriggersAndStatusOnALiveSession) {
  const ViSession vi = OpenLive();
  for (auto fn : {halvx_Abort, halvx_Initiate, halvx_Clear, halvx_Preset, halvx_Abort2, halvx_Initiate2}) {
    // Cleared before each call so that the size counts only that call's writes: exactly one
    // command each.
    script_->writes.clear();
    EXPECT_EQ(fn(vi), 0) << ErrorOf(vi);
    EXPECT_EQ(script_->writes.size(), 1u);
  }
}

}  // namespace
}  // namespace halvx::testing
