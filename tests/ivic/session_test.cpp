// IVI-C sessions: opening and closing, the result mapping into the session's error, the string
// convention, utility functions, the session lock and calls from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "halvx/com/error_info.h"
#include "halvx/result_codes.h"
#include "ivic/ivic_session.h"
#include "ivic_fixture.h"

namespace halvx::testing {
namespace {

using SessionTest = IvicTest;

// Both init forms reject a null out-session with the null-pointer status.
TEST_F(SessionTest, InitRejectsANullOutSessionAndCreatesNothing) {
  EXPECT_EQ(halvx_init(kSocketResource, VI_FALSE, VI_FALSE, nullptr), HALVX_ERROR_NULL_POINTER);
  EXPECT_EQ(halvx_InitWithOptions(kSocketResource, VI_FALSE, VI_FALSE, "Simulate=true", nullptr),
            HALVX_ERROR_NULL_POINTER);
}

// Clearing the thread's error first means the text read below can only come from this open.
TEST_F(SessionTest, FailedInitLeavesNoSessionAndTheDescriptionAsTheThreadsError) {
  halvx_ClearError(VI_NULL);
  // The opener fails with E_IVI_RESOURCE_UNKNOWN, which comes back as
  // HALVX_ERROR_RESOURCE_UNKNOWN; TearDown resets the opener afterwards.
  session::CDriver::SetDefaultIoSessionOpener(
      [](std::string_view, std::unique_ptr<io::IIoSession>*) { return E_IVI_RESOURCE_UNKNOWN; });
  // Preset to 77 so the check below proves the failed open zeroed it.
  ViSession vi = 77;
  EXPECT_EQ(halvx_init("TCPIP0::nowhere::5025::SOCKET", VI_FALSE, VI_FALSE, &vi), HALVX_ERROR_RESOURCE_UNKNOWN);
  EXPECT_EQ(vi, 0u);
  ViStatus code = 0;
  const std::string text = ErrorOf(VI_NULL, &code);
  EXPECT_EQ(code, HALVX_ERROR_RESOURCE_UNKNOWN);
  EXPECT_NE(text.find("TCPIP0::nowhere::5025::SOCKET"), std::string::npos) << text;
  // A bad option is the driver's own failure, mapped the same way.
  EXPECT_EQ(halvx_InitWithOptions(kSocketResource, VI_FALSE, VI_FALSE, "Simulate=perhaps", &vi),
            HALVX_ERROR_BAD_OPTION_VALUE);
  EXPECT_EQ(vi, 0u);
}

TEST_F(SessionTest, OpenUseAndCloseSimulatedAndLive) {
  // The live pass opens through the fixture's scripted I/O session, and script_->closed afterwards
  // shows its close reached that session.
  for (bool simulate : {true, false}) {
    SCOPED_TRACE(simulate);
    ViSession vi = 0;
    ASSERT_EQ(halvx_InitWithOptions(kSocketResource, VI_FALSE, VI_FALSE, simulate ? "Simulate=true" : "", &vi), 0);
    ASSERT_NE(vi, 0u);
    // 9 is neither VI_TRUE nor VI_FALSE, so the read must overwrite it.
    ViBoolean simulating = 9;
    EXPECT_EQ(halvx_GetAttributeViBoolean(vi, "", IVI_ATTR_SIMULATE, &simulating), 0);
    EXPECT_EQ(simulating, simulate ? VI_TRUE : VI_FALSE);
    EXPECT_EQ(halvx_close(vi), 0);
    // The handle is gone for every function.
    EXPECT_EQ(halvx_close(vi), HALVX_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(halvx_reset(vi), HALVX_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(halvx_GetAttributeViBoolean(vi, "", IVI_ATTR_SIMULATE, &simulating), HALVX_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(halvx_ClearError(vi), HALVX_ERROR_INVALID_SESSION_HANDLE);
  }
  EXPECT_TRUE(script_->closed);
}

TEST_F(SessionTest, UnknownHandlesAreRejected) {
  // 0, 1 and a value no open in this test handed out are each rejected by every function tried.
  for (ViSession bad : {ViSession{0}, ViSession{1}, ViSession{0xDEADBEEF}}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(halvx_close(bad), HALVX_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(halvx_reset(bad), HALVX_ERROR_INVALID_SESSION_HANDLE);
    ViReal64 value = 0;
    EXPECT_EQ(halvx_GetAttributeViReal64(bad, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &value),
              HALVX_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(halvx_ConfigureVoltageLevel(bad, "", 1.0), HALVX_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(halvx_LockSession(bad, nullptr), HALVX_ERROR_INVALID_SESSION_HANDLE);
  }
}

TEST_F(SessionTest, AStaleHandleDoesNotReachTheNextSession) {
  ViSession first = 0, second = 0;
  ASSERT_EQ(halvx_InitWithOptions(kSocketResource, VI_FALSE, VI_FALSE, "Simulate=true", &first), 0);
  ASSERT_EQ(halvx_close(first), 0);
  ASSERT_EQ(halvx_InitWithOptions(kSocketResource, VI_FALSE, VI_FALSE, "Simulate=true", &second), 0);
  // The second open gets a different handle, so the first, now stale, fails instead of reaching
  // the second session.
  EXPECT_NE(first, second);
  EXPECT_EQ(halvx_reset(first), HALVX_ERROR_INVALID_SESSION_HANDLE);
  EXPECT_EQ(halvx_reset(second), 0);
  EXPECT_EQ(halvx_close(second), 0);
}

// First with no error info pending, so a mapped result stores an empty text with code 0; then with
// a description set, an unlisted result maps to kStatusFailure and the description becomes the
// session's error.
TEST_F(SessionTest, MapResultToStatusStoresTheDescriptionOnlyWhenThereIsOne) {
  const ViSession vi = OpenSimulated();
  halvx_ClearError(vi);
  // Clears any error info left on the thread so the first case really has none.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(ivic::MapResultToStatus(vi, E_IVI_INVALID_VALUE), HALVX_ERROR_INVALID_VALUE);
  ViStatus code = 1;
  EXPECT_EQ(ErrorOf(vi, &code), "");
  EXPECT_EQ(code, 0);

  ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.GetAddressOf()), S_OK);
  create->SetDescription(u"described failure");
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(create.As(&info), S_OK);
  SetErrorInfo(0, info.Get());
  EXPECT_EQ(ivic::MapResultToStatus(vi, E_POINTER), ivic::kStatusFailure);
  EXPECT_EQ(ErrorOf(vi, &code), "described failure");
  EXPECT_EQ(code, ivic::kStatusFailure);
  IErrorInfo* left = nullptr;
  // S_FALSE means no error info is pending, so the mapping took the description off the thread.
  EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);  // consumed
  // Success stores nothing; S_FALSE is not a listed result.
  EXPECT_EQ(ivic::MapResultToStatus(vi, S_OK), 0);
  EXPECT_EQ(ivic::MapResultToStatus(vi, S_FALSE), ivic::kStatusFailure);
}

// The needed size is 11, the 10 characters plus terminator; a short buffer gets as many characters
// as fit plus a terminator and the call returns 11, e.g. size 10 gives "012345678"; size 0 or a
// null buffer writes nothing; 11, 12 and -1 copy the whole text and return 0.
TEST(CopyStringResult, BufferSizesAroundTheTextLength) {
  const std::string text = "0123456789";  // 10 bytes
  com::Bstr bstr(text);
  struct Case {
    ViInt32 size;
    bool nullBuffer;
    ViStatus result;
    const char* written;
  };
  const Case cases[] = {{0, false, 11, nullptr},      {0, true, 11, nullptr},       {100, true, 11, nullptr},
                        {1, false, 11, ""},           {2, false, 11, "0"},          {10, false, 11, "012345678"},
                        {11, false, 0, "0123456789"}, {12, false, 0, "0123456789"}, {-1, false, 0, "0123456789"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "size " << c.size << (c.nullBuffer ? " null" : ""));
    // The same table runs for the BSTR overload and the string_view one.
    for (bool fromBstr : {true, false}) {
      char buffer[16];
      // Filled with '#' so any byte the copy touches can be told apart.
      std::memset(buffer, '#', sizeof buffer);
      char* target = c.nullBuffer ? nullptr : buffer;
      const ViStatus st = fromBstr ? ivic::CopyStringResult(bstr.Get(), target, c.size)
                                   : ivic::CopyStringResult(std::string_view(text), target, c.size);
      EXPECT_EQ(st, c.result);
      if (!c.written) {
        EXPECT_EQ(buffer[0], '#');  // nothing written
      } else {
        EXPECT_EQ(std::string(buffer, std::strlen(c.written) + 1), std::string(c.written, std::strlen(c.written) + 1));
      }
      // For a short buffer the byte at index size must still be '#', so truncation writes no
      // further than size bytes.
      if (c.size > 0 && c.size < 11 && !c.nullBuffer) {
        EXPECT_EQ(buffer[c.size], '#');  // nothing beyond the size
      }
    }
  }
  // An absent string.
  char buffer[4] = "abc";
  // A null BSTR copies as the empty string; with no buffer or size 0 the result is 1, the size of
  // its terminator.
  EXPECT_EQ(ivic::CopyStringResult(static_cast<BSTR>(nullptr), buffer, 4), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(ivic::CopyStringResult(static_cast<BSTR>(nullptr), nullptr, 4), 1);
  EXPECT_EQ(ivic::CopyStringResult(static_cast<BSTR>(nullptr), buffer, 0), 1);
}

// Known codes give fixed texts, with %1 and %2 left unfilled; an unknown session and code give an
// empty text and status 0; a null buffer returns 9, the length of "Success." plus its terminator.
TEST_F(SessionTest, ErrorMessageTextsAndBufferRules) {
  char message[256];
  EXPECT_EQ(halvx_error_message(VI_NULL, 0, message), 0);
  EXPECT_STREQ(message, "Success.");
  EXPECT_EQ(halvx_error_message(VI_NULL, HALVX_ERROR_BADLY_FORMED_SELECTOR, message), 0);
  EXPECT_STREQ(message, "The repeated capability selector is badly-formed.");
  EXPECT_EQ(halvx_error_message(VI_NULL, HALVX_ERROR_NULL_POINTER, message), 0);
  EXPECT_STREQ(message, "Null pointer passed for function '%1', parameter '%2'.");
  std::strcpy(message, "stale");
  EXPECT_EQ(halvx_error_message(12345, 0x12345, message), 0);
  EXPECT_STREQ(message, "");
  EXPECT_EQ(halvx_error_message(VI_NULL, 0, nullptr), 9);
}

// A null-pointer failure stores the parameter's name in the session's text.
TEST_F(SessionTest, GetErrorAndClearErrorFollowTheSession) {
  const ViSession vi = OpenSimulated();
  ViReal64 value = 0;
  EXPECT_EQ(halvx_Measure(vi, "", IVIDCPWR_VAL_MEASURE_VOLTAGE, nullptr), HALVX_ERROR_NULL_POINTER);
  ViStatus code = 0;
  EXPECT_EQ(ErrorOf(vi, &code), "Parameter Measurement is VI_NULL.");
  EXPECT_EQ(code, HALVX_ERROR_NULL_POINTER);
  char small[10];
  // The text is 33 characters, so 34 comes back as the needed size while the 10-byte buffer gets
  // its first 9, "Parameter".
  EXPECT_EQ(halvx_GetError(vi, &code, sizeof small, small), 34);
  EXPECT_STREQ(small, "Parameter");
  // Unlike the text buffer, the code pointer may not be null.
  EXPECT_EQ(halvx_GetError(vi, nullptr, sizeof small, small), HALVX_ERROR_NULL_POINTER);
  // A successful call leaves the error in place; ClearError removes it.
  EXPECT_EQ(halvx_GetAttributeViReal64(vi, "", HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL, &value), 0);
  EXPECT_EQ(ErrorOf(vi, &code), "Parameter Measurement is VI_NULL.");
  EXPECT_EQ(code, HALVX_ERROR_NULL_POINTER);
  EXPECT_EQ(halvx_ClearError(vi), 0);
  EXPECT_EQ(ErrorOf(vi, &code), "");
  EXPECT_EQ(code, 0);
}

TEST_F(SessionTest, UtilityFunctionsInSimulation) {
  const ViSession vi = OpenSimulated();
  ViInt32 errorCode = -1;
  char message[256] = "";
  EXPECT_EQ(halvx_error_query(vi, &errorCode, message), 0);
  EXPECT_EQ(errorCode, 0);
  EXPECT_STRNE(message, "");
  EXPECT_EQ(halvx_error_query(vi, nullptr, message), HALVX_ERROR_NULL_POINTER);
  EXPECT_EQ(ErrorOf(vi), "Parameter ErrorCode is VI_NULL.");
  ViInt16 result = -1;
  EXPECT_EQ(halvx_self_test(vi, &result, message), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(halvx_self_test(vi, nullptr, message), HALVX_ERROR_NULL_POINTER);
  EXPECT_EQ(ErrorOf(vi), "Parameter TestResult is VI_NULL.");
  char driverRev[256] = "", firmwareRev[256] = "";
  EXPECT_EQ(halvx_revision_query(vi, driverRev, firmwareRev), 0);
  EXPECT_STRNE(driverRev, "");
  EXPECT_STRNE(firmwareRev, "");
  // With both buffers null the call returns the firmware text's length plus one, the size it would
  // need.
  EXPECT_EQ(halvx_revision_query(vi, nullptr, nullptr), static_cast<ViStatus>(std::strlen(firmwareRev) + 1));
  // Each of these takes only the session and succeeds in simulation.
  for (auto fn : {halvx_reset, halvx_ResetWithDefaults, halvx_Disable, halvx_InvalidateAllAttributes}) {
    EXPECT_EQ(fn(vi), 0);
  }
  char record[64] = "stale";
  // With no coercion recorded, the record comes back empty and "stale" is overwritten.
  EXPECT_EQ(halvx_GetNextCoercionRecord(vi, sizeof record, record), 0);
  EXPECT_STREQ(record, "");
  // The driver offers no interchange checking; its failure arrives mapped, and a failed call
  // leaves the caller's buffer alone.
  EXPECT_EQ(halvx_ClearInterchangeWarnings(vi), HALVX_ERROR_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(halvx_ResetInterchangeCheck(vi), HALVX_ERROR_FUNCTION_NOT_SUPPORTED);
  std::strcpy(record, "stale");
  EXPECT_EQ(halvx_GetNextInterchangeWarning(vi, sizeof record, record), HALVX_ERROR_FUNCTION_NOT_SUPPORTED);
  EXPECT_STREQ(record, "stale");
}

// While this thread holds the lock, its own calls still run and another thread's configure waits.
TEST_F(SessionTest, LockSessionIsRecursiveAndKeepsOtherThreadsOut) {
  const ViSession vi = OpenSimulated();
  ViBoolean has = VI_FALSE;
  ASSERT_EQ(halvx_LockSession(vi, &has), 0);
  EXPECT_EQ(has, VI_TRUE);
  // The same thread still gets through (GetDriverObject locks recursively).
  EXPECT_EQ(halvx_ConfigureVoltageLevel(vi, "", 2.0), 0);
  std::atomic<bool> done{false};
  std::thread other([&] {
    EXPECT_EQ(halvx_ConfigureVoltageLevel(vi, "", 3.0), 0);
    done = true;
  });
  // The other thread has not finished while the lock is held.
  EXPECT_FALSE(done.load());
  ViReal64 level = 0;
  EXPECT_EQ(halvx_GetAttributeViReal64(vi, "", IVIDCPWR_ATTR_VOLTAGE_LEVEL, &level), 0);
  // Reading 2.0 shows the 3.0 write has not happened yet.
  EXPECT_EQ(level, 2.0);  // the other thread's write waits for the lock
  EXPECT_EQ(halvx_UnlockSession(vi, &has), 0);
  EXPECT_EQ(has, VI_FALSE);
  // After the unlock the other thread's configure can run, so the level read after the join is
  // 3.0.
  other.join();
  EXPECT_EQ(halvx_GetAttributeViReal64(vi, "", IVIDCPWR_ATTR_VOLTAGE_LEVEL, &level), 0);
  EXPECT_EQ(level, 3.0);
  // Unlocking a session this thread no longer holds fails with HALVX_ERROR_CANNOT_RECOVER.
  EXPECT_EQ(halvx_UnlockSession(vi, nullptr), HALVX_ERROR_CANNOT_RECOVER);
}

// Six threads each run 40 rounds on a session of their own and on one shared session; failures are
// counted atomically and must stay 0.
TEST_F(SessionTest, ManyThreadsOnOneSessionAndOnSessionsOfTheirOwn) {
  const ViSession shared = OpenSimulated();
  constexpr int kThreads = 6, kRounds = 40;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // A thread that never opened a session starts COM on its first call.
      ViSession own = 0;
      if (halvx_InitWithOptions(kSocketResource, VI_FALSE, VI_FALSE, "Simulate=true", &own) != 0) ++failures;
      for (int i = 0; i < kRounds; ++i) {
        // Unique per thread and round, e.g. thread 2 in round 5 writes 205, so a read of the
        // thread's own session must give back exactly its last write.
        const ViReal64 level = t * 100 + i;
        ViReal64 read = -1;
        if (halvx_ConfigureVoltageLevel(own, "OutputChannel1", level) != 0) ++failures;
        if (halvx_GetAttributeViReal64(own, "", IVIDCPWR_ATTR_VOLTAGE_LEVEL, &read) != 0 || read != level) ++failures;
        if (halvx_ConfigureVoltageLevel(shared, "", level) != 0) ++failures;
        // On the shared session other threads write too, so only the status is checked.
        if (halvx_GetAttributeViReal64(shared, "", IVIDCPWR_ATTR_VOLTAGE_LEVEL, &read) != 0) ++failures;
        // A badly formed selector must fail the same way under concurrent use.
        if (halvx_Measure(shared, "bad-", 0, &read) != HALVX_ERROR_BADLY_FORMED_SELECTOR) ++failures;
      }
      if (halvx_close(own) != 0) ++failures;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// Opening, using and closing on three different threads checks that a session is not tied to the
// thread that opened it.
TEST_F(SessionTest, ClosingFromAnotherThreadThanTheOpener) {
  ViSession vi = 0;
  std::thread([&] {
    ASSERT_EQ(halvx_InitWithOptions(kSocketResource, VI_FALSE, VI_FALSE, "Simulate=true", &vi), 0);
  }).join();
  EXPECT_EQ(halvx_reset(vi), 0);
  ViStatus closed = -1;
  std::thread([&] { closed = halvx_close(vi); }).join();
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(halvx_reset(vi), HALVX_ERROR_INVALID_SESSION_HANDLE);
}

}  // namespace
}  // namespace halvx::testing
