// The I/O path against a hostile raw-socket instrument: replies that dribble without end, flood,
// outgrow the reply limit, stop half-way or come twice; a peer that stops reading in the middle
// of a long write; number replies that are not numbers; a resolver that never answers; and two
// users of one connection. Each fault names what must hold: the call ends at its deadline with a
// clear status, memory stays bounded, and the next call gets its own answer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <thread>

#include "halvx/result_codes.h"
#include "io/session/visa_com_opener.h"
#include "io_session/session_fixture.h"
#include "reliability/hostile_instrument.h"
#include "reliability/reliability_support.h"
#include "support/error_info_reader.h"

namespace halvx::reliability {
namespace {

using io::testing::CountingPoller;
using io::testing::NoEnums;

constexpr LONG kTimeoutMs = 500;
// What a call may take beyond its time-out on a loaded machine (sanitizers included).
constexpr long kSlackMs = 700;

// The well-behaved part of every instrument here.
bool AnswerNormally(HostileLink& link, const std::string& command) {
  if (command == "*IDN?") return link.Send("HALVEX,HLX-130,0,1.0\n"), true;
  if (command == "VOLT?") return link.Send("1.5\n"), true;
  if (command == "CURR?") return link.Send("2.25\n"), true;
  return false;
}

class HostileStream : public ::testing::Test {
 protected:
  void SetUp() override { context_.current = &method_; }

  std::unique_ptr<io::IIoSession> Open(const HostileInstrument& instrument, const std::string& options = "") {
    std::unique_ptr<io::IIoSession> session;
    const HRESULT hr = io::MakeVisaComIoSessionOpener(options)(instrument.Resource(), &session);
    EXPECT_EQ(hr, S_OK) << halvx::testing::TakeErrorInfo().description;
    if (session) {
      EXPECT_EQ(session->InitializeFormattedIo(&poller_, &reporter_, &enums_), S_OK);
      EXPECT_EQ(session->SetTimeout(kTimeoutMs), S_OK);
    }
    return session;
  }

  // The session answers a plain query correctly: nothing of an earlier fault is left over.
  static void ExpectHealthy(io::IIoSession* s) {
    std::string reply;
    EXPECT_EQ(s->QueryResponse("VOLT?", &reply, io::kCurrentTimeout), S_OK)
        << halvx::testing::TakeErrorInfo().description;
    EXPECT_EQ(reply, "1.5");
    EXPECT_EQ(s->QueryResponse("CURR?", &reply, io::kCurrentTimeout), S_OK)
        << halvx::testing::TakeErrorInfo().description;
    EXPECT_EQ(reply, "2.25");
  }

  const errors::MethodDescriptor method_{errors::testing::kTestOutputIid, "IHalvexTest", "HostileStream"};
  errors::testing::FakeCallContext context_;
  errors::CHalvexErrorReporter reporter_{errors::testing::kTestDriverClass, &context_};
  CountingPoller poller_;
  NoEnums enums_;
};

// How a call reads the faulty reply: through the instrument buffer (the driver's queries), or
// with the direct whole-message read of the VISA-COM session.
struct Path {
  const char* name;
  std::function<HRESULT(io::IIoSession*, std::string*)> query;
};
const Path kPaths[] = {
    {"buffered query",
     [](io::IIoSession* s, std::string* r) { return s->QueryResponse("FAULT?", r, io::kCurrentTimeout); }},
    {"direct read",
     [](io::IIoSession* s, std::string* r) {
       HX_RETURN_IF_FAILED(s->WriteString(com::Bstr("FAULT?\n").Get()));
       com::Bstr text;
       const HRESULT hr = s->ReadString(text.Receive());
       if (SUCCEEDED(hr)) *r = text.Utf8();
       return hr;
     }},
};

struct StreamFault {
  const char* label;
  std::function<void(HostileLink&)> act;  // what the instrument does on "FAULT?"
  HRESULT status;                         // the call's result
  const char* textHas;                    // in the error description
  bool boundedMemory;                     // check the growth of resident memory
};

TEST_F(HostileStream, EachReplyFaultEndsTheCallInTimeAndLeavesTheSessionUsable) {
  const StreamFault faults[] = {
      {"slow dribble without terminator, a byte at a time", [](HostileLink& l) { l.Dribble("1", 20, 8000); },
       VI_ERROR_TMO, "no complete reply", false},
      // Each fetch fills in well under the time-out, so only a deadline for the whole call ends it.
      {"dribble that fills every fetch in time", [](HostileLink& l) { l.Dribble(std::string(512, '1'), 20, 8000); },
       VI_ERROR_TMO, "no complete reply", false},
      {"endless fast reply", [](HostileLink& l) { l.Flood(0, 8000); }, VI_ERROR_IO, "maximum reply size of 1048576",
       true},
      {"100 MB reply", [](HostileLink& l) { l.Flood(100u << 20, 8000); }, VI_ERROR_IO, "maximum reply size of 1048576",
       true},
  };
  for (const StreamFault& fault : faults) {
    for (const Path& path : kPaths) {
      SCOPED_TRACE(std::string(fault.label) + ", " + path.name);
      HostileInstrument instrument([&](HostileLink& link, const std::string& command) {
        if (!AnswerNormally(link, command) && command == "FAULT?") fault.act(link);
      });
      auto s = Open(instrument);
      ASSERT_NE(s, nullptr);
      ExpectHealthy(s.get());
      const long rssBefore = ResidentKb();
      std::string reply;
      const auto start = Clock::now();
      EXPECT_EQ(path.query(s.get(), &reply), fault.status);
      const long took = ElapsedMs(start);
      const std::string text = halvx::testing::TakeErrorInfo().description;
      EXPECT_NE(text.find(fault.textHas), std::string::npos) << text;
      // One deadline for the exchange (plus the reconnection that may follow a cut reply).
      EXPECT_LT(took, kTimeoutMs + kSlackMs) << "the call took " << took << " ms";
      if (fault.boundedMemory) {
        EXPECT_LT(ResidentKb() - rssBefore, 64 * 1024)
            << "resident memory grew by " << (ResidentKb() - rssBefore) << " KiB";
      }
      ExpectHealthy(s.get());
    }
  }
}

TEST_F(HostileStream, AReplyLimitOfTheDriverSetupOrTheSessionIsTheOneThatHolds) {
  HostileInstrument instrument([](HostileLink& link, const std::string& command) {
    if (AnswerNormally(link, command)) return;
    if (command == "ID40?") link.Send(std::string(39, 'i') + "\n");  // 40 bytes with the terminator
    if (command == "ID41?") link.Send(std::string(40, 'i') + "\n");
  });
  // The limit arrives with the open's option and is what the io layer reports back.
  auto s = Open(instrument, "MaxReplySize=40");
  ASSERT_NE(s, nullptr);
  LONG limit = 0;
  ASSERT_EQ(s->GetMaxReplySize(&limit), S_OK);
  EXPECT_EQ(limit, 40);
  std::string reply;
  EXPECT_EQ(s->QueryResponse("ID40?", &reply, io::kCurrentTimeout), S_OK);
  EXPECT_EQ(reply.size(), 39u);
  EXPECT_EQ(s->QueryResponse("ID41?", &reply, io::kCurrentTimeout), VI_ERROR_IO);
  EXPECT_NE(halvx::testing::TakeErrorInfo().description.find("maximum reply size of 40 bytes"), std::string::npos);
  ExpectHealthy(s.get());
  // Raised through the io session, the same reply passes.
  ASSERT_EQ(s->SetMaxReplySize(41), S_OK);
  EXPECT_EQ(s->QueryResponse("ID41?", &reply, io::kCurrentTimeout), S_OK);
  EXPECT_EQ(reply.size(), 40u);
  EXPECT_EQ(s->SetMaxReplySize(0), E_IVI_INVALID_VALUE);
  halvx::testing::TakeErrorInfo();
}

TEST_F(HostileStream, PeerThatClosesMidReplyIsAnIoErrorNotAHang) {
  HostileInstrument instrument([](HostileLink& link, const std::string& command) {
    if (AnswerNormally(link, command)) return;
    if (command == "FAULT?") {
      link.Send("1.2");
      link.Close();
    }
  });
  auto s = Open(instrument);
  ASSERT_NE(s, nullptr);
  ExpectHealthy(s.get());
  std::string reply;
  const auto start = Clock::now();
  EXPECT_EQ(s->QueryResponse("FAULT?", &reply, io::kCurrentTimeout), VI_ERROR_IO);
  EXPECT_LT(ElapsedMs(start), kTimeoutMs) << "a closed connection must not wait for the time-out";
  EXPECT_NE(halvx::testing::TakeErrorInfo().description.find("closed by the peer"), std::string::npos);
  // The instrument is gone: the next call says so instead of hanging or answering.
  EXPECT_EQ(s->QueryResponse("VOLT?", &reply, io::kCurrentTimeout), VI_ERROR_IO);
  halvx::testing::TakeErrorInfo();
}

TEST_F(HostileStream, AWriteCutByAPeerThatStoppedReadingNeverJoinsTheNextCommand) {
  // The first connection reads nothing, so a long write fills the kernel's buffers and times
  // out part-way; the next command must reach the instrument whole, as its own line.
  HostileInstrument instrument([](HostileLink& link, const std::string& command) { AnswerNormally(link, command); },
                               [](HostileLink& link, int index) {
                                 if (index == 0) link.StopReading(10000);
                               });
  auto s = Open(instrument);
  ASSERT_NE(s, nullptr);
  const std::string huge = "SYST:TEXT \"" + std::string(32u << 20, 'A') + "\"";
  const auto start = Clock::now();
  const HRESULT hr = s->WriteText(huge, true, io::kCurrentTimeout);
  EXPECT_EQ(hr, VI_ERROR_TMO);
  EXPECT_LT(ElapsedMs(start), kTimeoutMs + kSlackMs);
  halvx::testing::TakeErrorInfo();
  std::string reply;
  EXPECT_EQ(s->QueryResponse("*IDN?", &reply, io::kCurrentTimeout), S_OK)
      << halvx::testing::TakeErrorInfo().description;
  EXPECT_EQ(reply, "HALVEX,HLX-130,0,1.0");
  // Nothing of the cut write reached the instrument on the connection the command went over.
  const std::vector<std::string> commands = instrument.Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), "1:*IDN?");
  ExpectHealthy(s.get());
}

TEST_F(HostileStream, ASecondReplyIsDroppedWhenItIsThereBeforeTheNextCommand) {
  std::promise<void> firstRead, lateSent;
  std::shared_future<void> firstReadDone = firstRead.get_future().share();
  HostileInstrument instrument([&](HostileLink& link, const std::string& command) {
    if (AnswerNormally(link, command)) return;
    if (command == "TWICE?") link.Send("7\n7\n");  // both replies at once
    if (command == "LATE?") {
      link.Send("8\n");
      // The second reply follows once the client has read the first one.
      firstReadDone.wait_for(std::chrono::seconds(3));
      link.Send("8\n");
      lateSent.set_value();
    }
  });
  auto s = Open(instrument);
  ASSERT_NE(s, nullptr);
  std::string reply;
  ASSERT_EQ(s->QueryResponse("TWICE?", &reply, io::kCurrentTimeout), S_OK);
  EXPECT_EQ(reply, "7");
  ExpectHealthy(s.get());  // the unread second "7" was dropped before the next command went out

  // The limit that remains on a raw socket: a second reply that comes after the first was read
  // to its end and before the next command cannot be told from the next command's answer.
  ASSERT_EQ(s->QueryResponse("LATE?", &reply, io::kCurrentTimeout), S_OK);
  EXPECT_EQ(reply, "8");
  firstRead.set_value();
  ASSERT_EQ(lateSent.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  ASSERT_EQ(s->QueryResponse("VOLT?", &reply, io::kCurrentTimeout), S_OK);
  EXPECT_TRUE(reply == "1.5" || reply == "8") << "a whole reply, never two glued: '" << reply << "'";
}

// A number query whose reply is not just a number is no answer: the driver parses its own
// queries' replies with VScanfWhole (E_UNEXPECTED here; the driver reports it as the
// unexpected-response failure). The SCPI overload value is infinity, not a voltage.
TEST_F(HostileStream, NumberRepliesThatAreNotWhollyANumberAreUnexpected) {
  struct Row {
    const char* label;
    std::string reply;
    HRESULT status;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {"plain", "12.5\n", S_OK, 12.5},
      {"blanks around", " 12.5 \r\n", S_OK, 12.5},
      {"overload", "9.9E37\n", S_OK, inf},
      {"negative overload", "-9.9E+37\n", S_OK, -inf},
      {"trailing letters", "12abc\n", E_UNEXPECTED, 0},
      {"hexadecimal", "0x10\n", E_UNEXPECTED, 0},
      {"NUL inside", std::string("1\0 2.5\n", 7), E_UNEXPECTED, 0},
      {"two numbers", "1,2\n", E_UNEXPECTED, 0},
      {"nothing", "\n", E_UNEXPECTED, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    HostileInstrument instrument([&](HostileLink& link, const std::string& command) {
      if (!AnswerNormally(link, command) && command == "N?") link.Send(row.reply);
    });
    auto s = Open(instrument);
    ASSERT_NE(s, nullptr);
    double value = -1;
    ASSERT_EQ(s->WriteText("N?", true, io::kCurrentTimeout), S_OK);
    io::FormatArg dest[] = {io::FormatArg(&value)};
    io::ArgList args{std::span<const io::FormatArg>(dest)};
    EXPECT_EQ(s->VScanfWhole("%lf", args, io::kCurrentTimeout), row.status)
        << halvx::testing::TakeErrorInfo().description;
    if (row.status == S_OK) {
      EXPECT_EQ(value, row.value);
    }
    ExpectHealthy(s.get());  // whatever the reply was, nothing of it is left for the next query
  }
}

// Two users of one connection, each holding the exchange lock around its own command and reply:
// the driver's side through the io session, a direct I/O user through the formatted I/O object.
TEST_F(HostileStream, ExchangesOfTwoUsersOfOneConnectionNeverInterleave) {
  HostileInstrument instrument([](HostileLink& link, const std::string& command) {
    if (command == "A?") link.Send("A\n");
    if (command == "B?") link.Send("B\n");
  });
  auto s = Open(instrument);
  ASSERT_NE(s, nullptr);
  ComPtr<IFormattedIO488> direct;
  ASSERT_EQ(s->GetIFormattedIO488Pointer(direct.GetAddressOf()), S_OK);
  ComPtr<IMessage> message;
  ASSERT_EQ(direct->get_IO(message.GetAddressOf()), S_OK);
  ComPtr<IMessageExchange> exchange;
  ASSERT_EQ(message.As(&exchange), S_OK);

  constexpr int kRounds = 200;
  std::atomic<int> wrongA{0}, wrongB{0};
  std::thread user([&] {
    for (int i = 0; i < kRounds; ++i) {
      exchange->LockExchange();
      com::Bstr reply;
      if (FAILED(direct->WriteString(com::Bstr("B?\n").Get(), VARIANT_TRUE)) ||
          FAILED(direct->ReadString(reply.Receive())) || reply.Utf8() != "B\n")
        ++wrongB;
      exchange->UnlockExchange();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    io::ExchangeLock hold(s.get());
    std::string reply;
    if (FAILED(s->WriteText("A?", true, io::kCurrentTimeout)) || FAILED(s->ReadToEnd(&reply, io::kCurrentTimeout)) ||
        reply != "A")
      ++wrongA;
  }
  user.join();
  EXPECT_EQ(wrongA.load(), 0);
  EXPECT_EQ(wrongB.load(), 0);
}

// The direct I/O object waits for an exchange in progress: while the driver's side holds the
// connection between its command and the read of the reply (here for as long as the instrument
// watches), a direct write from another thread must not reach the instrument. The instrument
// watches for a second command before it answers the first.
TEST_F(HostileStream, TheDirectIoObjectWaitsForAnExchangeInProgress) {
  std::atomic<int> interleaved{0};
  std::promise<void> watched;
  HostileInstrument instrument([&](HostileLink& link, const std::string& command) {
    if (command == "A?") {
      if (link.ClientWritesWithin(300)) ++interleaved;
      watched.set_value();
      link.Send("A\n");
    }
    if (command == "B?") link.Send("B\n");
  });
  auto s = Open(instrument);
  ASSERT_NE(s, nullptr);
  ComPtr<IFormattedIO488> direct;
  ASSERT_EQ(s->GetIFormattedIO488Pointer(direct.GetAddressOf()), S_OK);
  std::string reply;
  std::promise<std::string> userReply;
  std::thread user;
  {
    io::ExchangeLock hold(s.get());
    ASSERT_EQ(s->WriteText("A?", true, io::kCurrentTimeout), S_OK);
    user = std::thread([&] {
      com::Bstr text;
      std::string got = "write failed";
      if (SUCCEEDED(direct->WriteString(com::Bstr("B?\n").Get(), VARIANT_TRUE)))
        got = SUCCEEDED(direct->ReadString(text.Receive())) ? text.Utf8() : "read failed";
      userReply.set_value(got);
    });
    // The reply is read only after the instrument has watched the connection for a while.
    EXPECT_EQ(watched.get_future().wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(s->ReadToEnd(&reply, io::kCurrentTimeout), S_OK);
  }
  user.join();
  EXPECT_EQ(reply, "A");
  EXPECT_EQ(userReply.get_future().get(), "B\n");
  EXPECT_EQ(interleaved.load(), 0) << "the direct write went out inside the driver's exchange";
}

// ---- name resolution with a resolver that never answers

constexpr const char* kResolverChildVariable = "HALVX_RESOLVER_CHILD";

// Runs inside a network namespace of its own whose resolv.conf names 127.0.0.1, where a UDP
// socket takes the questions and never answers them. Only started by the test below.
TEST(HostileResolver, ChildLookupEndsAtTheOpenTimeout) {
  if (!std::getenv(kResolverChildVariable)) GTEST_SKIP() << "runs only inside the namespace the next test makes";
  ASSERT_EQ(std::system("ip link set lo up"), 0);
  const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(53);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ComPtr<IResourceManager> manager;
  ASSERT_EQ(visa::CreateResourceManager(manager.GetAddressOf()), S_OK);
  ComPtr<IVisaSession> session;
  const auto start = Clock::now();
  const HRESULT hr = manager->Open(com::Bstr("TCPIP0::instrument.halvx-test.invalid::5025::SOCKET").Get(), VI_NO_LOCK,
                                   300, nullptr, session.GetAddressOf());
  const long took = ElapsedMs(start);
  // A look-up that ran out of time is a time-out of the open, not a host that does not exist.
  EXPECT_EQ(hr, VI_ERROR_TMO);
  const std::string text = halvx::testing::TakeErrorInfo().description;
  EXPECT_NE(text.find("not resolved within 300 ms"), std::string::npos) << text;
  EXPECT_LT(took, 300 + kSlackMs) << "the lookup took " << took << " ms";
  ::close(silent);

  // With nothing at the resolver's port the look-up fails at once: the host is not found.
  const auto again = Clock::now();
  EXPECT_EQ(manager->Open(com::Bstr("TCPIP0::instrument.halvx-test.invalid::5025::SOCKET").Get(), VI_NO_LOCK, 3000,
                          nullptr, session.GetAddressOf()),
            VI_ERROR_RSRC_NFOUND);
  const std::string notFound = halvx::testing::TakeErrorInfo().description;
  EXPECT_NE(notFound.find("host 'instrument.halvx-test.invalid' not found: "), std::string::npos) << notFound;
  EXPECT_LT(ElapsedMs(again), 3000) << notFound;
}

TEST(HostileResolver, NameLookupHonoursTheOpenTimeout) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a ThreadSanitizer build looks names up the blocking way (the C library's lookup threads "
                  "crash under it)";
#endif
  if (::geteuid() != 0) GTEST_SKIP() << "a network namespace needs root";
  if (std::system("command -v ip >/dev/null 2>&1") != 0) GTEST_SKIP() << "the ip tool (iproute2) is not installed";
  const std::string ns = "halvx-dns-" + std::to_string(::getpid());
  if (std::system(("ip netns add " + ns + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "network namespaces are not allowed here";
  const std::string dir = "/etc/netns/" + ns;
  ::mkdir("/etc/netns", 0755);
  ::mkdir(dir.c_str(), 0755);
  {
    // Without the open's time-out the C library would wait 2 x 5 s for this server.
    std::ofstream conf(dir + "/resolv.conf");
    conf << "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n";
  }
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // The log stays out of the namespace's folder: every file there is mounted over /etc.
  const std::string logPath = "/tmp/" + ns + ".log";
  const std::string command = std::string("timeout 60 ip netns exec ") + ns + " env " + kResolverChildVariable + "=1 " +
                              self + " --gtest_filter=HostileResolver.ChildLookupEndsAtTheOpenTimeout" + " > " +
                              logPath + " 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream log(logPath);
  const std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  std::system(("ip netns del " + ns).c_str());
  std::remove((dir + "/resolv.conf").c_str());
  std::remove(logPath.c_str());
  ::rmdir(dir.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace halvx::reliability
