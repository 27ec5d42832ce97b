// The HiSLIP client against a scripted instrument of the test's own that misbehaves where the
// emulator never does: replies under a stale message id, a payload length far beyond anything
// allocatable, bytes that are no HiSLIP, a close in the middle of a reply. Each ends in a clear
// failure or the right reply, never a crash, a hang or a huge allocation.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/visa/hislip_message.h"
#include "platform/visa/hislip_transport.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/visa_status.h"

namespace halvx::visa {
namespace {

using namespace hislip;

// Reads exactly n bytes within a second; false on close or time-out.
bool ReadAll(int fd, std::uint8_t* data, std::size_t n) {
  // recv may return fewer bytes than asked for, so the loop continues until n bytes arrive. Each
  // wait is at most 1000 ms.
  std::size_t got = 0;
  while (got < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) != 1) return false;
    const ssize_t r = ::recv(fd, data + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool ReadMessage(int fd, Header* h, std::string* payload) {
  std::uint8_t head[kHeaderSize];
  // Payloads over 65536 bytes are refused, so a bad length from the client never makes the
  // scripted side allocate.
  if (!ReadAll(fd, head, sizeof head) || !DecodeHeader(head, h) || h->length > 65536) return false;
  payload->resize(h->length);
  return ReadAll(fd, reinterpret_cast<std::uint8_t*>(payload->data()), payload->size());
}

void SendMessage(int fd, Header h, std::string_view payload) {
  // A nonzero length in h is sent as given, which lets a case claim a length that differs from the
  // bytes that follow. Zero means the payload's real size.
  h.length = h.length ? h.length : payload.size();
  std::uint8_t head[kHeaderSize];
  EncodeHeader(h, head);
  std::string bytes(reinterpret_cast<char*>(head), sizeof head);
  bytes += payload;
  (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// One scripted instrument: initializes both channels, then answers each DataEnd with answer().
class ScriptedInstrument {
 public:
  using Answer = std::function<void(int syncFd, const Header& query)>;
  // Binds to loopback with port 0 and reads back the port that was assigned. If any step fails,
  // port_ stays 0 and no thread starts; the test catches that with ASSERT_NE.
  explicit ScriptedInstrument(Answer answer) : answer_(std::move(answer)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // join waits for Serve to finish; each of Serve's waits ends within a bounded poll time-out.
  ~ScriptedInstrument() {
    ::shutdown(listen_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listen_);
  }
  std::uint16_t Port() const { return port_; }

 private:
  // Waits at most 3 seconds for a client, and returns -1 when none comes.
  int Accept() {
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, 3000) != 1) return -1;
    return ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  void Serve() {
    // The synchronous channel is accepted and initialized first, then the asynchronous one. The
    // async channel gets fixed replies to its initialize and maximum-message-size requests before
    // queries are served.
    const int sync = Accept();
    if (sync < 0) return;
    Header h;
    std::string payload;
    if (ReadMessage(sync, &h, &payload)) SendMessage(sync, MakeHeader(Type::kInitializeResponse, 0, 0x01000007), "");
    const int async = Accept();
    if (async >= 0 && ReadMessage(async, &h, &payload)) {
      SendMessage(async, MakeHeader(Type::kAsyncInitializeResponse, 0, 0x5858), "");
      if (ReadMessage(async, &h, &payload))
        SendMessage(async, MakeHeader(Type::kAsyncMaximumMessageSizeResponse, 0, 0),
                    std::string("\0\0\0\0\0\x10\0\0", 8));
    }
    // Bounded: a few exchanges, each within the read's second.
    for (int i = 0; i < 8 && ReadMessage(sync, &h, &payload); ++i)
      if (Is(h, Type::kDataEnd)) answer_(sync, h);
    ::close(sync);
    // The async socket exists only if the second accept succeeded.
    if (async >= 0) ::close(async);
  }

  // Called on the Serve thread, once for each DataEnd the client sends, with the query's header.
  Answer answer_;
  int listen_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

struct Outcome {
  HRESULT status = S_OK;
  std::string reply;
  std::string detail;
};

// Opens with a 2000 ms open time-out and a 500 ms I/O time-out, writes "Q?\n" with END, and reads
// once into 64 bytes. The first failing step's status and detail are returned. The reply keeps
// whatever bytes the read delivered, even when it failed.
Outcome QueryOnce(std::uint16_t port) {
  ResourceName name;
  std::string error;
  EXPECT_EQ(ParseResourceName("TCPIP::127.0.0.1::hislip0," + std::to_string(port) + "::INSTR", &name, &error), S_OK);
  HislipTransport t;
  IoSettings io;
  io.timeoutMs = 500;
  t.SetIoSettings(io);
  Outcome o;
  o.status = t.Open(name, TransportOptions{}, 2000, false, &o.detail);
  if (FAILED(o.status)) return o;
  std::size_t n = 0;
  o.status = t.Write({reinterpret_cast<const std::uint8_t*>("Q?\n"), 3}, true, &n, &o.detail);
  if (FAILED(o.status)) return o;
  std::uint8_t buffer[64];
  unsigned reason = 0;
  o.status = t.Read(buffer, &n, &reason, &o.detail);
  o.reply.assign(reinterpret_cast<char*>(buffer), n);
  return o;
}

// Each case gets a fresh instrument. A mentions of "" is found at position 0 of any string, so
// those cases put no demand on the detail.
TEST(HislipHostile, EachMisbehaviourEndsInTheRightReplyOrAClearFailure) {
  struct Case {
    const char* label;
    ScriptedInstrument::Answer answer;
    HRESULT status;
    const char* reply;
    const char* mentions;
  };
  const Case cases[] = {
      {"a stale id first, then the reply",
       [](int fd, const Header& q) {
         // parameter - 2 is the id of an earlier message. The client must drop that reply and keep
         // waiting for the one carrying its own id.
         SendMessage(fd, MakeHeader(Type::kDataEnd, 0, q.parameter - 2), "old\n");
         SendMessage(fd, MakeHeader(Type::kDataEnd, 0, q.parameter), "new\n");
       },
       S_OK, "new\n", ""},
      {"a payload length of 2^63",
       [](int fd, const Header& q) {
         // The header claims 2^63 bytes but only one follows; the client must refuse on the length
         // alone.
         Header h = MakeHeader(Type::kDataEnd, 0, q.parameter, 1ull << 63);
         SendMessage(fd, h, "x");
       },
       VI_ERROR_IO, "", "over the"},
      {"a payload just over our limit",
       [](int fd, const Header& q) {
         // One Data message of 1 << 20 bytes, which the case label describes as just over the
         // client's limit.
         SendMessage(fd, MakeHeader(Type::kData, 0, q.parameter), std::string((1u << 20), 'x'));
       },
       VI_ERROR_IO, "", "over the"},
      {"bytes that are no HiSLIP",
       [](int fd, const Header&) { (void)::send(fd, "garbage garbage!", 16, MSG_NOSIGNAL); }, VI_ERROR_IO, "",
       "not HiSLIP"},
      {"a close in the middle of the reply",
       [](int fd, const Header& q) {
         // The connection is shut down after "part", so the client sees a close in the middle of
         // its reply.
         SendMessage(fd, MakeHeader(Type::kData, 0, q.parameter), "part");
         ::shutdown(fd, SHUT_RDWR);
       },
       VI_ERROR_IO, "part", "closed"},  // what came is counted, and the read fails
      {"an Error instead of the reply",
       [](int fd, const Header&) { SendMessage(fd, MakeHeader(Type::kError, 1, 0), "what?"); }, VI_ERROR_IO, "",
       "unrecognized message type"},
      {"a vendor-specific message, then the reply",
       [](int fd, const Header& q) {
         // Type 200 is not among the named types. The client must skip it and still deliver the
         // DataEnd that follows.
         SendMessage(fd, MakeHeader(static_cast<Type>(200), 9, 9), "vendor");
         SendMessage(fd, MakeHeader(Type::kDataEnd, 0, q.parameter), "ok\n");
       },
       S_OK, "ok\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptedInstrument instrument(c.answer);
    ASSERT_NE(instrument.Port(), 0);
    const Outcome o = QueryOnce(instrument.Port());
    EXPECT_EQ(o.status, c.status) << o.detail;
    EXPECT_EQ(o.reply, c.reply);
    EXPECT_NE(o.detail.find(c.mentions), std::string::npos) << o.detail;
  }
}

}  // namespace
}  // namespace halvx::visa
