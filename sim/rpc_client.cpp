// The emulator's RPC client: one call per TCP connection, bounded by a deadline throughout.
#include "sim/rpc_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "sim/rpc.h"

namespace halvx::sim {

// The first call returns one above the starting value; the atomic increment keeps concurrent
// callers from getting the same xid, and the counter wraps after 2^32 calls.
std::uint32_t NextRpcXid() {
  static std::atomic<std::uint32_t> nextXid{0x48580000};
  return ++nextXid;
}

std::string RpcCallMessage(std::uint32_t xid, std::uint32_t prog, std::uint32_t vers,
                           std::uint32_t proc, std::string_view args) {
  XdrWriter w;
  w.U32(xid);
  w.U32(static_cast<std::uint32_t>(rpc::MessageType::kCall));
  w.U32(rpc::kVersion);
  w.U32(prog);
  w.U32(vers);
  w.U32(proc);
  // Four zero words: credential flavor and length, then verifier flavor and length.
  w.U32(0);  // AUTH_NONE credentials and verifier
  w.U32(0);
  w.U32(0);
  w.U32(0);
  return w.Data() + std::string(args);
}

std::optional<std::string> RpcCallTcp(const std::string& address, std::uint16_t port,
                                      std::uint32_t prog, std::uint32_t vers, std::uint32_t proc,
                                      std::string_view args, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers connect, send and receive together; left() clamps to 0, because a negative
  // poll timeout would mean waiting forever.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto left = [&] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return ms.count() < 0 ? 0 : static_cast<int>(ms.count());
  };
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // Only dotted IPv4 addresses parse; a host name fails here.
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return std::nullopt;
  // Non-blocking, so that connect and every transfer can be bounded by poll.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  // Every failure after socket() returns through here, so the descriptor is always closed.
  auto fail = [&fd]() -> std::optional<std::string> {
    close(fd);
    return std::nullopt;
  };
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return fail();
    pollfd p = {fd, POLLOUT, 0};
    if (poll(&p, 1, left()) != 1) return fail();
    int err = 0;
    socklen_t len = sizeof err;
    // After EINPROGRESS, writability alone does not mean success; SO_ERROR tells whether the
    // connection was made.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return fail();
  }
  std::uint32_t xid = NextRpcXid();
  std::string request = RecordMark(RpcCallMessage(xid, prog, vers, proc, args));
  std::size_t sent = 0;
  while (sent < request.size()) {
    pollfd p = {fd, POLLOUT, 0};
    if (poll(&p, 1, left()) != 1) return fail();
    // MSG_NOSIGNAL makes a closed peer an error return rather than SIGPIPE.
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return fail();
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  bool last = false;
  std::string pending;
  while (!last) {  // bounded by the deadline and the record cap
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, left()) != 1) return fail();
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return fail();
    pending.append(buf, static_cast<std::size_t>(n));
    while (pending.size() >= 4) {
      XdrReader r(pending);
      std::uint32_t mark = 0;
      (void)r.U32(mark);  // cannot fail: the loop condition guarantees its four bytes
      std::size_t length = mark & ~rpc::kLastFragment;
      // The cap is checked as soon as a fragment's header arrives, before its bytes, so an
      // oversized announcement aborts early.
      if (reply.size() + length > rpc::kMaxRecord) return fail();
      // The fragment is incomplete; the outer loop receives more.
      if (pending.size() < 4 + length) break;
      reply += pending.substr(4, length);
      pending.erase(0, 4 + length);
      if (mark & rpc::kLastFragment) {
        last = true;
        break;
      }
    }
  }
  close(fd);
  XdrReader r(reply);
  std::uint32_t rxid = 0, type = 0, stat = 0, flavor = 0, acceptStat = 0;
  std::string verifier;
  // Only an accepted, successful reply to this xid counts: denied replies, PROG_MISMATCH and other
  // statuses all give nullopt. The verifier is skipped, capped at 400 bytes.
  if (!r.U32(rxid) || rxid != xid || !r.U32(type) ||
      type != static_cast<std::uint32_t>(rpc::MessageType::kReply) || !r.U32(stat) ||
      stat != static_cast<std::uint32_t>(rpc::ReplyStatus::kAccepted) || !r.U32(flavor) ||
      !r.Opaque(verifier, 400) || !r.U32(acceptStat) ||
      acceptStat != static_cast<std::uint32_t>(rpc::AcceptStatus::kSuccess)) {
    return std::nullopt;
  }
  // What follows the accept status is the procedure's encoded result.
  return std::string(r.Rest());
}

}  // namespace halvx::sim
