// Our VXI-11 client's wire format judged by an independent decoder: a loopback session with
// halvx-sim captured by tshark, which must find every call and reply well-formed. Skips where
// tshark is missing or capturing is not allowed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/sim_process.h"
#include "test_peers.h"

extern char** environ;

namespace halvx::visa {
namespace {

#ifdef HALVX_SIM_PATH

bool Executable(const char* path) { return ::access(path, X_OK) == 0; }

// Runs a command and returns what it printed (bounded: tshark reading a small file).
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  return out;
}

int CountLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// tshark capturing the loopback traffic of some TCP ports into a file until Stop(). Probe
// datagrams to a UDP port of our own tell when it captures and when it has taken everything.
class Capture {
 public:
  Capture(const std::string& file, const std::string& tcpPorts) {
    probe_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in& a = probeAddress_;
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (probe_ < 0 || ::bind(probe_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(probe_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    // -P -l: a line per packet on standard output, flushed at once, while the file is written.
    std::vector<std::string> args = {"tshark", "-P", "-l", "-i", "lo", "-f",
                                     "udp port " + std::to_string(ntohs(a.sin_port)) + " or (" + tcpPorts + ")", "-w",
                                     file};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawnp(&pid_, "tshark", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      pid_ = 0;
      ::close(out[0]);
      return;
    }
    out_ = out[0];
    capturing_ = Sync();
  }
  ~Capture() {
    Stop();
    if (probe_ >= 0) ::close(probe_);
  }

  bool Capturing() const { return capturing_; }
  const std::string& Messages() const { return messages_; }

  // tshark shows packets in the order they came: once it shows a probe sent after the traffic,
  // it has taken all of it. SIGINT then stops it; its output closes when it has exited.
  void Stop() {
    if (pid_ <= 0) return;
    (void)Sync();
    ::kill(pid_, SIGINT);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 200) != 1) continue;
      char buffer[512];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      messages_.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    ::close(out_);
    pid_ = 0;
  }

 private:
  // Sends a probe every 50 ms until tshark shows one (at most 10 s; tshark may also refuse and
  // exit, which ends its output). Each round's probes have their own length, so a late line of
  // an earlier round is not taken for this one.
  bool Sync() {
    ++rounds_;
    const std::string payload(8 + rounds_, 'p');
    const std::string mark = "Len=" + std::to_string(payload.size()) + "\n";
    const std::size_t from = messages_.size();
    for (int i = 0; i < 200; ++i) {
      (void)::sendto(probe_, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&probeAddress_),
                     sizeof probeAddress_);
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) continue;
      char buffer[512];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) return false;
      messages_.append(buffer, static_cast<std::size_t>(n));
      if (messages_.find(mark, from) != std::string::npos) return true;
    }
    return false;
  }

  pid_t pid_ = 0;
  int out_ = -1;
  int probe_ = -1;
  int rounds_ = 0;
  sockaddr_in probeAddress_{};
  bool capturing_ = false;
  std::string messages_;
};

TEST(Vxi11Wire, TsharkFindsEveryCallAndReplyWellFormed) {
  if (!Executable("/usr/bin/tshark")) GTEST_SKIP() << "tshark is not installed";
  halvx::testing::SimProcess sim(HALVX_SIM_PATH, {"--no-socket", "--vxi11", "--portmapper=own", "--portmapper-port=0"},
                                 {"portmapper", "vxi11"});
  const std::string portmapper = sim.Port("portmapper"), core = sim.Port("vxi11");
  ASSERT_FALSE(core.empty()) << "halvx-sim did not report its VXI-11 server";

  char dir[] = "/tmp/halvx-vxi11-wire-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/session.pcapng";
  int calls = 0;
  {
    Capture capture(file, "tcp port " + portmapper + " or tcp port " + core);
    if (!capture.Capturing()) {
      ::rmdir(dir);
      GTEST_SKIP() << "capturing on the loopback interface is not allowed here: " << capture.Messages();
    }
    ComPtr<IMessage> m;
    ASSERT_EQ(testing::OpenMessage("TCPIP0::127.0.0.1::inst0::INSTR", &m, "PortmapperPort=" + portmapper), S_OK);
    std::string reply;
    ASSERT_EQ(testing::WriteText(m.Get(), "*IDN?\n"), S_OK);
    ASSERT_EQ(testing::ReadText(m.Get(), 256, &reply), S_OK);
    EXPECT_NE(reply.find("HLX"), std::string::npos);
    SHORT stb = 0;
    EXPECT_EQ(m->ReadSTB(&stb), S_OK);
    EXPECT_EQ(m->Clear(), S_OK);
    EXPECT_EQ(m->LockRsrc(VI_EXCLUSIVE_LOCK, 1000, nullptr, nullptr), S_OK);
    EXPECT_EQ(m->UnlockRsrc(), S_OK);
    EXPECT_EQ(m->Close(), S_OK);
    // GETPORT, then create_link, write, read, readstb, clear, lock, unlock and destroy_link.
    calls = 9;
    capture.Stop();
  }
  const std::string read = "tshark -r " + file + " -d tcp.port==" + core + ",rpc -d tcp.port==" + portmapper + ",rpc";
  const std::string bad = Output(read + " -Y '_ws.malformed || _ws.expert.severity >= \"error\"' 2>/dev/null");
  EXPECT_TRUE(bad.empty()) << bad;
  const std::string rpcCalls = Output(read + " -Y 'rpc.msgtyp == 0' -T fields -e rpc.program -e rpc.procedure 2>/dev/null");
  const std::string rpcReplies = Output(read + " -Y 'rpc.msgtyp == 1 && rpc.replystat == 0' -T fields -e rpc.xid 2>/dev/null");
  EXPECT_EQ(CountLines(rpcCalls), calls) << rpcCalls;
  EXPECT_EQ(CountLines(rpcReplies), calls) << rpcReplies;
  const std::string core11 = Output(read + " -Y vxi11_core -T fields -e rpc.procedure 2>/dev/null");
  EXPECT_EQ(CountLines(core11), 2 * (calls - 1)) << core11;
  ::unlink(file.c_str());
  ::rmdir(dir);
}

#endif

}  // namespace
}  // namespace halvx::visa
