// Several halvx-sim emulators with VXI-11 on one machine, each on a loopback address of its own
// with its own portmapper on port 111 there, as separate instruments are separate hosts: the
// driver finds each through its address, and stopping one leaves the others' registrations.
// The test process enters a network namespace of its own first (see main below), so that port
// 111 of every address is the test's; where it cannot, the tests run where they are, or skip.
#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "halvx/com/bstr.h"
#include "halvx/halvx.hpp"
#include "sim/portmapper_client.h"
#include "sim/vxi11_protocol.h"
#include "sim_process.h"
#include "support/error_info_reader.h"

namespace halvx::sim::test {
namespace {

// Set by main: whether the test runs in a network namespace of its own, and why not.
bool g_ownNamespace = false;
std::string g_namespaceNote;

bool WriteFile(const char* path, const std::string& text) {
  std::ofstream f(path);
  f << text;
  return static_cast<bool>(f.flush());
}

// Network and mount namespaces of the process's own, with the loopback interface up. As root
// directly; otherwise inside a user namespace of its own, where it is root (unshare -rn).
bool EnterOwnNamespaces(std::string* why) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  constexpr int kFlags = CLONE_NEWNET | CLONE_NEWNS;
  if (unshare(kFlags) != 0) {
    if (unshare(CLONE_NEWUSER | kFlags) != 0) {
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
  // Mounts made later (a /run for rpcbind) stay in this namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    *why = std::string("making mounts private: ") + std::strerror(errno);
    return false;
  }
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq lo{};
  std::strcpy(lo.ifr_name, "lo");
  const bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &lo) == 0 &&
                  (lo.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &lo) == 0);
  if (s >= 0) close(s);
  if (!up) *why = std::string("bringing up the loopback interface: ") + std::strerror(errno);
  return up;
}

constexpr std::uint32_t kCore = vxi11::kCoreProgram;
constexpr std::uint32_t kAbort = vxi11::kAsyncProgram;

// The mappings of program `prog` in the portmapper at address:111, as our own client reads them.
std::vector<std::uint32_t> PortsOf(const std::string& address, std::uint32_t prog) {
  std::vector<std::uint32_t> ports;
  auto list = PortmapperDump(address, 111, 2000);
  if (!list) return {0xFFFFFFFF};  // no answer: never a port
  for (const PmapMapping& m : *list) {
    if (m.prog == prog) ports.push_back(m.port);
  }
  return ports;
}

// The mappings of `prog` that rpcinfo -p lists for `address` ("" when rpcinfo failed), so that a
// client no one here wrote reads each portmapper too.
std::string RpcinfoPorts(const std::string& rpcinfo, const std::string& address,
                         std::uint32_t prog) {
  auto [status, out] = RunToEnd(rpcinfo, {"-p", address}, 10000);
  if (status != 0) return "";
  std::istringstream lines(out);
  std::string line;
  std::string ports;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::uint32_t program = 0;
    std::string version, proto, port;
    if (fields >> program >> version >> proto >> port && program == prog) {
      ports += proto + "/" + port + " ";
    }
  }
  return ports.empty() ? "none" : ports;
}

// A driver session on one instrument; the cache is off, so every read asks the instrument.
class Session {
 public:
  explicit Session(const std::string& resource) {
    if (HalvexCreateInstance(nullptr, IidOf<IHalvex>(),
                             reinterpret_cast<void**>(driver_.GetAddressOf())) != S_OK) {
      error_ = "HalvexCreateInstance failed";
      return;
    }
    com::Bstr name(resource), options("Cache=false");
    opened_ = driver_->Initialize(name.Get(), VARIANT_TRUE, VARIANT_FALSE, options.Get());
    if (FAILED(opened_)) {
      error_ = halvx::testing::TakeErrorInfo().description;
      return;
    }
    ComPtr<IHalvexOutputs> outputs;
    com::Bstr first("");
    if (driver_->get_Outputs(outputs.GetAddressOf()) != S_OK ||
        outputs->get_Item(first.Get(), channel_.GetAddressOf()) != S_OK) {
      error_ = "no output channel";
    }
  }
  ~Session() {
    channel_.Reset();
    if (SUCCEEDED(opened_)) driver_->Close();
  }
  bool Ok() const { return SUCCEEDED(opened_) && error_.empty(); }
  HRESULT Opened() const { return opened_; }
  const std::string& Error() const { return error_; }

  // "model firmware" as the driver read them from *IDN? at the open.
  std::string Identity() {
    ComPtr<IIviDriverIdentity> identity;
    com::Bstr model, firmware;
    if (driver_->get_Identity(identity.GetAddressOf()) != S_OK ||
        identity->get_InstrumentModel(model.Receive()) != S_OK ||
        identity->get_InstrumentFirmwareRevision(firmware.Receive()) != S_OK) {
      return "(no identity)";
    }
    return model.Utf8() + " " + firmware.Utf8();
  }
  HRESULT SetVolts(double v) { return channel_->put_VoltageLevel(v); }
  double Volts() {
    double v = -1;
    return channel_->get_VoltageLevel(&v) == S_OK ? v : -1;
  }

 private:
  ComPtr<IHalvex> driver_;
  ComPtr<IHalvexOutputChannel> channel_;
  HRESULT opened_ = E_FAIL;
  std::string error_;
};

std::string Instr(const std::string& address) { return "TCPIP::" + address + "::inst0::INSTR"; }

class EmulatorHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_ownNamespace) {
      // Where everyone's tests run: port 111 needs root, and must be free on these addresses.
      if (geteuid() != 0)
        GTEST_SKIP() << "no namespace of our own (" << g_namespaceNote
                     << ") and not root, so port 111 cannot be bound";
      for (const char* a : {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        if (PortmapperAnswers(a, 111, 500)) {
          GTEST_SKIP() << "a portmapper already answers on " << a << ":111 (" << g_namespaceNote
                       << ")";
        }
      }
    }
  }
};

TEST_F(EmulatorHosts, ThreeEmulatorsAreThreeInstrumentsAndStoppingOneLeavesTheOthers) {
  struct Host {
    const char* address;
    const char* model;
    const char* firmware;
    double volts;
  };
  const Host hosts[] = {
      {"127.0.0.2", "HLX-110", "2.02", 2.5},
      {"127.0.0.3", "HLX-120", "3.03", 3.5},
      {"127.0.0.4", "HLX-130", "4.04", 4.5},
  };
  // An emulator on the default address, as anyone may have running: the others must neither
  // register with its portmapper nor touch its registration.
  SimProcess standard({"--no-socket", "--vxi11"}, {"portmapper", "vxi11"});
  ASSERT_TRUE(standard.Ready()) << standard.Output();
  std::vector<std::unique_ptr<SimProcess>> sims;
  for (const Host& h : hosts) {
    SCOPED_TRACE(h.address);
    sims.push_back(std::make_unique<SimProcess>(
        std::vector<std::string>{std::string("--bind=") + h.address, "--no-socket", "--vxi11",
                                 std::string("--model=") + h.model,
                                 std::string("--firmware=") + h.firmware},
        std::vector<std::string>{"portmapper", "vxi11"}));
    ASSERT_TRUE(sims.back()->Ready()) << sims.back()->Output();
    EXPECT_EQ(sims.back()->Where("portmapper"), std::string(h.address) + ":111");
  }

  // Each portmapper maps the VXI-11 programs to its own emulator, and to nothing else.
  const std::string rpcinfo =
      FindProgram({"/usr/sbin/rpcinfo", "/sbin/rpcinfo", "/usr/bin/rpcinfo"});
  for (std::size_t i = 0; i < sims.size(); ++i) {
    SCOPED_TRACE(hosts[i].address);
    const std::uint32_t port = sims[i]->Port("vxi11");
    EXPECT_EQ(PortsOf(hosts[i].address, kCore), std::vector<std::uint32_t>{port});
    EXPECT_EQ(PortsOf(hosts[i].address, kAbort), std::vector<std::uint32_t>{port});
    if (!rpcinfo.empty()) {
      EXPECT_EQ(RpcinfoPorts(rpcinfo, hosts[i].address, kCore),
                "tcp/" + std::to_string(port) + " ");
    }
  }

  // Three instruments: each has its own identity and keeps its own setting.
  std::vector<std::unique_ptr<Session>> sessions;
  for (const Host& h : hosts) {
    SCOPED_TRACE(h.address);
    sessions.push_back(std::make_unique<Session>(Instr(h.address)));
    ASSERT_TRUE(sessions.back()->Ok()) << sessions.back()->Error();
    EXPECT_EQ(sessions.back()->Identity(), std::string(h.model) + " " + h.firmware);
    EXPECT_EQ(sessions.back()->SetVolts(h.volts), S_OK);
  }
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    SCOPED_TRACE(hosts[i].address);
    EXPECT_EQ(sessions[i]->Volts(), hosts[i].volts);
  }

  // The middle one stops: its address has no portmapper any more, the others keep theirs.
  sessions[1].reset();
  EXPECT_EQ(sims[1]->Stop(SIGTERM), 0);
  EXPECT_FALSE(PortmapperAnswers(hosts[1].address, 111, 1000));
  Session gone(Instr(hosts[1].address));
  EXPECT_EQ(gone.Opened(), E_HALVEX_IO_GENERAL) << gone.Error();
  EXPECT_NE(gone.Error().find(std::string("no portmapper at ") + hosts[1].address),
            std::string::npos)
      << gone.Error();
  for (std::size_t i : {0u, 2u}) {
    SCOPED_TRACE(hosts[i].address);
    const std::uint32_t port = sims[i]->Port("vxi11");
    EXPECT_EQ(PortsOf(hosts[i].address, kCore), std::vector<std::uint32_t>{port});
    if (!rpcinfo.empty()) {
      EXPECT_EQ(RpcinfoPorts(rpcinfo, hosts[i].address, kCore),
                "tcp/" + std::to_string(port) + " ");
    }
    EXPECT_EQ(sessions[i]->Volts(), hosts[i].volts);  // the open session still answers
    Session again(Instr(hosts[i].address));           // and a new one resolves the address anew
    ASSERT_TRUE(again.Ok()) << again.Error();
    EXPECT_EQ(again.Identity(), std::string(hosts[i].model) + " " + hosts[i].firmware);
    EXPECT_EQ(again.Volts(), hosts[i].volts);
  }
  EXPECT_EQ(PortsOf("127.0.0.1", kCore), std::vector<std::uint32_t>{standard.Port("vxi11")});
}

TEST_F(EmulatorHosts, ALaterEmulatorOnTheSameAddressRegistersWithTheFirstOnesPortmapper) {
  // One address is one host with one portmapper: the latest emulator there takes the program
  // over, and when it stops it removes its own registration and nothing on other addresses.
  SimProcess first({"--bind=127.0.0.2", "--no-socket", "--vxi11"}, {"portmapper", "vxi11"});
  ASSERT_TRUE(first.Ready()) << first.Output();
  SimProcess neighbour({"--bind=127.0.0.3", "--no-socket", "--vxi11"}, {"portmapper", "vxi11"});
  ASSERT_TRUE(neighbour.Ready()) << neighbour.Output();
  SimProcess second({"--bind=127.0.0.2", "--no-socket", "--vxi11"}, {"vxi11"});
  ASSERT_TRUE(second.Ready()) << second.Output();
  EXPECT_FALSE(second.Has("portmapper"));
  EXPECT_EQ(PortsOf("127.0.0.2", kCore), std::vector<std::uint32_t>{second.Port("vxi11")});
  EXPECT_EQ(second.Stop(SIGTERM), 0);
  EXPECT_EQ(PortsOf("127.0.0.2", kCore), std::vector<std::uint32_t>{});
  EXPECT_EQ(PortsOf("127.0.0.3", kCore), std::vector<std::uint32_t>{neighbour.Port("vxi11")});
}

// With rpcbind, one portmapper answers on every address and keeps one registration of a
// program: an emulator on another address must not take a live one over, only a stale one.
TEST_F(EmulatorHosts, UnderRpcbindALiveRegistrationOfAnotherAddressIsLeftAlone) {
  if (!g_ownNamespace) {
    GTEST_SKIP() << "rpcbind would take port 111 of the whole machine (" << g_namespaceNote << ")";
  }
  // rpcbind's local socket lives in /run: a /run of this namespace's own keeps it ours.
  ASSERT_EQ(mount("tmpfs", "/run", "tmpfs", 0, "mode=0755"), 0) << std::strerror(errno);
  OwnRpcbind rpcbind;
  if (rpcbind.Path().empty()) GTEST_SKIP() << "rpcbind is not installed";
  if (!rpcbind.Running()) GTEST_SKIP() << "rpcbind does not run here (it needs real root)";

  auto owner = [](std::uint32_t prog) -> std::string {
    auto list = RpcbindDump("127.0.0.1", 111, 2000);
    if (!list) return "(no answer)";
    for (const RpcbindEntry& e : *list) {
      if (e.prog == prog && e.netid == "tcp") return e.uaddr;
    }
    return "";
  };
  auto uaddr = [](const std::string& address, std::uint16_t port) {
    return address + "." + std::to_string(port >> 8) + "." + std::to_string(port & 0xFF);
  };
  auto first = std::make_unique<SimProcess>(
      std::vector<std::string>{"--bind=127.0.0.2", "--no-socket", "--vxi11"},
      std::vector<std::string>{"vxi11"});
  ASSERT_TRUE(first->Ready()) << first->Output();
  EXPECT_FALSE(first->Has("portmapper"));
  const std::uint16_t firstPort = first->Port("vxi11");
  EXPECT_EQ(owner(kCore), uaddr("127.0.0.2", firstPort));
  EXPECT_EQ(owner(kAbort), uaddr("127.0.0.2", firstPort));
  {
    Session s(Instr("127.0.0.2"));
    EXPECT_TRUE(s.Ok()) << s.Error();
  }

  // A second emulator elsewhere runs, unregistered; the first keeps its registration, also
  // when the second stops.
  SimProcess second({"--bind=127.0.0.3", "--no-socket", "--vxi11"}, {"vxi11"});
  ASSERT_TRUE(second.Ready()) << second.Output();
  EXPECT_EQ(owner(kCore), uaddr("127.0.0.2", firstPort));
  EXPECT_EQ(second.Stop(SIGTERM), 0);
  EXPECT_EQ(owner(kCore), uaddr("127.0.0.2", firstPort));

  // A registration whose server is gone (killed, so it could not unregister) is taken over.
  EXPECT_EQ(first->Stop(SIGKILL), -1);
  first.reset();
  EXPECT_EQ(owner(kCore), uaddr("127.0.0.2", firstPort));
  SimProcess third({"--bind=127.0.0.4", "--no-socket", "--vxi11"}, {"vxi11"});
  ASSERT_TRUE(third.Ready()) << third.Output();
  EXPECT_EQ(owner(kCore), uaddr("127.0.0.4", third.Port("vxi11")));
  Session s(Instr("127.0.0.4"));
  EXPECT_TRUE(s.Ok()) << s.Error();
  EXPECT_EQ(third.Stop(SIGTERM), 0);
  EXPECT_EQ(owner(kCore), "");
}

}  // namespace
}  // namespace halvx::sim::test

int main(int argc, char** argv) {
  // Before anything else, while the process has one thread (a user namespace needs that).
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strstr(argv[i], "list_tests");
  if (!listing) {
    halvx::sim::test::g_ownNamespace =
        halvx::sim::test::EnterOwnNamespaces(&halvx::sim::test::g_namespaceNote);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
