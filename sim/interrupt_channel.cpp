// The interrupt channel's connection and its sender thread: queued device_intr_srq calls sent
// without waiting for replies, replies drained, a gone controller noticed and the channel closed.
#include "sim/interrupt_channel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "sim/rpc.h"
#include "sim/rpc_client.h"
#include "sim/vxi11_protocol.h"

namespace halvx::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps a passed deadline to zero, so poll returns at once instead of receiving a negative
// timeout, which would wait indefinitely; a deadline 20 ms ago gives 0.
int MsUntil(Clock::time_point deadline) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return ms < 0 ? 0 : static_cast<int>(ms);
}

std::string AddressText(std::uint32_t address, std::uint16_t port) {
  in_addr a{htonl(address)};
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &a, text, sizeof text);
  return std::string(text) + ":" + std::to_string(port);
}

// A non-blocking TCP connection to address:port within the time-out; -1 and the reason else.
int Connect(std::uint32_t address, std::uint16_t port, std::string* error) {
  // Returns -1 so each failure path can return it directly; `error` may be null, and then only -1
  // reports the failure.
  auto failed = [error](const char* what, int err) {
    if (error) *error = std::string(what) + ": " + std::strerror(err);
    return -1;
  };
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return failed("socket", errno);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(address);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) {
      int err = errno;
      close(fd);
      return failed("connect", err);
    }
    // The socket is non-blocking, so the connect finishes in the background: writability within
    // kConnectTimeoutMs means it ended, and SO_ERROR says how (for example ECONNREFUSED); any poll
    // result other than 1 counts as ETIMEDOUT.
    pollfd p = {fd, POLLOUT, 0};
    int n = poll(&p, 1, InterruptChannel::kConnectTimeoutMs);
    int err = n == 1 ? 0 : ETIMEDOUT;
    socklen_t len = sizeof err;
    if (n == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) {
      close(fd);
      return failed("connect", err);
    }
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // each call goes out at once
  return fd;
}

}  // namespace

std::unique_ptr<InterruptChannel> InterruptChannel::Open(const Target& target,
                                                         FaultInjector& faults,
                                                         const StopSignal& stop, const Log& log,
                                                         std::string* error) {
  int fd = Connect(target.address, target.port, error);
  if (fd < 0) return nullptr;
  log.Traffic("intr", "--", "connected to " + AddressText(target.address, target.port));
  return std::unique_ptr<InterruptChannel>(new InterruptChannel(fd, target, faults, stop, log));
}

InterruptChannel::InterruptChannel(int fd, const Target& target, FaultInjector& faults,
                                   const StopSignal& stop, const Log& log)
    : fd_(fd),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      target_(target),
      faults_(faults),
      stop_(stop),
      log_(log) {
  // Post then returns false at once, and Close skips the join because sender_ was never started.
  if (wake_ < 0) {
    alive_ = false;  // without a way to wake the sender, there is no sender
    return;
  }
  sender_ = std::thread([this] { Run(); });
}

// Close joins the sender first, so the descriptors are closed only once no thread uses them.
InterruptChannel::~InterruptChannel() {
  Close();
  CloseFd(fd_);
  CloseFd(wake_);
}

// The lock covers only the queue; the wake-up is written after it is released. With kMaxQueued at
// 256, the 257th pending handle is the one refused.
bool InterruptChannel::Post(std::string_view handle) {
  {
    std::lock_guard lock(mutex_);
    if (closing_ || !alive_) return false;
    if (queue_.size() >= kMaxQueued) {
      log_.Warn("interrupt channel: the controller does not keep up; a service request is lost");
      return false;
    }
    queue_.emplace_back(handle);
  }
  // The eventfd adds up its writes, and one read in Run resets it, so several quick Posts cost the
  // sender a single wake-up.
  std::uint64_t one = 1;
  ssize_t n = write(wake_, &one, sizeof one);
  (void)n;  // an eventfd only fails to count past its maximum, which is still a wake-up
  return true;
}

bool InterruptChannel::Alive() const {
  {
    std::lock_guard lock(mutex_);
    if (!alive_) return false;
  }
  // The sender sees a closed or reset connection when it next wakes; a look answers now.
  char byte = 0;
  // MSG_PEEK leaves the byte for Drain. A result of 0 is the peer's orderly close; EAGAIN means
  // the connection is open with nothing to read.
  ssize_t n = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

void InterruptChannel::Close() {
  {
    // Run checks closing_ at the top of each turn, so the flag must be set before the wake-up that
    // makes it look.
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  if (wake_ >= 0) {
    std::uint64_t one = 1;
    ssize_t n = write(wake_, &one, sizeof one);
    (void)n;
  }
  if (sender_.joinable()) sender_.join();
}

// scan_ keeps its state between calls, so a mark or body split across two recv results is still
// read correctly. For example, mark bytes 80 00 00 1C give a last fragment of 28 bytes.
void InterruptChannel::Drain(std::string_view bytes) {
  // Record marking, byte by byte through the marks and in runs through the bodies; only the
  // first eight bytes of each record (xid and message type) are kept.
  while (!bytes.empty()) {
    if (scan_.markBytes < 4) {
      scan_.mark = (scan_.mark << 8) | static_cast<unsigned char>(bytes.front());
      bytes.remove_prefix(1);
      if (++scan_.markBytes < 4) continue;
      scan_.fragmentLeft = scan_.mark & ~rpc::kLastFragment;
      scan_.lastFragment = (scan_.mark & rpc::kLastFragment) != 0;
    } else {
      std::size_t n = std::min<std::size_t>(scan_.fragmentLeft, bytes.size());
      // A record's head never grows past eight bytes, even when its fragments arrive over several
      // calls.
      std::size_t keep = std::min(n, 8 - std::min<std::size_t>(8, scan_.head.size()));
      scan_.head.append(bytes.substr(0, keep));
      bytes.remove_prefix(n);
      scan_.fragmentLeft -= static_cast<std::uint32_t>(n);
    }
    if (scan_.markBytes < 4 || scan_.fragmentLeft > 0) continue;
    scan_.markBytes = 0;
    scan_.mark = 0;
    // A fragment that is not the record's last keeps `head`, and the next mark starts the
    // following fragment of the same record.
    if (!scan_.lastFragment) continue;
    XdrReader r(scan_.head);
    std::uint32_t xid = 0;
    std::uint32_t type = 0;
    // A record shorter than eight bytes fails the reads and is skipped, just like a call.
    bool reply =
        r.U32(xid) && r.U32(type) && type == static_cast<std::uint32_t>(rpc::MessageType::kReply);
    scan_.head.clear();
    if (!reply) continue;
    if (awaiting_ && xid == awaitedXid_) {
      awaiting_ = false;
      log_.Traffic("intr", "<-", "reply to device_intr_srq");
    } else {
      log_.Traffic("intr", "<-", "reply dropped (device_intr_srq is one-way)");
    }
  }
}

void InterruptChannel::Run() {
  std::string out;  // the call being sent, with its record mark
  std::size_t sent = 0;
  Clock::time_point sendDeadline{};
  Clock::time_point awaitDeadline{};
  int awaitMs = 0;
  const char* gone = nullptr;  // why the controller is considered gone
  while (gone == nullptr) {
    std::optional<std::string> next;
    {
      std::lock_guard lock(mutex_);
      if (closing_) break;
      // Only one call is in flight at a time. The next handle is taken only when the previous call
      // is fully sent and no reply is still awaited.
      if (out.empty() && !awaiting_ && !queue_.empty()) {
        next = std::move(queue_.front());
        queue_.pop_front();
      }
    }
    if (next) {
      const std::string& handle = *next;
      InterruptPlan plan = faults_.PlanInterrupt();
      std::uint32_t xid = NextRpcXid();
      std::string call = RpcCallMessage(xid, target_.prog, target_.vers, vxi11::kDeviceIntrSrq,
                                        vxi11::EncodeSrqParms(handle));
      out = RecordMark(call);
      if (plan.longMark) {  // the length claims four bytes that never come
        XdrWriter mark;
        // The mark claims four more bytes than the body holds, so a controller that trusts it
        // waits for the rest.
        mark.U32(rpc::kLastFragment | static_cast<std::uint32_t>(call.size() + 4));
        out.replace(0, 4, mark.Data());
      }
      sent = 0;
      sendDeadline = Clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
      // awaitDeadline is set only once the last byte has gone (see below), so the reply wait
      // counts from the end of sending.
      awaiting_ = plan.awaitReplyMs > 0;
      awaitedXid_ = xid;
      awaitMs = plan.awaitReplyMs;
      log_.Traffic("intr", "->",
                   "device_intr_srq handle " + handle +
                       (plan.longMark ? " (record mark 4 too long)" : "") +
                       (plan.awaitReplyMs > 0 ? " (awaiting a reply)" : ""));
    }
    // When idle, poll waits without a time-out until a wake-up, the stop signal or input;
    // otherwise it waits until whichever deadline applies.
    int timeout = -1;
    if (!out.empty()) timeout = MsUntil(sendDeadline);
    if (awaiting_ && out.empty()) timeout = MsUntil(awaitDeadline);
    short events = POLLIN;
    if (!out.empty()) events |= POLLOUT;
    pollfd fds[3] = {{wake_, POLLIN, 0}, {stop_.Fd(), POLLIN, 0}, {fd_, events, 0}};
    int n = poll(fds, 3, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      gone = "poll failed";
      break;
    }
    // Stopping leaves `gone` null, so no "closed" line is logged.
    if (fds[1].revents != 0) break;  // the emulator stops
    if (fds[0].revents != 0) {
      // Draining the eventfd clears its readability; if it were left unread, poll would return at
      // once on every turn.
      std::uint64_t count = 0;
      ssize_t r = read(wake_, &count, sizeof count);
      (void)r;
    }
    // POLLHUP and POLLERR are passed to recv, which reports them as 0 or as an error.
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      ssize_t r = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (r == 0) {
        gone = "the controller closed the interrupt channel";
      } else if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        gone = "the interrupt channel failed";
      } else if (r > 0) {
        Drain(std::string_view(buffer, static_cast<std::size_t>(r)));
      }
    }
    if (gone == nullptr && !out.empty() && (fds[2].revents & POLLOUT)) {
      ssize_t r = send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (r > 0) {
        sent += static_cast<std::size_t>(r);
        if (sent == out.size()) {
          out.clear();
          awaitDeadline = Clock::now() + std::chrono::milliseconds(awaitMs);
        }
      } else if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        gone = "the interrupt channel failed";
      }
    }
    // The send deadline runs from when the call was taken from the queue; with kSendTimeoutMs at
    // 5000, a call still unsent after 5 s ends the channel.
    if (gone == nullptr && !out.empty() && Clock::now() >= sendDeadline) {
      gone = "the controller does not read the interrupt channel";
    }
    if (awaiting_ && out.empty() && Clock::now() >= awaitDeadline) {
      awaiting_ = false;
      log_.Traffic("intr", "--", "no reply to device_intr_srq; going on");
    }
  }
  if (gone != nullptr) log_.Traffic("intr", "--", std::string("closed: ") + gone);
  // shutdown rather than close: fd_ stays a valid descriptor for Alive's recv until the destructor
  // closes it.
  shutdown(fd_, SHUT_RDWR);
  std::lock_guard lock(mutex_);
  // Once this flag is set and the queue is cleared, Post returns false and Alive reports the
  // channel gone.
  alive_ = false;
  queue_.clear();
}

}  // namespace halvx::sim
