// The formatted I/O object over a socket session: strings, numbers and lists both ways.
#include <gtest/gtest.h>

#include "halvx/com/bstr.h"
#include "halvx/com/variant.h"
#include "support/error_info_reader.h"
#include "test_peers.h"

namespace halvx::visa {
namespace {

using testing::OpenMessage;
using testing::ReadUntil;
using testing::SendAll;
using testing::TcpPeer;

// Pairs a socket session to a TcpPeer with a formatted I/O object. Open() must run before Write()
// or any read.
class FormattedIo : public ::testing::Test {
 protected:
  // Order matters: the session is opened, then the formatted object is created, then the session
  // is attached to it through putref_IO.
  void Open(TcpPeer& peer) {
    ASSERT_EQ(OpenMessage(peer.SocketResource(), &message_), S_OK);
    ASSERT_EQ(CreateFormattedIO488(io_.GetAddressOf()), S_OK);
    ASSERT_EQ(io_->putref_IO(message_.Get()), S_OK);
  }
  HRESULT Write(std::string_view text, bool flush = true) {
    com::Bstr b(text);
    return io_->WriteString(b.Get(), flush ? VARIANT_TRUE : VARIANT_FALSE);
  }

  ComPtr<IMessage> message_;
  ComPtr<IFormattedIO488> io_;
};

TEST_F(FormattedIo, QueryReadsANumberAndDropsTheRestOfTheMessage) {
  TcpPeer peer;
  // The peer answers only an exact command. The ",extra" after the number is what ReadNumber with
  // flush true must discard; otherwise the CURR? read would start on those leftovers.
  peer.Serve([](int fd) {
    if (ReadUntil(fd, '\n') == "VOLT?\n") SendAll(fd, "+1.25000E+01,extra\n");
    if (ReadUntil(fd, '\n') == "CURR?\n") SendAll(fd, "3\n");
  });
  Open(peer);
  ASSERT_EQ(Write("VOLT?\n"), S_OK);
  com::Variant v;
  ASSERT_EQ(io_->ReadNumber(VT_R8, VARIANT_TRUE, &v), S_OK);
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_DOUBLE_EQ(v.dblVal, 12.5);
  ASSERT_EQ(Write("CURR?\n"), S_OK);
  com::Variant i;
  // Asking for VT_I2 makes the result a 16-bit integer variant, not a double.
  ASSERT_EQ(io_->ReadNumber(VT_I2, VARIANT_TRUE, &i), S_OK);
  EXPECT_EQ(i.vt, VT_I2);
  EXPECT_EQ(i.iVal, 3);
}

TEST_F(FormattedIo, WritesNumbersAndListsAsText) {
  std::string seen[2];
  testing::Event bothRead;
  TcpPeer peer;
  peer.Serve([&](int fd) {
    seen[0] = ReadUntil(fd, '\n');
    seen[1] = ReadUntil(fd, '\n');
    bothRead.Set();
  });
  Open(peer);
  ASSERT_EQ(Write("VOLT ", false), S_OK);
  com::Variant value;
  value.vt = VT_R8;
  value.dblVal = 12.5;
  ASSERT_EQ(io_->WriteNumber(value, VT_EMPTY, VARIANT_FALSE), S_OK);
  ASSERT_EQ(Write("\n"), S_OK);

  com::Variant list;
  list.vt = VT_ARRAY | VT_I4;
  // Three VT_I4 elements with lower bound 0, filled with 10, 20 and 30 directly through pvData.
  list.parray = SafeArrayCreateVector(VT_I4, 0, 3);
  for (LONG k = 0; k < 3; ++k) static_cast<LONG*>(list.parray->pvData)[k] = (k + 1) * 10;
  ASSERT_EQ(Write("LIST ", false), S_OK);
  com::Bstr sep(";");
  // The ";" separator makes the list go out as "10;20;30".
  ASSERT_EQ(io_->WriteList(&list, VT_EMPTY, sep.Get(), VARIANT_FALSE), S_OK);
  ASSERT_EQ(Write("\n"), S_OK);
  // The peer thread fills seen[], so it is only compared after the peer has read both lines.
  ASSERT_TRUE(bothRead.Wait());
  EXPECT_EQ(seen[0], "VOLT 12.5\n");
  EXPECT_EQ(seen[1], "LIST 10;20;30\n");
}

TEST_F(FormattedIo, ReadsListsAndLongStrings) {
  // 10000 'x' plus a newline is 10001 bytes, more than one 4096-byte chunk, so ReadString must
  // join several reads.
  const std::string longReply = std::string(10000, 'x') + "\n";
  TcpPeer peer;
  peer.Serve([&](int fd) {
    if (ReadUntil(fd, '\n') == "LIST?\n") SendAll(fd, "1.5, 2.5 ,-3\n");
    if (ReadUntil(fd, '\n') == "TEXT?\n") SendAll(fd, longReply);
    if (ReadUntil(fd, '\n') == "BAD?\n") SendAll(fd, "volts\n");
  });
  Open(peer);
  ASSERT_EQ(Write("LIST?\n"), S_OK);
  com::Variant list;
  // No separator is passed; the commas split "1.5, 2.5 ,-3" into three doubles despite the spaces
  // around them.
  ASSERT_EQ(io_->ReadList(VT_R8, nullptr, &list), S_OK);
  ASSERT_EQ(list.vt, VT_ARRAY | VT_R8);
  ASSERT_EQ(SafeArrayGetElementCount(list.parray), 3u);
  const double* d = static_cast<const double*>(list.parray->pvData);
  EXPECT_DOUBLE_EQ(d[0], 1.5);
  EXPECT_DOUBLE_EQ(d[1], 2.5);
  EXPECT_DOUBLE_EQ(d[2], -3);

  ASSERT_EQ(Write("TEXT?\n"), S_OK);
  com::Bstr text;
  ASSERT_EQ(io_->ReadString(text.Receive()), S_OK);
  EXPECT_EQ(text.Utf8(), longReply);  // more than one 4096-byte chunk

  ASSERT_EQ(Write("BAD?\n"), S_OK);
  com::Variant n;
  // A token that is not a number gives a protocol-violation status, and the error info quotes the
  // token.
  EXPECT_EQ(io_->ReadNumber(VT_R8, VARIANT_TRUE, &n), VI_ERROR_INP_PROT_VIOL);
  EXPECT_NE(halvx::testing::TakeErrorInfo().description.find("'volts' is not a number"), std::string::npos);
}

// No session is attached, so operations return VI_ERROR_INV_OBJECT, a null result pointer gives
// E_POINTER, and get_IO succeeds with an empty pointer.
TEST_F(FormattedIo, WithoutAnAttachedSessionEveryOperationFailsCleanly) {
  ComPtr<IFormattedIO488> io;
  ASSERT_EQ(CreateFormattedIO488(io.GetAddressOf()), S_OK);
  com::Bstr text("X");
  EXPECT_EQ(io->WriteString(text.Get(), VARIANT_TRUE), VI_ERROR_INV_OBJECT);
  com::Variant v;
  EXPECT_EQ(io->ReadNumber(VT_R8, VARIANT_TRUE, &v), VI_ERROR_INV_OBJECT);
  EXPECT_EQ(io->ReadNumber(VT_R8, VARIANT_TRUE, nullptr), E_POINTER);
  EXPECT_EQ(io->FlushRead(), VI_ERROR_INV_OBJECT);
  ComPtr<IMessage> none;
  EXPECT_EQ(io->get_IO(none.GetAddressOf()), S_OK);
  EXPECT_FALSE(none);
}

}  // namespace
}  // namespace halvx::visa
