// The method frame: initialization check, null outputs, error information, status poll, contexts.
#include <gtest/gtest.h>

#include <thread>

#include "driver_fixture.h"
#include "halvx/result_codes.h"

namespace halvx::testing {
namespace {

using FrameTest = DriverTest;

TEST_F(FrameTest, NotInitializedIsReportedWithTheOperationInterface) {
  VARIANT_BOOL v = VARIANT_TRUE;
  EXPECT_EQ(Operation()->get_Cache(&v), E_IVI_NOT_INITIALIZED);
  const ErrorInfoRecord e = TakeErrorInfo();
  EXPECT_EQ(e.description, "Halvex: A connection to the instrument has not been established.");
  EXPECT_EQ(e.source, "Halvex.Halvex");
  EXPECT_TRUE(e.iid == IidOf<IIviDriverOperation>());
  EXPECT_TRUE(e.helpFile.empty());
  EXPECT_EQ(v, VARIANT_TRUE);  // outputs are left alone when the call never started

  // Members usable before Initialize.
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_SupportedInstrumentModels),
            "HLX-110,HLX-120,HLX-130,HLX-140,HLX-150,HLX-160");
  EXPECT_EQ(ReadString(&IIviDriverIdentity::get_GroupCapabilities, E_IVI_NOT_INITIALIZED), "");
  EXPECT_EQ(driver_->CallContexts().Depth(), 0u);
}

TEST_F(FrameTest, NullOutputNamesMethodAndParameter) {
  ASSERT_EQ(Init("Simulate=1"), S_OK);
  struct Row {
    HRESULT (*call)(DriverTest&);
    const char* description;
  };
  const Row rows[] = {
      {[](DriverTest& t) { return t.Operation()->get_Simulate(nullptr); },
       "Halvex: Null pointer passed for method 'get_Simulate', parameter 'val'."},
      {[](DriverTest& t) { return t.Identity()->get_InstrumentModel(nullptr); },
       "Halvex: Null pointer passed for method 'get_InstrumentModel', parameter 'val'."},
      {[](DriverTest& t) { return t.Operation()->GetNextInterchangeWarning(nullptr); },
       "Halvex: Null pointer passed for method 'GetNextInterchangeWarning', parameter 'pbstrWarning'."},
      {[](DriverTest& t) {
         BSTR m = nullptr;
         return t.Utility()->SelfTest(nullptr, &m);
       },
       "Halvex: Null pointer passed for method 'SelfTest', parameter 'TestResult'."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.description);
    EXPECT_EQ(row.call(*this), E_IVI_NULL_POINTER);
    EXPECT_EQ(TakeErrorInfo().description, row.description);
  }
}

TEST_F(FrameTest, SuccessLeavesNoStaleErrorInformation) {
  ASSERT_EQ(Init("Simulate=1"), S_OK);
  EXPECT_EQ(Operation()->get_Cache(nullptr), E_IVI_NULL_POINTER);  // leaves error information behind
  VARIANT_BOOL v;
  EXPECT_EQ(Operation()->get_Cache(&v), S_OK);
  EXPECT_FALSE(TakeErrorInfo().present);
}

TEST_F(FrameTest, StatusPollReadsTheErrorBitsOnly) {
  struct Row {
    const char* esr;
    HRESULT code;
  };
  const Row rows[] = {{"0", S_OK},   {"1", S_OK},   {"128", S_OK}, {"64", S_OK},
                      {"4", E_IVI_INSTRUMENT_STATUS}, {"8", E_IVI_INSTRUMENT_STATUS},
                      {"16", E_IVI_INSTRUMENT_STATUS}, {"32", E_IVI_INSTRUMENT_STATUS},
                      {"36", E_IVI_INSTRUMENT_STATUS}, {"+32junk", E_IVI_INSTRUMENT_STATUS}};
  ASSERT_EQ(Init("QueryInstrStatus=1"), S_OK);
  // Polls run inside a call; stand in for one so that reports have their context.
  static const errors::MethodDescriptor kCall(IidOf<IIviDriverUtility>(), "IIviDriverUtility", "Reset");
  driver_->CallContexts().Push(&kCall);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.esr);
    script_->replies["*ESR?"] = {row.esr};
    EXPECT_EQ(driver_->PollInstrumentErrors(), row.code);
    if (FAILED(row.code)) {
      EXPECT_EQ(TakeErrorInfo().description,
                "Halvex: Instrument error detected.  Use ErrorQuery() to determine error(s).");
    }
  }
  // Without QueryInstrumentStatus nothing is sent.
  ASSERT_EQ(Operation()->put_QueryInstrumentStatus(VARIANT_FALSE), S_OK);
  script_->writes.clear();
  EXPECT_EQ(driver_->PollInstrumentErrors(), S_OK);
  EXPECT_TRUE(script_->writes.empty());
  driver_->CallContexts().Pop();
}

TEST_F(FrameTest, FailedPollExchangeIsAnInstrumentStatusError) {
  ASSERT_EQ(Init("QueryInstrStatus=1"), S_OK);
  script_->replies.erase("*ESR?");  // no reply: the read fails
  static const errors::MethodDescriptor kCall(IidOf<IIviDriverUtility>(), "IIviDriverUtility", "Reset");
  driver_->CallContexts().Push(&kCall);
  EXPECT_EQ(driver_->PollInstrumentErrors(), E_IVI_INSTRUMENT_STATUS);
  driver_->CallContexts().Pop();
}

TEST_F(FrameTest, CallContextIsPushedForTheCallAndPoppedOnEveryPath) {
  ASSERT_EQ(Init("Simulate=1"), S_OK);
  const errors::MethodDescriptor* current = nullptr;
  EXPECT_EQ(driver_->GetCurrentCallContext(&current), E_FAIL);
  EXPECT_EQ(Operation()->put_InterchangeCheck(VARIANT_TRUE), E_IVI_VALUE_NOT_SUPPORTED);
  EXPECT_EQ(driver_->CallContexts().Depth(), 0u);
  EXPECT_EQ(Utility()->ResetWithDefaults(), S_OK);  // nests six put frames inside its own
  EXPECT_EQ(driver_->CallContexts().Depth(), 0u);
}

TEST_F(FrameTest, ObjectLockSerializesCallsFromTwoThreads) {
  ASSERT_EQ(Init("Simulate=1"), S_OK);
  auto worker = [this] {
    for (int i = 0; i < 2000; ++i) {
      EXPECT_EQ(Operation()->put_RangeCheck(i % 2 ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
      VARIANT_BOOL v;
      EXPECT_EQ(Operation()->get_RangeCheck(&v), S_OK);
    }
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();
  EXPECT_EQ(driver_->CallContexts().Depth(), 0u);
}

}  // namespace
}  // namespace halvx::testing
