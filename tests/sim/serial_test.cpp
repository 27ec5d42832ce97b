// The real halvx-sim process over its serial pseudo-terminal: the READY line's device, raw
// newline-terminated exchanges, the optional symbolic link, and clients that come and go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "sim_process.h"

namespace halvx::sim::test {
namespace {

// Test client for the emulator's pseudo-terminal: it opens the device raw at 9600 baud and
// exchanges newline-terminated messages.
class SerialPort {
 public:
  explicit SerialPort(const std::string& path) {
    // O_NOCTTY stops the terminal from becoming the test's controlling terminal. On failure fd_
    // stays negative, which Open() reports.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    termios tio;
    tcgetattr(fd_, &tio);
    // Raw mode turns off echo and line editing, so only the emulator's reply is read back.
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(fd_, TCSANOW, &tio);
  }
  ~SerialPort() {
    if (fd_ >= 0) close(fd_);
  }
  bool Open() const { return fd_ >= 0; }
  // Returns nullopt on a short write, a timeout or a failed read. Otherwise it returns the line
  // without its newline, read one byte at a time so nothing after the newline is consumed.
  std::optional<std::string> Query(const std::string& message, int timeoutMs = 5000) {
    std::string out = message + "\n";
    if (write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return {};
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {  // bounded by the deadline
      // The time left is recomputed on each pass, so the total wait never exceeds timeoutMs.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p = {fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return {};
      char c = 0;
      if (read(fd_, &c, 1) != 1) return {};
      if (c == '\n') return line;
      line.push_back(c);
    }
  }
  void Send(const std::string& message) {
    std::string out = message + "\n";
    ssize_t n = write(fd_, out.data(), out.size());
    (void)n;
  }

 private:
  int fd_ = -1;
};

TEST(SimSerial, PseudoTerminalSpeaksScpi) {
  // The process id in the link name keeps concurrent runs apart.
  std::string link = ::testing::TempDir() + "halvx-sim-serial-" + std::to_string(getpid());
  std::string device;
  {
    SimProcess sim({"--no-socket", "--serial=" + link}, {"serial"});
    ASSERT_TRUE(sim.Ready()) << sim.Output();
    device = sim.Where("serial");
    // READY must report a /dev/pts/ device, and the link must point at that same device.
    EXPECT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(device, target);
    {
      SerialPort port(device);
      ASSERT_TRUE(port.Open());
      EXPECT_EQ(port.Query("*IDN?").value_or("").substr(0, 16), "Tarnell,HLX-120,");
      port.Send("VOLT 3.25");
      EXPECT_EQ(port.Query("VOLT?"), "3.25");
      // BOGUS raises -113 and the rest of the message is skipped, so no reply arrives within 300
      // ms. The next query then reads the queued error.
      EXPECT_EQ(port.Query("BOGUS;:SYST:ERR?", 300), std::nullopt);  // the error ends the message
      EXPECT_EQ(port.Query("SYST:ERR?"), "-113,\"Undefined header\"");
    }
    {
      SerialPort again(link);  // a second client, through the link
      ASSERT_TRUE(again.Open());
      // A carriage return before the newline is accepted.
      EXPECT_EQ(again.Query("VOLT?\r"), "3.25");
      again.Send("SIM:FAULT:NOR ON,1");
      // After the SIM:FAULT:NOR command, VOLT? gets no reply within 300 ms, while *OPC? still
      // answers.
      EXPECT_EQ(again.Query("VOLT?", 300), std::nullopt);
      EXPECT_EQ(again.Query("*OPC?"), "1");
    }
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
  }
  struct stat st;
  EXPECT_NE(lstat(link.c_str(), &st), 0);  // the link is removed at the stop
}

TEST(SimSerial, AllTransportsAtOnceShareOneInstrument) {
  // Port 0 leaves the port choice to the system, and the port is read back from the READY line. A
  // setting made over TCP and read over serial shows that both reach one instrument state.
  SimProcess sim({"--port=0", "--vxi11", "--portmapper=none", "--serial"},
                 {"socket", "vxi11", "serial"});
  ASSERT_TRUE(sim.Ready()) << sim.Output();
  LineClient tcp(sim.Port("socket"));
  EXPECT_EQ(tcp.Query("VOLT 9;*OPC?"), "1");
  SerialPort port(sim.Where("serial"));
  EXPECT_EQ(port.Query("VOLT?"), "9");
  EXPECT_EQ(sim.Stop(SIGINT), 0);
}

}  // namespace
}  // namespace halvx::sim::test
