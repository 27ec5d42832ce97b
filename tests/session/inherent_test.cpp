// Identity and utility members: constants, simulation values, the live exchanges.
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "halvx/result_codes.h"

namespace halvx::testing {
namespace {

using InherentTest = DriverTest;

// Identity constants and specification version numbers answer before any Initialize.
TEST_F(InherentTest, IdentityConstantsBeforeInitialize) {
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_Description), "IVI Driver for Halvex [Compiled for 64-bit.]");
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_Revision), "1.0.0.0");
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_Vendor), "Tarnell");
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_Identifier), "Halvex");
  LONG major = -1, minor = -1;
  EXPECT_EQ(Identity()->get_SpecificationMajorVersion(&major), S_OK);
  EXPECT_EQ(Identity()->get_SpecificationMinorVersion(&minor), S_OK);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 0);
  // The same members answer through the component identity.
  ComPtr<IIviComponentIdentity> component;
  // The component-identity interface comes from the same object and returns the same vendor text.
  ASSERT_EQ(Driver()->QueryInterface(component.GetAddressOf()), S_OK);
  com::Bstr vendor;
  EXPECT_EQ(component->get_Vendor(vendor.Receive()), S_OK);
  EXPECT_EQ(vendor.Utf8(), "Tarnell");
}

// In simulation each utility call succeeds with canned results, and nothing is written to the I/O
// session.
TEST_F(InherentTest, UtilityInSimulation) {
  ASSERT_EQ(Init("Simulate=1"), S_OK);
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_GroupCapabilities),
            "IviDCPwrBase,IviDCPwrTrigger,IviDCPwrSoftwareTrigger,IviDCPwrMeasurement");
  LONG result = -1;
  com::Bstr message;
  EXPECT_EQ(Utility()->SelfTest(&result, message.Receive()), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message.Utf8(), "Selftest passed");
  EXPECT_EQ(Utility()->ErrorQuery(&result, message.Receive()), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message.Utf8(), "No error.");
  EXPECT_EQ(Utility()->Reset(), S_OK);
  EXPECT_EQ(Utility()->ResetWithDefaults(), S_OK);
  EXPECT_EQ(Utility()->Disable(), S_OK);
  EXPECT_TRUE(script_->writes.empty());
  // Object locking is reported as an unsupported class-compliant feature, with the method named in
  // the description.
  EXPECT_EQ(Utility()->LockObject(), E_IVI_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: Does not support this class-compliant feature: method 'LockObject'.");
  EXPECT_EQ(Utility()->UnlockObject(), E_IVI_FUNCTION_NOT_SUPPORTED);
}

// A live self-test passes the instrument's numeric reply through as the result. A nonzero value
// such as 1 yields "Selftest failed".
TEST_F(InherentTest, LiveSelfTestReportsTheInstrumentsResult) {
  ASSERT_EQ(Init(""), S_OK);
  script_->Reply("*TST?", "1\n");
  LONG result = 0;
  com::Bstr message;
  EXPECT_EQ(Utility()->SelfTest(&result, message.Receive()), S_OK);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(message.Utf8(), "Selftest failed");
  // The last write, the self-test query, went out with a 2000 ms timeout.
  EXPECT_EQ(script_->timeoutsOfWrites.back(), 2000);
  EXPECT_EQ(script_->timeout, 2000);  // restored afterwards
}

// The utility queries use a reply only when their format describes all of it.
TEST_F(InherentTest, LiveUtilityRepliesMustBeWhole) {
  ASSERT_EQ(Init(""), S_OK);
  struct Row {
    const char* reply;
    HRESULT status;
  };
  // Trailing whitespace is accepted ("1 \r\n"). A hex prefix, trailing text, or a bare line end is
  // rejected as an unexpected response.
  for (const Row& row : {Row{"0\n", S_OK}, Row{"1 \r\n", S_OK}, Row{"0x1\n", E_IVI_UNEXPECTED_RESPONSE},
                         Row{"12abc\n", E_IVI_UNEXPECTED_RESPONSE}, Row{"\n", E_IVI_UNEXPECTED_RESPONSE}}) {
    SCOPED_TRACE(row.reply);
    script_->replies["*TST?"] = {row.reply};
    LONG result = -1;
    com::Bstr message;
    EXPECT_EQ(Utility()->SelfTest(&result, message.Receive()), row.status);
    if (FAILED(row.status)) {
      EXPECT_EQ(TakeErrorInfo().description, "Halvex: Unexpected response from the instrument.");
    }
    // Disable sends "*RST;*OPC?" and applies the same whole-reply rule to its reply.
    script_->replies["*RST;*OPC?"] = {row.reply};
    EXPECT_EQ(Utility()->Disable(), row.status);
  }
}

// ErrorQuery writes only ":SYST:ERR?", with no "*ESR?" poll, even with status querying on. It
// splits the code from the message and strips the message's quotes.
TEST_F(InherentTest, LiveErrorQueryCleansTheTextAndSkipsThePoll) {
  ASSERT_EQ(Init("QueryInstrStatus=1"), S_OK);
  script_->writes.clear();
  script_->Reply(":SYST:ERR?", "-113,\"Undefined header\"\n");
  LONG code = 0;
  com::Bstr message;
  EXPECT_EQ(Utility()->ErrorQuery(&code, message.Receive()), S_OK);
  EXPECT_EQ(code, -113);
  EXPECT_EQ(message.Utf8(), "Undefined header");
  EXPECT_EQ(script_->writes, (std::vector<std::string>{":SYST:ERR?"}));
  // Skipping the poll for this call leaves the QueryInstrumentStatus setting on.
  EXPECT_TRUE(ReadFlag(&IIviDriverOperation::get_QueryInstrumentStatus));
}

// A reply without the code-and-message format fails, and the message output stays null.
TEST_F(InherentTest, UnparsableErrorQueryReply) {
  ASSERT_EQ(Init(""), S_OK);
  script_->Reply(":SYST:ERR?", "garbage\n");
  LONG code = 5;
  com::Bstr message;
  EXPECT_EQ(Utility()->ErrorQuery(&code, message.Receive()), E_IVI_UNEXPECTED_RESPONSE);
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: Unexpected response from the instrument.");
  EXPECT_EQ(message.Get(), nullptr);
}

// ResetWithDefaults brings RangeCheck back to the value from Initialize's options (0), not to the
// later put, and turns RecordCoercions off.
TEST_F(InherentTest, ResetWithDefaultsRestoresTheInitialOptions) {
  ASSERT_EQ(Init("Simulate=1, RangeCheck=0"), S_OK);
  ASSERT_EQ(Operation()->put_RangeCheck(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Operation()->put_RecordCoercions(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Utility()->ResetWithDefaults(), S_OK);
  EXPECT_FALSE(ReadFlag(&IIviDriverOperation::get_RangeCheck));
  EXPECT_FALSE(ReadFlag(&IIviDriverOperation::get_RecordCoercions));
}

}  // namespace
}  // namespace halvx::testing

namespace halvx::testing {
namespace {

// No Initialize is needed here; a descriptor is pushed so error reports have a call context.
TEST_F(InherentTest, NoCSessionAndNoNativeHandle) {
  static const errors::MethodDescriptor kCall(IidOf<IIviDriverOperation>(), "IIviDriverOperation", "get_NativeCHandle");
  driver_->CallContexts().Push(&kCall);
  EXPECT_EQ(driver_->AttachToExistingCSession(), E_IVI_FUNCTION_NOT_SUPPORTED);
  LONG handle = 5;
  // On failure GetNativeCHandle still writes 0 to the handle, and a null output gives
  // E_IVI_NULL_POINTER instead.
  EXPECT_EQ(driver_->GetNativeCHandle(&handle), E_IVI_ATTRIBUTE_NOT_SUPPORTED);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(driver_->GetNativeCHandle(nullptr), E_IVI_NULL_POINTER);
  driver_->CallContexts().Pop();
}

// Pending error information, set through SetErrorInfo, is appended after "\r\n" to the I/O error
// description. The report also carries the help file and a help context of 16.
TEST_F(InherentTest, NodeIoErrorCarriesThePendingDescription) {
  static const errors::MethodDescriptor kCall(IidOf<IIviDriverUtility>(), "IIviDriverUtility", "Reset");
  driver_->CallContexts().Push(&kCall);
  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(u"socket closed by peer");
  IErrorInfo* info = nullptr;
  ASSERT_EQ(create->QueryInterface(&info), S_OK);
  SetErrorInfo(0, info);
  info->Release();
  create->Release();
  // This report consumes the pending description, so the timeout report after it has nothing to
  // append.
  EXPECT_EQ(driver_->ReportNodeIoError(), E_HALVEX_IO_GENERAL);
  const ErrorInfoRecord e = TakeErrorInfo();
  EXPECT_EQ(e.description, "Halvex: I/O error: .\r\nsocket closed by peer");
  EXPECT_EQ(e.helpFile, "Halvex.chm");
  EXPECT_EQ(e.helpContext, 16u);
  EXPECT_EQ(driver_->ReportNodeIoTimeout(), E_HALVEX_IO_TIMEOUT);  // nothing pending any more
  EXPECT_EQ(TakeErrorInfo().description, "Halvex: I/O timeout error: .");
  driver_->CallContexts().Pop();
}

}  // namespace
}  // namespace halvx::testing
