// The misbehaving VXI-11 server: one thread serving one connection at a time (portmapper calls
// and the core channel alike), an instrument that answers "R:" + each query, and the armed fault.
#include "reliability/hostile_vxi11_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/visa/vxi11_protocol.h"

namespace halvx::reliability {

using namespace visa::vxi11;

namespace {

// Offered to the client in create_link as the most bytes one device_write may carry; it also sizes
// the buffer device_write data is decoded into.
constexpr std::uint32_t kMaxLinkRecv = 1024;
constexpr int kFloodReplies = 200;

// Four bytes in network order, the unit of every XDR and record-mark field built by hand here;
// Word(1) gives 00 00 00 01.
std::string Word(std::uint32_t v) {
  const std::uint32_t be = htonl(v);
  return std::string(reinterpret_cast<const char*>(&be), 4);
}

// Runs an XDR routine into a 4096-byte stack buffer and returns the bytes it used, or an empty
// string when encoding fails.
template <class T>
std::string Encode(bool_t (*routine)(XDR*, T*), T* value) {
  char buffer[4096];
  XDR x;
  xdrmem_create(&x, buffer, sizeof buffer, XDR_ENCODE);
  const bool ok = routine(&x, value) != 0;
  const u_int n = xdr_getpos(&x);
  xdr_destroy(&x);
  return ok ? std::string(buffer, n) : std::string();
}

// Loops over partial sends; MSG_NOSIGNAL turns a peer that has gone into a false return rather
// than SIGPIPE. With MSG_DONTWAIT in flags a full socket buffer also ends it with false.
bool SendAll(int fd, const std::string& data, int flags = 0) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | flags);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The same reply under another transaction id.
std::string WithXid(std::string reply, std::uint32_t xid) {
  // The transaction id is the first word of every reply Reply builds.
  reply.replace(0, 4, Word(xid));
  return reply;
}

}  // namespace

// State that lives only as long as one accepted socket: the links created on it, keyed by link id,
// and an answer held back by kLateReply.
struct HostileVxi11Server::Connection {
  struct Link {
    std::string input;
    std::string output;
  };
  std::map<std::int32_t, Link> links;
  std::string late;  // a held answer, sent before the next one
};

// On any failure the constructor returns early with no thread and Port() still 0. Binding port 0
// lets the kernel choose; getsockname then reads the port actually bound.
HostileVxi11Server::HostileVxi11Server(std::uint16_t port) {
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) return;
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  socklen_t len = sizeof a;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listenFd_, 8) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return;
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Run(); });
}

// The byte on the stop pipe wakes every wait the server thread can be in (accept, a read, a
// dribble delay); the join comes before the close so the thread never polls a closed descriptor.
HostileVxi11Server::~HostileVxi11Server() {
  if (stopPipe_[1] >= 0) (void)!::write(stopPipe_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  for (int fd : {listenFd_, stopPipe_[0], stopPipe_[1]})
    if (fd >= 0) ::close(fd);
}

// Replaces whatever fault was armed before; Answer counts skip down and disarms the fault once
// played.
void HostileVxi11Server::Arm(RpcFault fault, std::uint32_t procedure, std::function<void()> onFault, int skip) {
  std::lock_guard g(mutex_);
  fault_ = fault;
  faultSkip_ = skip;
  faultProcedure_ = procedure;
  onFault_ = std::move(onFault);
}

void HostileVxi11Server::SetFragmentSize(std::size_t bytes) {
  std::lock_guard g(mutex_);
  fragmentSize_ = bytes;
}

void HostileVxi11Server::SetDribble(std::size_t bytes, int delayMs) {
  std::lock_guard g(mutex_);
  dribbleBytes_ = bytes;
  dribbleDelayMs_ = delayMs;
}

int HostileVxi11Server::CoreConnections() {
  std::lock_guard g(mutex_);
  return coreConnections_;
}
int HostileVxi11Server::LinksCreated() {
  std::lock_guard g(mutex_);
  return linksCreated_;
}
std::vector<std::int32_t> HostileVxi11Server::DestroyedLinks() {
  std::lock_guard g(mutex_);
  return destroyed_;
}
std::vector<std::uint32_t> HostileVxi11Server::Procedures() {
  std::lock_guard g(mutex_);
  return procedures_;
}

// Connections are served strictly one after another: a second client waits in the listen backlog
// until Serve returns. A poll error such as EINTR just retries, and the stop pipe is checked
// before accept.
void HostileVxi11Server::Run() {
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Serve(fd);
    ::close(fd);
  }
}

// Waits until fd has something (data, end of stream or an error, which the following read then
// reports) or the server is asked to stop, in which case it returns false.
bool HostileVxi11Server::WaitReadable(int fd) {
  pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
  while (::poll(p, 2, -1) < 0) {
  }
  return p[1].revents == 0;
}

bool HostileVxi11Server::ReadRecord(int fd, std::string* record) {
  record->clear();
  const auto readExactly = [&](char* out, std::size_t n) {
    while (n > 0) {
      if (!WaitReadable(fd)) return false;
      const ssize_t got = ::read(fd, out, n);
      if (got <= 0) return false;
      out += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  };
  for (bool last = false; !last;) {
    std::uint32_t mark = 0;
    if (!readExactly(reinterpret_cast<char*>(&mark), 4)) return false;
    mark = ntohl(mark);
    last = (mark & 0x80000000u) != 0;
    const std::size_t n = mark & 0x7FFFFFFFu;
    // The 1 MiB cap bounds memory against a mark that claims a huge length.
    if (record->size() + n > (1u << 20)) return false;
    const std::size_t at = record->size();
    record->resize(at + n);
    if (!readExactly(record->data() + at, n)) return false;
  }
  return true;
}

// The fragment size is read under the mutex because tests change it from their own thread. With no
// fragment size, or when the caller wants a fragment that is not the last, the body goes out as
// one fragment whose top bit follows last.
void HostileVxi11Server::SendRecord(int fd, const std::string& body, bool last) {
  std::size_t fragment = 0;
  {
    std::lock_guard g(mutex_);
    fragment = fragmentSize_;
  }
  if (fragment == 0 || !last) {
    (void)SendAll(fd, Word((last ? 0x80000000u : 0) | static_cast<std::uint32_t>(body.size())) + body);
    return;
  }
  std::string out;
  // The at == 0 test lets an empty body still go out as a single empty last fragment. For a
  // 10-byte body and fragments of 4, the marks carry 4, 4 and 2 bytes, only the third with the top
  // bit.
  for (std::size_t at = 0; at < body.size() || at == 0; at += fragment) {
    const std::size_t n = std::min(fragment, body.size() - at);
    const bool end = at + n >= body.size();
    out += Word((end ? 0x80000000u : 0) | static_cast<std::uint32_t>(n)) + body.substr(at, n);
    if (end) break;
  }
  (void)SendAll(fd, out);
}

// The header is six words, 24 bytes, so the results always start at offset 24.
std::string HostileVxi11Server::Reply(std::uint32_t xid, const std::string& results) const {
  // REPLY, MSG_ACCEPTED, AUTH_NONE verifier, SUCCESS.
  return Word(xid) + Word(1) + Word(0) + Word(0) + Word(0) + Word(0) + results;
}

// A connection counts as a core connection once, at its first call whose program field (offset 12,
// after xid, message type and RPC version) is the core program. Returning drops c and so every
// link created on this socket.
void HostileVxi11Server::Serve(int fd) {
  Connection c;
  bool core = false;
  std::string call;
  while (ReadRecord(fd, &call)) {
    if (!core && call.size() >= 16) {
      std::uint32_t program = 0;
      std::memcpy(&program, call.data() + 12, 4);
      if (ntohl(program) == kCoreProgram) {
        core = true;
        std::lock_guard g(mutex_);
        ++coreConnections_;
      }
    }
    if (!Answer(fd, c, call)) break;
  }
  // A closed connection takes its links with it.
}

// Any call that is not a version-2 RPC CALL with empty credentials and verifier, or whose
// arguments do not decode, makes Answer return false, and Serve then closes the connection.
bool HostileVxi11Server::Answer(int fd, Connection& c, const std::string& call) {
  XDR x;
  xdrmem_create(&x, const_cast<char*>(call.data()), static_cast<u_int>(call.size()), XDR_DECODE);
  std::uint32_t xid = 0, type = 0, rpcVersion = 0, program = 0, version = 0, procedure = 0;
  std::uint32_t credFlavor = 0, credLength = 0, verfFlavor = 0, verfLength = 0;
  if (!xdr_uint32_t(&x, &xid) || !xdr_uint32_t(&x, &type) || !xdr_uint32_t(&x, &rpcVersion) ||
      !xdr_uint32_t(&x, &program) || !xdr_uint32_t(&x, &version) || !xdr_uint32_t(&x, &procedure) ||
      !xdr_uint32_t(&x, &credFlavor) || !xdr_uint32_t(&x, &credLength) || credLength != 0 ||
      !xdr_uint32_t(&x, &verfFlavor) || !xdr_uint32_t(&x, &verfLength) || verfLength != 0 || type != 0 ||
      rpcVersion != 2)
    return false;

  // Portmapper queries are answered on the same socket with this server's own port for the core
  // program and 0 for anything else; they are neither recorded nor subject to a fault.
  if (program == kPortmapperProgram && procedure == kPortmapperGetPort) {
    PortmapMapping query;
    if (!XdrPortmapMapping(&x, &query)) return false;
    PortmapPort answer{query.program == kCoreProgram ? port_ : 0u};
    SendRecord(fd, Reply(xid, Encode(&XdrPortmapPort, &answer)));
    return true;
  }
  if (program != kCoreProgram) return false;

  std::string results;
  {
    std::lock_guard g(mutex_);
    // Recorded before its arguments are decoded, so a call that then fails to decode still
    // appears.
    procedures_.push_back(procedure);
  }
  const auto findLink = [&c](std::int32_t lid) {
    auto it = c.links.find(lid);
    return it == c.links.end() ? nullptr : &it->second;
  };
  switch (procedure) {
    case kCreateLink: {
      CreateLinkParms p;
      if (!XdrCreateLinkParms(&x, &p)) return false;
      std::int32_t lid = 0;
      {
        std::lock_guard g(mutex_);
        // Link ids come from one server-wide counter starting at 1, so a link made on a second
        // connection gets 2, not 1.
        lid = nextLid_++;
        ++linksCreated_;
      }
      c.links[lid];
      CreateLinkResp r{0, lid, 0, kMaxLinkRecv};
      results = Encode(&XdrCreateLinkResp, &r);
      break;
    }
    case kDeviceWrite: {
      // Data longer than the buffer fails to decode and so closes the connection.
      std::uint8_t sink[kMaxLinkRecv];
      DeviceWriteParms p;
      p.data = {sink, 0, sizeof sink};
      if (!XdrDeviceWriteParms(&x, &p)) return false;
      // Error 4, which VXI-11 uses for an unknown link, unless the link is found.
      DeviceWriteResp r{4, 0};
      if (auto* link = findLink(p.lid)) {
        link->input.append(reinterpret_cast<char*>(sink), p.data.size);
        // Only a message ended by the END flag is judged: if it holds a '?' the answer becomes
        // "R:" plus the whole message, so "ID?\n" yields "R:ID?\n". The answer replaces any unread
        // one, and a message with no '?' leaves the output untouched.
        if (p.flags & kFlagEnd) {
          if (link->input.find('?') != std::string::npos) link->output = "R:" + link->input;
          link->input.clear();
        }
        r = {0, p.data.size};
      }
      results = Encode(&XdrDeviceWriteResp, &r);
      break;
    }
    case kDeviceRead: {
      DeviceReadParms p;
      if (!XdrDeviceReadParms(&x, &p)) return false;
      auto* link = findLink(p.lid);
      // With nothing to hand out, a known link gets error 15 (I/O timeout in VXI-11), an unknown
      // one error 4.
      DeviceReadResp r{link ? 15 : 4, 0, {}};
      std::string out;
      std::size_t most = p.requestSize;
      int delayMs = 0;
      {
        std::lock_guard g(mutex_);
        if (dribbleBytes_ > 0) most = std::min(most, dribbleBytes_);
        delayMs = dribbleDelayMs_;
      }
      if (delayMs > 0) {
        // A slow device: the answer comes late (the wait ends early when the server stops).
        pollfd stop{stopPipe_[0], POLLIN, 0};
        // A non-zero poll result means the stop pipe was written, so the call is abandoned.
        if (::poll(&stop, 1, delayMs) != 0) return false;
      }
      // Hands out at most most bytes and keeps the rest; the reason is END once the answer is used
      // up, else REQCNT. With "R:ID?\n" and a dribble of 1, five reads return REQCNT and the sixth
      // END.
      if (link && !link->output.empty()) {
        out = link->output.substr(0, most);
        link->output.erase(0, out.size());
        r = {0,
             link->output.empty() ? kReasonEnd : kReasonReqCnt,
             {reinterpret_cast<std::uint8_t*>(out.data()), static_cast<std::uint32_t>(out.size()), 0}};
      }
      results = Encode(&XdrDeviceReadResp, &r);
      break;
    }
    case kDeviceReadStb: {
      DeviceGenericParms p;
      if (!XdrDeviceGenericParms(&x, &p)) return false;
      DeviceReadStbResp r{findLink(p.lid) ? 0 : 4, 0x10};
      results = Encode(&XdrDeviceReadStbResp, &r);
      break;
    }
    case kDeviceClear: {
      DeviceGenericParms p;
      if (!XdrDeviceGenericParms(&x, &p)) return false;
      DeviceError r{4};
      if (auto* link = findLink(p.lid)) {
        link->input.clear();
        link->output.clear();
        r.error = 0;
      }
      results = Encode(&XdrDeviceError, &r);
      break;
    }
    case kDestroyLink: {
      DeviceLink p;
      if (!XdrDeviceLink(&x, &p)) return false;
      {
        std::lock_guard g(mutex_);
        // Every id named is recorded, including ids of links already lost with an earlier
        // connection.
        destroyed_.push_back(p.lid);
      }
      DeviceError r{c.links.erase(p.lid) ? 0 : 4};
      results = Encode(&XdrDeviceError, &r);
      break;
    }
    default: {
      // Error 8 (operation not supported) for any other core procedure.
      DeviceError r{8};
      results = Encode(&XdrDeviceError, &r);
      break;
    }
  }
  // The correct reply is built first so every fault can send it whole, in part or under another
  // id.
  const std::string reply = Reply(xid, results);

  RpcFault fault = RpcFault::kNone;
  std::function<void()> onFault;
  {
    std::lock_guard g(mutex_);
    // faultSkip_ is only counted down by calls of the armed procedure: with skip 1 the first such
    // call takes it from 1 to 0 and is answered well, the second finds 0 and gets the fault.
    // onFault is moved out so it runs only once.
    if (fault_ != RpcFault::kNone && faultProcedure_ == procedure && faultSkip_-- <= 0) {
      fault = fault_;
      fault_ = RpcFault::kNone;
      onFault = std::move(onFault_);
    }
  }
  // An answer held by kLateReply goes out just before this call's answer, or in place of any
  // answer this call's own fault withholds.
  if (!c.late.empty()) {
    SendRecord(fd, c.late);
    c.late.clear();
  }
  if (fault == RpcFault::kNone) {
    SendRecord(fd, reply);
    return true;
  }
  // Runs outside the mutex, so the callback may itself call the server's accessors.
  if (onFault) onFault();
  return PlayFault(fd, fault, xid, reply, c);
}

bool HostileVxi11Server::PlayFault(int fd, RpcFault fault, std::uint32_t xid, const std::string& reply, Connection& c) {
  switch (fault) {
    case RpcFault::kNone: SendRecord(fd, reply); return true;
    case RpcFault::kNoReply: return true;
    // Stored on the connection; Answer sends it before the reply to the next call.
    case RpcFault::kLateReply: c.late = reply; return true;
    // Flipping bit 30 always yields an id different from xid.
    case RpcFault::kWrongXid: SendRecord(fd, WithXid(reply, xid ^ 0x40000000u)); return true;
    case RpcFault::kStrayThenRight:
      SendRecord(fd, WithXid(reply, xid - 7));
      SendRecord(fd, reply);
      return true;
    case RpcFault::kFlood:
      // The client gives up long before the end; what it no longer reads fails or stays queued.
      for (int i = 0; i < kFloodReplies; ++i) {
        // Ids start at xid + 1000, so none of them matches the pending call.
        const std::string body = WithXid(reply, xid + 1000 + static_cast<std::uint32_t>(i));
        // MSG_DONTWAIT keeps a client that stopped reading from blocking the server thread once
        // the socket buffer is full.
        if (!SendAll(fd, Word(0x80000000u | static_cast<std::uint32_t>(body.size())) + body, MSG_DONTWAIT)) break;
      }
      return true;
    case RpcFault::kShortRecord:
      (void)SendAll(fd, Word(0x80000000u | static_cast<std::uint32_t>(reply.size() + 40)) + reply);
      return true;
    case RpcFault::kUnendedRecord:
      (void)SendAll(fd,
                    Word(0x80000000u | static_cast<std::uint32_t>(reply.size())) + reply.substr(0, reply.size() / 2));
      return true;
    case RpcFault::kUnendedFragment: SendRecord(fd, reply, false); return true;
    // 1u << 30 is 1 GiB, sent with the last-fragment bit and followed only by the ordinary reply.
    case RpcFault::kHugeRecord: (void)SendAll(fd, Word(0x80000000u | (1u << 30)) + reply); return true;
    case RpcFault::kUndecodable: SendRecord(fd, Reply(xid, "")); return true;
    case RpcFault::kDenied:
      // MSG_DENIED, AUTH_ERROR, AUTH_BADCRED.
      SendRecord(fd, Word(xid) + Word(1) + Word(1) + Word(1) + Word(1));
      return true;
    // Returning false makes Serve end and close the socket, dropping the connection's links.
    case RpcFault::kDrop: return false;
    case RpcFault::kDeviceError: {
      // Every core result starts with its error field, after the 24 bytes of the reply header.
      std::string failed = reply;
      // 17 goes into the error word at offset 24, leaving the rest of the results as they were.
      failed.replace(24, 4, Word(17));
      SendRecord(fd, failed);
      return true;
    }
  }
  return true;
}

}  // namespace halvx::reliability
