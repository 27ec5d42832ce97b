// IVI-C functions with every allocation they make failed in turn (one at a time): the status is
// the out-of-memory one and the session's (or thread's) error holds its message, never an empty
// text; the session stays usable. Its own program: failing_allocator.cpp replaces operator new.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "errors/failing_allocator.h"
#include "ivic/ivic_fixture.h"

namespace halvx::testing {
namespace {

// More than any function below makes; a function still failing there fails the test.
constexpr long kMaxAllocations = 400;

// The IVI-C text, or the driver's own message when the failure came from the driver object.
bool IsOutOfMemoryMessage(const std::string& text) {
  return text == "Could not allocate necessary memory." ||
         text.rfind("Halvex: Could not allocate necessary memory.", 0) == 0;
}

class IvicAllocationFailureTest : public IvicTest {
 public:
  // Runs call with its first, second, ... allocation failed until it gets through without one.
  // errorOf names where a failure leaves its text: the session, or 0 for the thread.
  void FailEachAllocation(const std::function<ViStatus()>& call, const std::function<ViSession()>& errorOf) {
    for (long n = 0; n < kMaxAllocations; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n));
      FailAllocationAfter(n);
      const ViStatus status = call();
      const bool failed = DisarmAllocationFailure();
      if (!failed) {
        EXPECT_EQ(status, 0) << ErrorOf(errorOf());
        EXPECT_GT(n, 0) << "the call allocated nothing: the test tests nothing";
        return;
      }
      ViStatus code = 0;
      const std::string text = ErrorOf(errorOf(), &code);
      EXPECT_EQ(status, HALVX_ERROR_OUT_OF_MEMORY) << text;
      EXPECT_EQ(code, status);
      EXPECT_TRUE(IsOutOfMemoryMessage(text)) << text;
      if (HasFatalFailure()) return;
    }
    ADD_FAILURE() << "the call still allocated after " << kMaxAllocations << " allocations";
  }
};

TEST_F(IvicAllocationFailureTest, OpenAndCloseASession) {
  ViSession vi = 0;
  FailEachAllocation([&] { return halvx_InitWithOptions(kSocketResource, VI_TRUE, VI_FALSE, "Simulate=true", &vi); },
                     [] { return ViSession{0}; });
  ASSERT_EQ(halvx_close(vi), 0);
  // A close that runs out of memory still says so: in the session's error while the session is
  // left, in the thread's once it is gone; either way a second close ends it.
  for (long n = 0; n < kMaxAllocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    ASSERT_EQ(halvx_InitWithOptions(kSocketResource, VI_FALSE, VI_FALSE, "Simulate=true", &vi), 0);
    FailAllocationAfter(n);
    const ViStatus status = halvx_close(vi);
    const bool failed = DisarmAllocationFailure();
    if (!failed) {
      EXPECT_EQ(status, 0);
      EXPECT_GT(n, 0) << "close allocated nothing: the test tests nothing";
      return;
    }
    EXPECT_EQ(status, HALVX_ERROR_OUT_OF_MEMORY);
    ViStatus code = 0;
    char text[256] = "";
    const bool sessionLeft = halvx_GetError(vi, &code, sizeof text, text) == 0;
    if (!sessionLeft) halvx_GetError(VI_NULL, &code, sizeof text, text);
    EXPECT_EQ(code, HALVX_ERROR_OUT_OF_MEMORY);
    EXPECT_TRUE(IsOutOfMemoryMessage(text)) << text;
    EXPECT_EQ(halvx_close(vi), sessionLeft ? 0 : static_cast<ViStatus>(0xBFFA1190u));
  }
  ADD_FAILURE() << "close still allocated after " << kMaxAllocations << " allocations";
}

TEST_F(IvicAllocationFailureTest, ChannelAndSessionFunctions) {
  script_->Reply("VOLT?", "12.5\n");
  script_->Reply(":SYST:ERR?", "0,\"No error\"\n");
  struct Row {
    const char* name;
    bool live;
    std::function<ViStatus(ViSession)> call;
    bool threadsError = false;  // a call without a session leaves its error with the thread
  };
  const Row rows[] = {
      {"attribute read, first selector", false,
       [](ViSession vi) {
         ViReal64 v = 0;
         return halvx_GetAttributeViReal64(vi, "OutputChannel1", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &v);
       }},
      {"attribute write, bracketed selector", false,
       [](ViSession vi) { return halvx_SetAttributeViReal64(vi, "[OutputChannel1]", HALVX_ATTR_OUTPUT_OVP, 20.0); }},
      {"session-0 read", false,
       [](ViSession) {
         char models[256] = "";
         return halvx_GetAttributeViString(0, "", IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS, sizeof models, models);
       },
       true},
      {"string attribute", false,
       [](ViSession vi) {
         char model[64] = "";
         return halvx_GetAttributeViString(vi, "", IVI_ATTR_INSTRUMENT_MODEL, sizeof model, model);
       }},
      {"live configure", true, [](ViSession vi) { return halvx_ConfigureVoltageLevel(vi, "", 7.5); }},
      {"error query", true,
       [](ViSession vi) {
         ViInt32 code = -1;
         char message[256] = "";
         return halvx_error_query(vi, &code, message);
       }},
      {"channel name", false,
       [](ViSession vi) {
         char name[64] = "";
         return halvx_GetChannelName(vi, 1, sizeof name, name);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ViSession vi = row.live ? OpenLive() : OpenSimulated();
    ASSERT_NE(vi, 0u);
    FailEachAllocation([&] { return row.call(vi); }, [&] { return row.threadsError ? ViSession{0} : vi; });
    ASSERT_EQ(halvx_close(vi), 0);
    vi_ = 0;
  }
}

}  // namespace
}  // namespace halvx::testing
