// The three transports against the real emulator process (halvx-sim) over loopback and its
// pseudo-terminal; skipped when the emulator is not part of the build.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <csignal>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "halvx/com/bstr.h"
#include "support/error_info_reader.h"
#include "test_peers.h"

extern char** environ;

namespace halvx::visa {
namespace {

using testing::OpenMessage;
using testing::ReadText;
using testing::WriteText;

#ifdef HALVX_SIM_PATH
// One emulator process for the suite: socket, VXI-11 with its own portmapper, serial pty.
class Emulator : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const char* argv[] = {HALVX_SIM_PATH, "--port=0", "--vxi11", "--portmapper=own", "--portmapper-port=0", "--serial", nullptr};
    const int rc = ::posix_spawn(&pid_, HALVX_SIM_PATH, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ASSERT_EQ(rc, 0);
    // READY lines arrive within a bounded time: socket, portmapper, vxi11, serial.
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ready_.size() < 4 && std::chrono::steady_clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      if (::poll(&p, 1, 100) != 1) continue;
      char buffer[256];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t nl; (nl = text.find('\n')) != std::string::npos; text.erase(0, nl + 1)) {
        const std::string line = text.substr(0, nl);
        const std::size_t a = line.find(' '), b = line.find(' ', a + 1);
        if (line.rfind("READY ", 0) == 0 && b != std::string::npos) ready_[line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
      }
    }
    ::close(out[0]);
  }
  static void TearDownTestSuite() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = 0;
    }
    ready_.clear();
  }
  void SetUp() override { ASSERT_EQ(ready_.size(), 4u) << "halvx-sim did not report all its transports"; }

  static std::string Port(const std::string& transport) {
    const std::string& where = ready_[transport];
    return where.substr(where.rfind(':') + 1);
  }
  static std::string SocketResource() { return "TCPIP0::127.0.0.1::" + Port("socket") + "::SOCKET"; }
  static std::string Vxi11Resource() { return "TCPIP0::127.0.0.1::inst0::INSTR"; }
  static std::string Vxi11Options() { return "PortmapperPort=" + Port("portmapper"); }
  static std::string SerialResource() { return "ASRL" + ready_["serial"] + "::INSTR"; }

  static void Query(IMessage* m, const std::string& command, std::string* reply) {
    ASSERT_EQ(WriteText(m, command), S_OK);
    const HRESULT hr = ReadText(m, 4096, reply);
    EXPECT_TRUE(hr == S_OK || hr == VISACOM_S_TERM_CHAR) << std::hex << hr;
  }

  static inline pid_t pid_ = 0;
  static inline std::map<std::string, std::string> ready_;
};

TEST_F(Emulator, IdentityOverEachTransport) {
  struct Row {
    std::string name, resource, options;
  };
  const Row rows[] = {
      {"socket", SocketResource(), ""},
      {"vxi11", Vxi11Resource(), Vxi11Options()},
      {"serial", SerialResource(), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " " + row.resource);
    ComPtr<IMessage> m;
    ASSERT_EQ(OpenMessage(row.resource, &m, row.options), S_OK) << halvx::testing::TakeErrorInfo().description;
    std::string reply;
    Query(m.Get(), "*IDN?\n", &reply);
    EXPECT_NE(reply.find(",HLX-120,"), std::string::npos) << reply;
    EXPECT_EQ(reply.back(), '\n');
    EXPECT_EQ(m->Clear(), S_OK);
    SHORT stb = -1;
    EXPECT_EQ(m->ReadSTB(&stb), S_OK) << halvx::testing::TakeErrorInfo().description;
    EXPECT_GE(stb, 0);
    EXPECT_LE(stb, 255);
    Query(m.Get(), "VOLT 12.5;VOLT?\n", &reply);
    EXPECT_DOUBLE_EQ(std::stod(reply), 12.5) << reply;
  }
}

TEST_F(Emulator, Vxi11TimeOutLeavesTheLinkUsable) {
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(Vxi11Resource(), &m, Vxi11Options()), S_OK);
  ASSERT_EQ(m->put_Timeout(200), S_OK);
  std::string reply;
  // Nothing was asked: the read can only time out.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadText(m.Get(), 256, &reply), VI_ERROR_TMO);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  ASSERT_EQ(m->put_Timeout(2000), S_OK);
  Query(m.Get(), "*IDN?\n", &reply);
  EXPECT_NE(reply.find(",HLX-120,"), std::string::npos) << reply;
}
#else
TEST(Emulator, Skipped) { GTEST_SKIP() << "halvx-sim is not part of this build"; }
#endif

}  // namespace
}  // namespace halvx::visa
