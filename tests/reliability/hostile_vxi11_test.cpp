// The VXI-11 transport against a misbehaving server: each fault of a table spoils one call, which
// must fail within its timeout with the right status while SIGTERM stays deliverable; the next
// exchange must then get its own answer, and close must return within its timeout.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <net/if.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/visa/transport.h"
#include "platform/visa/visa_status.h"
#include "platform/visa/vxi11_protocol.h"
#include "reliability/hostile_vxi11_server.h"

namespace halvx::reliability {
namespace {

using namespace visa::vxi11;
using Clock = std::chrono::steady_clock;

constexpr LONG kTimeoutMs = 400;
// Scheduling slack a loaded two-core machine may add to a call that ends at its deadline.
constexpr long kSlackMs = 250;

long MsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// SIGTERM with a handler that reports through a pipe; the old disposition comes back afterwards.
// No SA_RESTART: every wait of the client sees EINTR.
class SigtermProbe {
 public:
  SigtermProbe() {
    EXPECT_EQ(::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK), 0);
    writeFd_ = pipe_[1];
    struct sigaction sa {};
    sa.sa_handler = [](int) { (void)!::write(writeFd_, "t", 1); };
    sigemptyset(&sa.sa_mask);
    EXPECT_EQ(::sigaction(SIGTERM, &sa, &old_), 0);
  }
  ~SigtermProbe() {
    ::sigaction(SIGTERM, &old_, nullptr);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
    writeFd_ = -1;
  }
  // Signals thread and waits for the handler to run, for less than the call's timeout. The
  // server calls this before it plays its fault, so the call cannot have ended unless its time
  // ran out: a client that blocks signals while it waits would run the handler only then.
  bool DeliverTo(pthread_t thread) {
    if (::pthread_kill(thread, SIGTERM) != 0) return false;
    pollfd p{pipe_[0], POLLIN, 0};
    const bool ran = ::poll(&p, 1, kTimeoutMs * 3 / 4) == 1;
    char c;
    while (::read(pipe_[0], &c, 1) == 1) {
    }
    return ran;
  }

 private:
  static inline volatile int writeFd_ = -1;
  int pipe_[2] = {-1, -1};
  struct sigaction old_ {};
};

std::unique_ptr<visa::ITransport> OpenTransport(const HostileVxi11Server& server) {
  visa::ResourceName name;
  name.kind = visa::ResourceKind::kTcpipInstr;
  name.host = "127.0.0.1";
  name.lanDeviceName = "inst0";
  visa::TransportOptions options;
  std::string detail;
  EXPECT_EQ(visa::ParseTransportOptions(server.Options(), &options, &detail), S_OK);
  auto t = visa::CreateVxi11Transport();
  const HRESULT hr = t->Open(name, options, 2000, false, &detail);
  EXPECT_EQ(hr, S_OK) << detail;
  if (FAILED(hr)) return nullptr;
  visa::IoSettings io;
  io.timeoutMs = kTimeoutMs;
  t->SetIoSettings(io);
  return t;
}

HRESULT WriteText(visa::ITransport* t, const std::string& text, std::string* detail) {
  std::size_t written = 0;
  return t->Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), true, &written, detail);
}

HRESULT ReadText(visa::ITransport* t, std::string* text, std::string* detail) {
  std::uint8_t buffer[256];
  std::size_t count = 0;
  unsigned reason = 0;
  const HRESULT hr = t->Read(buffer, &count, &reason, detail);
  text->assign(reinterpret_cast<char*>(buffer), count);
  return hr;
}

struct FaultRow {
  const char* name;
  RpcFault fault;
  std::uint32_t procedure;  // device_write or device_read
  HRESULT status;           // of the spoiled operation
  const char* detail;       // part of its message
  bool rebuilds;            // the stream is out of step: the next exchange needs a new connection
};

const FaultRow kFaultRows[] = {
    {"no reply", RpcFault::kNoReply, kDeviceRead, VI_ERROR_TMO, "no reply", false},
    {"late reply", RpcFault::kLateReply, kDeviceRead, VI_ERROR_TMO, "no reply", false},
    {"wrong xid", RpcFault::kWrongXid, kDeviceRead, VI_ERROR_TMO, "no reply", false},
    {"stray reply first", RpcFault::kStrayThenRight, kDeviceRead, S_OK, "", false},
    {"flood of wrong xids", RpcFault::kFlood, kDeviceRead, VI_ERROR_IO, "another transaction id", true},
    {"record shorter than its header", RpcFault::kShortRecord, kDeviceRead, VI_ERROR_TMO, "stopped after", true},
    {"record that never ends", RpcFault::kUnendedRecord, kDeviceRead, VI_ERROR_TMO, "stopped after", true},
    {"fragment without a last one", RpcFault::kUnendedFragment, kDeviceRead, VI_ERROR_TMO, "part-way", true},
    {"record of 1 GiB", RpcFault::kHugeRecord, kDeviceRead, VI_ERROR_IO, "accepted", true},
    {"results cut short", RpcFault::kUndecodable, kDeviceRead, VI_ERROR_IO, "do not decode", false},
    {"call denied", RpcFault::kDenied, kDeviceRead, VI_ERROR_IO, "refused the credentials", false},
    {"connection dropped", RpcFault::kDrop, kDeviceRead, VI_ERROR_IO, "closed the connection", true},
    {"write never answered", RpcFault::kNoReply, kDeviceWrite, VI_ERROR_TMO, "device_write: no reply", false},
    {"write dropped", RpcFault::kDrop, kDeviceWrite, VI_ERROR_IO, "device_write", true},
    {"write flooded", RpcFault::kFlood, kDeviceWrite, VI_ERROR_IO, "another transaction id", true},
    {"device I/O error on read", RpcFault::kDeviceError, kDeviceRead, VI_ERROR_IO, "VXI-11 error 17", false},
    {"device I/O error on write", RpcFault::kDeviceError, kDeviceWrite, VI_ERROR_IO, "VXI-11 error 17", false},
};

TEST(HostileVxi11, EveryFaultFailsInTimeAndTheNextExchangeGetsItsOwnAnswer) {
  for (const FaultRow& row : kFaultRows) {
    SCOPED_TRACE(row.name);
    HostileVxi11Server server;
    auto t = OpenTransport(server);
    ASSERT_NE(t, nullptr);
    std::string detail, text;
    ASSERT_EQ(WriteText(t.get(), "ID?\n", &detail), S_OK) << detail;
    ASSERT_EQ(ReadText(t.get(), &text, &detail), S_OK) << detail;
    EXPECT_EQ(text, "R:ID?\n");

    SigtermProbe probe;
    const pthread_t caller = ::pthread_self();
    std::atomic<bool> delivered{false};
    server.Arm(row.fault, row.procedure, [&] { delivered = probe.DeliverTo(caller); });

    const auto start = Clock::now();
    HRESULT hr = WriteText(t.get(), "VOLT?\n", &detail);
    if (row.procedure == kDeviceRead) {
      ASSERT_EQ(hr, S_OK) << detail;
      hr = ReadText(t.get(), &text, &detail);
    }
    const long took = MsSince(start);
    EXPECT_EQ(hr, row.status) << detail;
    if (FAILED(hr)) {
      EXPECT_NE(detail.find(row.detail), std::string::npos) << detail;
    } else {
      EXPECT_EQ(text, "R:VOLT?\n");
    }
    EXPECT_LE(took, kTimeoutMs + kSlackMs);
    EXPECT_TRUE(delivered) << "SIGTERM was not handled while the call waited";

    // The next exchange: its own answer, within its own timeout (recovery included).
    const auto next = Clock::now();
    ASSERT_EQ(WriteText(t.get(), "CURR?\n", &detail), S_OK) << detail;
    ASSERT_EQ(ReadText(t.get(), &text, &detail), S_OK) << detail;
    EXPECT_EQ(text, "R:CURR?\n");
    EXPECT_LE(MsSince(next), kTimeoutMs + kSlackMs);
    EXPECT_EQ(server.CoreConnections(), row.rebuilds ? 2 : 1);
    EXPECT_EQ(server.LinksCreated(), row.rebuilds ? 2 : 1);

    const auto closing = Clock::now();
    t->Close();
    EXPECT_LE(MsSince(closing), kTimeoutMs + kSlackMs);
  }
}

TEST(HostileVxi11, ARebuiltLinkRetiresTheOldOneAndKeepsWorking) {
  HostileVxi11Server server;
  auto t = OpenTransport(server);
  ASSERT_NE(t, nullptr);
  std::string detail, text;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    server.Arm(RpcFault::kDrop, kDeviceRead);
    ASSERT_EQ(WriteText(t.get(), "A?\n", &detail), S_OK) << detail;
    EXPECT_EQ(ReadText(t.get(), &text, &detail), VI_ERROR_IO);
    ASSERT_EQ(WriteText(t.get(), "B?\n", &detail), S_OK) << detail;
    ASSERT_EQ(ReadText(t.get(), &text, &detail), S_OK) << detail;
    EXPECT_EQ(text, "R:B?\n");
  }
  // Links 1..3 were lost with their connections; each new link asked the server to drop the old.
  const std::vector<std::int32_t> retired = {1, 2, 3};
  std::vector<std::int32_t> destroyed = server.DestroyedLinks();
  EXPECT_EQ(destroyed, retired);
  t->Close();
  destroyed = server.DestroyedLinks();
  ASSERT_EQ(destroyed.size(), 4u);
  EXPECT_EQ(destroyed.back(), 4);
}

TEST(HostileVxi11, AMessageCutAfterItsFirstChunkNeverPrefixesTheNextCommand) {
  const RpcFault faults[] = {RpcFault::kNoReply, RpcFault::kWrongXid, RpcFault::kDrop, RpcFault::kDeviceError};
  for (RpcFault fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault));
    HostileVxi11Server server;
    auto t = OpenTransport(server);
    ASSERT_NE(t, nullptr);
    // The server takes 1024 bytes per device_write: the second chunk meets the fault.
    server.Arm(fault, kDeviceWrite, {}, 1);
    const std::string message = std::string(2000, 'x') + "?\n";
    std::size_t written = 0;
    std::string detail, text;
    EXPECT_NE(t->Write(std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()), true, &written,
                       &detail),
              S_OK);
    EXPECT_EQ(written, 1024u);
    ASSERT_EQ(WriteText(t.get(), "NEXT?\n", &detail), S_OK) << detail;
    ASSERT_EQ(ReadText(t.get(), &text, &detail), S_OK) << detail;
    EXPECT_EQ(text, "R:NEXT?\n");
    const std::vector<std::uint32_t> procedures = server.Procedures();
    ASSERT_GE(procedures.size(), 3u);
    EXPECT_EQ(procedures[procedures.size() - 3], kDeviceClear);
  }
}

TEST(HostileVxi11, AServerThatIsGoneFailsEachCallPromptlyAndCloseAtOnce) {
  auto server = std::make_unique<HostileVxi11Server>();
  auto t = OpenTransport(*server);
  ASSERT_NE(t, nullptr);
  server.reset();
  std::string detail;
  const char* expected[] = {"closed the connection", "cannot be restored"};
  for (const char* text : expected) {
    SCOPED_TRACE(text);
    const auto start = Clock::now();
    EXPECT_EQ(WriteText(t.get(), "VOLT?\n", &detail), VI_ERROR_IO);
    EXPECT_NE(detail.find(text), std::string::npos) << detail;
    EXPECT_LE(MsSince(start), kTimeoutMs + kSlackMs);
  }
  const auto closing = Clock::now();
  t->Close();
  EXPECT_LE(MsSince(closing), kSlackMs);
}

// The child's part of the port 111 test: in a network namespace of its own, the server takes
// the portmapper's port and the client opens with no option. 0 when the query got its answer,
// kNoNamespace when the machine allows no namespace; a sentence on reportFd otherwise.
constexpr int kNoNamespace = 77;

int QueryThroughPort111(int reportFd) {
  const auto report = [reportFd](const std::string& text) { (void)!::write(reportFd, text.data(), text.size()); };
  if (::unshare(CLONE_NEWNET) != 0) {
    report(std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno));
    return kNoNamespace;
  }
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq lo{};
  std::strcpy(lo.ifr_name, "lo");
  if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &lo) != 0 || (lo.ifr_flags |= IFF_UP, ::ioctl(s, SIOCSIFFLAGS, &lo)) != 0) {
    report(std::string("bringing up the loopback interface: ") + std::strerror(errno));
    return kNoNamespace;
  }
  ::close(s);
  HostileVxi11Server server(111);
  if (server.Port() != 111) {
    report("the server could not bind 127.0.0.1:111");
    return 1;
  }
  visa::ResourceName name;
  name.kind = visa::ResourceKind::kTcpipInstr;
  name.host = "127.0.0.1";
  name.lanDeviceName = "inst0";
  auto t = visa::CreateVxi11Transport();
  std::string detail, text;
  if (FAILED(t->Open(name, visa::TransportOptions{}, 2000, false, &detail)) ||
      FAILED(WriteText(t.get(), "ID?\n", &detail)) || FAILED(ReadText(t.get(), &text, &detail))) {
    report(detail);
    return 1;
  }
  t->Close();
  if (text != "R:ID?\n") {
    report("answer '" + text + "'");
    return 1;
  }
  return 0;
}

TEST(HostileVxi11, ThePortmapperOnPort111IsFoundWithoutAnOption) {
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    ::_exit(QueryThroughPort111(report[1]));
  }
  ::close(report[1]);
  // The report closes when the child ends; 20 s is far more than the query needs.
  std::string message;
  bool ended = false;
  for (const auto until = Clock::now() + std::chrono::seconds(20); !ended && Clock::now() < until;) {
    pollfd p{report[0], POLLIN, 0};
    if (::poll(&p, 1, 200) != 1) continue;
    char buffer[256];
    const ssize_t n = ::read(report[0], buffer, sizeof buffer);
    if (n > 0)
      message.append(buffer, static_cast<std::size_t>(n));
    else
      ended = true;
  }
  ::close(report[0]);
  int status = 0;
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the query through port 111 did not end within 20 s";
  }
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no network namespace of our own here: " << message;
  EXPECT_EQ(WEXITSTATUS(status), 0) << message;
}

TEST(HostileVxi11, AReplyReadInPartsEndsAtTheExchangesDeadline) {
  HostileVxi11Server server;
  auto t = OpenTransport(server);
  ASSERT_NE(t, nullptr);
  // A device that gives one byte per device_read, 40 ms late: each read of 4 bytes takes 160 ms,
  // well inside the timeout, but the whole reply would take 4 s.
  server.SetDribble(1, 40);
  std::string detail;
  ASSERT_EQ(WriteText(t.get(), std::string(100, 'x') + "?\n", &detail), S_OK) << detail;
  const auto start = Clock::now();
  HRESULT hr = S_OK;
  unsigned reason = 0;
  std::size_t total = 0;
  for (int i = 0; i < 100 && hr == S_OK && reason == 0; ++i) {
    std::uint8_t part[4];
    std::size_t count = 0;
    hr = t->Read(part, &count, &reason, &detail);
    total += count;
  }
  EXPECT_EQ(hr, VI_ERROR_TMO) << detail;
  EXPECT_LT(total, 20u);
  EXPECT_LE(MsSince(start), kTimeoutMs + kSlackMs);

  // The next exchange has a deadline of its own.
  server.SetDribble(0, 0);
  std::string text;
  ASSERT_EQ(WriteText(t.get(), "NEXT?\n", &detail), S_OK) << detail;
  ASSERT_EQ(ReadText(t.get(), &text, &detail), S_OK) << detail;
  EXPECT_EQ(text, "R:NEXT?\n");
}

TEST(HostileVxi11, FragmentedRepliesAreJoined) {
  for (std::size_t fragment : {1u, 3u, 4u, 7u, 64u}) {
    SCOPED_TRACE("fragments of " + std::to_string(fragment));
    HostileVxi11Server server;
    server.SetFragmentSize(fragment);
    auto t = OpenTransport(server);
    ASSERT_NE(t, nullptr);
    std::string detail, text;
    ASSERT_EQ(WriteText(t.get(), "MEAS:VOLT?\n", &detail), S_OK) << detail;
    ASSERT_EQ(ReadText(t.get(), &text, &detail), S_OK) << detail;
    EXPECT_EQ(text, "R:MEAS:VOLT?\n");
  }
}

TEST(HostileVxi11, CloseEndsWithinItsTimeoutWhateverDestroyLinkMeets) {
  const RpcFault faults[] = {RpcFault::kNoReply, RpcFault::kFlood, RpcFault::kUnendedRecord, RpcFault::kDrop};
  for (RpcFault fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault));
    HostileVxi11Server server;
    auto t = OpenTransport(server);
    ASSERT_NE(t, nullptr);
    server.Arm(fault, kDestroyLink);
    const auto start = Clock::now();
    t->Close();
    EXPECT_LE(MsSince(start), kTimeoutMs + kSlackMs);
    std::string detail;
    EXPECT_EQ(WriteText(t.get(), "X\n", &detail), VI_ERROR_INV_OBJECT);
  }
}

}  // namespace
}  // namespace halvx::reliability
