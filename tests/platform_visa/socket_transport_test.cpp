// TCPIP SOCKET sessions against a peer thread on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "halvx/com/bstr.h"
#include "platform/visa/net_connect.h"
#include "support/error_info_reader.h"
#include "support/unreachable_peers.h"
#include "test_peers.h"

namespace halvx::visa {
namespace {

using testing::Event;
using testing::OpenMessage;
using testing::ReadText;
using testing::ReadUntil;
using testing::SendAll;
using testing::TcpPeer;
using testing::WriteText;

TEST(SocketTransport, QueryRoundTripEndsAtTheTerminationCharacter) {
  TcpPeer peer;
  peer.Serve([](int fd) {
    if (ReadUntil(fd, '\n') == "*IDN?\n") SendAll(fd, "HALVEX,HLX-120,0,1.0\n");
  });
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(peer.SocketResource(), &m), S_OK);
  ASSERT_EQ(WriteText(m.Get(), "*IDN?\n"), S_OK);
  std::string reply;
  EXPECT_EQ(ReadText(m.Get(), 256, &reply), VISACOM_S_TERM_CHAR);
  EXPECT_EQ(reply, "HALVEX,HLX-120,0,1.0\n");
}

TEST(SocketTransport, ConnectionHasNoDelaySet) {
  TcpPeer peer;
  peer.Serve([](int) {});
  int fd = -1;
  std::string detail;
  ASSERT_EQ(ConnectTcp("127.0.0.1", peer.Port(), 2000, &fd, &detail), S_OK) << detail;
  int value = 0;
  socklen_t len = sizeof value;
  ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &len), 0);
  EXPECT_NE(value, 0);
  ::close(fd);
}

TEST(SocketTransport, EverySplitOfAReplyIsReassembled) {
  const std::string reply = "+1.25000E+01,OK\n";
  for (std::size_t chunk = 1; chunk <= reply.size(); ++chunk) {
    // Each chunk size from 1 to 16 (the reply's length) gets a fresh peer that writes the reply in
    // pieces of that size. Chunk 5, for example, sends "+1.25", "000E+", "01,OK" and "\n", and one
    // read must still return the whole line with the terminator status.
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    TcpPeer peer;
    peer.Serve([&](int fd) {
      if (ReadUntil(fd, '\n') != "Q?\n") return;
      for (std::size_t i = 0; i < reply.size(); i += chunk) SendAll(fd, reply.substr(i, chunk));
    });
    ComPtr<IMessage> m;
    ASSERT_EQ(OpenMessage(peer.SocketResource(), &m), S_OK);
    ASSERT_EQ(WriteText(m.Get(), "Q?\n"), S_OK);
    std::string got;
    EXPECT_EQ(ReadText(m.Get(), 256, &got), VISACOM_S_TERM_CHAR);
    EXPECT_EQ(got, reply);
  }
}

TEST(SocketTransport, BytesAfterATerminatorWaitForTheNextRead) {
  TcpPeer peer;
  peer.Serve([](int fd) {
    // All three lines go out in one write, so the session receives more than the first read may
    // return. Each read must stop at the first '\n' and keep the rest for later.
    if (ReadUntil(fd, '\n') == "Q?\n") SendAll(fd, "first\nsecond\n0123456789\n");
  });
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(peer.SocketResource(), &m), S_OK);
  ASSERT_EQ(WriteText(m.Get(), "Q?\n"), S_OK);
  std::string got;
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VISACOM_S_TERM_CHAR);
  EXPECT_EQ(got, "first\n");
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VISACOM_S_TERM_CHAR);
  EXPECT_EQ(got, "second\n");
  // A count smaller than the message: the rest stays for the next read.
  EXPECT_EQ(ReadText(m.Get(), 4, &got), VISACOM_S_MAX_CNT);
  // VISACOM_S_MAX_CNT is a success status distinct from the terminator status. It tells the caller
  // the count ran out before a '\n' was seen, and "456789\n" stays buffered for the next read.
  EXPECT_EQ(got, "0123");
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VISACOM_S_TERM_CHAR);
  EXPECT_EQ(got, "456789\n");
}

// What a read left of a reply (a short read, bytes after the terminator) is dropped by the next
// write; a reply read to its end leaves nothing to drop.
TEST(SocketTransport, TheRestOfAReplyReadShortIsDroppedByTheNextWrite) {
  TcpPeer peer;
  peer.Serve([](int fd) {
    if (ReadUntil(fd, '\n') != "A?\n") return;
    // "extra\n" follows the first line unasked. After the 4-byte read below, "456789\nextra\n" is
    // still pending.
    SendAll(fd, "0123456789\nextra\n");
    if (ReadUntil(fd, '\n') != "B?\n") return;
    SendAll(fd, "bee\n");
    if (ReadUntil(fd, '\n') != "C?\n") return;
    SendAll(fd, "sea\n");
  });
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(peer.SocketResource(), &m), S_OK);
  ASSERT_EQ(m->put_Timeout(2000), S_OK);
  std::string got;
  ASSERT_EQ(WriteText(m.Get(), "A?\n"), S_OK);
  EXPECT_EQ(ReadText(m.Get(), 4, &got), VISACOM_S_MAX_CNT);
  EXPECT_EQ(got, "0123");
  // This write must discard the pending "456789\nextra\n". Otherwise the next read would return
  // "456789\n" instead of "bee\n".
  ASSERT_EQ(WriteText(m.Get(), "B?\n"), S_OK);
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VISACOM_S_TERM_CHAR);
  EXPECT_EQ(got, "bee\n");
  // "bee\n" was read to its terminator, so nothing is left over and "sea\n" is the next thing
  // read.
  ASSERT_EQ(WriteText(m.Get(), "C?\n"), S_OK);
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VISACOM_S_TERM_CHAR);
  EXPECT_EQ(got, "sea\n");
}

TEST(SocketTransport, TimeOutIsPromptAndALateReplyIsNotTheNextAnswer) {
  Event timedOut, lateSent;
  TcpPeer peer;
  peer.Serve([&](int fd) {
    if (ReadUntil(fd, '\n') != "SLOW?\n") return;
    // Answers only after the client has given up on this query.
    if (!timedOut.Wait()) return;
    SendAll(fd, "LATE\n");
    lateSent.Set();
    if (ReadUntil(fd, '\n') == "FAST?\n") SendAll(fd, "FRESH\n");
  });
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(peer.SocketResource(), &m), S_OK);
  // At 150 ms, the checks below require the read to take at least 140 ms and under 1000 ms. The
  // read therefore neither gives up early nor hangs past the time-out.
  ASSERT_EQ(m->put_Timeout(150), S_OK);
  ASSERT_EQ(WriteText(m.Get(), "SLOW?\n"), S_OK);
  std::string got;
  const auto start = std::chrono::steady_clock::now();
  const HRESULT hr = ReadText(m.Get(), 256, &got);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(hr, VI_ERROR_TMO);
  EXPECT_GE(elapsed, std::chrono::milliseconds(140));
  EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
  // TakeErrorInfo collects the error information the failed read recorded. Its description must
  // name the time-out.
  const auto info = halvx::testing::TakeErrorInfo();
  ASSERT_TRUE(info.present);
  EXPECT_NE(info.description.find("Timeout"), std::string::npos) << info.description;

  // The peer sends "LATE\n" only now, and the test waits until it has gone out. The stale line is
  // therefore on the connection before the next write, and the reply "FRESH\n" proves that write
  // dropped it.
  timedOut.Set();
  ASSERT_TRUE(lateSent.Wait());
  ASSERT_EQ(m->put_Timeout(2000), S_OK);
  ASSERT_EQ(WriteText(m.Get(), "FAST?\n"), S_OK);
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VISACOM_S_TERM_CHAR);
  EXPECT_EQ(got, "FRESH\n");
}

// The companion interface the I/O session uses: the same results as Read and Write, on the
// caller's memory; and a time-out of 0 answers at once when nothing has come.
TEST(SocketTransport, ByteReadsAndWritesOnCallerMemory) {
  Event zeroTimeoutChecked;
  TcpPeer peer;
  peer.Serve([&](int fd) {
    if (ReadUntil(fd, '\n') != "Q?\n") return;
    if (!zeroTimeoutChecked.Wait()) return;
    SendAll(fd, "0123456789\n");
  });
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(peer.SocketResource(), &m), S_OK);
  ComPtr<IMessageBytes> bytes;
  // IMessageBytes is obtained from the same session object, so it shares the session's time-out
  // and buffered input.
  ASSERT_EQ(m.As(&bytes), S_OK);
  const std::string query = "Q?\n";
  LONG n = 0;
  ASSERT_EQ(bytes->WriteBytes(reinterpret_cast<const BYTE*>(query.data()), static_cast<LONG>(query.size()), &n), S_OK);
  EXPECT_EQ(n, 3);
  BYTE buffer[32] = {};
  // With a time-out of 0, and the peer held back until zeroTimeoutChecked is set, ReadBytes has
  // nothing to return. It answers VI_ERROR_TMO at once and sets n to 0.
  ASSERT_EQ(m->put_Timeout(0), S_OK);
  EXPECT_EQ(bytes->ReadBytes(buffer, sizeof buffer, &n), VI_ERROR_TMO);
  EXPECT_EQ(n, 0);
  zeroTimeoutChecked.Set();
  ASSERT_EQ(m->put_Timeout(2000), S_OK);
  // A count of 4, below the 32-byte buffer, ends the read with VISACOM_S_MAX_CNT. The remaining
  // "456789\n" comes back on the next call.
  EXPECT_EQ(bytes->ReadBytes(buffer, 4, &n), VISACOM_S_MAX_CNT);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n)), "0123");
  EXPECT_EQ(bytes->ReadBytes(buffer, sizeof buffer, &n), VISACOM_S_TERM_CHAR);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n)), "456789\n");

  // Argument checks in both directions: a null buffer gives E_POINTER and a negative count gives
  // VI_ERROR_INV_PARAMETER.
  EXPECT_EQ(bytes->ReadBytes(nullptr, 4, &n), E_POINTER);
  EXPECT_EQ(bytes->ReadBytes(buffer, -1, &n), VI_ERROR_INV_PARAMETER);
  EXPECT_EQ(bytes->WriteBytes(nullptr, 4, &n), E_POINTER);
  EXPECT_EQ(bytes->WriteBytes(buffer, -1, &n), VI_ERROR_INV_PARAMETER);
  // Once the session is closed, ReadBytes and WriteBytes both answer VI_ERROR_INV_OBJECT.
  EXPECT_EQ(m->Close(), S_OK);
  EXPECT_EQ(bytes->ReadBytes(buffer, 4, &n), VI_ERROR_INV_OBJECT);
  EXPECT_EQ(bytes->WriteBytes(buffer, 1, &n), VI_ERROR_INV_OBJECT);
}

TEST(SocketTransport, PeerDisconnectIsAnIoError) {
  TcpPeer peer;
  peer.Serve([](int fd) { ReadUntil(fd, '\n'); });  // reads the query, then closes
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(peer.SocketResource(), &m), S_OK);
  ASSERT_EQ(WriteText(m.Get(), "Q?\n"), S_OK);
  std::string got;
  // The peer's thread closes the connection once its script returns, so the read meets end of
  // stream. It reports VI_ERROR_IO, and later writes on the same session fail the same way.
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VI_ERROR_IO);
  const auto info = halvx::testing::TakeErrorInfo();
  EXPECT_NE(info.description.find("closed by the peer"), std::string::npos) << info.description;
  EXPECT_EQ(WriteText(m.Get(), "Q?\n"), VI_ERROR_IO);
}

TEST(SocketTransport, UnreachablePortIsResourceNotFound) {
  int port = 0;
  {
    TcpPeer closed;
    port = closed.Port();
  }
  ComPtr<IMessage> m;
  EXPECT_EQ(OpenMessage("TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET", &m), VI_ERROR_RSRC_NFOUND);
}

// A host that never answers the connect: the open ends at its own time-out, as a time-out, and
// says so; a refusal is no time-out and ends at once.
TEST(SocketTransport, ConnectThatIsNeverAnsweredEndsAtTheOpenTimeout) {
  halvx::testing::StalledListener stalled;
  // StalledListener's queue is full, so a further connect gets no answer rather than a refusal.
  ASSERT_TRUE(stalled.Ready()) << "the listener's queue did not fill";
  ComPtr<IResourceManager> manager;
  ASSERT_EQ(CreateResourceManager(manager.GetAddressOf()), S_OK);
  const std::string resource = "TCPIP0::127.0.0.1::" + std::to_string(stalled.Port()) + "::SOCKET";
  com::Bstr name(resource);
  ComPtr<IVisaSession> session;
  const auto start = std::chrono::steady_clock::now();
  // 300 is the open time-out in ms. The open must end with VI_ERROR_TMO between 290 and 1500 ms,
  // and leave session null.
  EXPECT_EQ(manager->Open(name.Get(), VI_NO_LOCK, 300, nullptr, session.GetAddressOf()), VI_ERROR_TMO);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(290));
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  EXPECT_FALSE(session);
  const auto info = halvx::testing::TakeErrorInfo();
  // The description chains the standard time-out text, the resource name, the address tried and
  // the time-out value of 300 ms.
  EXPECT_EQ(info.description, "Timeout expired before the operation completed: " + resource +
                                  ": cannot connect to 127.0.0.1:" + std::to_string(stalled.Port()) +
                                  ": no answer within 300 ms");

  halvx::testing::RefusingPort refusing;
  const std::string refused = "TCPIP0::127.0.0.1::" + std::to_string(refusing.Port()) + "::SOCKET";
  com::Bstr refusedName(refused);
  // A refused connect is reported as VI_ERROR_RSRC_NFOUND, with the system's "Connection refused"
  // text at the end of the description.
  EXPECT_EQ(manager->Open(refusedName.Get(), VI_NO_LOCK, 300, nullptr, session.GetAddressOf()), VI_ERROR_RSRC_NFOUND);
  EXPECT_EQ(halvx::testing::TakeErrorInfo().description,
            "The resource is not present or not reachable: " + refused +
                ": cannot connect to 127.0.0.1:" + std::to_string(refusing.Port()) + ": Connection refused");
}

TEST(SocketTransport, ClearDropsUnreadInput) {
  Event staleSent;
  TcpPeer peer;
  peer.Serve([&](int fd) {
    // "STALE\n" is sent unprompted as soon as the connection is accepted. The test waits for it
    // before calling Clear, so the line is already on its way when Clear runs.
    SendAll(fd, "STALE\n");
    staleSent.Set();
    if (ReadUntil(fd, '\n') == "Q?\n") SendAll(fd, "NEW\n");
  });
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(peer.SocketResource(), &m), S_OK);
  ASSERT_TRUE(staleSent.Wait());
  // Clear must drop "STALE\n", so the reply read after "Q?\n" is "NEW\n".
  EXPECT_EQ(m->Clear(), S_OK);
  ASSERT_EQ(WriteText(m.Get(), "Q?\n"), S_OK);
  std::string got;
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VISACOM_S_TERM_CHAR);
  EXPECT_EQ(got, "NEW\n");
}

TEST(SocketTransport, StatusByteIsAskedWithStbQuery) {
  TcpPeer peer;
  peer.Serve([](int fd) {
    // ReadSTB sends "*STB?\n" and parses the reply as a number: "+72" gives 72. The second query
    // gets "garbage\n", which gives VI_ERROR_INP_PROT_VIOL.
    if (ReadUntil(fd, '\n') == "*STB?\n") SendAll(fd, "+72\n");
    if (ReadUntil(fd, '\n') == "*STB?\n") SendAll(fd, "garbage\n");
  });
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(peer.SocketResource(), &m), S_OK);
  SHORT stb = 0;
  EXPECT_EQ(m->ReadSTB(&stb), S_OK);
  EXPECT_EQ(stb, 72);
  EXPECT_EQ(m->ReadSTB(&stb), VI_ERROR_INP_PROT_VIOL);
  // A null output pointer is refused with E_POINTER.
  EXPECT_EQ(m->ReadSTB(nullptr), E_POINTER);
}

TEST(SocketTransport, OptionalInterfacesAndOperationsAreAbsent) {
  TcpPeer peer;
  peer.Serve([](int) {});
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(peer.SocketResource(), &m), S_OK);
  ComPtr<IAsyncMessage> async;
  ComPtr<IRegister> reg;
  ComPtr<ISharedRegister> shared;
  ComPtr<IEventManager> events;
  ComPtr<IVisaSession> session;
  // The socket session offers no asynchronous, register or shared-register interface. It does
  // offer the event manager and the session interface.
  EXPECT_EQ(m.As(&async), E_NOINTERFACE);
  EXPECT_EQ(m.As(&reg), E_NOINTERFACE);
  EXPECT_EQ(m.As(&shared), E_NOINTERFACE);
  ASSERT_EQ(m.As(&events), S_OK);
  ASSERT_EQ(m.As(&session), S_OK);

  // Locking is unsupported here, and the error description names the TCPIP SOCKET interface.
  EXPECT_EQ(session->LockRsrc(VI_EXCLUSIVE_LOCK, 100, nullptr, nullptr), VI_ERROR_NSUP_OPER);
  EXPECT_NE(halvx::testing::TakeErrorInfo().description.find("TCPIP SOCKET"), std::string::npos);
  EXPECT_EQ(session->UnlockRsrc(), VI_ERROR_NSUP_OPER);
  // Service requests are the one event offered (their behaviour: service_request_test.cpp).
  EXPECT_EQ(events->EnableEvent(VI_EVENT_IO_COMPLETION, VI_QUEUE, 0), VI_ERROR_INV_EVENT);
  // The service request event is accepted but mechanism 99 is not, so the call answers
  // VI_ERROR_INV_MECH.
  EXPECT_EQ(events->EnableEvent(VI_EVENT_SERVICE_REQ, 99, 0), VI_ERROR_INV_MECH);
  // Nothing is enabled, so disabling everything returns the success status VISACOM_S_EVENT_DIS.
  // Likewise, discarding from the empty queue returns VISACOM_S_QUEUE_EMPTY.
  EXPECT_EQ(events->DisableEvent(VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VISACOM_S_EVENT_DIS);
  EXPECT_EQ(events->DiscardEvents(VI_EVENT_SERVICE_REQ, VI_QUEUE), VISACOM_S_QUEUE_EMPTY);
  // The out pointer starts as a non-null sentinel so the test can see WaitOnEvent clear it when
  // the event is not enabled.
  IUnknown* event = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(events->WaitOnEvent(0, VI_EVENT_SERVICE_REQ, 0, &event), VI_ERROR_NENABLED);
  EXPECT_EQ(event, nullptr);
}

TEST(SocketTransport, AttributesAndPropertiesReadBackAndCloseEndsTheSession) {
  TcpPeer peer;
  peer.Serve([](int) {});
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(peer.SocketResource(), &m), S_OK);
  LONG timeout = 0;
  EXPECT_EQ(m->get_Timeout(&timeout), S_OK);
  // 2000 ms is the time-out a freshly opened socket session reports.
  EXPECT_EQ(timeout, 2000);
  EXPECT_EQ(m->put_Timeout(-2), VI_ERROR_INV_PARAMETER);
  EXPECT_EQ(m->put_TerminationCharacter('\r'), S_OK);
  BYTE tc = 0;
  EXPECT_EQ(m->get_TerminationCharacter(&tc), S_OK);
  EXPECT_EQ(tc, '\r');
  SHORT type = 0;
  EXPECT_EQ(m->get_HardwareInterfaceType(&type), S_OK);
  EXPECT_EQ(type, VI_INTF_TCPIP);

  com::Variant v;
  ASSERT_EQ(m->GetAttribute(VI_ATTR_TCPIP_PORT, &v), S_OK);
  EXPECT_EQ(v.vt, VT_UI2);
  // The port attribute comes back as a VT_UI2 holding the port the peer listens on.
  EXPECT_EQ(v.uiVal, peer.Port());
  com::Variant name;
  ASSERT_EQ(m->GetAttribute(VI_ATTR_RSRC_NAME, &name), S_OK);
  EXPECT_EQ(com::Utf8FromBstr(name.bstrVal), peer.SocketResource());
  com::Variant none;
  // A serial attribute such as baud rate is not supported on a TCPIP session and gives
  // VI_ERROR_NSUP_ATTR.
  EXPECT_EQ(m->GetAttribute(VI_ATTR_ASRL_BAUD, &none), VI_ERROR_NSUP_ATTR);
  VARIANT t;
  t.vt = VT_I4;
  t.lVal = 500;
  // Setting VI_ATTR_TMO_VALUE from a VT_I4 VARIANT changes what get_Timeout reports. The attribute
  // and the property are one value.
  EXPECT_EQ(m->SetAttribute(VI_ATTR_TMO_VALUE, t), S_OK);
  EXPECT_EQ(m->get_Timeout(&timeout), S_OK);
  EXPECT_EQ(timeout, 500);
  // The port is read-only once connected.
  EXPECT_EQ(m->SetAttribute(VI_ATTR_TCPIP_PORT, t), VI_ERROR_ATTR_READONLY);

  EXPECT_EQ(m->Close(), S_OK);
  std::string got;
  EXPECT_EQ(ReadText(m.Get(), 10, &got), VI_ERROR_INV_OBJECT);
  // After Close, reads and a second Close both answer VI_ERROR_INV_OBJECT.
  EXPECT_EQ(m->Close(), VI_ERROR_INV_OBJECT);
}

TEST(SocketTransport, BadArgumentsAreReportedNotCrashed) {
  Event done;
  TcpPeer peer;
  peer.Serve([&](int) { done.Wait(); });  // stays connected until the checks are over
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(peer.SocketResource(), &m), S_OK);
  EXPECT_EQ(m->Read(10, nullptr), E_POINTER);
  SAFEARRAY* out = nullptr;
  // A negative count is rejected before any I/O.
  EXPECT_EQ(m->Read(-1, &out), VI_ERROR_INV_PARAMETER);
  LONG n = 0;
  EXPECT_EQ(m->Write(nullptr, &n), VI_ERROR_INV_PARAMETER);
  com::SafeArray words(VT_I4, 3);
  // Write accepts only byte arrays: a three-element VT_I4 array is rejected as an invalid
  // parameter.
  EXPECT_EQ(m->Write(words.Get(), &n), VI_ERROR_INV_PARAMETER);
  com::SafeArray empty(VT_UI1, 0);
  // An empty byte array is a valid write of zero bytes.
  EXPECT_EQ(m->Write(empty.Get(), &n), S_OK);
  EXPECT_EQ(n, 0);
  // Releasing the peer lets its script return, so the TcpPeer destructor's join can finish.
  done.Set();
}

}  // namespace
}  // namespace halvx::visa
