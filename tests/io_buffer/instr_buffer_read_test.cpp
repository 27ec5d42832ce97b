// Instrument buffer, read side: creation, replies split at every chunk size, long messages,
// termination stripping, push-back, binary reads, string and array reads, discard, failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "instr_buffer_fixture.h"

namespace halvx::io::testing {
namespace {

// The push-back refusal is expected to carry this out-of-memory text first, followed by its own
// explanation.
constexpr const char* kOutOfMemory = "Halvex: Could not allocate necessary memory.\r\n";

TEST_F(InstrBufferTest, CreationDefaults) {
  // Both sizes start at 0, so the 4096 checks below pass only if the getters actually wrote them.
  LONG readSize = 0, writeSize = 0;
  EXPECT_EQ(buffer_->GetReadBufferSize(&readSize), S_OK);
  EXPECT_EQ(buffer_->GetWriteBufferSize(&writeSize), S_OK);
  EXPECT_EQ(readSize, 4096);
  EXPECT_EQ(writeSize, 4096);
  EXPECT_TRUE(buffer_->GetByteSwap());
  EXPECT_EQ(buffer_->ReadTermination(), "\n");
  EXPECT_EQ(buffer_->WriteTermination(), "\n");
  // Empty and finished: discard and flush need no I/O.
  EXPECT_EQ(buffer_->DiscardInput(), S_OK);
  // The fresh buffer holds no pending write, so the flush should succeed without calling the
  // scripted I/O.
  EXPECT_EQ(buffer_->Flush(true), S_OK);
  // No fetch, discard read or write may have reached the low-level I/O during any of the calls
  // above.
  EXPECT_TRUE(io_.reads.empty() && io_.stringReads.empty() && io_.writes.empty());

  EXPECT_EQ(buffer_->SetByteSwap(false), S_OK);
  EXPECT_FALSE(buffer_->GetByteSwap());
  // A null out-parameter is refused with E_POINTER instead of being written through.
  EXPECT_EQ(buffer_->GetReadBufferSize(nullptr), E_POINTER);

  std::unique_ptr<CInstrBuffer> other;
  // Each of the three pointer arguments is refused on its own while the other two are valid.
  EXPECT_EQ(CreateInstrBuffer(nullptr, &reporter_, "\n", "\n", &other), E_POINTER);
  EXPECT_EQ(CreateInstrBuffer(&io_, nullptr, "\n", "\n", &other), E_POINTER);
  EXPECT_EQ(CreateInstrBuffer(&io_, &reporter_, "\n", "\n", nullptr), E_POINTER);
  // The read and write terminations are stored independently: here "\r\n" for reads and ";" for
  // writes.
  ASSERT_EQ(CreateInstrBuffer(&io_, &reporter_, "\r\n", ";", &other), S_OK);
  EXPECT_EQ(other->ReadTermination(), "\r\n");
  EXPECT_EQ(other->WriteTermination(), ";");
}

// Fetch boundaries are where buffers break: the same reply cut at every chunk size, read one
// character at a time, in threes and all at once, with a large and a tiny read buffer.
TEST_F(InstrBufferTest, ReplySplitAtEveryChunkSize) {
  // The reply is 23 bytes, so chunk runs from 1 to 23 and every possible split point gets tried.
  const std::string reply = "VOLT 12.500;CURR 1.250\n";
  // The expected text lacks the final line feed, because a termination at the end of a message is
  // hidden.
  const std::string text = reply.substr(0, reply.size() - 1);
  // Capacity 5 is smaller than the reply, which forces several fetches, so refills happen even
  // when the I/O chunk is large.
  for (LONG capacity : {4096, 5}) {
    for (std::size_t chunk = 1; chunk <= reply.size(); ++chunk) {
      for (LONG readCount : {1, 3, 100}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity) + ", chunk " + std::to_string(chunk) + ", read count " +
                     std::to_string(readCount));
        ScriptedLowLevelIo io;
        io.chunk = chunk;
        io.Reply(reply);
        std::unique_ptr<CInstrBuffer> buffer;
        ASSERT_EQ(CreateInstrBuffer(&io, &reporter_, "\n", "\n", &buffer), S_OK);
        ASSERT_EQ(buffer->SetBufferSize(kReadBuffer, capacity), S_OK);

        std::string got;
        HRESULT hr = MoreData;
        // The loop stops at the first status other than MoreData; 100 iterations cover the 22
        // single-character reads this needs.
        for (int i = 0; i < 100 && hr == MoreData; ++i) {
          char part[100];
          LONG n = -1;
          hr = buffer->Read(part, readCount, &n, false);
          // Each call may return fewer characters than asked, but never a negative count and never
          // more than readCount.
          ASSERT_GE(n, 0);
          ASSERT_LE(n, readCount);
          got.append(part, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(StatusName(hr), "S_OK");
        EXPECT_EQ(got, text);
        // An empty scripted input shows the buffer took the whole reply and fetched nothing past
        // its END.
        EXPECT_TRUE(io.input.empty());  // the whole reply, nothing beyond
        for (const auto& request : io.reads) {
          // Every fetch asks for the full capacity with the session timeout, whatever chunk size
          // the I/O actually delivers.
          EXPECT_EQ(request.count, capacity);
          EXPECT_EQ(request.timeout, kUseSessionTimeout);
        }
      }
    }
  }
}

TEST_F(InstrBufferTest, MessageLongerThanTheBufferIsFetchedWhileTheParserConsumes) {
  std::string body(10000, 'x');
  // Cycling through the alphabet makes a byte from the wrong offset show up as a mismatch.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  io_.Reply(body + "\n");

  std::vector<HRESULT> statuses;
  const std::string got = ReadByChars(&statuses);
  EXPECT_EQ(got, body);
  // ReadByChars stops at the first status other than MoreData, so one status per body character
  // means the message ended exactly on the last one.
  ASSERT_EQ(statuses.size(), body.size());
  EXPECT_EQ(StatusName(statuses.back()), "S_OK");
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), MoreData), static_cast<long>(body.size() - 1));
  // 10001 bytes with the line feed: two full 4096-byte fetches plus 1809.
  EXPECT_EQ(io_.reads.size(), 3u);  // 4096 + 4096 + 1809

  // A second fetch happens only when the first chunk is used up.
  io_.reads.clear();
  io_.Reply(body + "\n");
  std::vector<char> part(4096);
  LONG n = 0;
  // Asking for exactly 4096 empties the first chunk without starting a second fetch.
  EXPECT_EQ(buffer_->Read(part.data(), 4096, &n, false), MoreData);
  EXPECT_EQ(io_.reads.size(), 1u);
  char c = 0;
  EXPECT_EQ(buffer_->ReadChar(&c), MoreData);
  EXPECT_EQ(c, body[4096]);
  EXPECT_EQ(io_.reads.size(), 2u);
  // Then everything else in one read.
  std::vector<char> rest(10000);
  EXPECT_EQ(buffer_->Read(rest.data(), 10000, &n, false), S_OK);
  // 10000 minus the 4096 bytes and the one character already read leaves 5903.
  EXPECT_EQ(n, static_cast<LONG>(body.size() - 4097));
  EXPECT_EQ(std::string(rest.data(), static_cast<std::size_t>(n)), body.substr(4097));
}

TEST_F(InstrBufferTest, ReadTerminationIsHiddenAtTheEndOfAMessageOnly) {
  struct Row {
    const char* label;
    std::string termination;
    std::string reply;
    bool end;
    std::string text;
    const char* status;
  };
  // Each row is a read termination, a reply with or without END, and the text and status one
  // 32-byte Read should produce.
  const Row rows[] = {
      {"line feed with END", "\n", "1.5\n", true, "1.5", "S_OK"},
      // END comes alone in a later, empty read.
      {"no END with it: the line feed is data", "\n", "1.5\n", false, "1.5\n", "S_OK"},
      {"two-byte sequence", "\r\n", "1.5\r\n", true, "1.5", "S_OK"},
      {"only the second byte of the sequence", "\r\n", "1.5\n", true, "1.5\n", "S_OK"},
      {"empty sequence strips nothing", "", "1.5\n", true, "1.5\n", "S_OK"},
      {"stripped once", "\n", "1.5\n\n", true, "1.5\n", "S_OK"},
      {"END without sequence", "\n", "1.5", true, "1.5", "S_OK"},
      {"message of the sequence alone", "\n", "\n", true, "", "S_OK"},
      {"empty message", "\n", "", true, "", "S_OK"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ScriptedLowLevelIo io;
    io.Reply(row.reply, row.end);
    // The END then arrives alone in an empty second read, so the line feed before it was not at
    // the message's end.
    if (!row.end) io.Reply("", true);
    std::unique_ptr<CInstrBuffer> buffer;
    // Only the read termination varies per row; the write termination plays no part in these
    // reads.
    ASSERT_EQ(CreateInstrBuffer(&io, &reporter_, row.termination, "\n", &buffer), S_OK);
    char text[32] = {};
    LONG n = -1;
    EXPECT_EQ(StatusName(buffer->Read(text, 32, &n, false)), row.status);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), row.text);
  }
}

TEST_F(InstrBufferTest, ReadCharReportsTheLastCharacterWithSOk) {
  // The whole reply comes in one fetch with END, so the buffer already knows '5' is the last
  // visible character.
  io_.Reply("1.5\n");
  const struct {
    char ch;
    const char* status;
  } expected[] = {{'1', "MoreData"}, {'.', "MoreData"}, {'5', "S_OK"}};
  for (const auto& e : expected) {
    char c = 0;
    EXPECT_EQ(StatusName(buffer_->ReadChar(&c)), e.status);
    EXPECT_EQ(c, e.ch);
  }
  // A message that ends with nothing after the last character read: S_OK and '\0'.
  io_.chunk = 2;
  io_.Reply("AB\n");
  char c = 0;
  EXPECT_EQ(buffer_->ReadChar(&c), MoreData);
  EXPECT_EQ(buffer_->ReadChar(&c), MoreData);
  EXPECT_EQ(c, 'B');
  EXPECT_EQ(buffer_->ReadChar(&c), S_OK);
  EXPECT_EQ(c, '\0');
}

TEST_F(InstrBufferTest, PushBackRefusedBeforeAnythingWasRead) {
  const std::string message =
      std::string(kOutOfMemory) + "Can't push character back into read buffer.  Buffer has not been read from.";
  // With no character read yet there is nothing to push back, and the refusal leaves its
  // description on the thread.
  EXPECT_EQ(buffer_->PushBack(), E_IVI_OUT_OF_MEMORY);
  EXPECT_EQ(TakeDescription(), message);

  io_.Reply("ABC\n");
  char c = 0;
  ASSERT_EQ(buffer_->ReadChar(&c), MoreData);
  // Discarding resets the buffer, so the character read before it can no longer be pushed back.
  ASSERT_EQ(buffer_->DiscardInput(), S_OK);
  EXPECT_EQ(buffer_->PushBack(), E_IVI_OUT_OF_MEMORY);
  EXPECT_EQ(TakeDescription(), message);
}

TEST_F(InstrBufferTest, PushBackAfterTheLastCharacterReturnsItAgainWithSOk) {
  io_.Reply("1.5\n");
  char text[3];
  LONG n = 0;
  // Reading the three visible characters ends the message with S_OK, yet push-back is still
  // allowed afterwards.
  ASSERT_EQ(buffer_->Read(text, 3, &n, false), S_OK);
  ASSERT_EQ(buffer_->PushBack(), S_OK);
  char c = 0;
  EXPECT_EQ(buffer_->ReadChar(&c), S_OK);
  EXPECT_EQ(c, '5');  // not the hidden line feed
  // Re-reading the pushed-back character needs no second fetch.
  EXPECT_EQ(io_.reads.size(), 1u);
}

TEST_F(InstrBufferTest, PushBackAroundAFetch) {
  struct Row {
    const char* label;
    int readsBeforePushBack;
    char again;
    std::size_t fetches;
  };
  // With two-byte chunks the fetches are "AB", "CD" and the line feed. The second row pushes back
  // just after the second fetch.
  const Row rows[] = {
      {"last character of the first chunk", 2, 'B', 1},
      {"first character of the second chunk", 3, 'C', 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ScriptedLowLevelIo io;
    io.chunk = 2;
    io.Reply("ABCD\n");
    std::unique_ptr<CInstrBuffer> buffer;
    ASSERT_EQ(CreateInstrBuffer(&io, &reporter_, "\n", "\n", &buffer), S_OK);
    char c = 0;
    // These reads never reach the last character, so each one reports MoreData.
    for (int i = 0; i < row.readsBeforePushBack; ++i) ASSERT_EQ(buffer->ReadChar(&c), MoreData);
    ASSERT_EQ(buffer->PushBack(), S_OK);
    EXPECT_EQ(buffer->ReadChar(&c), MoreData);
    EXPECT_EQ(c, row.again);
    EXPECT_EQ(io.reads.size(), row.fetches);
    // The rest of the message follows unchanged.
    char rest[8];
    LONG n = 0;
    EXPECT_EQ(buffer->Read(rest, 8, &n, false), S_OK);
    // After the push-back and re-read, the Read continues at index readsBeforePushBack of "ABCD".
    EXPECT_EQ(std::string(rest, static_cast<std::size_t>(n)), std::string("ABCD").substr(row.readsBeforePushBack));
  }
}

TEST_F(InstrBufferTest, ReadBinaryTakesBufferedBytesThenReadsPastTheBuffer) {
  struct Row {
    const char* label;
    std::vector<ScriptedLowLevelIo::Segment> input;
    bool termCharEnabled;
    bool termCharEndsReads;
    LONG count;
    std::string data;
    const char* status;
    std::vector<LONG> directReads;   // counts of the reads past the buffer
    std::vector<bool> termCharSets;  // changes of the session setting
    std::string trailer;             // what a text read finds afterwards
  };
  // Each row reads a "#1n" definite-length block header as text first, then the n data bytes with
  // ReadBinary.
  const Row rows[] = {
      {"partly buffered",
       {{"#15AB", false}, {"CDE\n", true}},
       true,
       false,
       5,
       "ABCDE",
       "MoreData",
       {3},
       {false, true},
       ""},
      {"all buffered", {{"#13ABC\n", true}}, true, false, 3, "ABC", "S_OK", {}, {false, true}, ""},
      {"termination character already off",
       {{"#15AB", false}, {"CDE\n", true}},
       false,
       false,
       5,
       "ABCDE",
       "MoreData",
       {3},
       {},
       ""},
      {"block ends the message",
       {{"#15AB", false}, {"CDE", true}},
       true,
       false,
       5,
       "ABCDE",
       "S_OK",
       {3},
       {false, true},
       ""},
      // The fetch stops at the '\n' inside the block and hides it; for the block it is data.
      {"termination byte inside the block",
       {{"#14AB\nC;X\n", true}},
       true,
       true,
       4,
       "AB\nC",
       "MoreData",
       {1},
       {false, true},
       ";X"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ScriptedLowLevelIo io;
    io.input.assign(row.input.begin(), row.input.end());
    // Sets the session's termination-character setting before the read. ReadBinary turns it off
    // around its direct reads and must restore it afterwards.
    io.termCharEnabled = row.termCharEnabled;
    io.termCharEndsReads = row.termCharEndsReads;
    std::unique_ptr<CInstrBuffer> buffer;
    ASSERT_EQ(CreateInstrBuffer(&io, &reporter_, "\n", "\n", &buffer), S_OK);
    char header[3];
    LONG n = 0;
    // Reading the three-byte header leaves the rest of the first fetch in the buffer for
    // ReadBinary.
    ASSERT_EQ(buffer->Read(header, 3, &n, false), MoreData);
    // Fetches counted here were made by the header read; later entries are ReadBinary's direct
    // reads.
    const std::size_t fetches = io.reads.size();

    std::string data(static_cast<std::size_t>(row.count), '\0');
    n = -1;
    EXPECT_EQ(StatusName(buffer->ReadBinary(data.data(), row.count, &n, false)), row.status);
    // In every row the full count arrives, partly from the buffer and partly from the direct read.
    EXPECT_EQ(n, row.count);
    EXPECT_EQ(data, row.data);
    std::vector<LONG> direct;
    for (std::size_t i = fetches; i < io.reads.size(); ++i) direct.push_back(io.reads[i].count);
    EXPECT_EQ(direct, row.directReads);
    // In the rows where it starts on, the setting is switched off and then on again.
    EXPECT_EQ(io.termCharSets, row.termCharSets);
    // Whatever happened, the session setting ends as it was before the call.
    EXPECT_EQ(io.termCharEnabled, row.termCharEnabled);

    char rest[16];
    // Only when the block left the message unfinished does a text read collect what follows it.
    if (std::string(row.status) == "MoreData") {
      EXPECT_EQ(buffer->Read(rest, 16, &n, false), S_OK);
      EXPECT_EQ(std::string(rest, static_cast<std::size_t>(n)), row.trailer);
    }
    EXPECT_TRUE(io.input.empty());
  }
}

TEST_F(InstrBufferTest, ReadBinaryFailureAndDiscard) {
  // The direct read times out: the failure passes through, the count says what arrived, and the
  // termination character is enabled again.
  io_.Reply("#15AB", false);
  char header[3];
  LONG n = 0;
  // The fetch brings "#15AB" without END, so "AB" is buffered and three more bytes must come from
  // a direct read.
  ASSERT_EQ(buffer_->Read(header, 3, &n, false), MoreData);
  char data[5];
  // The direct read finds no input. Its timeout status is returned unchanged, and n counts only
  // the two buffered bytes.
  EXPECT_EQ(buffer_->ReadBinary(data, 5, &n, false), kTimedOut);
  EXPECT_EQ(n, 2);
  // The termination character is enabled again even though the direct read failed.
  EXPECT_TRUE(io_.termCharEnabled);

  // With discard-rest the rest of the message is dropped.
  io_.Reply("#13ABC", false);
  io_.Reply(";more\n", true);
  ASSERT_EQ(buffer_->Read(header, 3, &n, false), MoreData);
  EXPECT_EQ(buffer_->ReadBinary(data, 3, &n, true), S_OK);
  EXPECT_EQ(std::string(data, 3), "ABC");
  // Discarding the rest takes one string read of kDiscardChunk, which consumes ";more\n" up to its
  // END.
  EXPECT_EQ(io_.stringReads, std::vector<LONG>{kDiscardChunk});
  EXPECT_TRUE(io_.input.empty());
}

TEST_F(InstrBufferTest, StringAndArrayReads) {
  struct Row {
    const char* label;
    LONG count;
    bool discardRest;
    std::string got;
    const char* status;
  };
  // The reply "ABCD" then "EF" with END splits across two fetches, and each row asks for a
  // different count.
  const Row rows[] = {
      {"part of the message", 4, false, "ABCD", "MoreData"},
      {"part, rest discarded", 4, true, "ABCD", "S_OK"},
      {"all of it", 10, false, "ABCDEF", "S_OK"},
      // Nothing is fetched for a count of 0: the buffer is still the finished, empty one.
      {"nothing", 0, false, "", "S_OK"},
      {"negative count reads nothing", -3, false, "", "S_OK"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Every row runs through both the BSTR and the SAFEARRAY reader against the same reply.
    for (bool asArray : {false, true}) {
      SCOPED_TRACE(asArray ? "SAFEARRAY" : "BSTR");
      ScriptedLowLevelIo io;
      io.Reply("ABCD", false);
      io.Reply("EF\n", true);
      std::unique_ptr<CInstrBuffer> buffer;
      ASSERT_EQ(CreateInstrBuffer(&io, &reporter_, "\n", "\n", &buffer), S_OK);
      std::string got;
      HRESULT hr;
      if (asArray) {
        com::SafeArray array;
        hr = buffer->ReadSafeArray(array.Receive(), row.count, row.discardRest);
        // Even an empty result comes back as an allocated, one-dimensional array.
        ASSERT_TRUE(array);
        EXPECT_EQ(SafeArrayGetDim(array.Get()), 1u);
        com::SafeArrayData<char> data(array.Get());
        got.assign(data.begin(), data.end());
      } else {
        com::Bstr text;
        hr = buffer->ReadBstr(text.Receive(), row.count, row.discardRest);
        ASSERT_NE(text.Get(), nullptr);
        // The BSTR carries raw bytes, so its byte length, not a wide-character count, gives the
        // text.
        got.assign(reinterpret_cast<const char*>(text.Get()), SysStringByteLen(text.Get()));
      }
      EXPECT_EQ(StatusName(hr), row.status);
      EXPECT_EQ(got, row.got);
    }
  }
}

TEST_F(InstrBufferTest, NullPointersAreReportedWithTheirParameterNames) {
  struct Row {
    const char* parameter;
    std::function<HRESULT(CInstrBuffer&)> call;
  };
  const Row rows[] = {
      {"pBuf", [](CInstrBuffer& b) { return b.Read(nullptr, 1, nullptr, false); }},
      {"pBuf", [](CInstrBuffer& b) { return b.ReadChar(nullptr); }},
      {"pBuf", [](CInstrBuffer& b) { return b.ReadBytes(nullptr, 1, nullptr, false); }},
      {"pBuf", [](CInstrBuffer& b) { return b.ReadBinary(nullptr, 1, nullptr, false); }},
      {"pbstrBuf", [](CInstrBuffer& b) { return b.ReadBstr(nullptr, 1, false); }},
      {"ppsaBuf", [](CInstrBuffer& b) { return b.ReadSafeArray(nullptr, 1, false); }},
      {"pBuf", [](CInstrBuffer& b) { return b.WriteString(nullptr, nullptr, true); }},
      {"pBuf", [](CInstrBuffer& b) { return b.WriteBytes(nullptr, 3, nullptr, true); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.parameter);
    EXPECT_EQ(row.call(*buffer_), E_IVI_NULL_POINTER);
    // The method name comes from the fixture's fake call frame, and the parameter name is the one
    // each reader declares.
    EXPECT_EQ(TakeDescription(),
              std::string("Halvex: Null pointer passed for method 'ReadTest', parameter '") + row.parameter + "'.");
  }
  // A null output pointer is rejected before any fetch or write happens.
  EXPECT_TRUE(io_.reads.empty() && io_.writes.empty());
}

TEST_F(InstrBufferTest, DiscardDropsTheRestOfTheMessageInThousandByteReads) {
  io_.chunk = 1000;
  // The 2501-byte message reaches the buffer 1000 bytes at a time, and a second message waits
  // behind it.
  io_.Reply(std::string(2500, 'x') + "\n");
  io_.Reply("NEXT\n");
  char c = 0;
  ASSERT_EQ(buffer_->ReadChar(&c), MoreData);
  EXPECT_EQ(buffer_->DiscardInput(), S_OK);
  // The first fetch brought 1000 bytes. Dropping the remaining 1501 takes two string reads of
  // count 1000, the second ending at END.
  EXPECT_EQ(io_.stringReads, (std::vector<LONG>{1000, 1000}));
  // Only the second message is left, so the discard stopped at the first message's END.
  EXPECT_EQ(io_.input.size(), 1u);

  // The next read starts the next message; a discard after its END needs no I/O.
  char text[8];
  LONG n = 0;
  EXPECT_EQ(buffer_->Read(text, 8, &n, false), S_OK);
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), "NEXT");
  EXPECT_EQ(buffer_->DiscardInput(), S_OK);
  // That message already ended, so its discard adds no string read.
  EXPECT_EQ(io_.stringReads.size(), 2u);
}

TEST_F(InstrBufferTest, LowLevelFailuresPassThroughAndKeepTheBuffer) {
  io_.Reply("AB", false);  // then the instrument falls silent
  char text[4];
  LONG n = 0;
  ASSERT_EQ(buffer_->Read(text, 2, &n, false), MoreData);
  // The second fetch times out. Nothing was copied, so n is 0 and the failure status passes
  // through.
  EXPECT_EQ(buffer_->Read(text, 4, &n, false), kTimedOut);
  EXPECT_EQ(n, 0);
  // The counts are those before the failed fetch: the last character can still be pushed back.
  ASSERT_EQ(buffer_->PushBack(), S_OK);
  char c = 0;
  EXPECT_EQ(buffer_->ReadChar(&c), MoreData);
  EXPECT_EQ(c, 'B');

  // A read that fails part way reports what it copied.
  io_.Reply("CD", false);
  EXPECT_EQ(buffer_->Read(text, 4, &n, false), kTimedOut);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::string(text, 2), "CD");

  // After a failed fetch the discard does not wait for the rest a second time; it leaves a
  // finished, empty buffer.
  const std::size_t readsBefore = io_.reads.size() + io_.stringReads.size();
  EXPECT_EQ(buffer_->DiscardInput(), S_OK);
  // The discard issues no read of either kind after a fetch that already failed.
  EXPECT_EQ(io_.reads.size() + io_.stringReads.size(), readsBefore);
  EXPECT_EQ(buffer_->DiscardInput(), S_OK);
  // A discard whose own read fails still leaves a finished, empty buffer.
  io_.Reply("EF", false);
  ASSERT_EQ(buffer_->Read(text, 1, &n, false), MoreData);
  // The discard's own read of the unfinished "EF" message times out, and that status is returned.
  EXPECT_EQ(buffer_->DiscardInput(), kTimedOut);
  // The buffer is left finished and empty, so a further discard succeeds.
  EXPECT_EQ(buffer_->DiscardInput(), S_OK);
}

TEST_F(InstrBufferTest, ReadTerminationChangeAppliesToTheNextFetch) {
  // The new termination applies to the next fetch, so the reply's "\r\n" is hidden.
  ASSERT_EQ(buffer_->SetReadTermination("\r\n"), S_OK);
  io_.Reply("12.5\r\n");
  char text[8];
  LONG n = 0;
  EXPECT_EQ(buffer_->Read(text, 8, &n, false), S_OK);
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), "12.5");
}

TEST_F(InstrBufferTest, DestroyedBufferFailsWithoutTouchingTheInstrument) {
  // A reply is queued but must stay unread, since the destroyed buffer must not fetch it.
  io_.Reply("1\n");
  ASSERT_EQ(buffer_->Destroy(), S_OK);
  char text[4];
  LONG n = 0;
  // Reads and writes on a destroyed buffer fail with E_UNEXPECTED.
  EXPECT_EQ(buffer_->Read(text, 4, &n, false), E_UNEXPECTED);
  EXPECT_EQ(buffer_->ReadBinary(text, 4, &n, false), E_UNEXPECTED);
  EXPECT_EQ(buffer_->WriteString("VOLT 1", &n, true), E_UNEXPECTED);
  // The flush succeeds because nothing was left to send.
  EXPECT_EQ(buffer_->Flush(true), S_OK);  // nothing pending
  EXPECT_TRUE(io_.reads.empty() && io_.writes.empty());
}

}  // namespace
}  // namespace halvx::io::testing
