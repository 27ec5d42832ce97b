// The ONC RPC client under VXI-11: record marking (fragments at every split, cut and overlong
// records, signals during a wait) and reply handling (transaction ids, accepted and denied
// replies) against a peer on the other end of a socket pair.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/visa/rpc_client.h"
#include "platform/visa/rpc_record.h"
#include "platform/visa/vxi11_protocol.h"

namespace halvx::visa::rpc {
namespace {

// Four bytes of v in network (big-endian) order, the layout of both XDR words and record marks;
// Word(1) is the bytes 00 00 00 01.
std::string Word(std::uint32_t v) {
  const std::uint32_t be = htonl(v);
  return std::string(reinterpret_cast<const char*>(&be), 4);
}
// A record mark: the fragment length, with kLastFragment or'd in when the fragment ends the
// record. Mark(3) heads a final three-byte fragment, and Mark(4, false) promises that more
// fragments follow.
std::string Mark(std::size_t length, bool last = true) {
  return Word((last ? kLastFragment : 0) | static_cast<std::uint32_t>(length));
}

// MSG_NOSIGNAL makes a send to a closed end fail with an error instead of raising SIGPIPE. A short
// send fails the assertion, which returns from this helper only, not from the calling test.
void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// A socket pair: ours (non-blocking, given to the code under test) and the peer's.
struct Pair {
  // fds[0] becomes ours and is made non-blocking, so the code under test has to wait for readiness
  // itself. fds[1] stays blocking for the peer's plain sends.
  Pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    ours = fds[0];
    peer = fds[1];
  }
  ~Pair() {
    if (peer >= 0) ::close(peer);
  }
  // Lets a test show end-of-stream. Setting peer to -1 keeps the destructor from closing the
  // descriptor a second time.
  void ClosePeer() {
    ::close(peer);
    peer = -1;
  }
  int ours = -1;  // owned by whoever it is attached to
  int peer = -1;
};

TEST(RpcRecord, FragmentsAreJoinedWhereverTheyAreCut) {
  const std::string body = "the quick brown fox";
  // Every fragment size from 1 up to the body's 19 bytes: with 1, each byte is its own fragment,
  // and with 19 the body is a single fragment.
  for (std::size_t fragment = 1; fragment <= body.size(); ++fragment) {
    SCOPED_TRACE("fragments of " + std::to_string(fragment));
    Pair pair;
    RecordStream stream;
    stream.Attach(pair.ours);
    std::string wire;
    for (std::size_t at = 0; at < body.size(); at += fragment) {
      const std::size_t n = std::min(fragment, body.size() - at);
      // Only the fragment that reaches the end of the body carries the last-fragment bit. With
      // size 5 the fragments are "the q", "uick ", "brown" and " fox", and only the fourth is
      // marked last.
      wire += Mark(n, at + n == body.size()) + body.substr(at, n);
    }
    wire += Mark(3) + "end";  // the next record, in the same bytes
    // The bytes arrive cut at the fragment size too, so waits fall in headers and bodies alike.
    std::thread writer([&] {
      // Pieces are cut by position in the wire, not by fragment. With size 5 the first piece is
      // the 4-byte mark plus "t", and later marks straddle two sends.
      for (std::size_t at = 0; at < wire.size(); at += fragment) Send(pair.peer, wire.substr(at, fragment));
    });
    std::vector<std::uint8_t> got;
    bool partial = true;
    std::string detail;
    // The first Receive must stop at the last fragment and leave the "end" record unread, even
    // when both arrived in the same read.
    EXPECT_EQ(stream.Receive(&got, 1024, Deadline(2000), &partial, &detail), StreamResult::kOk) << detail;
    EXPECT_EQ(std::string(got.begin(), got.end()), body);
    EXPECT_EQ(stream.Receive(&got, 1024, Deadline(2000), &partial, &detail), StreamResult::kOk) << detail;
    EXPECT_EQ(std::string(got.begin(), got.end()), "end");
    writer.join();
  }
}

TEST(RpcRecord, CutShortOverlongAndSilentRecords) {
  struct Row {
    const char* name;
    std::string bytes;
    bool closeAfter;
    StreamResult result;
    bool partial;  // the stream is out of step afterwards
  };
  // Each Receive gets room for 64 bytes and 100 ms. In the last row each 40-byte fragment fits,
  // but together they make 80. The second mark has no body, so the limit must be found from its
  // header alone.
  const Row rows[] = {
      {"nothing", "", false, StreamResult::kTimedOut, false},
      {"nothing, then closed", "", true, StreamResult::kClosed, false},
      {"half a header", Word(0x80000000u).substr(0, 2), false, StreamResult::kTimedOut, true},
      {"shorter than its header", Mark(10) + "abcd", false, StreamResult::kTimedOut, true},
      {"shorter, then closed", Mark(10) + "abcd", true, StreamResult::kClosed, true},
      {"no last fragment", Mark(4, false) + "abcd", false, StreamResult::kTimedOut, true},
      {"longer than accepted", Mark(65) + std::string(65, 'x'), false, StreamResult::kTooLong, true},
      {"fragments adding up to too much", Mark(40, false) + std::string(40, 'x') + Mark(40), false,
       StreamResult::kTooLong, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Pair pair;
    RecordStream stream;
    stream.Attach(pair.ours);
    if (!row.bytes.empty()) Send(pair.peer, row.bytes);
    if (row.closeAfter) pair.ClosePeer();
    std::vector<std::uint8_t> got;
    // Seeded with the opposite of the expected value, so the check below fails unless Receive
    // writes partial itself.
    bool partial = !row.partial;
    std::string detail;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(stream.Receive(&got, 64, Deadline(100), &partial, &detail), row.result);
    EXPECT_EQ(partial, row.partial);
    // Every outcome, even a plain time-out with nothing sent, must explain itself in detail.
    EXPECT_FALSE(detail.empty());
    // The 100 ms deadline, not a blocked read, must end each wait; a second is a generous bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  }
}

// Atomic because the handler increments it on the reader thread while the peer thread polls it.
std::atomic<int> gSignals{0};

TEST(RpcRecord, ASignalDuringTheWaitIsHandledAndTheWaitGoesOn) {
  struct sigaction sa {
  }, old{};
  sa.sa_handler = [](int) { ++gSignals; };  // no SA_RESTART: the wait sees EINTR
  sigemptyset(&sa.sa_mask);
  // The old action is kept so that the end of the test can put it back.
  ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);
  Pair pair;
  RecordStream stream;
  stream.Attach(pair.ours);
  // The thread that will wait in Receive. pthread_kill aims the signal at it, rather than at
  // whichever thread process-wide delivery would pick.
  const pthread_t reader = ::pthread_self();
  gSignals = 0;
  std::thread peer([&] {
    // Interrupt the reader's wait, and answer only once the handler has run there.
    for (int i = 0; i < 200 && gSignals == 0; ++i) {
      ::pthread_kill(reader, SIGUSR1);
      // poll on a single negative descriptor watches nothing and only sleeps 5 ms, so up to 200
      // signals are spread over about a second.
      pollfd none{-1, 0, 0};
      ::poll(&none, 1, 5);
    }
    // Sent only after the loop, so the record arrives after at least one interrupted wait, unless
    // all 200 signals went unhandled.
    Send(pair.peer, Mark(2) + "ok");
  });
  std::vector<std::uint8_t> got;
  bool partial = false;
  std::string detail;
  // 3000 ms covers the whole signalling loop. If the stream treated EINTR as a failure or a
  // time-out, that result would show here instead of kOk.
  EXPECT_EQ(stream.Receive(&got, 64, Deadline(3000), &partial, &detail), StreamResult::kOk) << detail;
  peer.join();
  EXPECT_GE(gSignals.load(), 1);
  EXPECT_EQ(std::string(got.begin(), got.end()), "ok");
  ::sigaction(SIGUSR1, &old, nullptr);
}

// ---- The client --------------------------------------------------------------------------------

using vxi11::PortmapMapping;
using vxi11::PortmapPort;
using vxi11::XdrPortmapMapping;
using vxi11::XdrPortmapPort;

// The program, version and procedure the fixture's client uses. The call's arguments and results
// are the portmap mapping and port structures.
constexpr std::uint32_t kProgram = 100000, kVersion = 2, kProcedure = 3;

// A reply body for xid: 1 (reply), 0 (accepted), an empty verifier as flavor 0 and length 0, then
// acceptStatus and the encoded results in rest.
std::string Accepted(std::uint32_t xid, std::uint32_t acceptStatus, const std::string& rest) {
  return Word(xid) + Word(1) + Word(0) + Word(0) + Word(0) + Word(acceptStatus) + rest;
}
// One whole record in a single, last fragment.
std::string Record(const std::string& body) { return Mark(body.size()) + body; }

struct ClientFixture {
  // The client takes over ours and speaks for kProgram version kVersion; the pair's destructor
  // closes only the peer.
  ClientFixture() { client.Attach(pair.ours, kProgram, kVersion); }
  // Relies on each call using the xid after LastXid, which the first test confirms by expecting
  // first + 1 on the second call.
  std::uint32_t NextXid() const { return client.LastXid() + 1; }
  // Every call sends the same mapping query and decodes one port word. The port is copied out
  // whatever the result, so tests read it only after kOk.
  CallResult Call(std::uint32_t* port, std::string* detail, LONG timeoutMs = 300) {
    PortmapMapping query{0x0607AF, 1, 6, 0};
    PortmapPort answer;
    const CallResult r = client.Call(kProcedure, XdrBody(&XdrPortmapMapping, &query), 0,
                                     XdrBody(&XdrPortmapPort, &answer), Deadline(timeoutMs), detail);
    *port = answer.port;
    return r;
  }
  Pair pair;
  RpcClient client;
};

TEST(RpcClient, TheCallIsOneRecordWithOurHeaderAndEachCallANewXid) {
  ClientFixture f;
  const std::uint32_t first = f.NextXid();
  // Both replies are queued before the first call, so the first Receive may read bytes of the
  // second record and must keep them for the next call.
  Send(f.pair.peer, Record(Accepted(first, 0, Word(4321))) + Record(Accepted(first + 1, 0, Word(99))));
  std::uint32_t port = 0;
  std::string detail;
  ASSERT_EQ(f.Call(&port, &detail), CallResult::kOk) << detail;
  EXPECT_EQ(port, 4321u);
  ASSERT_EQ(f.Call(&port, &detail), CallResult::kOk) << detail;
  EXPECT_EQ(port, 99u);

  char wire[256];
  const ssize_t n = ::recv(f.pair.peer, wire, sizeof wire, MSG_DONTWAIT);
  // The expected call: xid, then 0 for a call, RPC version 2, program, version and procedure, then
  // credentials and verifier, each as flavor 0 and length 0, then the four words of the mapping
  // query.
  const std::string call = Word(first) + Word(0) + Word(2) + Word(kProgram) + Word(kVersion) + Word(kProcedure) +
                           Word(0) + Word(0) + Word(0) + Word(0) + Word(0x0607AF) + Word(1) + Word(6) + Word(0);
  // The same words with the xid swapped: substr(4) drops the first word, and insert puts first + 1
  // in its place.
  const std::string second = call.substr(4).insert(0, Word(first + 1));
  // Each record is a 4-byte mark plus 14 words, 60 bytes in all. The peer must therefore find
  // exactly 120 bytes, with nothing extra sent.
  ASSERT_EQ(n, static_cast<ssize_t>(2 * (4 + call.size())));
  EXPECT_EQ(std::string(wire, n), Record(call) + Record(second));

  RpcClient other;
  // A fresh client's LastXid is compared with the value f's client had before its two calls, so
  // two clients must not start from the same xid.
  EXPECT_NE(other.LastXid(), f.client.LastXid() - 2);
}

TEST(RpcClient, RepliesOfOtherCallsAreSkippedUpToABound) {
  // One stale reply, exactly the bound, and one more than the bound.
  for (int stale : {1, RpcClient::kMaxSkippedReplies, RpcClient::kMaxSkippedReplies + 1}) {
    SCOPED_TRACE(std::to_string(stale) + " replies with other ids first");
    ClientFixture f;
    const std::uint32_t xid = f.NextXid();
    std::string wire;
    // Ids run from xid - 1 down to xid - stale, so none can match the call.
    for (int i = 0; i < stale; ++i) wire += Record(Accepted(xid - 1 - static_cast<std::uint32_t>(i), 0, Word(1)));
    wire += Record(Accepted(xid, 0, Word(7)));
    Send(f.pair.peer, wire);
    std::uint32_t port = 0;
    std::string detail;
    const bool withinBound = stale <= RpcClient::kMaxSkippedReplies;
    // Past the bound the client gives up with kBroken instead of reading on, and it stays broken.
    EXPECT_EQ(f.Call(&port, &detail), withinBound ? CallResult::kOk : CallResult::kBroken) << detail;
    EXPECT_EQ(f.client.Broken(), !withinBound);
    if (withinBound) {
      EXPECT_EQ(port, 7u);
    }
  }
}

TEST(RpcClient, TimeOutKeepsTheStreamAndTheLateReplyIsSkipped) {
  ClientFixture f;
  std::uint32_t port = 0;
  std::string detail;
  const std::uint32_t lost = f.NextXid();
  // With no bytes sent, the 50 ms deadline ends a clean wait. No record is half read, so the
  // stream is still usable.
  EXPECT_EQ(f.Call(&port, &detail, 50), CallResult::kTimedOut);
  EXPECT_FALSE(f.client.Broken());
  // The lost call's late reply comes first. The next call skips it by xid and takes the reply
  // carrying lost + 1.
  Send(f.pair.peer, Record(Accepted(lost, 0, Word(1))) + Record(Accepted(lost + 1, 0, Word(2))));
  EXPECT_EQ(f.Call(&port, &detail), CallResult::kOk) << detail;
  EXPECT_EQ(port, 2u);

  // Half a reply, then the deadline: the stream is out of step and the client says so.
  Send(f.pair.peer, Mark(28) + Word(f.NextXid()));
  // The mark promises 28 bytes but only the 4-byte xid follows, so the deadline strikes mid-record
  // and the client marks itself broken.
  EXPECT_EQ(f.Call(&port, &detail, 50), CallResult::kTimedOut);
  EXPECT_TRUE(f.client.Broken());
  // A broken client refuses every further call.
  EXPECT_EQ(f.Call(&port, &detail), CallResult::kBroken);
}

TEST(RpcClient, AcceptedDeniedAndMalformedReplies) {
  struct Row {
    const char* name;
    std::string body;  // after the xid
    CallResult result;
    const char* detail;
  };
  const std::string ok = Word(1) + Word(0) + Word(0) + Word(0);  // REPLY, ACCEPTED, verifier
  // After an accepted header, accept statuses 1 to 5 each give kRejected with their own detail.
  // The version-mismatch row adds the server's low and high versions, 3 and 4.
  const Row rows[] = {
      {"program unavailable", ok + Word(1), CallResult::kRejected, "does not offer program 100000"},
      {"version mismatch", ok + Word(2) + Word(3) + Word(4), CallResult::kRejected, "versions 3 to 4"},
      {"procedure unavailable", ok + Word(3), CallResult::kRejected, "procedure 3"},
      {"garbage arguments", ok + Word(4), CallResult::kRejected, "could not decode the arguments"},
      {"system error", ok + Word(5), CallResult::kRejected, "system error"},
      {"RPC version mismatch", Word(1) + Word(1) + Word(0) + Word(2) + Word(2), CallResult::kRejected,
       "RPC versions 2 to 2"},
      {"authentication refused", Word(1) + Word(1) + Word(1) + Word(5), CallResult::kRejected, "credentials"},
      {"a verifier with a body", Word(1) + Word(0) + Word(1) + Word(5) + "abcdefgh" + Word(0) + Word(55),
       CallResult::kOk, ""},
      {"a call, not a reply", Word(0) + Word(0) + Word(0), CallResult::kBadReply, "not an RPC reply"},
      {"unknown reply status", Word(1) + Word(9), CallResult::kBadReply, "unknown"},
      {"verifier too long", Word(1) + Word(0) + Word(0) + Word(401), CallResult::kBadReply, "verifier"},
      {"results missing", ok + Word(0), CallResult::kBadReply, "do not decode"},
  };
  // In the "verifier with a body" row the verifier has flavor 1 and length 5, and "abcdefgh"
  // supplies those 5 bytes plus 3 of padding before 0 (success) and 55. The "verifier too long"
  // row declares 401 bytes and is refused without them.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClientFixture f;
    // The reply record carries the xid that the call is about to use.
    Send(f.pair.peer, Record(Word(f.NextXid()) + row.body));
    std::uint32_t port = 0;
    std::string detail;
    EXPECT_EQ(f.Call(&port, &detail), row.result) << detail;
    if (row.result == CallResult::kOk) {
      EXPECT_EQ(port, 55u);
    } else {
      // Only a fragment of the detail is matched, so the wording around it may vary.
      EXPECT_NE(detail.find(row.detail), std::string::npos) << detail;
    }
    // A complete record leaves the stream in step, whatever it said.
    EXPECT_FALSE(f.client.Broken());
  }
}

// A two-byte record is complete but cannot hold a 4-byte xid. Both it and end-of-stream must leave
// the connection unusable.
TEST(RpcClient, ARecordTooShortForAnIdOrAClosedPeerBreaksTheConnection) {
  for (bool close : {false, true}) {
    SCOPED_TRACE(close ? "peer closed" : "two-byte record");
    ClientFixture f;
    if (close)
      f.pair.ClosePeer();
    else
      Send(f.pair.peer, Record("ab"));
    std::uint32_t port = 0;
    std::string detail;
    EXPECT_EQ(f.Call(&port, &detail), CallResult::kBroken);
    EXPECT_TRUE(f.client.Broken());
    EXPECT_FALSE(detail.empty());
  }
}

}  // namespace
}  // namespace halvx::visa::rpc
