// Discovery against real halvx-sim emulators, each on a loopback address of its own with its own
// portmapper on port 111 and its mDNS responder: found by broadcast and by mDNS, merged by serial
// number, within the time-out whatever answers; through C++, the hvx_ C functions and the CLI.
// The process enters a network namespace of its own first (see main), so that its broadcasts and
// multicasts reach only its own emulators; where it cannot, every test skips.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "halvx/extensions.h"
#include "platform/discovery/discovery.h"
#include "sim/sim_process.h"

namespace halvx::discovery {
namespace {

using halvx::sim::test::RunToEnd;
using halvx::sim::test::SimProcess;
using Clock = std::chrono::steady_clock;

bool g_ownNamespace = false;
std::string g_namespaceNote;

bool WriteFile(const char* path, const std::string& text) {
  std::ofstream f(path);
  f << text;
  return static_cast<bool>(f.flush());
}

// A network namespace of the process's own with loopback up: as root directly, else inside a
// user namespace of its own, where it is root.
bool EnterOwnNetworkNamespace(std::string* why) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWNET) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      *why = std::string("unshare: ") + std::strerror(errno);
      return false;
    }
    if (!WriteFile("/proc/self/setgroups", "deny") ||
        !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      *why = "cannot map the user into its namespace";
      return false;
    }
  }
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq lo{};
  std::strcpy(lo.ifr_name, "lo");
  const bool up =
      s >= 0 && ioctl(s, SIOCGIFFLAGS, &lo) == 0 && (lo.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &lo) == 0);
  if (s >= 0) close(s);
  if (!up) *why = std::string("bringing up the loopback interface: ") + std::strerror(errno);
  return up;
}

// An emulator on `address` with VXI-11 (its own portmapper on port 111, which answers the
// broadcast), the raw socket, mDNS and any further options.
std::vector<std::string> EmulatorArgs(const std::string& address, const std::string& serial,
                                      std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--bind=" + address, "--port=0", "--vxi11", "--mdns", "--serial-number=" + serial};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}
const std::vector<std::string> kReady = {"socket", "vxi11", "broadcast", "mdns"};

class LiveDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_ownNamespace) GTEST_SKIP() << "no network namespace of our own (" << g_namespaceNote << ")";
  }

  static std::vector<FoundInstrument> Run(unsigned methods, int timeoutMs, std::vector<std::string>* notes,
                                          long* elapsedMs = nullptr) {
    DiscoveryOptions options;
    options.methods = methods;
    options.timeoutMs = timeoutMs;
    std::vector<FoundInstrument> found;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(Discover(options, &found, notes), S_OK);
    if (elapsedMs) *elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return found;
  }

  static std::string Describe(const std::vector<FoundInstrument>& found, const std::vector<std::string>& notes) {
    std::string text;
    for (const FoundInstrument& i : found)
      text += i.host + " " + i.serialNumber + " [" + MethodNames(i.methods) + "] " + i.vxi11Resource + " " +
              i.socketResource + " " + i.hislipResource + "\n";
    for (const std::string& n : notes) text += "note: " + n + "\n";
    return text;
  }
};

TEST_F(LiveDiscovery, EachMethodFindsEachEmulatorAndTogetherTheyListItOnce) {
  SimProcess a(EmulatorArgs("127.0.0.2", "DISC-A", {"--hislip=0"}), {"socket", "vxi11", "broadcast", "hislip", "mdns"});
  SimProcess b(EmulatorArgs("127.0.0.3", "DISC-B", {"--model=HLX-140"}), kReady);
  ASSERT_TRUE(a.Ready() && b.Ready()) << a.Output() << b.Output();
  struct Case {
    const char* label;
    unsigned methods;
  };
  for (const Case& c : {Case{"broadcast", kMethodVxi11Broadcast}, Case{"mDNS", kMethodMdns},
                        Case{"both", kMethodVxi11Broadcast | kMethodMdns}}) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> notes;
    const std::vector<FoundInstrument> found = Run(c.methods, 1500, &notes);
    ASSERT_EQ(found.size(), 2u) << Describe(found, notes);
    const FoundInstrument& fa = found[0];
    const FoundInstrument& fb = found[1];
    EXPECT_EQ(fa.host, "127.0.0.2");
    EXPECT_EQ(fa.serialNumber, "DISC-A");
    EXPECT_EQ(fa.model, "HLX-120");
    EXPECT_EQ(fb.serialNumber, "DISC-B");
    EXPECT_EQ(fb.model, "HLX-140");
    EXPECT_EQ(fa.methods, c.methods);
    EXPECT_EQ(fb.methods, c.methods);
    EXPECT_EQ(fa.vxi11Resource, "TCPIP::127.0.0.2::INSTR");
    EXPECT_EQ(fb.vxi11Resource, "TCPIP::127.0.0.3::INSTR");
    EXPECT_EQ(PreferredResource(fa), "TCPIP::127.0.0.2::INSTR");
    // Only mDNS tells of the raw socket and HiSLIP.
    const bool mdns = c.methods & kMethodMdns;
    EXPECT_EQ(fa.socketResource, mdns ? "TCPIP::127.0.0.2::" + std::to_string(a.Port("socket")) + "::SOCKET" : "");
    EXPECT_EQ(fa.hislipResource,
              mdns ? "TCPIP::127.0.0.2::hislip0," + std::to_string(a.Port("hislip")) + "::INSTR" : "");
    EXPECT_EQ(fb.hislipResource, "");
    EXPECT_TRUE(notes.empty()) << Describe(found, notes);
  }
}

TEST_F(LiveDiscovery, OneSerialNumberOnTwoAddressesIsOneInstrument) {
  SimProcess a(EmulatorArgs("127.0.0.2", "TWIN"), kReady);
  SimProcess b(EmulatorArgs("127.0.0.3", "TWIN"), kReady);
  ASSERT_TRUE(a.Ready() && b.Ready()) << a.Output() << b.Output();
  std::vector<std::string> notes;
  const std::vector<FoundInstrument> found = Run(kMethodVxi11Broadcast | kMethodMdns, 1500, &notes);
  ASSERT_EQ(found.size(), 1u) << Describe(found, notes);
  EXPECT_EQ(found[0].serialNumber, "TWIN");
  EXPECT_EQ(found[0].methods, kMethodVxi11Broadcast | kMethodMdns);
}

// Nobody answers, or a responder never identifies itself: the call still ends at its time-out.
TEST_F(LiveDiscovery, TheWaitIsBoundedWhateverAnswers) {
  constexpr long kSlackMs = 250;  // thread start and join, the last poll's rounding
  {
    SCOPED_TRACE("no responder");
    std::vector<std::string> notes;
    long elapsed = 0;
    const std::vector<FoundInstrument> found = Run(kMethodVxi11Broadcast | kMethodMdns, 400, &notes, &elapsed);
    EXPECT_TRUE(found.empty()) << Describe(found, notes);
    EXPECT_LE(elapsed, 400 + kSlackMs);
    EXPECT_GE(elapsed, 200);  // the collection window is half the time-out
  }
  {
    SCOPED_TRACE("a responder that never replies to *IDN?");
    SimProcess mute({"--bind=127.0.0.4", "--no-socket", "--vxi11", "--no-reply"}, {"vxi11", "broadcast"});
    ASSERT_TRUE(mute.Ready()) << mute.Output();
    std::vector<std::string> notes;
    long elapsed = 0;
    const std::vector<FoundInstrument> found = Run(kMethodVxi11Broadcast, 900, &notes, &elapsed);
    EXPECT_LE(elapsed, 900 + kSlackMs);
    ASSERT_EQ(found.size(), 1u) << Describe(found, notes);
    EXPECT_EQ(found[0].host, "127.0.0.4");
    EXPECT_EQ(found[0].serialNumber, "");
    EXPECT_EQ(found[0].vxi11Resource, "TCPIP::127.0.0.4::INSTR");
    ASSERT_EQ(notes.size(), 1u) << Describe(found, notes);
    EXPECT_NE(notes[0].find("127.0.0.4 did not identify itself"), std::string::npos) << notes[0];
  }
}

int BoundSocket(int type, const char* address, std::uint16_t port) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address, &a.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A hostile responder: it answers the broadcast with a port, but its portmapper accepts a
// connection and never says a word. Identifying it must not hold the search past its time-out.
TEST_F(LiveDiscovery, AResponderThatGoesSilentCannotHoldTheSearch) {
  const int broadcast = BoundSocket(SOCK_DGRAM, "127.255.255.255", 111);
  const int unicast = BoundSocket(SOCK_DGRAM, "127.0.0.5", 111);
  const int silent = BoundSocket(SOCK_STREAM, "127.0.0.5", 111);
  ASSERT_TRUE(broadcast >= 0 && unicast >= 0 && silent >= 0) << std::strerror(errno);
  ASSERT_EQ(listen(silent, 8), 0);  // connections wait in the backlog, never accepted
  std::thread answer([&] {
    pollfd p{broadcast, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return;
    std::uint8_t call[128];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(broadcast, call, sizeof call, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 4) return;
    // xid, REPLY, MSG_ACCEPTED, verifier AUTH_NONE (0, 0), SUCCESS, port 4000.
    std::uint8_t reply[28] = {call[0], call[1], call[2], call[3], 0, 0, 0, 1};
    reply[27] = 4000 & 0xFF;
    reply[26] = 4000 >> 8;
    sendto(unicast, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), length);
  });
  std::vector<std::string> notes;
  long elapsed = 0;
  const std::vector<FoundInstrument> found = Run(kMethodVxi11Broadcast, 900, &notes, &elapsed);
  answer.join();
  close(broadcast);
  close(unicast);
  close(silent);
  EXPECT_LE(elapsed, 900 + 250);
  ASSERT_EQ(found.size(), 1u) << Describe(found, notes);
  EXPECT_EQ(found[0].host, "127.0.0.5");
  EXPECT_EQ(found[0].serialNumber, "");
  ASSERT_EQ(notes.size(), 1u) << Describe(found, notes);
  EXPECT_NE(notes[0].find("127.0.0.5 did not identify itself"), std::string::npos) << notes[0];
}

std::string Text(hvx_discovery h, ViInt32 index, ViInt32 field) {
  char text[256] = "";
  EXPECT_EQ(hvx_discovery_get(h, index, field, sizeof text, text), VI_SUCCESS);
  return text;
}

TEST_F(LiveDiscovery, TheCFunctionsHandOutTheResultAndRefuseWhatIsNoResult) {
  SimProcess a(EmulatorArgs("127.0.0.2", "C-API"), kReady);
  ASSERT_TRUE(a.Ready()) << a.Output();
  hvx_discovery h = 0;
  ASSERT_EQ(hvx_discover(1500, HVX_DISCOVER_MDNS | HVX_DISCOVER_LOOPBACK, &h), VI_SUCCESS);
  ASSERT_NE(h, 0u);
  ViInt32 count = -1;
  ASSERT_EQ(hvx_discovery_count(h, &count), VI_SUCCESS);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(Text(h, 0, HVX_DISCOVERY_SERIAL_NUMBER), "C-API");
  EXPECT_EQ(Text(h, 0, HVX_DISCOVERY_MANUFACTURER), "Tarnell");
  EXPECT_EQ(Text(h, 0, HVX_DISCOVERY_HOST), "127.0.0.2");
  EXPECT_EQ(Text(h, 0, HVX_DISCOVERY_RESOURCE), "TCPIP::127.0.0.2::INSTR");
  EXPECT_EQ(Text(h, 0, HVX_DISCOVERY_METHODS), "mdns");
  EXPECT_EQ(Text(h, 0, HVX_DISCOVERY_RESOURCE_HISLIP), "");

  // The buffer rule: the size needed, then a cut copy that still ends in NUL.
  const std::string resource = "TCPIP::127.0.0.2::INSTR";
  EXPECT_EQ(hvx_discovery_get(h, 0, HVX_DISCOVERY_RESOURCE, 0, nullptr), static_cast<ViStatus>(resource.size() + 1));
  char small[6] = "xxxxx";
  EXPECT_EQ(hvx_discovery_get(h, 0, HVX_DISCOVERY_RESOURCE, sizeof small, small),
            static_cast<ViStatus>(resource.size() + 1));
  EXPECT_STREQ(small, "TCPIP");

  struct Refusal {
    const char* label;
    ViStatus status;
    ViStatus expected;
  };
  char text[64];
  hvx_discovery none = 0;
  const std::vector<Refusal> refusals = {
      {"index past the end", hvx_discovery_get(h, 1, HVX_DISCOVERY_MODEL, sizeof text, text),
       HALVX_ERROR_INVALID_VALUE},
      {"negative index", hvx_discovery_get(h, -1, HVX_DISCOVERY_MODEL, sizeof text, text), HALVX_ERROR_INVALID_VALUE},
      {"unknown field", hvx_discovery_get(h, 0, 99, sizeof text, text), HALVX_ERROR_INVALID_VALUE},
      {"null count", hvx_discovery_count(h, nullptr), HALVX_ERROR_NULL_POINTER},
      {"time-out 0", hvx_discover(0, 0, &none), HALVX_ERROR_INVALID_VALUE},
      {"time-out above a minute", hvx_discover(60001, 0, &none), HALVX_ERROR_INVALID_VALUE},
      {"unknown flag", hvx_discover(100, 0x100, &none), HALVX_ERROR_INVALID_VALUE},
      {"null result", hvx_discover(100, 0, nullptr), HALVX_ERROR_NULL_POINTER},
      {"never a result", hvx_discovery_count(h + 1000, &count), HALVX_ERROR_INVALID_VALUE},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(r.status, r.expected);
  }
  EXPECT_EQ(none, 0u);
  ASSERT_EQ(hvx_discovery_free(h), VI_SUCCESS);
  // A freed handle is refused, never followed, and says so.
  EXPECT_EQ(hvx_discovery_count(h, &count), HALVX_ERROR_INVALID_VALUE);
  EXPECT_EQ(hvx_discovery_free(h), HALVX_ERROR_INVALID_VALUE);
  ViStatus code = 0;
  char description[256] = "";
  EXPECT_EQ(halvx_GetError(VI_NULL, &code, sizeof description, description), VI_SUCCESS);
  EXPECT_NE(std::string(description).find("not a live result"), std::string::npos) << description;
  EXPECT_EQ(hvx_discovery_free(0), VI_SUCCESS);
}

// The CLI stores what it found as a logical name, and the driver then opens that name.
TEST_F(LiveDiscovery, AddStoresAFoundInstrumentThatTheDriverThenOpensByName) {
  char dir[] = "/tmp/halvx-discovery-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string store = std::string(dir) + "/store.xml";
  ASSERT_EQ(setenv("IVI_CONFIG_STORE", store.c_str(), 1), 0);
  SimProcess a(EmulatorArgs("127.0.0.2", "CLI-A"), kReady);
  SimProcess b(EmulatorArgs("127.0.0.3", "CLI-B"), kReady);
  ASSERT_TRUE(a.Ready() && b.Ready()) << a.Output() << b.Output();

  // Two found, none chosen: a usage error that lists both, and nothing stored.
  auto [ambiguous, listing] = RunToEnd(HALVX_CLI_PATH, {"--json", "discover", "--add", "Bench"}, 20000);
  EXPECT_EQ(ambiguous, 2) << listing;
  EXPECT_NE(listing.find("1: Tarnell HLX-120 CLI-A"), std::string::npos) << listing;
  EXPECT_NE(listing.find("2: Tarnell HLX-120 CLI-B"), std::string::npos) << listing;
  EXPECT_NE(access(store.c_str(), F_OK), 0) << "nothing is stored";

  auto [added, addOut] = RunToEnd(HALVX_CLI_PATH, {"--json", "discover", "--add", "Bench", "--pick", "2"}, 20000);
  ASSERT_EQ(added, 0) << addOut;
  EXPECT_NE(addOut.find("\"resource\":\"TCPIP::127.0.0.3::INSTR\""), std::string::npos) << addOut;

  auto [opened, identity] = RunToEnd(HALVX_CLI_PATH, {"--json", "-r", "Bench", "identity"}, 20000);
  EXPECT_EQ(opened, 0) << identity;
  EXPECT_NE(identity.find("\"resource\":\"TCPIP::127.0.0.3::INSTR\""), std::string::npos) << identity;

  // The same name again is refused by the store; the store keeps the first.
  auto [again, againOut] = RunToEnd(HALVX_CLI_PATH, {"--json", "discover", "--add", "Bench", "--pick", "1"}, 20000);
  EXPECT_NE(again, 0) << againOut;
  EXPECT_NE(againOut.find("already exists"), std::string::npos) << againOut;

  unsetenv("IVI_CONFIG_STORE");
  std::remove(store.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace halvx::discovery

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Before any thread starts: unshare of a user namespace refuses a process with threads.
  halvx::discovery::g_ownNamespace = halvx::discovery::EnterOwnNetworkNamespace(&halvx::discovery::g_namespaceNote);
  return RUN_ALL_TESTS();
}
