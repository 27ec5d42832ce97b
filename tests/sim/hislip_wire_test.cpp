// halvx-sim's HiSLIP judged by an independent decoder: tshark captures one plain session on
// loopback (both channels' initialization, a query and its reply, maximum message size, lock,
// status query, device clear) and must decode every message as HiSLIP, with the fields we
// sent, and nothing malformed. Skips where tshark is missing or capturing is not allowed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "sim_process.h"
#include "support/loopback_capture.h"

namespace halvx::sim::test {
namespace {

using halvx::testing::CountLines;
using halvx::testing::Executable;
using halvx::testing::LoopbackCapture;
using halvx::testing::Output;

// One HiSLIP message as Read decodes it from the 16-byte header and the payload that follows.
struct Msg {
  std::uint8_t type = 0;
  std::uint8_t control = 0;
  std::uint32_t param = 0;
  std::string payload;
};

// One HiSLIP channel of the test's own: whole messages out, whole messages in (bounded waits).
class Channel {
 public:
  // Connects to the loopback port. On failure fd_ is -1, which Ok reports, and TCP_NODELAY is then
  // skipped. TCP_NODELAY disables Nagle coalescing so each small Send is not held back to merge
  // with the next one.
  explicit Channel(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
    int one = 1;
    if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Channel() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Send(std::uint8_t type, std::uint8_t control, std::uint32_t param,
            const std::string& payload = "") {
    // Header layout: "HS", a type byte, a control byte, the 4-byte parameter and the 8-byte
    // payload length, both most significant byte first. For example, parameter 0x02006874 goes out
    // as bytes 02 00 68 74.
    std::string m = "HS";
    m.push_back(static_cast<char>(type));
    m.push_back(static_cast<char>(control));
    for (int i = 3; i >= 0; --i) m.push_back(static_cast<char>(param >> (8 * i)));
    const std::uint64_t n = payload.size();
    for (int i = 7; i >= 0; --i) m.push_back(static_cast<char>(n >> (8 * i)));
    m += payload;
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE; a partial send also
    // counts as failure.
    return ::send(fd_, m.data(), m.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(m.size());
  }
  std::optional<Msg> Read() {
    std::string head;
    // Anything shorter than 16 bytes, or not starting with "HS", yields no message.
    if (!ReadExactly(16, head) || head.compare(0, 2, "HS") != 0) return std::nullopt;
    Msg m;
    auto byte = [&head](int i) { return static_cast<std::uint8_t>(head[i]); };
    m.type = byte(2);
    m.control = byte(3);
    for (int i = 4; i < 8; ++i) m.param = (m.param << 8) | byte(i);
    std::uint64_t n = 0;
    for (int i = 8; i < 16; ++i) n = (n << 8) | byte(i);
    // Payloads over 65536 bytes are refused before reading, which bounds how much a faulty reply
    // can make the test buffer.
    if (n > 65536 || !ReadExactly(static_cast<std::size_t>(n), m.payload)) return std::nullopt;
    return m;
  }
  bool Ok() const { return fd_ >= 0; }

 private:
  // Each wait is bounded by a 5-second poll. recv asks for at most the bytes still missing, so it
  // never consumes the start of the next message. A timeout, an error or a closed peer returns
  // false.
  bool ReadExactly(std::size_t n, std::string& out) {
    out.clear();
    while (out.size() < n) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 5000) != 1) return false;
      char buffer[4096];
      const ssize_t r = ::recv(fd_, buffer, std::min(sizeof buffer, n - out.size()), 0);
      if (r <= 0) return false;
      out.append(buffer, static_cast<std::size_t>(r));
    }
    return true;
  }
  int fd_ = -1;
};

TEST(SimHislipWire, TsharkDecodesAPlainSession) {
  if (!Executable("/usr/bin/tshark")) GTEST_SKIP() << "tshark is not installed";
  // The port the emulator listens on is read back from sim.Port.
  SimProcess sim({"--no-socket", "--hislip=0"}, {"hislip"});
  ASSERT_TRUE(sim.Ready()) << sim.Output();
  const std::string port = std::to_string(sim.Port("hislip"));

  char dir[] = "/tmp/halvx-hislip-wire-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, giving a fresh directory for the capture file.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/hislip.pcapng";
  {
    // The capture is filtered to the emulator's port and is scoped to this block, so it has
    // stopped before tshark reads the file below.
    LoopbackCapture capture(file, "tcp port " + port);
    if (!capture.Capturing()) {
      // The directory is removed before skipping, since nothing was captured into it.
      rmdir(dir);
      GTEST_SKIP() << "capturing on the loopback interface is not allowed here: "
                   << capture.Messages();
    }
    Channel sync(sim.Port("hislip"));
    ASSERT_TRUE(sync.Ok());
    ASSERT_TRUE(sync.Send(0, 0, 0x02006874, "hislip0"));  // Initialize, 2.0, vendor "ht"
    std::optional<Msg> init = sync.Read();
    ASSERT_TRUE(init && init->type == 1);
    Channel async(sim.Port("hislip"));
    // The second channel is initialized with the low 16 bits of the Initialize reply's parameter.
    ASSERT_TRUE(async.Send(17, 0, init->param & 0xFFFF));  // AsyncInitialize
    ASSERT_TRUE(async.Read().has_value());
    // The 8-byte payload 00 00 00 00 00 10 00 00 is 0x100000, which is 1048576.
    ASSERT_TRUE(async.Send(15, 0, 0, std::string("\0\0\0\0\0\x10\0\0", 8)));  // 1 MiB
    ASSERT_EQ(async.Read()->type, 16);
    ASSERT_TRUE(sync.Send(7, 0, 0xFFFFFF00, "*IDN?\n"));  // DataEnd
    std::optional<Msg> reply = sync.Read();
    ASSERT_TRUE(reply && reply->type == 7);
    // The reply must carry back the message id the query was sent with.
    EXPECT_EQ(reply->param, 0xFFFFFF00u);
    ASSERT_TRUE(async.Send(4, 1, 1000));  // AsyncLock, exclusive
    // Both the lock and, later, its release must be answered with control byte 1.
    EXPECT_EQ(async.Read()->control, 1);
    ASSERT_TRUE(async.Send(21, 1, 0xFFFFFF00));  // AsyncStatusQuery, RMT delivered
    EXPECT_EQ(async.Read()->type, 22);
    ASSERT_TRUE(async.Send(4, 0, 0xFFFFFF00));  // release
    EXPECT_EQ(async.Read()->control, 1);
    ASSERT_TRUE(async.Send(19, 0, 0));  // AsyncDeviceClear
    EXPECT_EQ(async.Read()->type, 23);
    ASSERT_TRUE(sync.Send(8, 0, 0));  // DeviceClearComplete
    EXPECT_EQ(sync.Read()->type, 9);
    capture.Stop();
  }
  // The port is chosen at run time, so -d tells tshark to decode it as HiSLIP.
  const std::string read = "tshark -r " + file + " -d tcp.port==" + port + ",hislip";
  // Any packet flagged malformed, or with expert info of warning severity or worse, is printed and
  // fails the test.
  const std::string bad =
      Output(read + " -Y '_ws.malformed || _ws.expert.severity >= \"warning\"' 2>/dev/null");
  EXPECT_TRUE(bad.empty()) << bad;
  // Every message, in order, each on a segment of its own.
  const std::string types = Output(read + " -Y hislip -T fields -e hislip.messagetype 2>/dev/null");
  // There are 18 types: each of the 9 messages sent above, each followed directly by its answer.
  EXPECT_EQ(types,
            "0x00\n0x01\n0x11\n0x12\n0x0f\n0x10\n0x07\n0x07\n0x04\n0x05\n0x15\n0x16\n"
            "0x04\n0x05\n0x13\n0x17\n0x08\n0x09\n")
      << types;
  const std::string init = Output(read +
                                  " -Y 'hislip.messagetype == 1' -T fields"
                                  " -e hislip.msgpara.servproto -e hislip.msgpara.sessionid"
                                  " 2>/dev/null");
  // Only the first tab-separated field, the server protocol version, is checked.
  EXPECT_EQ(init.substr(0, init.find('\t')), "0x0200") << init;
  // Filtering on the emulator's source port picks the reply, not the query that carries the same
  // id.
  const std::string reply = Output(read + " -Y 'hislip.messagetype == 7 && tcp.srcport == " + port +
                                   "' -T fields -e hislip.msgpara.messageid 2>/dev/null");
  EXPECT_EQ(reply, "0xffffff00\n") << reply;
  unlink(file.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace halvx::sim::test
