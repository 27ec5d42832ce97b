// The I/O log: what a line says for each kind of record, a session's lines against a peer, and
// the sink's hand-over rules (deliveries outside every lock, a replaced handler never called
// again, a handler that replaces the sink from inside itself).
#include "platform/visa/io_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/visa/transport.h"
#include "platform/visa/visa_status.h"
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

// Collects lines while it is the sink; switches the log off when it goes.
class Collector {
 public:
  Collector() { Install(); }
  ~Collector() { SetIoLogHandler(nullptr, nullptr); }
  void Install() { SetIoLogHandler(&Collector::Take, this); }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  // Static trampoline: the context is the Collector. The lock is there because lines can arrive on
  // other threads.
  static void Take(void* context, const char* line) {
    auto* self = static_cast<Collector*>(context);
    std::lock_guard lock(self->mutex_);
    self->lines_.emplace_back(line);
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The line without its time stamp, which is checked on its own.
std::string Body(const std::string& line) {
  // A date-time with six fractional digits, a trailing Z and a space. Body() expects it on every
  // line and strips it before comparing.
  static const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z )");
  EXPECT_TRUE(std::regex_search(line, stamp)) << line;
  return std::regex_replace(line, stamp, "");
}

// A view over the text's own bytes with no copy, so the text must outlive the span.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(IoLog, EachRecordAsItsLine) {
  // 70000 bytes exceeds the 65536 shown, so the line holds 65536 'A's and reads "(70000 bytes,
  // 65536 shown, end)".
  const std::string big(70000, 'A');
  struct Case {
    const char* label;
    void (*record)(IoLogScope& log, const std::string& big);
    std::string expected;
  };
  const Case cases[] = {
      {"write", [](IoLogScope& log, const std::string&) { log.Write("R", Bytes("VOLT 12.5\n"), 10, S_OK, ""); },
       R"(R -> "VOLT 12.5\n" (10 bytes))"},
      {"every byte that is not printable ASCII is escaped, quotes and backslashes too",
       [](IoLogScope& log, const std::string&) {
         // The explicit length 15 keeps the embedded zero byte; a view built from the literal
         // alone would stop at it.
         log.Write("R", Bytes(std::string_view("a\"b\\c\r\t\x1b[2J\x00\x7f\xc3\xa9", 15)), 15, S_OK, "");
       },
       R"(R -> "a\"b\\c\r\t\x1B[2J\x00\x7F\xC3\xA9" (15 bytes))"},
      {"a read that ended",
       [](IoLogScope& log, const std::string&) { log.Read("R", Bytes("12.5\n"), kReasonEnd, S_OK, ""); },
       R"(R <- "12.5\n" (5 bytes, end))"},
      {"a read ended by the termination character",
       [](IoLogScope& log, const std::string&) { log.Read("R", Bytes("1\n"), kReasonTermChar, S_OK, ""); },
       R"(R <- "1\n" (2 bytes, term char))"},
      {"a read that filled its count",
       [](IoLogScope& log, const std::string&) { log.Read("R", Bytes("1"), 0, S_OK, ""); },
       R"(R <- "1" (1 byte, more follows))"},
      {"a read that timed out",
       [](IoLogScope& log, const std::string&) { log.Read("R", {}, 0, VI_ERROR_TMO, "no reply within 300 ms"); },
       R"(R <- "" (0 bytes) VI_ERROR_TMO: no reply within 300 ms)"},
      {"a write cut short",
       [](IoLogScope& log, const std::string&) { log.Write("R", Bytes("VO"), 10, VI_ERROR_IO, "peer\ngone"); },
       R"(R -> "VO" (2 of 10 bytes) VI_ERROR_IO: peer\ngone)"},
      {"a secret shows its count only",
       [](IoLogScope& log, const std::string&) { log.Write("R", Bytes("user:pass"), 9, S_OK, "", IoContent::kSecret); },
       R"(R -> <secret, 9 bytes not shown> (9 bytes))"},
      {"a long message shows its start",
       [](IoLogScope& log, const std::string& text) { log.Read("R", Bytes(text), kReasonEnd, S_OK, ""); },
       "R <- \"" + std::string(65536, 'A') + "\" (70000 bytes, 65536 shown, end)"},
      {"an event", [](IoLogScope& log, const std::string&) { log.Event("TCPIP0::h::5025::SOCKET", "open", S_OK); },
       "TCPIP0::h::5025::SOCKET -- open: VI_SUCCESS"},
      {"a failed event names its status and the reason",
       [](IoLogScope& log, const std::string&) { log.Event("R", "clear", VI_ERROR_CONN_LOST, "closed"); },
       "R -- clear: VI_ERROR_CONN_LOST: closed"},
      {"a status without a name shows its code",
       [](IoLogScope& log, const std::string&) { log.Event("R", "open", static_cast<HRESULT>(0x80004005)); },
       "R -- open: 0x80004005"},
  };
  // A fresh Collector per case keeps each case's single line apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Collector collector;
    {
      IoLogScope log;
      // The scope converts to true only while a sink is installed.
      ASSERT_TRUE(log);
      c.record(log, big);
      // Records are held by the scope and delivered only when it is destroyed, so nothing arrives
      // yet.
      EXPECT_TRUE(collector.Lines().empty()) << "delivered before the scope ended";
    }
    const std::vector<std::string> lines = collector.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Body(lines[0]), c.expected);
  }
}

// The log starts off, turns on while a Collector is the sink, and turns off again when it goes. A
// scope made while it is off tests false.
TEST(IoLog, OffByDefaultAndOffAgainWhenTheHandlerGoes) {
  EXPECT_FALSE(IoLogOn());
  {
    Collector collector;
    EXPECT_TRUE(IoLogOn());
  }
  EXPECT_FALSE(IoLogOn());
  IoLogScope log;
  EXPECT_FALSE(log);
}

TEST(IoLog, ASessionsTrafficInOrder) {
  Collector collector;
  TcpPeer peer;
  peer.Serve([](int fd) {
    if (ReadUntil(fd, '\n') == "*IDN?\n") SendAll(fd, "Tarnell,HLX-120,TA120-1,1.04\n");
    // Keeps the connection open until the session's close, so the second read ends by time-out
    // rather than by a lost connection.
    ReadUntil(fd, '\n', 5000);  // until the session closes
  });
  ComPtr<IMessage> message;
  ASSERT_EQ(OpenMessage(peer.SocketResource(), &message, "", VI_NO_LOCK), S_OK);
  ASSERT_EQ(message->put_Timeout(2000), S_OK);
  ASSERT_EQ(WriteText(message.Get(), "*IDN?\n"), S_OK);
  std::string reply;
  ASSERT_TRUE(SUCCEEDED(ReadText(message.Get(), 256, &reply)));
  // The short limit makes the second read time out, producing the fourth of the five lines: open,
  // write, read, time-out, close.
  ASSERT_EQ(message->put_Timeout(50), S_OK);
  EXPECT_EQ(ReadText(message.Get(), 256, &reply), VI_ERROR_TMO);
  ComPtr<IVisaSession> session;
  ASSERT_EQ(message.As(&session), S_OK);
  EXPECT_EQ(session->Close(), S_OK);
  const std::string r = peer.SocketResource();
  std::vector<std::string> bodies;
  for (const std::string& line : collector.Lines()) bodies.push_back(Body(line));
  ASSERT_EQ(bodies.size(), 5u);
  EXPECT_EQ(bodies[0], r + " -- open: VI_SUCCESS");
  EXPECT_EQ(bodies[1], r + R"( -> "*IDN?\n" (6 bytes))");
  EXPECT_EQ(bodies[2], r + R"( <- "Tarnell,HLX-120,TA120-1,1.04\n" (29 bytes, term char))");
  // Only the prefix is checked, since the time-out detail text is not fixed here.
  EXPECT_EQ(bodies[3].rfind(r + R"( <- "" (0 bytes) VI_ERROR_TMO: )", 0), 0u) << bodies[3];
  EXPECT_EQ(bodies[4], r + " -- close: VI_SUCCESS");
}

// A resource name that cannot be parsed still produces one open line carrying the failing status.
TEST(IoLog, AFailedOpenIsLoggedWithItsStatus) {
  Collector collector;
  ComPtr<IMessage> message;
  EXPECT_EQ(OpenMessage("FOO::bar", &message), VI_ERROR_INV_RSRC_NAME);
  const std::vector<std::string> lines = collector.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Body(lines[0]).rfind("FOO::bar -- open: VI_ERROR_INV_RSRC_NAME: ", 0), 0u) << lines[0];
}

// The handler's context of a test: one line arrives, the handler holds until released.
struct Holding {
  // Set when the handler's first call begins; release is what lets that call return.
  Event entered;
  Event release;
  // Set by the setter thread once SetIoLogHandler has returned. returnedWhileHeld copies it at the
  // end of the held call.
  std::atomic<bool> setterReturned{false};
  std::atomic<bool> returnedWhileHeld{false};
  std::atomic<int> calls{0};
};

void HoldingHandler(void* context, const char*) {
  auto* h = static_cast<Holding*>(context);
  // Only the first call blocks; any later call returns at once, so calls stays 1 if nothing else
  // arrives.
  if (h->calls.fetch_add(1) > 0) return;
  h->entered.Set();
  EXPECT_TRUE(h->release.Wait(10000));
  h->returnedWhileHeld = h->setterReturned.load();
}

// The io thread's scope delivers its line on destruction and blocks inside the handler. The setter
// then installs a null handler, which must not return until that call ends.
TEST(IoLog, AReplacedHandlerIsDoneWhenTheReplacementReturns) {
  Holding holding;
  SetIoLogHandler(&HoldingHandler, &holding);
  std::thread io([] {
    IoLogScope log;
    log.Event("R", "open", S_OK);
  });
  ASSERT_TRUE(holding.entered.Wait(10000));
  std::thread setter([&] {
    SetIoLogHandler(nullptr, nullptr);
    holding.setterReturned = true;
  });
  // The replacement has taken effect (the switch goes off first) and waits for the handler.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (IoLogOn() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // The log goes off before the setter returns, while the old handler is still held.
  EXPECT_FALSE(IoLogOn());
  holding.release.Set();
  io.join();
  setter.join();
  // Had the setter returned before release, the handler would have seen setterReturned already
  // true.
  EXPECT_FALSE(holding.returnedWhileHeld) << "the replacement returned while the old handler still ran";
  // Nothing reaches the old handler any more.
  {
    IoLogScope log;
    EXPECT_FALSE(log);
  }
  EXPECT_EQ(holding.calls.load(), 1);
}

// A handler that hands the log to a collector from inside its first call.
struct Switching {
  Collector* next = nullptr;
  int calls = 0;
};

// Its first call installs the collector from inside the handler. A replacement that waited for
// every running call, this one included, would never return.
void SwitchingHandler(void* context, const char*) {
  auto* s = static_cast<Switching*>(context);
  if (++s->calls == 1) s->next->Install();
}

// Both events come from one scope, yet the first goes to the switching handler and the second to
// the collector. The sink is therefore read again for each line delivered.
TEST(IoLog, AHandlerMayReplaceTheSinkFromInsideWithoutWaitingForItself) {
  Collector collector;
  Switching switching{&collector};
  SetIoLogHandler(&SwitchingHandler, &switching);
  {
    IoLogScope log;
    log.Event("R", "first", S_OK);
    log.Event("R", "second", S_OK);
  }
  // The replacement returned at once, and the next line of the same scope went to the new sink.
  EXPECT_EQ(switching.calls, 1);
  const std::vector<std::string> lines = collector.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Body(lines[0]), "R -- second: VI_SUCCESS");
}

TEST(IoLog, FileSinkAppendsWholeLinesAndRefusesAPathItCannotOpen) {
  // mkdtemp creates a unique directory from the X pattern and fills in the name.
  char dir[] = "/tmp/halvx-io-log-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/io.log";
  { std::ofstream(path) << "earlier\n"; }
  std::string error;
  ASSERT_EQ(SetIoLogFile(path, &error), S_OK) << error;
  {
    IoLogScope log;
    log.Write("R", Bytes("*RST\n"), 5, S_OK, "");
  }
  // A missing directory is refused with E_FAIL and the system's error text, and the file sink
  // already set stays in place.
  EXPECT_EQ(SetIoLogFile(std::string(dir) + "/no/such/dir/io.log", &error), E_FAIL);
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_TRUE(IoLogOn()) << "a refused path leaves the log as it was";
  {
    IoLogScope log;
    log.Event("R", "close", S_OK);
  }
  // An empty path turns the log off.
  ASSERT_EQ(SetIoLogFile("", &error), S_OK);
  EXPECT_FALSE(IoLogOn());
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Expects the earlier line, then the write and the close, each a whole line.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "earlier");
  EXPECT_EQ(Body(lines[1]), R"(R -> "*RST\n" (5 bytes))");
  EXPECT_EQ(Body(lines[2]), "R -- close: VI_SUCCESS");
  ::unlink(path.c_str());
  ::rmdir(dir);
}

}  // namespace
}  // namespace halvx::visa
