// The method frame: initialization check, null outputs, error information, status poll, contexts.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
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

// "*ESR?" answers with a whole number; its error bits alone make the instrument status error, and a
// reply that is no number is that error too (naming the reply), never "no error".
TEST_F(FrameTest, StatusPollReadsTheErrorBitsOfANumberOnly) {
  const std::string kStatus = "Halvex: Instrument error detected.  Use ErrorQuery() to determine error(s).";
  const auto notANumber = [&](const std::string& shown) {
    return kStatus + "\r\nThe reply to \"*ESR?\" is not a number: \"" + shown + "\".";
  };
  struct Row {
    std::string esr;
    HRESULT code;
    std::string description;  // empty for success
  };
  const Row rows[] = {
      {"0", S_OK, ""},
      {"1\n", S_OK, ""},
      {"128", S_OK, ""},
      {"64", S_OK, ""},
      {" +1\t\r\n", S_OK, ""},
      {"4", E_IVI_INSTRUMENT_STATUS, kStatus},
      {"8", E_IVI_INSTRUMENT_STATUS, kStatus},
      {"16\n", E_IVI_INSTRUMENT_STATUS, kStatus},
      {"32", E_IVI_INSTRUMENT_STATUS, kStatus},
      {"36", E_IVI_INSTRUMENT_STATUS, kStatus},
      {"+161", E_IVI_INSTRUMENT_STATUS, kStatus},
      {"", E_IVI_INSTRUMENT_STATUS, notANumber("")},
      {"\n", E_IVI_INSTRUMENT_STATUS, notANumber("\\x0A")},
      {"junk", E_IVI_INSTRUMENT_STATUS, notANumber("junk")},
      {"+32junk", E_IVI_INSTRUMENT_STATUS, notANumber("+32junk")},
      {"0junk", E_IVI_INSTRUMENT_STATUS, notANumber("0junk")},
      {"1e2", E_IVI_INSTRUMENT_STATUS, notANumber("1e2")},
      {"0x10", E_IVI_INSTRUMENT_STATUS, notANumber("0x10")},
      {"1 2", E_IVI_INSTRUMENT_STATUS, notANumber("1 2")},
      {"+-1", E_IVI_INSTRUMENT_STATUS, notANumber("+-1")},
      {"- 1", E_IVI_INSTRUMENT_STATUS, notANumber("- 1")},
      {"99999999999999999999999", E_IVI_INSTRUMENT_STATUS, notANumber("99999999999999999999999")},
      {std::string("0\0", 2), E_IVI_INSTRUMENT_STATUS, notANumber("0\\x00")},
      {"0\x1b[2J", E_IVI_INSTRUMENT_STATUS, notANumber("0\\x1B[2J")},
  };
  ASSERT_EQ(Init("QueryInstrStatus=1"), S_OK);
  // Polls run inside a call; stand in for one so that reports have their context.
  static const errors::MethodDescriptor kCall(IidOf<IIviDriverUtility>(), "IIviDriverUtility", "Reset");
  driver_->CallContexts().Push(&kCall);
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.esr));
    script_->replies["*ESR?"] = {row.esr};
    EXPECT_EQ(driver_->PollInstrumentErrors(), row.code);
    EXPECT_EQ(TakeErrorInfo().description, row.description);
  }
  // Without QueryInstrumentStatus nothing is sent.
  ASSERT_EQ(Operation()->put_QueryInstrumentStatus(VARIANT_FALSE), S_OK);
  script_->writes.clear();
  EXPECT_EQ(driver_->PollInstrumentErrors(), S_OK);
  EXPECT_TRUE(script_->writes.empty());
  driver_->CallContexts().Pop();
}

TEST_F(FrameTest, FailedPollExchangeIsTheIoFailureNotTheInstrumentsError) {
  ASSERT_EQ(Init("QueryInstrStatus=1"), S_OK);
  static const errors::MethodDescriptor kCall(IidOf<IIviDriverUtility>(), "IIviDriverUtility", "Reset");
  driver_->CallContexts().Push(&kCall);
  script_->replies.erase("*ESR?");  // no reply: the read fails with the fake's E_FAIL
  EXPECT_EQ(driver_->PollInstrumentErrors(), E_FAIL);
  script_->failWritesWith = E_HALVEX_IO_TIMEOUT;
  EXPECT_EQ(driver_->PollInstrumentErrors(), E_HALVEX_IO_TIMEOUT);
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

TEST_F(FrameTest, SessionLockSerializesCallsFromTwoThreads) {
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

ComPtr<IHalvexOutputChannel> FirstChannel(IUnknown* driver) {
  ComPtr<IHalvexOutputs> outputs;
  ComPtr<IHalvexOutputChannel> channel;
  com::Bstr first("");
  if (SUCCEEDED(driver->QueryInterface(outputs.GetAddressOf())))
    (void)outputs->get_Item(first.Get(), channel.GetAddressOf());
  return channel;
}

// Live, every message of a call (its command, the status poll after it) goes out while the call
// holds the I/O session's exchange lock, and the lock is free between calls; a call that closes
// the I/O session still releases it afterwards, on the closed session.
TEST_F(FrameTest, LiveCallsHoldTheExchangeLockForTheirWholeExchange) {
  script_->Reply("VOLT?", "12.5\n");
  ASSERT_EQ(Init("QueryInstrStatus=1"), S_OK);
  ASSERT_EQ(script_->writes, (std::vector<std::string>{"*CLS", "*ESR?", "*IDN?"}));
  ComPtr<IHalvexOutputChannel> channel = FirstChannel(Driver());
  ASSERT_TRUE(channel);
  ASSERT_EQ(channel->put_VoltageLevel(12.5), S_OK);
  double volts = 0;
  ASSERT_EQ(channel->get_VoltageLevel(&volts), S_OK);
  EXPECT_EQ(volts, 12.5);
  ASSERT_EQ(script_->writes.size(), 7u);  // + VOLT 12.5, *ESR?, VOLT?, *ESR?
  for (std::size_t i = 0; i < script_->writes.size(); ++i) {
    SCOPED_TRACE(script_->writes[i]);
    EXPECT_GE(script_->exchangeDepthOfWrites[i], 1);
  }
  EXPECT_EQ(script_->exchangeDepth, 0);
  EXPECT_EQ(Driver()->Close(), S_OK);
  EXPECT_TRUE(script_->closed);
  EXPECT_EQ(script_->exchangeDepth, 0);
  EXPECT_TRUE(script_->unlockedAfterClose);
}

// Holds a call in the middle of its exchange (as its command is written) until another thread's
// call writes a message too, or until a bound: with one lock for the session the other call cannot
// get in, so the wait runs out and the held call ends untouched.
class HeldExchange {
 public:
  HeldExchange(FakeIoSession::Script& script, std::string heldCommand)
      : script_(script), held_(std::move(heldCommand)) {
    script.onWrite = [this](const std::string& message) {
      std::unique_lock<std::mutex> lock(m_);
      if (message == held_ && !holding_) {
        holding_ = true;
        cv_.notify_all();
        otherGotIn_ = cv_.wait_for(lock, kBound, [&] { return otherWrote_; });
        closedWhileHeld_ = script_.closed;
      } else if (holding_) {
        otherWrote_ = true;
        cv_.notify_all();
      }
    };
  }
  // Blocks until the held command is being written.
  void WaitUntilHolding() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return holding_; });
  }
  bool OtherGotIn() {
    std::lock_guard<std::mutex> lock(m_);
    return otherGotIn_;
  }
  // Whether the I/O session was closed by the time the held call went on.
  bool ClosedWhileHeld() {
    std::lock_guard<std::mutex> lock(m_);
    return closedWhileHeld_;
  }

 private:
  static constexpr std::chrono::milliseconds kBound{200};
  FakeIoSession::Script& script_;
  std::string held_;
  std::mutex m_;
  std::condition_variable cv_;
  bool holding_ = false, otherWrote_ = false, otherGotIn_ = false, closedWhileHeld_ = false;
};

// The driver and its channel share one session lock: the error query on the driver cannot slip
// into a channel getter's exchange and take its reply (or leave it its own).
TEST_F(FrameTest, OneLockForTheDriverAndItsChannels) {
  script_->Reply("VOLT?", "12.5\n");
  script_->Reply(":SYST:ERR?", "0,\"No error\"\n");
  ASSERT_EQ(Init("QueryInstrStatus=1"), S_OK);
  ComPtr<IHalvexOutputChannel> channel = FirstChannel(Driver());
  ASSERT_TRUE(channel);
  HeldExchange held(*script_, "VOLT?");
  double volts = 0;
  HRESULT getResult = E_FAIL;
  std::thread getter([&] { getResult = channel->get_VoltageLevel(&volts); });
  held.WaitUntilHolding();
  LONG code = -1;
  com::Bstr message;
  EXPECT_EQ(Utility()->ErrorQuery(&code, message.Receive()), S_OK);
  getter.join();
  EXPECT_FALSE(held.OtherGotIn()) << "the error query ran inside the channel's exchange";
  EXPECT_EQ(getResult, S_OK);
  EXPECT_EQ(volts, 12.5);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(message.Utf8(), "No error");
  EXPECT_EQ(driver_->CallContexts().Depth(), 0u);
}

// Close waits for a channel call in flight: the I/O session goes only after the call is done.
TEST_F(FrameTest, CloseWaitsForAChannelCallInFlight) {
  script_->Reply("VOLT?", "12.5\n");
  ASSERT_EQ(Init(""), S_OK);
  ComPtr<IHalvexOutputChannel> channel = FirstChannel(Driver());
  ASSERT_TRUE(channel);
  HeldExchange held(*script_, "VOLT?");
  double volts = 0;
  HRESULT getResult = E_FAIL;
  std::thread getter([&] { getResult = channel->get_VoltageLevel(&volts); });
  held.WaitUntilHolding();
  EXPECT_EQ(Driver()->Close(), S_OK);
  getter.join();
  EXPECT_EQ(getResult, S_OK);
  EXPECT_EQ(volts, 12.5);
  EXPECT_FALSE(held.ClosedWhileHeld());
  EXPECT_TRUE(script_->closed);
  // From now on the channel belongs to no session.
  EXPECT_EQ(channel->get_VoltageLevel(&volts), E_IVI_NOT_INITIALIZED);
}

}  // namespace
}  // namespace halvx::testing
