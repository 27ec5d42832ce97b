// Initialize and Close: options, DriverSetup, models, the I/O traffic of a live session.
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "halvx/result_codes.h"

namespace halvx::testing {
namespace {

using InitializeTest = DriverTest;

// With Simulate=true the ID query is requested, yet nothing reaches the scripted session. Every
// identity string is the simulated default, the logical name reads empty, and the descriptor still
// reads back as this socket resource even though nothing was opened.
TEST_F(InitializeTest, SimulationNeedsNoIoAndUsesTheDefaultModel) {
  ASSERT_EQ(Init("Simulate=true", /*idQuery=*/true), S_OK);
  EXPECT_TRUE(script_->writes.empty());
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentModel), "HLX-120");
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentManufacturer), "Tarnell");
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentFirmwareRevision), "Sim1.0.0.0");
  EXPECT_EQ(ReadString(&IIviDriverOperation::get_LogicalName), "");
  EXPECT_EQ(ReadString(&IIviDriverOperation::get_IoResourceDescriptor), "TCPIP0::127.0.0.1::5025::SOCKET");
}

// The DriverSetup model is checked against the known models only when idQuery is true. With
// idQuery false, even an unknown model such as XYZ is accepted as written.
TEST_F(InitializeTest, DriverSetupModelIsCheckedOnlyWithIdQuery) {
  ASSERT_EQ(Init("Simulate=true, DriverSetup=Model=HLX-150", true), S_OK);
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentModel), "HLX-150");
  // Close is needed before the next Init, because Initialize on a live session returns
  // E_IVI_ALREADY_INITIALIZED.
  ASSERT_EQ(Driver()->Close(), S_OK);

  // The failed ID query leaves the object uninitialized. That is why the third Init below runs
  // without a Close in between.
  EXPECT_EQ(Init("Simulate=true, DriverSetup=Model=XYZ", true), E_IVI_ID_QUERY_FAILED);
  const ErrorInfoRecord e = TakeErrorInfo();
  // The description joins the general text and the detail with "\r\n". The detail names the
  // rejected model.
  EXPECT_EQ(e.description, "Halvex: Instrument ID query failed.\r\nUnrecognized model: XYZ.");
  // This is preset to VARIANT_TRUE so the check proves get_Initialized actually wrote
  // VARIANT_FALSE.
  VARIANT_BOOL init = VARIANT_TRUE;
  EXPECT_EQ(Driver()->get_Initialized(&init), S_OK);
  EXPECT_EQ(init, VARIANT_FALSE);

  EXPECT_EQ(Init("Simulate=true, DriverSetup=Model=XYZ", false), S_OK);
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentModel), "XYZ");
}

// Option names compare without regard to case, and spaces around '=' and ',' are dropped. Any of
// "VI_TRUE", "1" and "true" turns a flag on, and "0" or "False" turns it off. InterchangeCheck,
// which is not given, reads false.
TEST_F(InitializeTest, OptionNamesAndValuesIgnoreCaseAndSpaces) {
  ASSERT_EQ(Init("simulate = VI_TRUE , rangecheck=0, CACHE=False, QueryInstrStatus=1, RecordCoercions=true"), S_OK);
  EXPECT_TRUE(ReadFlag(&IIviDriverOperation::get_Simulate));
  EXPECT_FALSE(ReadFlag(&IIviDriverOperation::get_RangeCheck));
  EXPECT_FALSE(ReadFlag(&IIviDriverOperation::get_Cache));
  EXPECT_TRUE(ReadFlag(&IIviDriverOperation::get_QueryInstrumentStatus));
  EXPECT_TRUE(ReadFlag(&IIviDriverOperation::get_RecordCoercions));
  EXPECT_FALSE(ReadFlag(&IIviDriverOperation::get_InterchangeCheck));
}

// Only the values of known options are checked. The unknown name Foo and the bare word Simulate
// with no '=' are both passed over without an error.
TEST_F(InitializeTest, OptionErrors) {
  struct Row {
    const char* options;
    HRESULT code;
    // A null description marks a success row. Such a row must leave no error info, and its session
    // is closed so the next row can initialize.
    const char* description;  // null: success
  };
  // InterchangeCheck=true is reported with the value spelled 'True', not as written. A bad
  // DriverSetup value such as Trace=maybe gives the same error code as a bad option value.
  const Row rows[] = {
      {"Simulate=yes", E_IVI_BAD_OPTION_VALUE, "Halvex: The 'yes' value in the option string is unknown."},
      {"Simulate=1, InterchangeCheck=true", E_IVI_BAD_OPTION_VALUE,
       "Halvex: The 'True' value in the option string is unknown.\r\n"
       "Interchange checking is not supported by the driver."},
      {"Simulate=1, DriverSetup=Trace=maybe", E_IVI_BAD_OPTION_VALUE,
       "Halvex: The 'maybe' value in the option string is unknown."},
      {"Simulate=1, Foo=1", S_OK, nullptr},
      {"Simulate=1, Simulate", S_OK, nullptr},
  };
  // Failing rows leave the object uninitialized, so only success rows need a Close.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options);
    EXPECT_EQ(Init(row.options), row.code);
    if (row.description) {
      EXPECT_EQ(TakeErrorInfo().description, row.description);
    } else {
      // present tells whether any error info was recorded at all, apart from its text.
      EXPECT_FALSE(TakeErrorInfo().present);
      EXPECT_EQ(Driver()->Close(), S_OK);
    }
  }
}

// Everything after "DriverSetup" and its '=' belongs to DriverSetup. In this string that includes
// "Cache=false", so the Cache option keeps its default of true.
TEST_F(InitializeTest, DriverSetupTakesTheRestOfTheString) {
  ASSERT_EQ(Init("Simulate=1,DriverSetup = Model=HLX-130, NumPhases:3, Cache=false"), S_OK);
  // The leading space after '=' is kept in the stored text.
  EXPECT_EQ(ReadString(&IIviDriverOperation::get_DriverSetup), " Model=HLX-130, NumPhases:3, Cache=false");
  std::string value;
  // DriverSetup keys are looked up without regard to case. A ':' separates a pair as well as '=',
  // so "NumPhases:3" yields "3".
  ASSERT_TRUE(driver_->GetDriverSetupValue("NUMPHASES", &value));
  EXPECT_EQ(value, "3");
  ASSERT_TRUE(driver_->GetDriverSetupValue("cache", &value));  // a DriverSetup pair, not an option
  EXPECT_TRUE(ReadFlag(&IIviDriverOperation::get_Cache));
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentModel), "HLX-130");
  // This returns false because Cache appears only inside DriverSetup and not among the options.
  EXPECT_FALSE(driver_->GetOptionValue("cache", nullptr));
  // Option values are kept as the text written ("1"), not as a normalized boolean.
  ASSERT_TRUE(driver_->GetOptionValue("SIMULATE", &value));
  EXPECT_EQ(value, "1");
}

// Trace settings are read from DriverSetup. A number is read from its front, as atoi would: "
// 42kb" gives 42 and "junk" gives 0. Without Trace=true, enabled stays false and no trace file is
// made.
TEST_F(InitializeTest, TraceKeysAreStored) {
  ASSERT_EQ(Init("Simulate=1,DriverSetup=TraceName=x, TraceSizeMax=  42kb, TraceArray=1, TraceArraySizeMax=junk"),
            S_OK);
  const trace::TraceSettings& t = driver_->Trace();
  EXPECT_EQ(t.traceName, "x");
  EXPECT_EQ(t.sizeLimit, 42);
  EXPECT_TRUE(t.traceArrays);
  EXPECT_EQ(t.arrayElementLimit, 0);
  EXPECT_FALSE(t.enabled);
}

// Trace=true with a path that cannot be created fails the whole Initialize. The object stays
// uninitialized, and the detail names the file.
TEST_F(InitializeTest, TraceFileThatCannotBeMadeIsNamed) {
  EXPECT_EQ(Init("Simulate=1,DriverSetup=Trace=true, TraceName=/nonexistent/halvx/trace.xml"), E_IVI_CANNOT_OPEN_FILE);
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: Cannot open file.\r\nTrace file = /nonexistent/halvx/trace.xml.");
  VARIANT_BOOL init = VARIANT_TRUE;
  EXPECT_EQ(Driver()->get_Initialized(&init), S_OK);
  EXPECT_EQ(init, VARIANT_FALSE);
}

// The refused second Initialize changes nothing: the model read back is still the first session's
// HLX-160.
TEST_F(InitializeTest, SecondInitializeFailsAndKeepsTheFirstSession) {
  ASSERT_EQ(Init("Simulate=1,DriverSetup=Model=HLX-160"), S_OK);
  EXPECT_EQ(Init("Simulate=1,DriverSetup=Model=HLX-110"), E_IVI_ALREADY_INITIALIZED);
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: The driver is already initialized.");
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentModel), "HLX-160");
}

// Close before any Initialize, or a second Close, returns E_IVI_NOT_INITIALIZED. After a Close the
// same object can initialize again.
TEST_F(InitializeTest, CloseOnAConstructedObjectFails) {
  EXPECT_EQ(Driver()->Close(), E_IVI_NOT_INITIALIZED);
  VARIANT_BOOL init = VARIANT_TRUE;
  EXPECT_EQ(Driver()->get_Initialized(&init), S_OK);
  EXPECT_EQ(init, VARIANT_FALSE);
  ASSERT_EQ(Init("Simulate=1"), S_OK);
  EXPECT_EQ(Driver()->Close(), S_OK);
  EXPECT_EQ(Driver()->Close(), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(Init("Simulate=1"), S_OK);  // ready for another session
}

// Initialize is called directly here because the helper always passes a real string. The IVI
// parameter order is ResourceName, IdQuery, Reset, OptionString.
TEST_F(InitializeTest, NullResourceName) {
  com::Bstr opts("Simulate=1");
  EXPECT_EQ(Driver()->Initialize(nullptr, VARIANT_FALSE, VARIANT_FALSE, opts.Get()), E_IVI_NULL_POINTER);
  EXPECT_EQ(TakeErrorInfo().description,
            "Halvex: Null pointer passed for method 'Initialize', parameter 'ResourceName'.");
}

// A live open with QueryInstrStatus first sends "*CLS", then reads "*ESR?", then sends "*IDN?".
// The identity fields come from the script's default "*IDN?" reply, and Close closes the scripted
// session.
TEST_F(InitializeTest, LiveSessionTrafficAndIdentity) {
  ASSERT_EQ(Init("QueryInstrStatus=true", /*idQuery=*/true), S_OK);
  EXPECT_EQ(script_->writes, (std::vector<std::string>{"*CLS", "*ESR?", "*IDN?"}));
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentManufacturer), "Tarnell");
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentModel), "HLX-140");
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentFirmwareRevision), "2.3.1");
  EXPECT_EQ(driver_->SerialNumber(), "SN0001");
  EXPECT_EQ(driver_->IdentityReply(), "Tarnell,HLX-140,SN0001,2.3.1");
  EXPECT_EQ(Driver()->Close(), S_OK);
  EXPECT_TRUE(script_->closed);
}

// A reply with only two fields fills the manufacturer and model and leaves the serial number and
// firmware revision empty. The trailing newline is not part of the model. With idQuery false, no
// model check applies.
TEST_F(InitializeTest, ShortIdentityReplyLeavesFieldsEmpty) {
  script_->replies["*IDN?"] = {"Tarnell,HLX-110\n"};
  ASSERT_EQ(Init("", false), S_OK);
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentModel), "HLX-110");
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentFirmwareRevision), "");
  EXPECT_EQ(driver_->SerialNumber(), "");
}

// An unknown live model under idQuery fails Initialize. The already opened I/O session is closed,
// and the object stays uninitialized.
TEST_F(InitializeTest, LiveModelOutsideTheTableFailsIdQueryAndClosesTheSession) {
  script_->replies["*IDN?"] = {"Other,PSU-9,1,1\n"};
  EXPECT_EQ(Init("", /*idQuery=*/true), E_IVI_ID_QUERY_FAILED);
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: Instrument ID query failed.\r\nUnrecognized model: PSU-9.");
  EXPECT_TRUE(script_->closed);
  VARIANT_BOOL init = VARIANT_TRUE;
  EXPECT_EQ(Driver()->get_Initialized(&init), S_OK);
  EXPECT_EQ(init, VARIANT_FALSE);
}

// The model comes from the instrument: whatever bytes it holds are named in full, escaped, and
// none of them cuts the message short or reaches a reader as a control character.
TEST_F(InitializeTest, UnrecognizedModelIsNamedWhole) {
  // model holds the raw bytes put into the reply, and named holds the text expected in the
  // message.
  struct Row {
    std::string model;
    std::string named;
  };
  // The first row is built with an explicit length of 8 so the NUL byte stays inside the string.
  // Bytes below 0x20, 0x7F and bytes from 0x80 up are written as \x with two upper-case hex
  // digits, and a backslash is doubled.
  const Row rows[] = {
      {std::string("HLX\0-999", 8), "HLX\\x00-999"},
      {"HLX\x1b[2J-999", "HLX\\x1B[2J-999"},
      {"PSU\\9\x7f", "PSU\\\\9\\x7F"},
      {"PSU-\xff\xfe", "PSU-\\xFF\\xFE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.named);
    // The model is the second field of the reply. The reply is replaced before each row's Init.
    script_->replies["*IDN?"] = {"Other," + row.model + ",1,1\n"};
    // Each failed Init leaves the object uninitialized, so the loop needs no Close.
    EXPECT_EQ(Init("", /*idQuery=*/true), E_IVI_ID_QUERY_FAILED);
    EXPECT_EQ(TakeErrorInfo().description,
              "Halvex: Instrument ID query failed.\r\nUnrecognized model: " + row.named + ".");
  }
}

// Even with idQuery false, "*IDN?" is sent during the open, and the reset frame comes after it. No
// "*CLS" is sent because QueryInstrStatus is off.
TEST_F(InitializeTest, ResetAtInitializeRunsTheResetFrame) {
  script_->Reply("*RST;*OPC?", "1\n");
  ASSERT_EQ(Init("", false, /*reset=*/true), S_OK);
  EXPECT_EQ(script_->writes, (std::vector<std::string>{"*IDN?", "*RST;*OPC?"}));
  // timeoutsOfWrites records the time-out in force at each write. The last write is the reset
  // frame, which runs with 2000 ms.
  EXPECT_EQ(script_->timeoutsOfWrites.back(), 2000);
}

// The failed reset closes the session as well as reporting E_IVI_RESET_FAILED.
TEST_F(InitializeTest, FailedResetBecomesResetFailed) {
  // No reply to "*RST;*OPC?": the exchange fails and Initialize reports the reset failure.
  EXPECT_EQ(Init("", false, /*reset=*/true), E_IVI_RESET_FAILED);
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: Instrument reset failed.");
  EXPECT_TRUE(script_->closed);
}

// Both the object's opener and the class-wide default are cleared, so no opener is left. The
// descriptor is then reported as an unknown resource.
TEST_F(InitializeTest, UnknownResourceWithoutATransport) {
  driver_->SetIoSessionOpener(nullptr);
  session::CDriver::SetDefaultIoSessionOpener(nullptr);
  EXPECT_EQ(Init("", false, false, "TCPIP0::nowhere::INSTR"), E_IVI_RESOURCE_UNKNOWN);
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: Unknown resource.\r\nResource descriptor = TCPIP0::nowhere::INSTR.");
}

// A simulated session cannot be switched to live: the call fails and Simulate stays true. Setting
// true again is accepted because the state does not change.
TEST_F(InitializeTest, SimulationStateCannotLeaveASimulatedSession) {
  ASSERT_EQ(Init("Simulate=1"), S_OK);
  EXPECT_EQ(Operation()->put_Simulate(VARIANT_FALSE), E_IVI_SIMULATION_STATE_UNCHANGEABLE);
  EXPECT_TRUE(ReadFlag(&IIviDriverOperation::get_Simulate));
  EXPECT_EQ(Operation()->put_Simulate(VARIANT_TRUE), S_OK);
}

// A live session may go into simulation and back. The firmware revision shows the simulated
// default, then the instrument's "2.3.1" again.
TEST_F(InitializeTest, LiveSessionMaySwitchToSimulationAndBack) {
  ASSERT_EQ(Init(""), S_OK);
  ASSERT_EQ(Operation()->put_Simulate(VARIANT_TRUE), S_OK);
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentFirmwareRevision), "Sim1.0.0.0");
  ASSERT_EQ(Operation()->put_Simulate(VARIANT_FALSE), S_OK);
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_InstrumentFirmwareRevision), "2.3.1");
}

// Only VARIANT_FALSE is accepted. The refusal's text names the value, the parameter and the
// method.
TEST_F(InitializeTest, InterchangeCheckCanOnlyBeOff) {
  ASSERT_EQ(Init("Simulate=1"), S_OK);
  EXPECT_EQ(Operation()->put_InterchangeCheck(VARIANT_TRUE), E_IVI_VALUE_NOT_SUPPORTED);
  EXPECT_EQ(TakeErrorInfo().description,
            "Halvex: Does not support this class-compliant feature: Enumeration value 'VARIANT_TRUE' passed as the "
            "value for parameter 'val' in method 'put_InterchangeCheck'.");
  EXPECT_EQ(Operation()->put_InterchangeCheck(VARIANT_FALSE), S_OK);
}

// The traffic of Initialize is cleared first. Turning status queries on in a live session sends
// "*CLS" and "*ESR?", and turning them off sends nothing.
TEST_F(InitializeTest, QueryInstrumentStatusOnSendsClearLive) {
  ASSERT_EQ(Init(""), S_OK);
  script_->writes.clear();
  ASSERT_EQ(Operation()->put_QueryInstrumentStatus(VARIANT_TRUE), S_OK);
  EXPECT_EQ(script_->writes, (std::vector<std::string>{"*CLS", "*ESR?"}));
  script_->writes.clear();
  ASSERT_EQ(Operation()->put_QueryInstrumentStatus(VARIANT_FALSE), S_OK);
  EXPECT_TRUE(script_->writes.empty());
}

}  // namespace
}  // namespace halvx::testing
