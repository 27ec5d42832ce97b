// Instrument buffer, write side: chunked writes, flush with and without END, termination
// sequence appended once, the write forms and their checks, short and failed writes, resizing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "instr_buffer_fixture.h"

namespace halvx::io::testing {
namespace {

using Writes = std::vector<std::pair<std::size_t, bool>>;  // length and END of each write

// Reduces each recorded write to its length and the END flag in force, so a row can state where
// chunks were cut without spelling out thousands of bytes.
Writes Shape(const ScriptedLowLevelIo& io) {
  Writes shape;
  for (const auto& w : io.writes) shape.emplace_back(w.bytes.size(), w.end);
  return shape;
}

// Cycles through the letters 'A' to 'W', because i % 23 picks the offset: index 0 is 'A' and index
// 23 is 'A' again. A dropped, doubled or reordered chunk therefore changes the text that
// AllWritten returns.
std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>('A' + i % 23);
  return data;
}

// Each row writes size bytes in one call. At the default capacity of 4096, 8192 bytes with END go
// out as one full chunk without END, then 4096 plus the one-byte termination with END. 5000 bytes
// without END send one 4096-byte chunk and keep 904 buffered.
TEST_F(InstrBufferTest, WritesGoOutInChunksOfTheCapacity) {
  struct Row {
    const char* label;
    std::size_t size;
    bool sendEnd;
    Writes writes;
  };
  const Row rows[] = {
      {"short message", 6, true, {{7, true}}},
      {"exactly the capacity still gets its termination", 4096, true, {{4097, true}}},
      {"twice the capacity", 8192, true, {{4096, false}, {4097, true}}},
      {"5000 bytes without END", 5000, false, {{4096, false}}},
      {"the capacity without END stays buffered", 4096, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ScriptedLowLevelIo io;
    std::unique_ptr<CInstrBuffer> buffer;
    // The fourth argument sets the write termination, as FlushWithEndAppendsTheTerminationOnce
    // varies it; it is one newline here.
    ASSERT_EQ(CreateInstrBuffer(&io, &reporter_, "\n", "\n", &buffer), S_OK);
    const std::string data = Pattern(row.size);
    // Starts at -1 so a call that leaves the count untouched cannot pass the check below.
    LONG n = -1;
    EXPECT_EQ(buffer->WriteBytes(data.data(), static_cast<LONG>(data.size()), &n, row.sendEnd), S_OK);
    EXPECT_EQ(n, static_cast<LONG>(data.size()));
    EXPECT_EQ(Shape(io), row.writes);
    EXPECT_TRUE(io.sendEndEnabled);  // restored after every partial flush

    // What is left goes out with the next flush with END; all bytes arrive once, in order.
    EXPECT_EQ(buffer->Flush(true), S_OK);
    // For rows sent with END the buffer is already empty, so this flush adds nothing. For the
    // 5000-byte row it sends the 904 buffered bytes plus the newline. Either way the concatenation
    // holds the termination exactly once.
    EXPECT_EQ(io.AllWritten(), data + "\n");
    // The last write on record carries END, whether it came from the first call or from this
    // flush.
    EXPECT_TRUE(io.writes.back().end);
  }
}

TEST_F(InstrBufferTest, PartialFlushNeverEndsTheMessage) {
  for (bool sessionSendEnd : {true, false}) {
    SCOPED_TRACE(sessionSendEnd ? "send-END on" : "send-END off");
    ScriptedLowLevelIo io;
    // Also runs with the session's send-END setting off, to show that the buffer switches the
    // setting only when it was on and leaves an off setting untouched.
    io.sendEndEnabled = sessionSendEnd;
    std::unique_ptr<CInstrBuffer> buffer;
    ASSERT_EQ(CreateInstrBuffer(&io, &reporter_, "\n", "\n", &buffer), S_OK);
    ASSERT_EQ(buffer->WriteString("VOLT 5", nullptr, false), S_OK);
    // Six bytes without END fit in the buffer, so the write call itself does no I/O.
    EXPECT_TRUE(io.writes.empty());
    EXPECT_EQ(buffer->Flush(false), S_OK);
    ASSERT_EQ(io.writes.size(), 1u);
    EXPECT_EQ(io.writes[0].bytes, "VOLT 5");  // no termination sequence either
    EXPECT_FALSE(io.writes[0].end);
    EXPECT_EQ(io.sendEndEnabled, sessionSendEnd);
    // With send-END on, the flush turns it off for its one write and back on afterwards; with it
    // off, no setting call is made at all.
    const std::vector<bool> expectedSets = sessionSendEnd ? std::vector<bool>{false, true} : std::vector<bool>{};
    EXPECT_EQ(io.sendEndSets, expectedSets);
  }
}

TEST_F(InstrBufferTest, FlushWithEndAppendsTheTerminationOnce) {
  struct Row {
    std::string termination;
    std::string data;
    std::string sent;
  };
  // The termination is appended only when the data does not already end with the whole sequence.
  // So 'X\n' under '\r\n' still gets '\r\n', giving 'X\n\r\n', and an empty termination adds
  // nothing.
  const Row rows[] = {
      {"\n", "VOLT 5", "VOLT 5\n"},
      {"\n", "VOLT 5\n", "VOLT 5\n"},
      {"\r\n", "X\r\n", "X\r\n"},
      {"\r\n", "X\n", "X\n\r\n"},
      {"", "X", "X"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("data '" + row.data + "'");
    ScriptedLowLevelIo io;
    io.sendEndEnabled = true;
    std::unique_ptr<CInstrBuffer> buffer;
    ASSERT_EQ(CreateInstrBuffer(&io, &reporter_, "\n", row.termination, &buffer), S_OK);
    ASSERT_EQ(buffer->WriteString(row.data.c_str(), nullptr, false), S_OK);
    EXPECT_EQ(buffer->Flush(true), S_OK);
    ASSERT_EQ(io.writes.size(), 1u);
    EXPECT_EQ(io.writes[0].bytes, row.sent);
    EXPECT_TRUE(io.writes[0].end);
    // The session already had send-END on, so the flush with END changes no setting.
    EXPECT_TRUE(io.sendEndSets.empty());
    // The buffer is empty again: another flush does no I/O.
    EXPECT_EQ(buffer->Flush(true), S_OK);
    // A second flush with END finds no pending bytes and does no I/O, so no bare termination goes
    // out.
    EXPECT_EQ(io.writes.size(), 1u);
  }
}

TEST_F(InstrBufferTest, EveryWriteFormSendsItsBytes) {
  com::Bstr micro(u"\u00B5A");
  SAFEARRAYBOUND bound{3, 0};
  // One dimension of three unsigned bytes with lower bound 0, the shape WriteSafeArray accepts.
  com::SafeArray bytes(SafeArrayCreate(VT_UI1, 1, &bound));
  {
    // The data accessor is scoped to end before any row writes from the array.
    com::SafeArrayData<char> data(bytes.Get());
    data[0] = 'X', data[1] = 'Y', data[2] = 'Z';
  }
  struct Row {
    const char* label;
    std::function<HRESULT(CInstrBuffer&, LONG*)> write;
    std::string sent;
    LONG count;
  };
  const Row rows[] = {
      {"character",
       [](CInstrBuffer& b, LONG* n) {
         *n = 1;
         // PutChar reports no count, so the lambda sets n to the one character itself to match the
         // row's count.
         return b.PutChar('A', true);
       },
       "A\n", 1},
      {"string", [](CInstrBuffer& b, LONG* n) { return b.WriteString("VOLT 5", n, true); }, "VOLT 5\n", 6},
      {"bytes with a NUL", [](CInstrBuffer& b, LONG* n) { return b.WriteBytes("AB\0C", 4, n, true); },
       std::string("AB\0C\n", 5), 4},
      {"BSTR in the system code page", [&](CInstrBuffer& b, LONG* n) { return b.WriteBstr(micro.Get(), n, true); },
       "\xC2\xB5\x41\n", 3},
      {"SAFEARRAY", [&](CInstrBuffer& b, LONG* n) { return b.WriteSafeArray(bytes.Get(), 3, n, true); }, "XYZ\n", 3},
      {"SAFEARRAY, part", [&](CInstrBuffer& b, LONG* n) { return b.WriteSafeArray(bytes.Get(), 2, n, true); }, "XY\n",
       2},
      {"SAFEARRAY, count past its end",
       [&](CInstrBuffer& b, LONG* n) { return b.WriteSafeArray(bytes.Get(), 9, n, true); }, "XYZ\n", 3},
      {"negative count", [](CInstrBuffer& b, LONG* n) { return b.WriteBytes("AB", -1, n, true); }, "", 0},
  };
  // Each row gets a fresh session and buffer. For a BSTR, n counts converted bytes, 3 for the two
  // characters. For a SAFEARRAY it is capped at the 3 elements, so a count of 9 still sends 'XYZ'.
  // A negative count sends nothing, not even the termination, and reports 0.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ScriptedLowLevelIo io;
    std::unique_ptr<CInstrBuffer> buffer;
    ASSERT_EQ(CreateInstrBuffer(&io, &reporter_, "\n", "\n", &buffer), S_OK);
    LONG n = -1;
    EXPECT_EQ(row.write(*buffer, &n), S_OK);
    EXPECT_EQ(n, row.count);
    EXPECT_EQ(io.AllWritten(), row.sent);
  }
}

TEST_F(InstrBufferTest, SafeArrayShapeAndTypeAreChecked) {
  SAFEARRAYBOUND twoDims[2] = {{2, 0}, {2, 0}};
  com::SafeArray matrix(SafeArrayCreate(VT_UI1, 2, twoDims));
  com::SafeArray oneBased(VT_UI1, 3, 1);
  com::SafeArray shorts(VT_I2, 3);
  const std::string invalid = "Halvex: Invalid value '<Unknown Value>' for method 'ReadTest', parameter 'psa'.\r\n";
  struct Row {
    const char* label;
    SAFEARRAY* array;
    HRESULT code;
    std::string description;
  };
  const Row rows[] = {
      {"null", nullptr, E_IVI_NULL_POINTER,
       "Halvex: Null pointer passed for method 'ReadTest', parameter 'SAFEARRAY is NULL.'."},
      {"two dimensions", matrix.Get(), E_IVI_INVALID_VALUE, invalid + "SAFEARRAY is not one-dimensional."},
      {"lower bound 1", oneBased.Get(), E_IVI_INVALID_VALUE, invalid + "SAFEARRAY is not zero-based."},
      {"16-bit elements", shorts.Get(), E_IVI_INVALID_VALUE, invalid + "SAFEARRAY was not of the expected type."},
  };
  // Each rejected array returns its error code, reports a count of 0 and leaves a description with
  // the reporter. 'oneBased' has lower bound 1 and 'shorts' holds VT_I2 elements.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    LONG n = -1;
    EXPECT_EQ(buffer_->WriteSafeArray(row.array, 2, &n, true), row.code);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(TakeDescription(), row.description);
  }
  // The fixture's session saw no write: none of the rejected calls sent the termination or
  // anything else.
  EXPECT_TRUE(io_.writes.empty());
}

TEST_F(InstrBufferTest, ShortWriteIsReportedAndItsRestIsNeverGluedToTheNextCommand) {
  // The session takes at most four bytes per write, so of 'VOLT 5\n' only 'VOLT' gets out.
  io_.acceptAtMost = 4;
  LONG n = 0;
  EXPECT_EQ(buffer_->WriteString("VOLT 5", &n, true), E_HALVEX_IO_GENERAL);
  // The count is of bytes the buffer took from the caller, all six, even though the flush came up
  // short.
  EXPECT_EQ(n, 6);
  EXPECT_EQ(TakeDescription(),
            "Halvex: I/O error: .\r\nFlush of formatted I/O write buffer only successfully sent "
            "4 of 7 bytes to the device.");
  // The cut message is abandoned: the next command goes out as its own write, whole, and an
  // empty flush sends nothing (the unsent " 5\n" would have made "VOLT 5\nCURR 1\n" of it,
  // or, on an instrument that had stopped at "VOLT", "VOLTCURR 1").
  io_.acceptAtMost = 1000;
  EXPECT_EQ(buffer_->Flush(true), S_OK);
  EXPECT_EQ(io_.AllWritten(), "VOLT");
  EXPECT_EQ(buffer_->WriteString("CURR 1", &n, true), S_OK);
  ASSERT_FALSE(io_.writes.empty());
  EXPECT_EQ(io_.writes.back().bytes, "CURR 1\n");
  EXPECT_TRUE(io_.writes.back().end);
}

TEST_F(InstrBufferTest, FailedWritePassesThroughAndDropsTheMessage) {
  // Every session write now fails with E_ABORT, and the buffer returns that code unchanged.
  io_.failWritesWith = E_ABORT;
  LONG n = 0;
  EXPECT_EQ(buffer_->WriteString("VOLT 5", &n, true), E_ABORT);
  EXPECT_EQ(n, 6);
  EXPECT_TRUE(io_.sendEndEnabled);

  // A failing partial flush stops a long write; the count says what the buffer took.
  const std::string data = Pattern(5000);
  EXPECT_EQ(buffer_->WriteBytes(data.data(), 5000, &n, false), E_ABORT);
  // The first 4096 bytes fill the buffer and its partial flush fails, so the call stops there and
  // the last 904 bytes are never taken.
  EXPECT_EQ(n, 4096);
  EXPECT_TRUE(io_.sendEndEnabled);  // switched back on after the failed write

  // Nothing of either failed message is left to go out in front of the next one.
  io_.failWritesWith = S_OK;
  EXPECT_EQ(buffer_->Flush(true), S_OK);
  EXPECT_EQ(io_.AllWritten(), "");
  EXPECT_EQ(buffer_->WriteString("OUTP ON", &n, true), S_OK);
  EXPECT_EQ(io_.AllWritten(), "OUTP ON\n");
}

TEST_F(InstrBufferTest, SetBufferSize) {
  struct Row {
    const char* label;
    LONG which;
    LONG capacity;
    HRESULT code;
    LONG readSize;
    LONG writeSize;
    const char* message;
  };
  // which picks the read side, the write side or both. Any other value returns S_OK and changes
  // nothing. A capacity of 0 or below fails with E_IVI_OUT_OF_MEMORY and leaves both sizes at
  // 4096.
  const Row rows[] = {
      {"read", kReadBuffer, 8, S_OK, 8, 4096, ""},
      {"write", kWriteBuffer, 16, S_OK, 4096, 16, ""},
      {"both", kBothBuffers, 32, S_OK, 32, 32, ""},
      {"other value does nothing", 3, 8, S_OK, 4096, 4096, ""},
      {"read capacity 0", kReadBuffer, 0, E_IVI_OUT_OF_MEMORY, 4096, 4096,
       "Couldn't allocate formatted I/O read buffer with a capacity of 0 bytes."},
      {"write capacity -5", kWriteBuffer, -5, E_IVI_OUT_OF_MEMORY, 4096, 4096,
       "Couldn't allocate formatted I/O write buffer with a capacity of -5 bytes."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ScriptedLowLevelIo io;
    std::unique_ptr<CInstrBuffer> buffer;
    ASSERT_EQ(CreateInstrBuffer(&io, &reporter_, "\n", "\n", &buffer), S_OK);
    EXPECT_EQ(buffer->SetBufferSize(row.which, row.capacity), row.code);
    if (FAILED(row.code)) {
      EXPECT_EQ(TakeDescription(), std::string("Halvex: Could not allocate necessary memory.\r\n") + row.message);
    }
    LONG readSize = 0, writeSize = 0;
    ASSERT_EQ(buffer->GetReadBufferSize(&readSize), S_OK);
    ASSERT_EQ(buffer->GetWriteBufferSize(&writeSize), S_OK);
    EXPECT_EQ(readSize, row.readSize);
    EXPECT_EQ(writeSize, row.writeSize);

    // The instrument is asked in chunks of the new capacities.
    io.Reply(Pattern(40) + "\n");
    std::string text(64, '\0');
    LONG n = 0;
    EXPECT_EQ(buffer->Read(text.data(), 64, &n, false), S_OK);
    // n is 40: the newline that ends the reply is not among the bytes returned.
    EXPECT_EQ(text.substr(0, static_cast<std::size_t>(n)), Pattern(40));
    // Every request to the session asks for exactly the read capacity, so a small capacity such as
    // 8 splits the reply over several requests.
    for (const auto& request : io.reads) EXPECT_EQ(request.count, row.readSize);
    ASSERT_EQ(buffer->WriteBytes(text.data(), 40, &n, true), S_OK);
    // The 40 bytes plus the newline make 41. A write capacity of 16 or 32 cuts the first write to
    // that size, while the default takes all 41 at once.
    EXPECT_EQ(io.writes.front().bytes.size(), std::min<std::size_t>(41, static_cast<std::size_t>(row.writeSize)));
  }
}

TEST_F(InstrBufferTest, ResizingEndsWhatIsPending) {
  // The read side drops the rest of an unfinished message.
  io_.Reply("ABC", false);
  io_.Reply("DEF\n", true);
  char c = 0;
  // 'ABC' came without END, so the first read answers MoreData and 'DEF\n' is still pending in the
  // session.
  ASSERT_EQ(buffer_->ReadChar(&c), MoreData);
  EXPECT_EQ(buffer_->SetBufferSize(kReadBuffer, 100), S_OK);
  // Resizing drained the pending 'DEF\n' with one string read, which ended on that segment's END
  // and left the session empty.
  EXPECT_EQ(io_.stringReads.size(), 1u);
  EXPECT_TRUE(io_.input.empty());

  // The write side sends pending bytes as a finished message.
  ASSERT_EQ(buffer_->WriteString("OUTP ON", nullptr, false), S_OK);
  // Resizing the write side flushes 'OUTP ON' with END, appending the termination.
  EXPECT_EQ(buffer_->SetBufferSize(kWriteBuffer, 100), S_OK);
  ASSERT_EQ(io_.writes.size(), 1u);
  EXPECT_EQ(io_.writes[0].bytes, "OUTP ON\n");
  EXPECT_TRUE(io_.writes[0].end);
}

TEST_F(InstrBufferTest, LongerWriteTerminationStillFitsBehindAFullBuffer) {
  const std::string data = Pattern(4096);
  // A full buffer of 4096 bytes without END stays pending, as in the chunk test.
  ASSERT_EQ(buffer_->WriteBytes(data.data(), 4096, nullptr, false), S_OK);
  ASSERT_EQ(buffer_->SetWriteTermination("\r\n"), S_OK);
  EXPECT_EQ(buffer_->Flush(true), S_OK);
  ASSERT_EQ(io_.writes.size(), 1u);
  // The two-byte termination set after the buffer filled still joins the pending 4096 bytes in one
  // 4098-byte write.
  EXPECT_EQ(io_.writes[0].bytes, data + "\r\n");
}

}  // namespace
}  // namespace halvx::io::testing
