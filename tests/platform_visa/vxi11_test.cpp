// VXI-11: XDR round trips, the error table, and the client against an in-test RPC server that
// answers both the portmapper and the core channel on one 127.0.0.1 port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/visa/vxi11_protocol.h"
#include "support/error_info_reader.h"
#include "support/unreachable_peers.h"
#include "test_peers.h"

namespace halvx::visa {
namespace {

using namespace vxi11;
using testing::OpenMessage;
using testing::ReadText;
using testing::WriteText;

// Encodes v with fn, decodes it into out; false when either direction fails.
template <class T>
bool RoundTrip(bool_t (*fn)(XDR*, T*), T* v, T* out) {
  // Room for every structure encoded here. An encoder that runs out of room fails, and the round
  // trip returns false.
  char buffer[512];
  XDR x;
  xdrmem_create(&x, buffer, sizeof buffer, XDR_ENCODE);
  if (!fn(&x, v)) return false;
  const u_int used = xdr_getpos(&x);
  xdr_destroy(&x);
  // Decoding is limited to the bytes actually encoded, and the position check then requires the
  // decoder to consume all of them, so a decoder that stops short also fails.
  xdrmem_create(&x, buffer, used, XDR_DECODE);
  const bool ok = fn(&x, out) && xdr_getpos(&x) == used;
  xdr_destroy(&x);
  return ok;
}

TEST(Vxi11Xdr, StructuresSurviveARoundTrip) {
  // Field order, as the checks below bear out: client id, lock flag, lock timeout, device name.
  CreateLinkParms link{77, true, 1500, "gpib0,5"}, link2;
  ASSERT_TRUE(RoundTrip(&XdrCreateLinkParms, &link, &link2));
  EXPECT_EQ(link2.clientId, 77);
  EXPECT_TRUE(link2.lockDevice);
  EXPECT_EQ(link2.lockTimeout, 1500u);
  EXPECT_EQ(link2.device, "gpib0,5");

  // Error, link id, abort port and the largest write the link accepts.
  CreateLinkResp resp{0, 9, 1234, 4096}, resp2;
  ASSERT_TRUE(RoundTrip(&XdrCreateLinkResp, &resp, &resp2));
  EXPECT_EQ(resp2.lid, 9);
  EXPECT_EQ(resp2.abortPort, 1234);
  EXPECT_EQ(resp2.maxRecvSize, 4096u);

  std::uint8_t text[] = {'V', 'O', 'L', 'T', '?'};
  std::uint8_t sink[16] = {};
  // Decoded bytes land in the 16-byte sink that w2 supplies. The oversized test shows that data
  // larger than that room is refused.
  DeviceWriteParms w{3, 2000, 0, kFlagEnd, {text, 5, 5}}, w2;
  w2.data = {sink, 0, sizeof sink};
  ASSERT_TRUE(RoundTrip(&XdrDeviceWriteParms, &w, &w2));
  EXPECT_EQ(w2.flags, kFlagEnd);
  EXPECT_EQ(w2.ioTimeout, 2000u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sink), w2.data.size), "VOLT?");

  DeviceReadParms r{3, 4096, 500, 0, kFlagTermCharSet, '\n'}, r2;
  ASSERT_TRUE(RoundTrip(&XdrDeviceReadParms, &r, &r2));
  EXPECT_EQ(r2.requestSize, 4096u);
  EXPECT_EQ(r2.termChar, '\n');
  EXPECT_EQ(r2.flags, kFlagTermCharSet);

  DeviceReadStbResp s{0, 0x42}, s2;
  ASSERT_TRUE(RoundTrip(&XdrDeviceReadStbResp, &s, &s2));
  EXPECT_EQ(s2.stb, 0x42);

  // kCoreProgram encodes as 0x0607AF and kProtocolTcp as 6, the same words the RPC tests send raw.
  PortmapMapping p{kCoreProgram, kCoreVersion, kProtocolTcp, 0}, p2;
  ASSERT_TRUE(RoundTrip(&XdrPortmapMapping, &p, &p2));
  EXPECT_EQ(p2.program, 0x0607AFu);
  EXPECT_EQ(p2.protocol, 6u);
}

TEST(Vxi11Xdr, WireLayoutIsBigEndianWordsWithPadding) {
  std::uint8_t data[] = {'A', 'B', 'C'};
  DeviceReadResp v{0, kReasonEnd, {data, 3, 3}};
  std::uint8_t buffer[64] = {};
  XDR x;
  xdrmem_create(&x, reinterpret_cast<char*>(buffer), sizeof buffer, XDR_ENCODE);
  ASSERT_TRUE(XdrDeviceReadResp(&x, &v));
  EXPECT_EQ(xdr_getpos(&x), 16u);  // error, reason, length, "ABC" + one pad byte
  xdr_destroy(&x);
  // Error 0, reason 4 (kReasonEnd), length 3, then "ABC" and a zero pad to the word boundary.
  const std::uint8_t expected[16] = {0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 3, 'A', 'B', 'C', 0};
  EXPECT_EQ(std::memcmp(buffer, expected, 16), 0);
}

TEST(Vxi11Xdr, OversizedDataAndNamesAreRejected) {
  std::uint8_t big[8] = {};
  std::uint8_t small[4] = {};
  // Eight bytes cannot decode into the four bytes of room in out.
  DeviceReadResp v{0, 0, {big, 8, 8}}, out;
  out.data = {small, 0, sizeof small};
  EXPECT_FALSE(RoundTrip(&XdrDeviceReadResp, &v, &out));
  // A name one character over kMaxDeviceName already fails on encode.
  CreateLinkParms link{1, false, 0, std::string(kMaxDeviceName + 1, 'x')}, link2;
  EXPECT_FALSE(RoundTrip(&XdrCreateLinkParms, &link, &link2));
}

TEST(Vxi11Errors, EveryErrorMapsToOneStatus) {
  struct Row {
    std::int32_t error;
    HRESULT status;
  };
  // Each code in the table maps to its own status. 2 and -7 are absent from the table and fall
  // back to VI_ERROR_SYSTEM_ERROR, which 29 also has.
  const Row expected[] = {
      {0, S_OK},
      {1, VI_ERROR_INV_PARAMETER},
      {3, VI_ERROR_RSRC_NFOUND},
      {4, VI_ERROR_CONN_LOST},
      {5, VI_ERROR_INV_PARAMETER},
      {6, VI_ERROR_NSUP_OPER},
      {8, VI_ERROR_NSUP_OPER},
      {9, VI_ERROR_ALLOC},
      {11, VI_ERROR_RSRC_LOCKED},
      {12, VI_ERROR_SESN_NLOCKED},
      {15, VI_ERROR_TMO},
      {17, VI_ERROR_IO},
      {21, VI_ERROR_INV_RSRC_NAME},
      {23, VI_ERROR_ABORT},
      {29, VI_ERROR_SYSTEM_ERROR},
      {2, VI_ERROR_SYSTEM_ERROR},
      {-7, VI_ERROR_SYSTEM_ERROR},
  };
  for (const Row& r : expected) {
    SCOPED_TRACE("VXI-11 error " + std::to_string(r.error));
    EXPECT_EQ(MapError(r.error).status, r.status);
    EXPECT_FALSE(MapError(r.error).text.empty());
  }
  std::set<std::int32_t> seen;
  // Each table row must have a distinct error code and a status that FindStatus knows.
  for (const ErrorRow& row : ErrorTable()) {
    EXPECT_TRUE(seen.insert(row.error).second) << row.error;
    EXPECT_NE(FindStatus(row.status), nullptr) << row.error;
  }
  // The fifteen codes listed above make up the whole table.
  EXPECT_EQ(seen.size(), 15u);
}

// ---- The in-test RPC server ----------------------------------------------------------------

class FakeVxi11Server {
 public:
  // Behaviour a test can change through SetScript, before or during a connection.
  struct Script {
    // The largest write the created link accepts, so the client must split longer writes into
    // 16-byte chunks.
    std::uint32_t maxRecvSize = 16;
    std::uint32_t readChunk = 5;  // at most this many bytes per device_read answer
    std::string reply = "HALVEX,HLX-130,0,1.0\n";
    bool portRegistered = true;
    bool timeOutReads = false;  // device_read answers "I/O timeout" (the reply stays queued)
    bool closeOnRead = false;   // the connection drops when device_read arrives
    std::uint8_t stb = 0x42;
  };

  // Binding to port 0 on loopback lets the kernel pick a free port, which getsockname reads back.
  // The server thread starts only after port_ is known.
  explicit FakeVxi11Server(Script script) : script_(std::move(script)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listenFd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  // Run and ReadExactly see stop_ within 20 ms, so join returns promptly, even in the middle of a
  // connection.
  ~FakeVxi11Server() {
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
  }

  // A resource name aimed at this server. Any device other than inst0 gets error 3 from
  // create_link.
  std::string Resource(const std::string& device = "inst0") const { return "TCPIP0::127.0.0.1::" + device + "::INSTR"; }
  // The same port serves as both portmapper and core channel, because Answer dispatches by program
  // number.
  std::string Options() const { return "PortmapperPort=" + std::to_string(port_); }

  struct WriteCall {
    std::string data;
    std::int32_t flags;
  };
  // Returns a copy taken under the lock, since the server thread appends while the test reads.
  std::vector<std::uint32_t> Procedures() {
    std::lock_guard g(mutex_);
    return procedures_;
  }
  std::vector<WriteCall> Writes() {
    std::lock_guard g(mutex_);
    return writes_;
  }
  // The change runs under the lock that Answer holds, so a reply never sees a half-changed script.
  void SetScript(const std::function<void(Script&)>& change) {
    std::lock_guard g(mutex_);
    change(script_);
  }

 private:
  void Run() {
    // Connections are served one after another (portmapper first, then the core channel);
    // the loops wake every 20 ms to see the stop flag, so the destructor never waits long.
    while (!stop_) {
      pollfd p{listenFd_, POLLIN, 0};
      // A connection is accepted only when the listener is ready; the 20 ms time-out just returns
      // to the stop check.
      if (::poll(&p, 1, 20) != 1) continue;
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::vector<char> call;
      // When Answer returns false (an undecodable call, an unknown program or closeOnRead), the
      // connection is dropped.
      while (!stop_ && ReadRecord(fd, &call))
        if (!Answer(fd, call)) break;
      ::close(fd);
    }
  }

  // Reads exactly n bytes, waking every 20 ms to check stop_. A read returning 0 (peer closed) or
  // an error returns false.
  bool ReadExactly(int fd, char* out, std::size_t n) {
    while (n > 0) {
      pollfd p{fd, POLLIN, 0};
      const int r = ::poll(&p, 1, 20);
      if (stop_) return false;
      if (r != 1) continue;
      const ssize_t got = ::read(fd, out, n);
      if (got <= 0) return false;
      out += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }

  // Joins fragments until one carries the last-fragment bit, refusing any fragment over 1 MiB. Any
  // failure ends the connection.
  bool ReadRecord(int fd, std::vector<char>* record) {
    record->clear();
    for (bool last = false; !last;) {
      std::uint32_t mark = 0;
      if (!ReadExactly(fd, reinterpret_cast<char*>(&mark), 4)) return false;
      mark = ntohl(mark);
      last = (mark & 0x80000000u) != 0;
      const std::size_t n = mark & 0x7FFFFFFFu;
      if (n > 1 << 20) return false;
      const std::size_t at = record->size();
      record->resize(at + n);
      if (!ReadExactly(fd, record->data() + at, n)) return false;
    }
    return true;
  }

  // Reads a flavor and a length, then the opaque body with its padding. Lengths over 400 are
  // refused.
  static bool SkipAuth(XDR* x) {
    std::uint32_t flavor = 0, length = 0;
    if (!xdr_uint32_t(x, &flavor) || !xdr_uint32_t(x, &length) || length > 400) return false;
    char body[400];
    return length == 0 || xdr_opaque(x, body, length);
  }

  // Writes one complete reply record. The first 4 bytes are left for the mark, the
  // accepted-success header and results are encoded after them, and the mark is then filled with
  // the last-fragment bit and the encoded length.
  template <class R>
  void Reply(int fd, std::uint32_t xid, bool_t (*encode)(XDR*, R*), R* result) {
    char buffer[2048];
    XDR x;
    xdrmem_create(&x, buffer + 4, sizeof buffer - 4, XDR_ENCODE);
    std::uint32_t words[] = {xid, 1, 0, 0, 0, 0};  // REPLY, MSG_ACCEPTED, AUTH_NONE verifier, SUCCESS
    for (std::uint32_t& w : words) xdr_uint32_t(&x, &w);
    encode(&x, result);
    const std::uint32_t n = xdr_getpos(&x);
    xdr_destroy(&x);
    const std::uint32_t mark = htonl(0x80000000u | n);
    std::memcpy(buffer, &mark, 4);
    testing::SendAll(fd, std::string_view(buffer, n + 4));
  }

  // Decodes the call header and both auth blocks, then dispatches by program and procedure. The
  // mutex stays held throughout, including while the reply is sent.
  bool Answer(int fd, std::vector<char>& call) {
    XDR x;
    xdrmem_create(&x, call.data(), static_cast<u_int>(call.size()), XDR_DECODE);
    std::uint32_t xid = 0, type = 0, rpcVersion = 0, program = 0, version = 0, procedure = 0;
    if (!xdr_uint32_t(&x, &xid) || !xdr_uint32_t(&x, &type) || !xdr_uint32_t(&x, &rpcVersion) ||
        !xdr_uint32_t(&x, &program) || !xdr_uint32_t(&x, &version) || !xdr_uint32_t(&x, &procedure) || !SkipAuth(&x) ||
        !SkipAuth(&x))
      return false;
    std::unique_lock lock(mutex_);
    if (program == kPortmapperProgram && procedure == kPortmapperGetPort) {
      PortmapMapping query;
      if (!XdrPortmapMapping(&x, &query)) return false;
      // Port 0 tells the client the core program is not registered, which the client reports as no
      // VXI-11 server.
      PortmapPort answer{query.program == kCoreProgram && script_.portRegistered ? port_ : 0u};
      Reply(fd, xid, &XdrPortmapPort, &answer);
      return true;
    }
    if (program != kCoreProgram) return false;
    // Recorded for every core call, before its arguments are decoded.
    procedures_.push_back(procedure);
    switch (procedure) {
      case kCreateLink: {
        CreateLinkParms p;
        if (!XdrCreateLinkParms(&x, &p)) return false;
        // Link id 7 and abort port 0 are fixed. Any device but inst0 gets error 3, which the table
        // maps to resource-not-found.
        CreateLinkResp r{p.device == "inst0" ? 0 : 3, 7, 0, script_.maxRecvSize};
        Reply(fd, xid, &XdrCreateLinkResp, &r);
        return true;
      }
      case kDeviceWrite: {
        std::uint8_t sink[4096];
        DeviceWriteParms p;
        p.data = {sink, 0, sizeof sink};
        if (!XdrDeviceWriteParms(&x, &p)) return false;
        writes_.push_back({std::string(reinterpret_cast<char*>(sink), p.data.size), p.flags});
        inbound_.append(reinterpret_cast<char*>(sink), p.data.size);
        // Only an END write completes a message; earlier chunks build up in inbound_. A completed
        // query replaces the reply's final newline with "#", the count and a newline, so the
        // default reply becomes "HALVEX,HLX-130,0,1.0#1\n".
        if (p.flags & kFlagEnd) {
          // A query gets the scripted reply, numbered so a stale one is recognisable.
          if (!inbound_.empty() && inbound_.find('?') != std::string::npos)
            queued_ = script_.reply.empty()
                          ? ""
                          : script_.reply.substr(0, script_.reply.size() - 1) + "#" + std::to_string(++replies_) + "\n";
          // Every completed message leaves inbound_ empty. A reply still in queued_ survives until
          // a later query replaces it or a clear drops it.
          inbound_.clear();
        }
        // Every byte is reported as accepted.
        DeviceWriteResp r{0, p.data.size};
        Reply(fd, xid, &XdrDeviceWriteResp, &r);
        return true;
      }
      case kDeviceRead: {
        DeviceReadParms p;
        if (!XdrDeviceReadParms(&x, &p)) return false;
        // Returning false closes the connection without any reply.
        if (script_.closeOnRead) return false;
        // Error 15 with no data. The queue is kept, which is what leaves a stale reply behind in
        // the time-out test.
        if (script_.timeOutReads || queued_.empty()) {
          DeviceReadResp r{15, 0, {}};
          Reply(fd, xid, &XdrDeviceReadResp, &r);
          return true;
        }
        // With "1,2\n3,4#1\n" queued (10 bytes), a request of 3 and readChunk 5, n is 3: "1,2" is
        // sent with REQCNT.
        std::size_t n = std::min<std::size_t>({queued_.size(), p.requestSize, script_.readChunk});
        std::int32_t reason = 0;
        // With the termination character enabled, the chunk ends just after its first occurrence,
        // if that falls within n. For "\n3,4#1\n", n drops from 5 to 1, with CHR.
        if ((p.flags & kFlagTermCharSet)) {
          const std::size_t at = queued_.find(static_cast<char>(p.termChar));
          if (at != std::string::npos && at < n) {
            n = at + 1;
            reason |= kReasonChr;
          }
        }
        std::string out = queued_.substr(0, n);
        queued_.erase(0, n);
        // END is set only once the queue is drained, so the client must keep reading chunks until
        // then.
        if (queued_.empty()) reason |= vxi11::kReasonEnd;
        if (n == p.requestSize) reason |= kReasonReqCnt;
        DeviceReadResp r{0, reason, {reinterpret_cast<std::uint8_t*>(out.data()), static_cast<std::uint32_t>(n), 0}};
        Reply(fd, xid, &XdrDeviceReadResp, &r);
        return true;
      }
      case kDeviceReadStb: {
        DeviceGenericParms p;
        if (!XdrDeviceGenericParms(&x, &p)) return false;
        DeviceReadStbResp r{0, script_.stb};
        Reply(fd, xid, &XdrDeviceReadStbResp, &r);
        return true;
      }
      // device_clear drops any queued reply, then answers like the generic procedures below.
      case kDeviceClear: queued_.clear(); [[fallthrough]];
      case kDeviceLock:
      case kDeviceUnlock:
      case kDestroyLink: {
        DeviceError r{0};
        // Unlocking while not locked gives error 12; locking always succeeds.
        if (procedure == kDeviceUnlock && !locked_) r.error = 12;
        if (procedure == kDeviceLock) locked_ = true;
        if (procedure == kDeviceUnlock && locked_) locked_ = false;
        Reply(fd, xid, &XdrDeviceError, &r);
        return true;
      }
      // Any other core procedure gets error 8.
      default: {
        DeviceError r{8};
        Reply(fd, xid, &XdrDeviceError, &r);
        return true;
      }
    }
  }

  int listenFd_ = -1;
  std::uint32_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Guards the script and all the recorded and queued state below. Answer holds it for each whole
  // call.
  std::mutex mutex_;
  Script script_;
  std::vector<std::uint32_t> procedures_;
  std::vector<WriteCall> writes_;
  std::string inbound_, queued_;
  // Counts the replies queued, numbering them #1, #2 and so on.
  int replies_ = 0;
  bool locked_ = false;
};

TEST(Vxi11Transport, QueryRoundTripWithEndFromTheDeviceAndChunkedWrites) {
  FakeVxi11Server server({});
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(server.Resource(), &m, server.Options()), S_OK);
  const std::string command = "SOUR:VOLT 12.5;:SOUR:CURR 1.5;*IDN?\n";  // 37 bytes, maxRecvSize 16
  ASSERT_EQ(WriteText(m.Get(), command), S_OK);
  const auto writes = server.Writes();
  // With maxRecvSize 16, the command goes out in three chunks, and only the last carries END.
  ASSERT_EQ(writes.size(), 3u);
  std::string joined;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE("chunk " + std::to_string(i));
    EXPECT_LE(writes[i].data.size(), 16u);
    EXPECT_EQ(writes[i].flags & kFlagEnd, i + 1 == writes.size() ? kFlagEnd : 0);
    joined += writes[i].data;
  }
  EXPECT_EQ(joined, command);
  std::string reply;
  EXPECT_EQ(ReadText(m.Get(), 256, &reply), S_OK);  // END, delivered 5 bytes at a time
  // "#1" marks the reply to the first query. Its 23 bytes take five reads of up to 5, with END on
  // the last.
  EXPECT_EQ(reply, "HALVEX,HLX-130,0,1.0#1\n");
}

TEST(Vxi11Transport, CountFilledAndTerminationCharacterStatuses) {
  FakeVxi11Server server({});
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(server.Resource(), &m, server.Options()), S_OK);
  // Set after the open and before the query, so the query queues "1,2\n3,4#1\n".
  server.SetScript([](auto& s) { s.reply = "1,2\n3,4\n"; });
  ASSERT_EQ(WriteText(m.Get(), "LIST?\n"), S_OK);
  std::string got;
  // The count of 3 is reached before any END, which gives the max-count success status.
  EXPECT_EQ(ReadText(m.Get(), 3, &got), VISACOM_S_MAX_CNT);
  EXPECT_EQ(got, "1,2");
  ASSERT_EQ(m->put_TerminationCharacterEnabled(VARIANT_TRUE), S_OK);
  // The rest begins with the newline, so the termination character ends this read after one byte.
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VISACOM_S_TERM_CHAR);
  EXPECT_EQ(got, "\n");
  // Without a termination stop, chunks are gathered until END.
  EXPECT_EQ(ReadText(m.Get(), 256, &got), S_OK);
  EXPECT_EQ(got, "3,4#1\n");
}

TEST(Vxi11Transport, StatusByteClearAndLockUseTheirProcedures) {
  FakeVxi11Server server({});
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(server.Resource(), &m, server.Options()), S_OK);
  SHORT stb = 0;
  EXPECT_EQ(m->ReadSTB(&stb), S_OK);
  EXPECT_EQ(stb, 0x42);
  EXPECT_EQ(m->Clear(), S_OK);
  // No lock is held yet, so the server's error 12 comes back as VI_ERROR_SESN_NLOCKED.
  EXPECT_EQ(m->UnlockRsrc(), VI_ERROR_SESN_NLOCKED);
  EXPECT_EQ(m->LockRsrc(VI_EXCLUSIVE_LOCK, 1000, nullptr, nullptr), S_OK);
  LONG state = 0;
  EXPECT_EQ(m->get_LockState(&state), S_OK);
  EXPECT_EQ(state, VI_EXCLUSIVE_LOCK);
  EXPECT_EQ(m->UnlockRsrc(), S_OK);
  // The shared lock is refused without any call: the expected procedure list has no second lock.
  EXPECT_EQ(m->LockRsrc(VI_SHARED_LOCK, 1000, nullptr, nullptr), VI_ERROR_NSUP_OPER);
  EXPECT_EQ(m->Close(), S_OK);
  const std::vector<std::uint32_t> expected = {kCreateLink, kDeviceReadStb, kDeviceClear, kDeviceUnlock,
                                               kDeviceLock, kDeviceUnlock,  kDestroyLink};
  EXPECT_EQ(server.Procedures(), expected);
}

TEST(Vxi11Transport, TimeOutIsPromptAndTheStaleReplyIsClearedBeforeTheNextWrite) {
  FakeVxi11Server server({});
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(server.Resource(), &m, server.Options()), S_OK);
  // A 200 ms timeout; the read below must give up near it, well within a second.
  ASSERT_EQ(m->put_Timeout(200), S_OK);
  server.SetScript([](auto& s) { s.timeOutReads = true; });
  ASSERT_EQ(WriteText(m.Get(), "MEAS:VOLT?\n"), S_OK);
  std::string got;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VI_ERROR_TMO);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  const auto info = halvx::testing::TakeErrorInfo();
  // The description carries the VXI-11 error code of the timed-out read.
  EXPECT_NE(info.description.find("VXI-11 error 15"), std::string::npos) << info.description;

  server.SetScript([](auto& s) { s.timeOutReads = false; });
  // The first query's reply is still queued on the server. Only the clear the client sends before
  // this write keeps it from being read here.
  ASSERT_EQ(WriteText(m.Get(), "MEAS:CURR?\n"), S_OK);
  EXPECT_EQ(ReadText(m.Get(), 256, &got), S_OK);
  EXPECT_EQ(got, "HALVEX,HLX-130,0,1.0#2\n");  // the answer to the second query, not the first
  const auto procedures = server.Procedures();
  ASSERT_GE(procedures.size(), 4u);
  EXPECT_EQ(procedures[3], kDeviceClear);  // create_link, write, read (timed out), clear, write ...
}

TEST(Vxi11Transport, DroppedConnectionIsAnIoError) {
  FakeVxi11Server server({});
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(server.Resource(), &m, server.Options()), S_OK);
  server.SetScript([](auto& s) { s.closeOnRead = true; });
  ASSERT_EQ(WriteText(m.Get(), "*IDN?\n"), S_OK);
  std::string got;
  // The server closes the connection when device_read arrives, without answering.
  EXPECT_EQ(ReadText(m.Get(), 256, &got), VI_ERROR_IO);
  EXPECT_TRUE(halvx::testing::TakeErrorInfo().present);
}

TEST(Vxi11Transport, OpenFailuresAreResourceNotFound) {
  FakeVxi11Server server({});
  ComPtr<IMessage> m;
  // create_link for inst9 returns error 3.
  EXPECT_EQ(OpenMessage(server.Resource("inst9"), &m, server.Options()), VI_ERROR_RSRC_NFOUND);
  EXPECT_NE(halvx::testing::TakeErrorInfo().description.find("VXI-11 error 3"), std::string::npos);

  FakeVxi11Server unregistered({.portRegistered = false});
  // Here the portmapper answers with port 0.
  EXPECT_EQ(OpenMessage(unregistered.Resource(), &m, unregistered.Options()), VI_ERROR_RSRC_NFOUND);
  EXPECT_NE(halvx::testing::TakeErrorInfo().description.find("no VXI-11 server"), std::string::npos);

  int closedPort = 0;
  {
    testing::TcpPeer gone;
    // The peer is gone when the block ends, leaving a port number with nothing expected to listen
    // on it.
    closedPort = gone.Port();
  }
  // Connecting to the portmapper fails outright, which is reported as no portmapper.
  EXPECT_EQ(OpenMessage(server.Resource(), &m, "PortmapperPort=" + std::to_string(closedPort)), VI_ERROR_RSRC_NFOUND);
  EXPECT_NE(halvx::testing::TakeErrorInfo().description.find("no portmapper"), std::string::npos);

  // A portmapper port that never answers is a time-out of the open, within the open's time-out.
  halvx::testing::StalledListener stalled;
  ASSERT_TRUE(stalled.Ready());
  ComPtr<IResourceManager> manager;
  ASSERT_EQ(CreateResourceManager(manager.GetAddressOf()), S_OK);
  com::Bstr name(server.Resource());
  com::Bstr options("PortmapperPort=" + std::to_string(stalled.Port()));
  ComPtr<IVisaSession> session;
  const auto start = std::chrono::steady_clock::now();
  // The open goes through the resource manager so that it gets its own 300 ms timeout. The stalled
  // listener never answers, so the open times out, and the text names that time.
  EXPECT_EQ(manager->Open(name.Get(), VI_NO_LOCK, 300, options.Get(), session.GetAddressOf()), VI_ERROR_TMO);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  const std::string text = halvx::testing::TakeErrorInfo().description;
  EXPECT_NE(text.find("no portmapper"), std::string::npos) << text;
  EXPECT_NE(text.find("no answer within 300 ms"), std::string::npos) << text;
}

}  // namespace
}  // namespace halvx::visa
