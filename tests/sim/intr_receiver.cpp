// The test controller's interrupt-channel server: plain sockets and poll, record marking and the
// XDR of an RPC call decoded by hand, every read with a deadline.
#include "intr_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace halvx::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

// Turns a deadline into a poll timeout in milliseconds. Once the deadline has passed it returns 0,
// so poll returns at once instead of waiting forever as it would for a negative timeout.
int MsLeft(Clock::time_point deadline) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return ms < 0 ? 0 : static_cast<int>(ms);
}

// Reads a big-endian (XDR) 32-bit word at offset `at`; the caller must make sure that at + 4 <=
// data.size(). The bytes 80 00 00 18, for example, give 0x80000018. Going through unsigned char
// keeps bytes of 0x80 and above from sign-extending into the higher bits.
std::uint32_t Word(const std::string& data, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// Appends `v` as four big-endian bytes, most significant first, the order that Word reads back.
void PutWord(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

// Resets the descriptor to -1 after closing it, so a later call on the same descriptor
// (CloseChannel, then the destructor) does nothing.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

// The address is zeroed, so sin_port is 0 and the kernel picks a free port; getsockname then reads
// that port back. If any step fails, listen_ ends at -1 and port_ stays 0, and every later wait
// returns false or nullopt.
IntrReceiver::IntrReceiver() {
  listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(kLoopbackAddress);
  socklen_t len = sizeof addr;
  if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_, 4) != 0 ||
      getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    CloseFd(listen_);
    return;
  }
  port_ = ntohs(addr.sin_port);
}

IntrReceiver::~IntrReceiver() {
  CloseFd(channel_);
  CloseFd(listen_);
}

// On a listening socket, POLLIN means that a connection is waiting in the backlog. A timeout, a
// poll error or a closed listener all give false.
bool IntrReceiver::ConnectionPending(int timeoutMs) {
  if (listen_ < 0) return false;
  pollfd p{listen_, POLLIN, 0};
  return poll(&p, 1, timeoutMs) == 1;
}

// Holds at most one channel. While one is open this returns true without looking at the listener,
// so a reconnect by the emulator shows only through ConnectionPending.
bool IntrReceiver::Accept(int timeoutMs) {
  if (channel_ >= 0) return true;
  if (!ConnectionPending(timeoutMs)) return false;
  channel_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  return channel_ >= 0;
}

// The deadline is taken before the accept wait, so the accept and the reads share the one
// `timeoutMs` budget. Each recv asks for no more than is still missing, which leaves the bytes of
// any following record in the socket. A timeout, a close by the peer or an error drops the bytes
// read so far.
std::optional<std::string> IntrReceiver::ReadBytes(std::size_t n, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (!Accept(timeoutMs)) return std::nullopt;
  std::string out;
  while (out.size() < n) {  // bounded by the deadline
    pollfd p{channel_, POLLIN, 0};
    if (poll(&p, 1, MsLeft(deadline)) != 1) return std::nullopt;
    char buffer[4096];
    ssize_t got = recv(channel_, buffer, std::min(sizeof buffer, n - out.size()), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

// Joins record-marking fragments. Each fragment starts with a 4-byte mark whose top bit flags the
// last fragment and whose low 31 bits give its length: 0x8000002C is a last fragment of 44 bytes.
// Every fragment shares one deadline.
std::optional<IntrReceiver::Call> IntrReceiver::NextCall(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string record;
  for (bool last = false; !last;) {  // bounded: every fragment is read before its deadline
    std::optional<std::string> mark = ReadBytes(4, MsLeft(deadline));
    if (!mark) return std::nullopt;
    std::uint32_t m = Word(*mark, 0);
    last = (m & 0x80000000u) != 0;
    std::size_t length = m & 0x7FFFFFFFu;
    if (length > 65536) return std::nullopt;  // not an interrupt call
    std::optional<std::string> body = ReadBytes(length, MsLeft(deadline));
    if (!body) return std::nullopt;
    record += *body;
  }
  Call c;
  // Forty bytes cover the six header words, the credential flavor and the credential length at
  // offset 28. A shorter record comes back with wellFormed false.
  if (record.size() < 40) return c;
  c.xid = Word(record, 0);
  c.type = Word(record, 4);
  c.rpcVersion = Word(record, 8);
  c.prog = Word(record, 12);
  c.vers = Word(record, 16);
  c.proc = Word(record, 20);
  c.credFlavor = Word(record, 24);
  // Opaque bodies are padded to a multiple of 4: a length of 5 rounds up to 8. With empty
  // credentials, `at` becomes 32, the verifier sits at 32 and 36, and the handle length at 40.
  std::size_t at = 28 + 4 + ((Word(record, 28) + 3) & ~3u);  // credentials' body
  if (record.size() < at + 8) return c;
  c.verfFlavor = Word(record, at);
  at += 4 + 4 + ((Word(record, at + 4) + 3) & ~3u);  // verifier's body
  if (record.size() < at + 4) return c;
  std::uint32_t length = Word(record, at);
  // Widening to size_t before adding 3 keeps a length near 2^32 from wrapping to a small value.
  std::size_t padded = (static_cast<std::size_t>(length) + 3) & ~std::size_t{3};
  // The record must end exactly after the padded handle, so trailing bytes or a short handle leave
  // wellFormed false. The handle itself leaves out the padding.
  if (record.size() != at + 4 + padded) return c;
  c.handle = record.substr(at + 4, length);
  c.wellFormed = true;
  return c;
}

// One last-fragment record of 24 bytes (six words). MSG_NOSIGNAL makes a closed channel give false
// instead of SIGPIPE; with no channel accepted, nothing is sent.
bool IntrReceiver::Reply(std::uint32_t xid) {
  std::string reply;
  PutWord(reply, 0x80000000u | 24);
  PutWord(reply, xid);
  PutWord(reply, 1);  // REPLY
  PutWord(reply, 0);  // MSG_ACCEPTED
  PutWord(reply, 0);  // verifier AUTH_NONE, empty
  PutWord(reply, 0);
  PutWord(reply, 0);  // SUCCESS, and a void result
  return channel_ >= 0 && send(channel_, reply.data(), reply.size(), MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(reply.size());
}

// Reads and throws away data until recv returns 0 (an orderly close) or fails with anything but
// EINTR. Reaching the deadline, or having no channel, gives false. The descriptor itself stays
// open.
bool IntrReceiver::ClosedByPeer(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (!Accept(timeoutMs)) return false;
  while (true) {  // bounded by the deadline
    pollfd p{channel_, POLLIN, 0};
    if (poll(&p, 1, MsLeft(deadline)) != 1) return false;
    char buffer[4096];
    ssize_t got = recv(channel_, buffer, sizeof buffer, 0);
    if (got == 0) return true;
    if (got < 0 && errno != EINTR) return true;  // reset
  }
}

// Afterwards, Accept takes the next pending connection as a new channel.
void IntrReceiver::CloseChannel() { CloseFd(channel_); }

// Afterwards, ConnectionPending and any Accept without an open channel fail at once.
void IntrReceiver::CloseListener() { CloseFd(listen_); }

}  // namespace halvx::sim::test
