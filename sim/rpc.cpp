// XDR, record marking and RPC message handling for the emulator's VXI-11 and portmapper servers.
#include "sim/rpc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace halvx::sim {

bool XdrReader::U32(std::uint32_t& out) {
  if (data_.size() - pos_ < 4) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
  out = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
        std::uint32_t{p[3]};
  pos_ += 4;
  return true;
}

bool XdrReader::I32(std::int32_t& out) {
  std::uint32_t u = 0;
  if (!U32(u)) return false;
  out = static_cast<std::int32_t>(u);
  return true;
}

bool XdrReader::Opaque(std::string& out, std::size_t maxLength) {
  std::uint32_t length = 0;
  if (!U32(length) || length > maxLength) return false;
  std::size_t padded = (static_cast<std::size_t>(length) + 3) & ~std::size_t{3};
  if (data_.size() - pos_ < padded) return false;
  out.assign(data_.substr(pos_, length));
  pos_ += padded;
  return true;
}

void XdrWriter::U32(std::uint32_t value) {
  data_.push_back(static_cast<char>(value >> 24));
  data_.push_back(static_cast<char>(value >> 16));
  data_.push_back(static_cast<char>(value >> 8));
  data_.push_back(static_cast<char>(value));
}

void XdrWriter::Opaque(std::string_view data) {
  U32(static_cast<std::uint32_t>(data.size()));
  data_.append(data);
  data_.append((4 - data.size() % 4) % 4, '\0');
}

RpcParse ParseRpcCall(std::string_view message, RpcCall& call) {
  XdrReader r(message);
  std::uint32_t type = 0;
  std::uint32_t rpcVersion = 0;
  if (!r.U32(call.xid) || !r.U32(type) || type != rpc::kCall) return RpcParse::kGarbage;
  if (!r.U32(rpcVersion)) return RpcParse::kGarbage;
  if (rpcVersion != 2) return RpcParse::kWrongRpcVersion;
  if (!r.U32(call.prog) || !r.U32(call.vers) || !r.U32(call.proc)) return RpcParse::kGarbage;
  std::uint32_t flavor = 0;
  std::string body;
  if (!r.U32(flavor) || !r.Opaque(body, 400)) return RpcParse::kGarbage;  // credentials
  if (!r.U32(flavor) || !r.Opaque(body, 400)) return RpcParse::kGarbage;  // verifier
  call.args = r.Rest();
  return RpcParse::kOk;
}

std::string RpcAcceptedReply(std::uint32_t xid, std::uint32_t acceptStat, std::string_view body) {
  XdrWriter w;
  w.U32(xid);
  w.U32(rpc::kReply);
  w.U32(rpc::kMsgAccepted);
  w.U32(0);  // verifier AUTH_NONE
  w.U32(0);
  w.U32(acceptStat);
  return w.Data() + std::string(body);
}

std::string RpcVersionMismatchReply(std::uint32_t xid) {
  XdrWriter w;
  w.U32(xid);
  w.U32(rpc::kReply);
  w.U32(rpc::kMsgDenied);
  w.U32(rpc::kRpcMismatch);
  w.U32(2);
  w.U32(2);
  return w.Data();
}

std::string RecordMark(std::string_view payload) {
  XdrWriter w;
  w.U32(0x80000000u | static_cast<std::uint32_t>(payload.size()));
  return w.Data() + std::string(payload);
}

namespace {

// Reads exactly n bytes; kClosed on end of stream or error.
RecordResult ReadExact(int fd, char* out, std::size_t n, const StopSignal& stop) {
  std::size_t got = 0;
  while (got < n) {
    WaitResult w = WaitReadable(fd, -1, stop);
    if (w == WaitResult::kStopped) return RecordResult::kStopped;
    if (w != WaitResult::kReady) return RecordResult::kClosed;
    ssize_t r = recv(fd, out + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return RecordResult::kClosed;
    got += static_cast<std::size_t>(r);
  }
  return RecordResult::kOk;
}

}  // namespace

RecordResult ReadRecord(int fd, std::string& out, const StopSignal& stop) {
  out.clear();
  // Bounded: every fragment adds at least its header, and the total is capped.
  while (true) {
    unsigned char header[4];
    RecordResult r = ReadExact(fd, reinterpret_cast<char*>(header), 4, stop);
    if (r != RecordResult::kOk) return r;
    std::uint32_t mark = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                         (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
    std::size_t length = mark & 0x7FFFFFFFu;
    if (out.size() + length > rpc::kMaxRecord) return RecordResult::kTooLarge;
    std::size_t old = out.size();
    out.resize(old + length);
    if (length > 0) {
      r = ReadExact(fd, out.data() + old, length, stop);
      if (r != RecordResult::kOk) return r;
    }
    if (mark & 0x80000000u) return RecordResult::kOk;
  }
}

std::optional<std::string> RpcCallTcp(const std::string& address, std::uint16_t port,
                                      std::uint32_t prog, std::uint32_t vers, std::uint32_t proc,
                                      std::string_view args, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto left = [&] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return ms.count() < 0 ? 0 : static_cast<int>(ms.count());
  };
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return std::nullopt;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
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
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return fail();
  }
  static std::atomic<std::uint32_t> nextXid{0x48580000};
  std::uint32_t xid = ++nextXid;
  XdrWriter w;
  w.U32(xid);
  w.U32(rpc::kCall);
  w.U32(2);
  w.U32(prog);
  w.U32(vers);
  w.U32(proc);
  w.U32(0);  // AUTH_NONE credentials and verifier
  w.U32(0);
  w.U32(0);
  w.U32(0);
  std::string request = RecordMark(w.Data() + std::string(args));
  std::size_t sent = 0;
  while (sent < request.size()) {
    pollfd p = {fd, POLLOUT, 0};
    if (poll(&p, 1, left()) != 1) return fail();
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
      r.U32(mark);
      std::size_t length = mark & 0x7FFFFFFFu;
      if (length > rpc::kMaxRecord) return fail();
      if (pending.size() < 4 + length) break;
      reply += pending.substr(4, length);
      pending.erase(0, 4 + length);
      if (mark & 0x80000000u) {
        last = true;
        break;
      }
    }
  }
  close(fd);
  XdrReader r(reply);
  std::uint32_t rxid = 0, type = 0, stat = 0, flavor = 0, acceptStat = 0;
  std::string verifier;
  if (!r.U32(rxid) || rxid != xid || !r.U32(type) || type != rpc::kReply || !r.U32(stat) ||
      stat != rpc::kMsgAccepted || !r.U32(flavor) || !r.Opaque(verifier, 400) ||
      !r.U32(acceptStat) || acceptStat != rpc::kSuccess) {
    return std::nullopt;
  }
  return std::string(r.Rest());
}

}  // namespace halvx::sim
