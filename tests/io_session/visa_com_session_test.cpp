// CVisaComSession over the scripted VISA-COM session: the time-out convention, status
// translation, queries, typed writes and reads, messages of absent interfaces and bad values.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "halvx/result_codes.h"
#include "io_session/session_fixture.h"

namespace halvx::io::testing {
namespace {

// "2," and "3\n" are left over from the half-read message. If QueryNoPoll did not drain them
// before reading its reply, %lf would see 2 or 3 instead of 12.5.
TEST_F(SessionTest, QueryDiscardsUnreadInputThenParsesTheReply) {
  // A message left half read: "1," read by %d, the rest still at the instrument.
  visa_->Play("1,2,", VISACOM_S_MAX_CNT);
  visa_->Play("3\n");
  visa_->Play("12.500\n");
  LONG first = 0;
  ASSERT_EQ(session_.ScanfNoDiscard("%d", {&first}), MoreData);
  double volts = 0;
  ASSERT_EQ(session_.QueryNoPoll("VOLT?", "%lf", {&volts}), S_OK);
  EXPECT_EQ(volts, 12.5);
  // The drain reads without writing, and ScanfNoDiscard writes nothing, so the query is the only
  // write.
  ASSERT_EQ(visa_->writes.size(), 1u);
  EXPECT_EQ(visa_->writes[0], "VOLT?\n");
  // The NoPoll form leaves the poller untouched; the plain Query polls once after it succeeds.
  EXPECT_EQ(poller_.polls, 0);
  visa_->Play("7\n");
  ASSERT_EQ(session_.Query("CURR?", "%d", {&first}), S_OK);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(poller_.polls, 1);
}

TEST_F(SessionTest, TemporaryTimeoutIsUsedAndRestoredAlsoOnFailure) {
  struct Row {
    const char* name;
    bool replies;  // false: the read times out
    std::function<HRESULT(CVisaComSession&)> op;
    HRESULT expected;
  };
  // Each row runs one operation with a 500 ms time-out, both on success and on a read that times
  // out.
  const Row rows[] = {
      {"VQuery reply", true,
       [](CVisaComSession& s) {
         double v = 0;
         return s.QueryTimeout("VOLT?", "%lf", 500, {&v});
       },
       S_OK},
      {"VQuery time-out", false,
       [](CVisaComSession& s) {
         double v = 0;
         return s.QueryTimeout("VOLT?", "%lf", 500, {&v});
       },
       VI_ERROR_TMO},
      {"ReadNumber time-out", false,
       [](CVisaComSession& s) {
         double v = 0;
         return s.ReadNumber(&v, true, 500);
       },
       VI_ERROR_TMO},
      {"ReadToEnd reply", true,
       [](CVisaComSession& s) {
         std::string text;
         return s.ReadToEnd(&text, 500);
       },
       S_OK},
      {"LowLevelReadNoPoll time-out", false,
       [](CVisaComSession& s) {
         BYTE bytes[8];
         LONG n = 0;
         return s.LowLevelReadNoPoll(bytes, 8, &n, 500);
       },
       VI_ERROR_TMO},
      {"ReadList time-out", false,
       [](CVisaComSession& s) {
         double values[4];
         LONG n = 0;
         return s.ReadList(values, 4, &n, ",", 500);
       },
       VI_ERROR_TMO},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    visa_->timeoutAtRead.clear();
    // Emptying the queue before each row means a row marked false gets no reply, so its read times
    // out.
    visa_->replies.clear();
    ASSERT_EQ(session_.FlushRead(kCurrentTimeout), S_OK);
    ASSERT_EQ(session_.SetTimeout(2000), S_OK);
    if (row.replies) visa_->Play("12.5\n");
    EXPECT_EQ(StatusName(row.op(session_)), StatusName(row.expected));
    ASSERT_FALSE(visa_->timeoutAtRead.empty());
    // Every fetch the operation makes must run under 500, not only the first.
    for (LONG t : visa_->timeoutAtRead) EXPECT_EQ(t, 500);
    LONG now = 0;
    ASSERT_EQ(session_.GetTimeout(&now), S_OK);
    // The 2000 set before the row is back, whatever the operation returned.
    EXPECT_EQ(now, 2000);
  }
}

TEST_F(SessionTest, CurrentTimeoutLeavesTheSessionTimeoutAlone) {
  visa_->timeout = 1234;
  visa_->Play("1\n");
  std::string text;
  ASSERT_EQ(session_.ReadToEnd(&text, kCurrentTimeout), S_OK);
  EXPECT_EQ(text, "1");
  // kCurrentTimeout must not touch the time-out at all: no put_Timeout, and the read runs under
  // the 1234 already set.
  for (const std::string& call : visa_->calls) EXPECT_NE(call, "put_Timeout");
  EXPECT_EQ(visa_->timeoutAtRead, std::vector<LONG>{1234});
}

TEST_F(SessionTest, ReadStatusesAreTranslated) {
  struct Row {
    HRESULT visa;
    HRESULT session;
  };
  // VISACOM_S_TERM_CHAR folds into S_OK, VISACOM_S_MAX_CNT becomes MoreData, and failures pass
  // through unchanged.
  const Row rows[] = {{S_OK, S_OK},
                      {VISACOM_S_TERM_CHAR, S_OK},
                      {VISACOM_S_MAX_CNT, MoreData},
                      {VI_ERROR_TMO, VI_ERROR_TMO},
                      {VI_ERROR_IO, VI_ERROR_IO}};
  for (const Row& row : rows) {
    SCOPED_TRACE(StatusName(row.visa));
    visa_->Play("ab", row.visa);
    BYTE bytes[4] = {};
    LONG n = -1;
    EXPECT_EQ(StatusName(session_.LowLevelReadNoPoll(bytes, 4, &n, kCurrentTimeout)), StatusName(row.session));
    // The scripted Read hands over no bytes on failure, so the count is 0 then, and 2 for "ab"
    // otherwise.
    EXPECT_EQ(n, FAILED(row.visa) ? 0 : 2);
    HRESULT last = E_FAIL;
    ASSERT_EQ(session_.GetLastStatus(&last), S_OK);
    // GetLastStatus keeps the raw VISA-COM status, even where the returned one was translated.
    EXPECT_EQ(StatusName(last), StatusName(row.visa));
  }
}

TEST_F(SessionTest, LowLevelFormsWithPollPollOnlyAfterSuccess) {
  visa_->Play("xyz\n");
  std::string text;
  EXPECT_EQ(session_.LowLevelReadString(&text, 10, kCurrentTimeout), S_OK);
  // The low-level string read keeps the terminator.
  EXPECT_EQ(text, "xyz\n");
  EXPECT_EQ(poller_.polls, 1);
  EXPECT_EQ(session_.LowLevelReadString(&text, 10, kCurrentTimeout), VI_ERROR_TMO);
  // The timed-out read left the count at 1; the successful write then raises it to 2.
  EXPECT_EQ(poller_.polls, 1);
  LONG written = 0;
  EXPECT_EQ(session_.LowLevelWriteString(std::string("*CLS\n"), &written, kCurrentTimeout), S_OK);
  EXPECT_EQ(written, 5);
  EXPECT_EQ(poller_.polls, 2);
  EXPECT_EQ(visa_->writes.back(), "*CLS\n");
}

TEST_F(SessionTest, NullOutputsNameTheOperationAndParameter) {
  struct Row {
    const char* name;
    std::function<HRESULT()> op;
    const char* parameter;
  };
  // Each row passes a null output. The status must be E_IVI_NULL_POINTER, and the description must
  // contain both the operation name and the parameter name.
  const Row rows[] = {
      {"GetTimeout", [&] { return session_.GetTimeout(nullptr); }, "plTimeout"},
      // The message keeps the operation's historical name.
      {"ReadStatusBte", [&] { return session_.ReadStatusByte(nullptr); }, "psStatusByte"},
      {"LowLevelReadNoPoll", [&] { return session_.LowLevelReadNoPoll(static_cast<BYTE*>(nullptr), 4, nullptr, -2); },
       "pBuf"},
      {"GetAttribute", [&] { return session_.GetAttribute(VI_ATTR_TMO_VALUE, static_cast<ULONG*>(nullptr)); },
       "pulValue"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(StatusName(row.op()), StatusName(E_IVI_NULL_POINTER));
    const std::string description = TakeDescription();
    EXPECT_NE(description.find(row.name), std::string::npos) << description;
    EXPECT_NE(description.find(row.parameter), std::string::npos) << description;
  }
  // The null checks come before any VISA-COM call.
  EXPECT_TRUE(visa_->calls.empty());
}

TEST_F(SessionTest, AbsentRegisterAndAsyncInterfacesFailWithoutCallingVisaCom) {
  const std::string noRegister = "The VISA-COM session does not support register-based operations.";
  const std::string noShared = "The VISA-COM session does not support shared memory register-based operations.";
  const std::string noAsync = "The VISA-COM session does not support asynchronous messaging operations.";
  BYTE b = 0;
  SHORT s = 0;
  LONG l = 0;
  LONGLONG ll = 0;
  bool flag = false;
  ULONGLONG offset = 0;
  BYTE bytes[4] = {};
  struct Row {
    const char* name;
    std::function<HRESULT()> op;
    const std::string& message;
  };
  // All 16 rows must fail with the message of the missing interface. The row with address space 77
  // shows the missing interface is reported before the space is checked.
  const Row rows[] = {
      {"In8", [&] { return session_.In8(1, 0, &b); }, noRegister},
      {"In16", [&] { return session_.In16(1, 0, &s); }, noRegister},
      {"In32", [&] { return session_.In32(1, 0, &l); }, noRegister},
      {"In64", [&] { return session_.In64(1, 0, &ll); }, noRegister},
      {"Out8", [&] { return session_.Out8(1, 0, 1); }, noRegister},
      {"Out32 bad space too", [&] { return session_.Out32(77, 0, 1); }, noRegister},
      {"MoveIn8", [&] { return session_.MoveIn8(1, 0, 4, bytes); }, noRegister},
      {"MoveOut16", [&] { return session_.MoveOut16(1, 0, 1, &s); }, noRegister},
      {"Move", [&] { return session_.Move(1, 0, 1, 1, 4, 1, 1); }, noRegister},
      {"MoveAsync", [&] { return session_.MoveAsync(1, 0, 1, 1, 4, 1, 1, &l); }, noRegister},
      {"GetSourceBigEndian", [&] { return session_.GetSourceBigEndian(&flag); }, noRegister},
      {"GetDestinationIncrement", [&] { return session_.GetDestinationIncrement(&l); }, noRegister},
      {"AllocateMemory", [&] { return session_.AllocateMemory(16, &offset); }, noShared},
      {"FreeMemory", [&] { return session_.FreeMemory(0); }, noShared},
      {"ReadAsync", [&] { return session_.ReadAsync(10, &l); }, noAsync},
      {"WriteAsync", [&] { return session_.WriteAsync(bytes, 4, &l); }, noAsync},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(FAILED(row.op()));
    EXPECT_NE(TakeDescription().find(row.message), std::string::npos);
  }
  // None of the rows reaches the scripted object.
  EXPECT_TRUE(visa_->calls.empty()) << visa_->calls.front();
  // reg starts non-null so the test proves GetIRegisterPointer writes nullptr when there is no
  // register interface.
  IRegister* reg = reinterpret_cast<IRegister*>(&b);
  ASSERT_EQ(session_.GetIRegisterPointer(&reg), S_OK);
  EXPECT_EQ(reg, nullptr);
}

TEST_F(SessionTest, ValuesOutsideVisasSetsAreRefusedBeforeVisaCom) {
  struct Row {
    const char* name;
    std::function<HRESULT()> op;
    const char* message;
  };
  LONG occurred = 0;
  const Row rows[] = {
      {"access mode", [&] { return session_.Lock(3, 100); }, "Unsupported VISA session access mode."},
      {"event type", [&] { return session_.EnableEvent(42, 1); }, "Unsupported VISA event type."},
      {"mechanism", [&] { return session_.EnableEvent(VI_EVENT_SERVICE_REQ, 3); }, "Unsupported VISA event mechanism."},
      {"wait type", [&] { return session_.WaitOnEvent(10, 42, &occurred); }, "Unsupported VISA event type."},
      {"I/O protocol", [&] { return session_.SetIoProtocol(9); }, "Unsupported VISA I/O protocol."},
      {"trigger protocol", [&] { return session_.AssertTrigger(3); }, "Unsupported VISA trigger protocol."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(FAILED(row.op()));
    EXPECT_NE(TakeDescription().find(row.message), std::string::npos);
  }
  // Every value outside VISA's sets is refused by the session itself; nothing is logged on the
  // scripted side.
  EXPECT_TRUE(visa_->calls.empty());
  // A known event passes to VISA-COM, whose answer comes back unchanged.
  EXPECT_EQ(session_.EnableEvent(VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_ERROR_INV_EVENT);
}

TEST_F(SessionTest, NumberAndListWritesFormatAsTheyShould) {
  ASSERT_EQ(session_.WriteNumber(12.5, true, kCurrentTimeout), S_OK);
  ASSERT_EQ(session_.WriteNumber(std::uint8_t{200}, true, kCurrentTimeout), S_OK);
  ASSERT_EQ(session_.WriteNumber(std::int16_t{-5}, true, kCurrentTimeout), S_OK);
  ASSERT_EQ(session_.WriteCommandNumber("VOLT ", 3.0f, true, kCurrentTimeout), S_OK);
  const std::int32_t list[] = {1, -2, 3};
  ASSERT_EQ(session_.WriteCommandList("LIST ", list, 3, ",", true, kCurrentTimeout), S_OK);
  ASSERT_EQ(session_.WriteNumberPoll(std::int32_t{7}, true, kCurrentTimeout), S_OK);
  // The double and the float print with six decimals, the 8-bit value as a number, and the list
  // joins with the separator. Each write gets the default "\n".
  const std::vector<std::string> expected = {"12.500000\n", "200\n", "-5\n", "VOLT 3.000000\n", "LIST 1,-2,3\n", "7\n"};
  EXPECT_EQ(visa_->writes, expected);
  // Only WriteNumberPoll polls.
  EXPECT_EQ(poller_.polls, 1);
  // A "%" in raw text is written as it is.
  ASSERT_EQ(session_.WriteText("DISP:TEXT '100%'", true, kCurrentTimeout), S_OK);
  EXPECT_EQ(visa_->writes.back(), "DISP:TEXT '100%'\n");
}

TEST_F(SessionTest, SafeArrayListOfAnotherTypeIsRefused) {
  SAFEARRAY* values = SafeArrayCreateVector(VT_I4, 0, 2);
  // VT_BSTR is not a list type the session writes, while VT_R8 is but does not match the VT_I4
  // array. That gives two different messages.
  EXPECT_TRUE(FAILED(session_.WriteListSafeArray(values, VT_BSTR, ",", true, kCurrentTimeout)));
  EXPECT_NE(TakeDescription().find("Unknown type of array passed to WriteList function."), std::string::npos);
  EXPECT_TRUE(FAILED(session_.WriteListSafeArray(values, VT_R8, ",", true, kCurrentTimeout)));
  EXPECT_NE(TakeDescription().find("SAFEARRAY was not of the expected type."), std::string::npos);
  static_cast<std::int32_t*>(values->pvData)[0] = 4;
  static_cast<std::int32_t*>(values->pvData)[1] = 5;
  EXPECT_EQ(session_.WriteListSafeArray(values, VT_I4, ";", true, kCurrentTimeout), S_OK);
  EXPECT_EQ(visa_->writes.back(), "4;5\n");
  SafeArrayDestroy(values);
}

TEST_F(SessionTest, BlockWriteHeaderAndBigEndianElements) {
  const std::int16_t values[] = {0x0102, 0x0304};
  ASSERT_EQ(session_.WriteCommandBlock("DATA ", values, 2, true, kCurrentTimeout), S_OK);
  // "#14" is one length digit and a length of 4. By default each 16-bit value goes out big-endian,
  // so 0x0102 becomes 01 02; the length is 5 + 3 + 4 + 1 = 13.
  EXPECT_EQ(visa_->writes.back(), std::string("DATA #14\x01\x02\x03\x04\n", 13));
  ASSERT_EQ(session_.SetByteSwap(false), S_OK);
  ASSERT_EQ(session_.WriteBlock(values, 2, true, kCurrentTimeout), S_OK);
  // With swapping off, values go out as stored in memory; this expectation holds on a
  // little-endian host.
  EXPECT_EQ(visa_->writes.back(), std::string("#14\x02\x01\x04\x03\n", 8));
}

TEST_F(SessionTest, BlockReadsSeekOrRequireTheHeader) {
  std::uint8_t bytes[8] = {};
  LONG n = -1;
  visa_->Play("junk#13abc\n");
  // With seeking on, "junk" is skipped up to '#'. "#13" means one length digit and 3 data bytes,
  // "abc".
  ASSERT_EQ(session_.ReadBlock(bytes, 8, &n, true, kCurrentTimeout), S_OK);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "abc");
  visa_->Play("junk#13abc\n");
  EXPECT_EQ(StatusName(session_.ReadBlock(bytes, 8, &n, false, kCurrentTimeout)),
            StatusName(E_IVI_UNEXPECTED_RESPONSE));
  EXPECT_NE(TakeDescription().find("Binary block header not found."), std::string::npos);
  // The rest of the refused message is gone: the next read starts fresh.
  visa_->Play("#212abcdefghijkl\n");
  ASSERT_EQ(session_.ReadBlock(bytes, 8, &n, false, kCurrentTimeout), S_OK);
  EXPECT_EQ(n, 8);
  SAFEARRAY* array = nullptr;
  visa_->Play(std::string("#14\x00\x01\x00\x02\n", 8));
  // A fresh fixture has byte swapping on, so the big-endian pairs 00 01 and 00 02 read as 1 and 2.
  ASSERT_EQ(session_.ReadBlockSafeArray(VT_I2, &array, false, kCurrentTimeout), S_OK);
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(SafeArrayGetElementCount(array), 2u);
  EXPECT_EQ(static_cast<std::int16_t*>(array->pvData)[1], 2);
  SafeArrayDestroy(array);
}

TEST_F(SessionTest, ListAndNumberReads) {
  struct Row {
    const char* reply;
    std::vector<double> values;
  };
  const Row rows[] = {
      {"1,2,3\n", {1, 2, 3}},
      {"1 , 2 ,3.5\n", {1, 2, 3.5}},
      {"1,2;3\n", {1, 2}},  // no separator after 2: the list ends there
      {"4\n", {4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reply);
    visa_->Play(row.reply);
    double values[8] = {};
    LONG n = -1;
    ASSERT_EQ(session_.ReadList(values, 8, &n, ",", kCurrentTimeout), S_OK);
    EXPECT_EQ(std::vector<double>(values, values + n), row.values);
  }
  visa_->Play("1,2,3,4\n");
  std::int16_t small[2] = {};
  LONG n = 0;
  // Only as many values as fit are stored: 2 of the 4, with n = 2 and no error.
  ASSERT_EQ(session_.QueryList("L?", small, 2, &n, ",", kCurrentTimeout), S_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(small[1], 2);
  visa_->Play("300\n");
  std::uint8_t byte = 0;
  // 300 does not fit an 8-bit unsigned value, so the read fails rather than wrapping.
  EXPECT_TRUE(FAILED(session_.QueryNumber("B?", &byte, kCurrentTimeout)));
  EXPECT_NE(TakeDescription().find("Overflow or underflow"), std::string::npos);
  visa_->Play("-7.9\n");
  std::int32_t whole = 0;
  ASSERT_EQ(session_.QueryNumberPoll("I?", &whole, kCurrentTimeout), S_OK);
  // -7.9 into an integer truncates toward zero, giving -7.
  EXPECT_EQ(whole, -7);
  std::vector<std::string> words;
  visa_->Play("a, b ,c\n");
  ASSERT_EQ(session_.QueryStringList("W?", &words, ",", kCurrentTimeout), S_OK);
  // Spaces around each word are trimmed.
  EXPECT_EQ(words, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(SessionTest, StringReadsIntoEveryDestination) {
  visa_->Play("hello world\n");
  char small[6] = {};
  LONG n = 0;
  // The 6-byte destination holds five characters and a terminator, so "hello" comes back with
  // MoreData.
  EXPECT_EQ(session_.ReadResponse(small, 6, &n), MoreData);
  EXPECT_EQ(std::string(small), "hello");
  visa_->Play("next\n");
  BSTR text = nullptr;
  // The BSTR read returns "next", not the remainder of "hello world".
  ASSERT_EQ(session_.ReadResponse(&text), S_OK);
  EXPECT_EQ(com::Utf8FromBstr(text), "next");
  SysFreeString(text);
  // A reply longer than the read buffer arrives in several fetches.
  ASSERT_EQ(session_.SetBufferSize(kReadBuffer, 16), S_OK);
  const std::string longReply(1000, 'x');
  visa_->Play(longReply + "\n");
  std::string all;
  // With a 16-byte read buffer the 1001-byte reply takes many fetches. They are joined without the
  // terminator, and the poll happens once, after the whole reply.
  ASSERT_EQ(session_.ReadResponsePoll(&all, kCurrentTimeout), S_OK);
  EXPECT_EQ(all, longReply);
  EXPECT_EQ(poller_.polls, 1);
}

TEST_F(SessionTest, DirectReadsCollectEveryPiece) {
  visa_->Play(std::string(5000, 'a') + "\n");
  SAFEARRAY* bytes = nullptr;
  ASSERT_EQ(session_.ReadBytes(&bytes), S_OK);
  EXPECT_EQ(SafeArrayGetElementCount(bytes), 5001u);
  SafeArrayDestroy(bytes);
  // The scripted Read splits at the requested count, so two calls mean 5001 bytes arrived as a
  // piece plus the rest.
  EXPECT_EQ(visa_->timeoutAtRead.size(), 2u);
  visa_->Play("\xC3\xA9t\xC3\xA9\n");
  BSTR text = nullptr;
  ASSERT_EQ(session_.ReadString(&text), S_OK);
  // ReadString returns the text unchanged, terminator included, and the UTF-8 survives the BSTR
  // round trip.
  EXPECT_EQ(com::Utf8FromBstr(text), "\xC3\xA9t\xC3\xA9\n");
  SysFreeString(text);
}

TEST_F(SessionTest, GetAttributeConversionFailureNamesTheAttribute) {
  ULONG timeout = 0;
  ASSERT_EQ(session_.GetAttribute(VI_ATTR_TMO_VALUE, &timeout), S_OK);
  EXPECT_EQ(timeout, 2000u);
  // The scripted object answers with a non-numeric string, so the conversion to ULONG fails. The
  // message carries the attribute's numeric ID.
  EXPECT_TRUE(FAILED(session_.GetAttribute(VI_ATTR_RSRC_NAME, &timeout)));
  char expected[96];
  std::snprintf(expected, sizeof expected, "GetAttribute could not convert attribute with ID %d to a UINT32 value.",
                static_cast<int>(VI_ATTR_RSRC_NAME));
  EXPECT_NE(TakeDescription().find(expected), std::string::npos);
}

TEST_F(SessionTest, WriteTerminationChangesTheBufferAndCloseReleasesEverything) {
  // The termination sequence replaces the default "\n" on every following formatted write.
  ASSERT_EQ(session_.SetWriteTermination("\r\n"), S_OK);
  ASSERT_EQ(session_.WriteText("*RST", true, kCurrentTimeout), S_OK);
  EXPECT_EQ(visa_->writes.back(), "*RST\r\n");
  std::string sequence;
  ASSERT_EQ(session_.GetWriteTermination(&sequence), S_OK);
  EXPECT_EQ(sequence, "\r\n");
  EXPECT_EQ(session_.Close(), S_OK);
  // Close reaches the VISA-COM Close.
  EXPECT_TRUE(visa_->closed);
  // Without a buffer or a reporter the formatted operations answer "not initialized".
  EXPECT_EQ(session_.Printf("X", {}), E_IVI_NOT_INITIALIZED);
}

TEST(VisaComSessionInit, InitializeNeedsAllThree) {
  CVisaComSession session;
  CountingPoller poller;
  // A missing reporter or resolver is refused even when a poller is given, and so is the case with
  // all three missing.
  EXPECT_EQ(session.InitializeFormattedIo(&poller, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(session.InitializeFormattedIo(nullptr, nullptr, nullptr), E_POINTER);
}

}  // namespace
}  // namespace halvx::io::testing
