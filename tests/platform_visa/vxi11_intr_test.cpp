// The VXI-11 interrupt channel, controller side: the record reader under every split of its
// input (long record marks, fragments, foreign and cut records), the server against a scripted
// instrument (handles, one-way calls, reconnection), the emulator's interrupt faults and link
// id 0 through a whole session, and the wire as tshark decodes it.
#include "platform/visa/vxi11_intr_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/visa/event_engine.h"
#include "platform/visa/vxi11_protocol.h"
#include "support/error_info_reader.h"
#include "support/loopback_capture.h"
#include "support/sim_process.h"
#include "test_peers.h"

namespace halvx::visa::vxi11 {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

void PutWord(Bytes* out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<std::uint8_t>(v >> shift));
}

// An RPC call body as an instrument sends it (AUTH_NONE), carrying handle.
Bytes CallBody(const std::string& handle, std::uint32_t procedure = kDeviceIntrSrq, std::uint32_t type = 0) {
  Bytes b;
  for (std::uint32_t w : {0x1234u, type, 2u, kIntrProgram, kIntrVersion, procedure, 0u, 0u, 0u, 0u}) PutWord(&b, w);
  PutWord(&b, static_cast<std::uint32_t>(handle.size()));
  b.insert(b.end(), handle.begin(), handle.end());
  while (b.size() % 4) b.push_back(0);
  return b;
}

// One record: its mark (claiming `extra` bytes more than it carries) and body.
Bytes Record(const Bytes& body, std::uint32_t extra = 0, bool last = true) {
  Bytes r;
  PutWord(&r, (last ? 0x80000000u : 0u) | static_cast<std::uint32_t>(body.size() + extra));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string Describe(const std::vector<IntrCallReader::Call>& calls) {
  std::string s;
  for (const auto& c : calls) s += (c.request ? "srq:" + c.handle : std::string("ignored")) + " ";
  return s;
}

TEST(IntrCallReader, EverySplitOfTheStreamGivesTheSameCalls) {
  const Bytes first = CallBody("h-one"), second = CallBody("h-two");
  const Bytes firstHalf(first.begin(), first.begin() + 20), secondHalf(first.begin() + 20, first.end());
  struct Row {
    const char* label;
    Bytes stream;
    std::string calls;
  };
  const Row rows[] = {
      {"two calls back to back", Join({Record(first), Record(second)}), "srq:h-one srq:h-two "},
      {"a mark four bytes long, the next call at once", Join({Record(first, 4), Record(second)}),
       "srq:h-one srq:h-two "},
      {"a mark two bytes long, then the bytes it announced", Join({Record(first, 2), Bytes{0, 0}, Record(second)}),
       "srq:h-one srq:h-two "},
      {"one call in two fragments", Join({Record(firstHalf, 0, false), Record(secondHalf)}), "srq:h-one "},
      {"an empty fragment first", Join({Record({}, 0, false), Record(first)}), "srq:h-one "},
      {"another procedure, then a request", Join({Record(CallBody("x", 0)), Record(first)}), "ignored srq:h-one "},
      {"a reply (an instrument's confusion), then a request", Join({Record(CallBody("x", 30, 1)), Record(first)}),
       "ignored srq:h-one "},
  };
  for (const Row& row : rows) {
    for (std::size_t chunk = 1; chunk <= row.stream.size(); ++chunk) {
      SCOPED_TRACE(std::string(row.label) + ", chunks of " + std::to_string(chunk));
      IntrCallReader reader;
      std::vector<IntrCallReader::Call> calls;
      for (std::size_t at = 0; at < row.stream.size(); at += chunk) {
        const std::size_t n = std::min(chunk, row.stream.size() - at);
        ASSERT_TRUE(reader.Feed({row.stream.data() + at, n}, &calls));
      }
      EXPECT_EQ(Describe(calls), row.calls);
      EXPECT_FALSE(reader.Pending());
    }
  }
}

TEST(IntrCallReader, SilenceCompletesARecordShortByFourBytesAtMostAndOverlongRecordsAreRefused) {
  // A call cut by two bytes under a mark that claims them: ignored as cut short, after the quiet.
  Bytes body = CallBody("cut");
  Bytes record = Record(body);
  record.resize(record.size() - 2);
  IntrCallReader reader;
  std::vector<IntrCallReader::Call> calls;
  ASSERT_TRUE(reader.Feed(record, &calls));
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(reader.Pending());
  reader.Quiet(&calls);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].request);
  EXPECT_NE(calls[0].why.find("cut short"), std::string::npos) << calls[0].why;
  // Five bytes missing is not the quirk: still waiting.
  IntrCallReader waiting;
  record = Record(body);
  record.resize(record.size() - 5);
  calls.clear();
  ASSERT_TRUE(waiting.Feed(record, &calls));
  waiting.Quiet(&calls);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(waiting.Pending());
  // A mark beyond what the channel takes ends the stream.
  IntrCallReader overlong;
  Bytes mark;
  PutWord(&mark, 0x80000000u | (IntrCallReader::kMaxRecord + 1));
  EXPECT_FALSE(overlong.Feed(mark, &calls));
}

#ifdef HALVX_SIM_PATH
// ---- the server, against an instrument played by the test ------------------------------------

class RecordingSink : public IServiceRequestSink {
 public:
  void RequestArrived() override { Note("request"); }
  void RequestArrivedWithStatus(std::uint8_t) override { Note("request with status"); }
  void CallIgnored(std::string_view why) override { Note("ignored: " + std::string(why)); }
  bool WaitFor(std::size_t n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 5s, [&] { return seen_.size() >= n; });
  }
  std::vector<std::string> Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  void Note(std::string what) {
    std::lock_guard lock(mu_);
    seen_.push_back(std::move(what));
    cv_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> seen_;
};

int ConnectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(InterruptChannelServer, TakesItsHandleIgnoresOthersAndNeverReplies) {
  RecordingSink sink;
  InterruptChannelServer server;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string detail;
  ASSERT_EQ(server.Start(local, "hx-ours", &sink, &detail), S_OK) << detail;
  EXPECT_EQ(server.Address(), INADDR_LOOPBACK);
  ASSERT_NE(server.Port(), 0);

  const int fd = ConnectTo(server.Port());
  ASSERT_GE(fd, 0);
  const Bytes stream =
      Join({Record(CallBody("hx-ours")), Record(CallBody("hx-theirs")), Record(CallBody("hx-ours"), 4)});
  testing::SendAll(fd, std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));
  ASSERT_TRUE(sink.WaitFor(3));
  const std::vector<std::string> seen = sink.Seen();
  EXPECT_EQ(seen[0], "request");
  EXPECT_EQ(seen[1], "ignored: device_intr_srq with an unknown handle");
  EXPECT_EQ(seen[2], "request");
  // Everything was handled, and nothing came back: the call is one-way.
  char byte = 0;
  EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), -1);
  EXPECT_EQ(errno, EAGAIN);
  ::close(fd);

  // The instrument connects again after closing its end.
  const int again = ConnectTo(server.Port());
  ASSERT_GE(again, 0);
  const Bytes one = Record(CallBody("hx-ours"));
  testing::SendAll(again, std::string_view(reinterpret_cast<const char*>(one.data()), one.size()));
  ASSERT_TRUE(sink.WaitFor(4));
  EXPECT_EQ(sink.Seen()[3], "request");
  server.Stop();
  EXPECT_FALSE(server.Running());
  ::close(again);
}

// ---- through a whole session, against the emulator ---------------------------------------------

using halvx::testing::TakeErrorInfo;
using visa::testing::OpenMessage;
using visa::testing::ReadText;
using visa::testing::WriteText;

std::string Query(IMessage* m, const std::string& text) {
  EXPECT_EQ(WriteText(m, text), S_OK) << TakeErrorInfo().description;
  std::string reply;
  EXPECT_EQ(ReadText(m, 256, &reply), S_OK) << TakeErrorInfo().description;
  return reply;
}

SHORT WaitStb(IEventManager* events, LONG timeoutMs = 5000) {
  ComPtr<IUnknown> event;
  const HRESULT hr = events->WaitOnEvent(timeoutMs, VI_EVENT_SERVICE_REQ, 0, event.GetAddressOf());
  EXPECT_EQ(hr, S_OK) << TakeErrorInfo().description;
  if (FAILED(hr)) return -2;
  ComPtr<IServiceRequestEvent> request;
  EXPECT_EQ(event.As(&request), S_OK);
  SHORT stb = -3;
  EXPECT_EQ(request->get_StatusByte(&stb), S_OK);
  return stb;
}

ULONG Counter(IMessage* m, LONG attribute) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(m->GetAttribute(attribute, &v), S_OK);
  return v.ulVal;
}

TEST(Vxi11ServiceRequests, TheEmulatorsInterruptFaultsAndLinkZeroCostNoRequest) {
  halvx::testing::SimProcess sim(
      HALVX_SIM_PATH, {"--no-socket", "--vxi11", "--portmapper=own", "--portmapper-port=0", "--first-link-id=0"},
      {"portmapper", "vxi11"});
  ASSERT_FALSE(sim.Ready("vxi11").empty());
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage("TCPIP0::127.0.0.1::inst0::INSTR", &m, "PortmapperPort=" + sim.Port("portmapper")), S_OK)
      << TakeErrorInfo().description;
  ComPtr<IEventManager> events;
  ASSERT_EQ(m.As(&events), S_OK);
  ASSERT_EQ(events->EnableEvent(VI_EVENT_SERVICE_REQ, VI_QUEUE, 0), S_OK) << TakeErrorInfo().description;
  EXPECT_EQ(Query(m.Get(), "STAT:QUES:ENAB 1;*SRE 8;*OPC?\n"), "1\n");
  struct Row {
    const char* label;
    const char* fault;
    int requests;
  };
  const Row rows[] = {
      {"link 0, no fault", "SIM:FAULT:CLE", 2},
      {"record marks 4 bytes too long, calls back to back", "SIM:FAULT:INT:LMAR ON", 3},
      {"an instrument that waits for a reply it never gets", "SIM:FAULT:INT:REPL 150", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Query(m.Get(), std::string(row.fault) + ";*OPC?\n"), "1\n");
    for (int i = 0; i < row.requests; ++i) ASSERT_EQ(WriteText(m.Get(), "*CLS;:OUTP:PROT:CLE;:SIM:TRIP OVP\n"), S_OK);
    for (int i = 0; i < row.requests; ++i) EXPECT_EQ(WaitStb(events.Get()) & 0x08, 0x08) << i;
    ComPtr<IUnknown> none;
    EXPECT_EQ(events->WaitOnEvent(0, VI_EVENT_SERVICE_REQ, 0, none.GetAddressOf()), VI_ERROR_TMO);
    EXPECT_EQ(Counter(m.Get(), VI_ATTR_HALVX_SRQ_IGNORED_CALLS), 0u);
    EXPECT_EQ(Counter(m.Get(), VI_ATTR_HALVX_SRQ_STB_FAILURES), 0u);
  }
  // Disarmed: the emulator is told, and a cause reaches nobody.
  ASSERT_EQ(events->DisableEvent(VI_EVENT_SERVICE_REQ, VI_ALL_MECH), S_OK);
  EXPECT_EQ(Query(m.Get(), "SIM:FAULT:CLE;*CLS;:OUTP:PROT:CLE;:SIM:TRIP OVP;*OPC?\n"), "1\n");
  EXPECT_EQ(m->Close(), S_OK);
}

TEST(Vxi11ServiceRequests, TsharkDecodesTheInterruptChannelSetUpTheCallsAndTheTearDown) {
  if (!halvx::testing::Executable("/usr/bin/tshark")) GTEST_SKIP() << "tshark is not installed";
  // The emulator on a loopback address of this test's own, so that the capture holds its two
  // connections and nothing of whatever else runs on the machine.
  const std::string host =
      "127.88." + std::to_string((::getpid() >> 8) & 255) + "." + std::to_string((::getpid() & 254) + 1);
  halvx::testing::SimProcess sim(
      HALVX_SIM_PATH, {"--bind=" + host, "--no-socket", "--vxi11", "--portmapper=own", "--portmapper-port=0"},
      {"portmapper", "vxi11"});
  ASSERT_FALSE(sim.Ready("vxi11").empty());
  const std::string core = sim.Port("vxi11");
  char dir[] = "/tmp/halvx-intr-wire-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/intr.pcapng";
  {
    // The interrupt port is chosen at enable time and the emulator calls it from 127.0.0.1:
    // loopback's TCP is taken, and only the core channel (the emulator's own address) and the
    // interrupt port are read back, both decoded as RPC.
    halvx::testing::LoopbackCapture capture(file, "tcp");
    if (!capture.Capturing()) {
      rmdir(dir);
      GTEST_SKIP() << "capturing on the loopback interface is not allowed here: " << capture.Messages();
    }
    ComPtr<IMessage> m;
    ASSERT_EQ(OpenMessage("TCPIP0::" + host + "::inst0::INSTR", &m, "PortmapperPort=" + sim.Port("portmapper")), S_OK)
        << TakeErrorInfo().description;
    ComPtr<IEventManager> events;
    ASSERT_EQ(m.As(&events), S_OK);
    ASSERT_EQ(events->EnableEvent(VI_EVENT_SERVICE_REQ, VI_QUEUE, 0), S_OK) << TakeErrorInfo().description;
    ASSERT_EQ(WriteText(m.Get(), "*CLS;STAT:QUES:ENAB 1;*SRE 8;:SIM:TRIP OVP\n"), S_OK);
    EXPECT_EQ(WaitStb(events.Get()) & 0x48, 0x48);
    ASSERT_EQ(events->DisableEvent(VI_EVENT_SERVICE_REQ, VI_QUEUE), S_OK);
    ASSERT_EQ(m->Close(), S_OK);
    capture.Stop();
  }
  using halvx::testing::Output;
  const std::string coreOnly = "tshark -r " + file + " -d tcp.port==" + core + ",rpc";
  // Our side of create_intr_chan: our end of the core channel (127.0.0.1), a port, DEVICE_INTR
  // version 1, TCP (0).
  const std::string remote = Output(coreOnly + " -Y 'ip.addr==" + host +
                                    " && vxi11_core && rpc.msgtyp == 0 && rpc.procedure == 25' -T fields"
                                    " -e vxi11_core.host_addr -e vxi11_core.host_port -e vxi11_core.prog_num"
                                    " -e vxi11_core.prog_vers -e vxi11_core.prog_family 2>/dev/null");
  ASSERT_EQ(halvx::testing::CountLines(remote), 1) << remote;
  const std::size_t tab = remote.find('\t');
  const std::string intr = remote.substr(tab + 1, remote.find('\t', tab + 1) - tab - 1);
  EXPECT_EQ(remote, "0x7f000001\t" + intr + "\t0x000607b1\t1\t0\n");
  const std::string both = coreOnly + " -d tcp.port==" + intr + ",rpc";
  const std::string ours = "(ip.addr==" + host + " || tcp.port==" + intr + ")";
  // device_enable_srq on, then off, with the same handle; destroy_intr_chan after it.
  const std::string enables =
      Output(both + " -Y '" + ours +
             " && vxi11_core && rpc.msgtyp == 0 && (rpc.procedure == 20 || rpc.procedure == 26)'"
             " -T fields -e rpc.procedure -e vxi11_core.enable -e vxi11_core.handle 2>/dev/null");
  const std::size_t a = enables.find('\n');
  ASSERT_NE(a, std::string::npos) << enables;
  const std::string on = enables.substr(0, a);
  const std::string handle = on.substr(on.rfind('\t') + 1);
  EXPECT_EQ(handle.size(), 36u) << on;  // "hx" and 16 hex digits, as hex bytes
  EXPECT_EQ(handle.rfind("6878", 0), 0u) << on;
  EXPECT_EQ(enables, "20\t1\t" + handle + "\n20\t0\t" + handle + "\n26\t\t\n") << enables;
  // The instrument's call reached our server, with our handle, and nothing answered it.
  const std::string calls = Output(both + " -Y '" + ours +
                                   " && vxi11_intr' -T fields -e rpc.msgtyp -e rpc.procedure -e vxi11_intr.handle"
                                   " 2>/dev/null");
  EXPECT_EQ(calls, "0\t30\t" + handle + "\n") << calls;
  const std::string bad = Output(both + " -Y '" + ours +
                                 " && (_ws.malformed || "
                                 "_ws.expert.severity >= \"error\")' 2>/dev/null");
  EXPECT_TRUE(bad.empty()) << bad;
  unlink(file.c_str());
  rmdir(dir);
}
#endif  // HALVX_SIM_PATH

}  // namespace
}  // namespace halvx::visa::vxi11
