// Members with every allocation they make failed in turn (one at a time): the call answers with
// the out-of-memory message, never a bare code or an empty text, the session stays usable and no
// command or reply format is left on a node's stacks for the next call to send.
// Its own program: the allocation functions of failing_allocator.cpp replace the global ones.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "api/halvex_output_channel.h"
#include "driver_fixture.h"
#include "errors/failing_allocator.h"
#include "halvx/result_codes.h"

namespace halvx::testing {
namespace {

constexpr const char* kOutOfMemory = "Halvex: Could not allocate necessary memory.";
// More than any member below makes; a member still failing there fails the test.
constexpr long kMaxAllocations = 400;

class AllocationFailureTest : public DriverTest {
 public:
  ComPtr<IHalvexOutputChannel> Channel() {
    ComPtr<IHalvexOutputs> outputs;
    ComPtr<IHalvexOutputChannel> channel;
    com::Bstr first("");
    if (SUCCEEDED(Driver()->QueryInterface(outputs.GetAddressOf())))
      (void)outputs->get_Item(first.Get(), channel.GetAddressOf());
    return channel;
  }

  // Runs call with its first, second, ... allocation failed until it gets through without one.
  // Each failed run must report the message; after each, check() must still hold.
  void FailEachAllocation(const std::function<HRESULT()>& call, const std::function<void()>& check = {}) {
    for (long n = 0; n < kMaxAllocations; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      SetErrorInfo(0, nullptr);
      FailAllocationAfter(n);
      const HRESULT hr = call();
      const bool failed = DisarmAllocationFailure();
      const ErrorInfoRecord e = TakeErrorInfo();
      if (!failed) {
        EXPECT_EQ(hr, S_OK) << e.description;
        EXPECT_GT(n, 0) << "the call allocated nothing: the test tests nothing";
        return;
      }
      EXPECT_EQ(hr, E_IVI_OUT_OF_MEMORY);
      EXPECT_EQ(e.description.substr(0, std::string(kOutOfMemory).size()), kOutOfMemory) << e.description;
      if (check) check();
      if (HasFatalFailure()) return;
    }
    ADD_FAILURE() << "the call still allocated after " << kMaxAllocations << " allocations";
  }

  // After a failed call, the driver and the channel hold no command scope any more.
  void ExpectUsableAndNoStaleCommand(IHalvexOutputChannel* channel) {
    EXPECT_TRUE(Initialized());
    EXPECT_TRUE(driver_->CommandStacksEmpty());
    EXPECT_TRUE(static_cast<api::HalvexOutputChannel*>(channel)->CommandStacksEmpty());
  }

  bool Initialized() {
    VARIANT_BOOL on = VARIANT_TRUE;
    EXPECT_EQ(Driver()->get_Initialized(&on), S_OK);
    return on != VARIANT_FALSE;
  }
};

// A failure anywhere in Initialize leaves the object closed, ready for the next Initialize.
TEST_F(AllocationFailureTest, InitializeSimulatedAndLive) {
  for (const char* options : {"Simulate=true, DriverSetup=Model=HLX-130", "QueryInstrStatus=true"}) {
    SCOPED_TRACE(options);
    FailEachAllocation([&] { return Init(options, /*idQuery=*/true); }, [&] { EXPECT_FALSE(Initialized()); });
    ASSERT_TRUE(Initialized());
    ASSERT_EQ(Driver()->Close(), S_OK);
  }
}

TEST_F(AllocationFailureTest, ChannelAndDriverMembers) {
  script_->Reply("VOLT?", "12.5\n");
  script_->Reply("MEAS:CURR?;VOLT?", "1.5;12.5\n");
  script_->Reply(":SYST:ERR?", "0,\"No error\"\n");
  struct Row {
    const char* name;
    const char* options;
    std::function<HRESULT(AllocationFailureTest&, IHalvexOutputChannel*)> call;
  };
  const Row rows[] = {
      {"simulated get, first of its key", "Simulate=true",
       [](AllocationFailureTest&, IHalvexOutputChannel* c) {
         double v = 0;
         return c->get_VoltageLevel(&v);
       }},
      {"simulated put, first of its key", "Simulate=true",
       [](AllocationFailureTest&, IHalvexOutputChannel* c) { return c->put_OVP(20.0); }},
      {"live put", "QueryInstrStatus=true",
       [](AllocationFailureTest&, IHalvexOutputChannel* c) { return c->put_VoltageLevel(7.5); }},
      {"live get", "QueryInstrStatus=true",
       [](AllocationFailureTest&, IHalvexOutputChannel* c) {
         double v = 0;
         return c->get_VoltageLevel(&v);
       }},
      {"live query of two values", "QueryInstrStatus=true",
       [](AllocationFailureTest&, IHalvexOutputChannel* c) {
         double current = 0, voltage = 0;
         return c->MeasureAll(&current, &voltage);
       }},
      {"live fixed command", "QueryInstrStatus=true",
       [](AllocationFailureTest& t, IHalvexOutputChannel*) {
         ComPtr<IHalvexStatus> status;
         HRESULT hr = t.Driver()->QueryInterface(status.GetAddressOf());
         return SUCCEEDED(hr) ? status->Clear() : hr;
       }},
      {"error query", "",
       [](AllocationFailureTest& t, IHalvexOutputChannel*) {
         LONG code = 0;
         com::Bstr message;
         return t.Utility()->ErrorQuery(&code, message.Receive());
       }},
      {"output name", "Simulate=true",
       [](AllocationFailureTest& t, IHalvexOutputChannel*) {
         ComPtr<IIviDCPwrOutputs> outputs;
         com::Bstr name;
         HRESULT hr = t.Driver()->QueryInterface(outputs.GetAddressOf());
         return SUCCEEDED(hr) ? outputs->get_Name(1, name.Receive()) : hr;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(Init(row.options), S_OK);
    ComPtr<IHalvexOutputChannel> channel = Channel();
    ASSERT_TRUE(channel);
    FailEachAllocation([&] { return row.call(*this, channel.Get()); },
                       [&] { ExpectUsableAndNoStaleCommand(channel.Get()); });
    ASSERT_EQ(Driver()->Close(), S_OK);
  }
}

}  // namespace
}  // namespace halvx::testing
