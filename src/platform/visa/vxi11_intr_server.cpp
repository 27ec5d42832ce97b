// The DEVICE_INTR server: call records reassembled and decoded, handles checked, never a reply.
#include "platform/visa/vxi11_intr_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/visa/visa_status.h"
#include "platform/visa/vxi11_protocol.h"

namespace halvx::visa::vxi11 {
namespace {

// The RPC message type of a call; any other value in the second word is reported as not a call.
constexpr std::uint32_t kCallType = 0;
// Only RPC version 2 with the interrupt program, version and procedure counts as a request; other
// combinations still decode as a call but are reported as ignored.
constexpr std::uint32_t kRpcVersion = 2;
// RFC 5531: credential and verifier bodies are at most 400 bytes.
constexpr std::uint32_t kMaxAuthBody = 400;
// The largest surplus a last fragment's mark may claim over the call it carries that the reader
// still accepts, both while taking bytes and when input goes quiet.
constexpr std::size_t kLongMarkSlack = 4;

// A big-endian reader of 32-bit words over a byte span. Next and Skip return false without moving
// when too few bytes remain, and DecodeIntrCall turns that into kNeedMore.
class Words {
 public:
  explicit Words(std::span<const std::uint8_t> data) : data_(data) {}
  bool Next(std::uint32_t* v) {
    if (data_.size() - pos_ < 4) return false;
    const std::uint8_t* p = data_.data() + pos_;
    *v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    pos_ += 4;
    return true;
  }
  bool Skip(std::size_t n) {
    if (data_.size() - pos_ < n) return false;
    pos_ += n;
    return true;
  }
  std::size_t Position() const { return pos_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Rounds a length up to a multiple of four, as XDR pads opaque data: 5 gives 8, 8 gives 8, and 0
// gives 0.
std::size_t Padded(std::uint32_t n) { return (static_cast<std::size_t>(n) + 3) & ~std::size_t{3}; }

}  // namespace

// Decodes as far as the bytes allow. It returns kNeedMore while fields are missing, kNotACall for
// a non-call or an oversized field, and kCall otherwise. Only a device_intr_srq call sets request
// and the handle; why explains any other outcome.
IntrDecode DecodeIntrCall(std::span<const std::uint8_t> record, std::size_t* size, IntrCallReader::Call* call) {
  *call = {};
  *size = 0;
  Words w(record);
  std::uint32_t xid = 0, type = 0, rpcVersion = 0, program = 0, version = 0, procedure = 0;
  if (!w.Next(&xid) || !w.Next(&type)) return IntrDecode::kNeedMore;
  if (type != kCallType) {
    call->why = "a record that is not an RPC call (message type " + std::to_string(type) + ")";
    return IntrDecode::kNotACall;
  }
  if (!w.Next(&rpcVersion) || !w.Next(&program) || !w.Next(&version) || !w.Next(&procedure))
    return IntrDecode::kNeedMore;
  for (int auth = 0; auth < 2; ++auth) {  // credential, then verifier
    std::uint32_t flavor = 0, length = 0;
    if (!w.Next(&flavor) || !w.Next(&length)) return IntrDecode::kNeedMore;
    if (length > kMaxAuthBody) {
      call->why = "an RPC call with an authentication body of " + std::to_string(length) + " bytes";
      return IntrDecode::kNotACall;
    }
    if (!w.Skip(Padded(length))) return IntrDecode::kNeedMore;
  }
  // The word after the verifier is read as a handle length whatever the procedure, so size is
  // computed the same way for every call.
  std::uint32_t handleLength = 0;
  if (!w.Next(&handleLength)) return IntrDecode::kNeedMore;
  if (handleLength > IntrCallReader::kMaxRecord) {
    call->why = "a handle of " + std::to_string(handleLength) + " bytes";
    return IntrDecode::kNotACall;
  }
  // With empty credential and verifier, the header and both authentications take 40 bytes and the
  // handle length 4 more, so at is 44. A 5-byte handle then gives a size of 44 + 8 = 52.
  const std::size_t at = w.Position();
  *size = at + Padded(handleLength);  // known from here on, even while bytes are missing
  if (!w.Skip(Padded(handleLength))) return IntrDecode::kNeedMore;
  if (rpcVersion != kRpcVersion || program != kIntrProgram || version != kIntrVersion || procedure != kDeviceIntrSrq) {
    call->why = "a call of RPC " + std::to_string(rpcVersion) + " program " + std::to_string(program) + " version " +
                std::to_string(version) + " procedure " + std::to_string(procedure) + ", not device_intr_srq";
    return IntrDecode::kCall;
  }
  call->request = true;
  call->handle.assign(reinterpret_cast<const char*>(record.data() + at), handleLength);
  return IntrDecode::kCall;
}

// ---- the record reader -----------------------------------------------------------------------

bool IntrCallReader::Feed(std::span<const std::uint8_t> bytes, std::vector<Call>* calls) {
  // Bytes may arrive split anywhere. mark_, markHave_, fragmentLeft_, last_, body_ and slack_
  // carry the parse across calls, and each finished record appends one Call. Returns false when a
  // record would exceed kMaxRecord.
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (slack_ > 0) {
      // After a record whose mark claimed more than its call: the next record's mark (its top
      // bit set, as every last fragment's is) ends the wait for the missing bytes.
      if (markHave_ == 0 && (bytes[pos] & 0x80) != 0) {
        // The byte is not consumed, so the next pass reads it as the first byte of the mark. A
        // byte without the top bit is skipped as part of the claimed surplus.
        slack_ = 0;
        continue;
      }
      ++pos;
      --slack_;
      continue;
    }
    if (markHave_ < 4) {
      mark_[markHave_++] = bytes[pos++];
      if (markHave_ < 4) continue;
      const std::uint32_t word = (std::uint32_t{mark_[0]} << 24) | (std::uint32_t{mark_[1]} << 16) |
                                 (std::uint32_t{mark_[2]} << 8) | std::uint32_t{mark_[3]};
      last_ = (word & 0x80000000u) != 0;
      fragmentLeft_ = word & 0x7FFFFFFFu;
      // body_ never exceeds kMaxRecord, so this subtraction cannot wrap.
      if (fragmentLeft_ > kMaxRecord - body_.size()) return false;
      // An empty fragment ends at once. If it is the last one, the record completes, and an empty
      // body is reported as a call cut short.
      if (fragmentLeft_ == 0) {
        markHave_ = 0;
        if (last_) Complete(calls);
      }
      continue;
    }
    std::size_t take = std::min(fragmentLeft_, bytes.size() - pos);
    if (last_) {
      // Under a mark that may claim up to four bytes more than its call, no byte past the call
      // is taken: it may be the next record's mark. Until the call's size is known, a word at a
      // time.
      std::size_t size = 0;
      Call ignored;
      (void)DecodeIntrCall(body_, &size, &ignored);
      const std::size_t claimed = body_.size() + fragmentLeft_;
      // size stays 0 until the handle length has arrived. Example: a body of 44 bytes with size 52
      // and 12 bytes left under the mark claims 56, a surplus of 4, so at most 8 bytes are taken.
      if (size == 0)
        take = std::min<std::size_t>(take, 4);
      else if (size > body_.size() && claimed > size && claimed - size <= kLongMarkSlack)
        take = std::min(take, size - body_.size());
    }
    body_.insert(body_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                 bytes.begin() + static_cast<std::ptrdiff_t>(pos + take));
    pos += take;
    fragmentLeft_ -= take;
    if (last_ && fragmentLeft_ > 0 && fragmentLeft_ <= kLongMarkSlack) {
      // A mark that claims up to four bytes more than the call it carries (a known field quirk):
      // a call that is whole by its own fields is taken now, without waiting for bytes that
      // may never come.
      std::size_t size = 0;
      Call call;
      // Only kCall ends the record early; a record that is not a call waits for every byte its
      // mark claims. Continuing the example, the body is now 52 bytes, so slack_ becomes 4 and the
      // record completes.
      if (DecodeIntrCall(body_, &size, &call) == IntrDecode::kCall && size == body_.size()) {
        slack_ = fragmentLeft_;
        fragmentLeft_ = 0;
      }
    }
    if (fragmentLeft_ == 0) {
      markHave_ = 0;
      if (last_) Complete(calls);
    }
  }
  return true;
}

// Used after kQuietMs of silence. A last fragment still short by one to four bytes is taken as
// whole and decoded as it stands, with the shortfall kept as slack_ to skip if it arrives late. In
// any other state nothing changes.
void IntrCallReader::Quiet(std::vector<Call>* calls) {
  if (markHave_ == 4 && last_ && fragmentLeft_ > 0 && fragmentLeft_ <= kLongMarkSlack) {
    slack_ = fragmentLeft_;
    fragmentLeft_ = 0;
    markHave_ = 0;
    Complete(calls);
  }
}

// Every finished record yields exactly one Call, whatever its decode. A cut-short call gets its
// byte count in why, and a non-call keeps DecodeIntrCall's reason.
void IntrCallReader::Complete(std::vector<Call>* calls) {
  Call call;
  std::size_t size = 0;
  const IntrDecode d = DecodeIntrCall(body_, &size, &call);
  if (d == IntrDecode::kNeedMore) call.why = "an RPC call cut short (" + std::to_string(body_.size()) + " bytes)";
  calls->push_back(std::move(call));
  body_.clear();
}

// ---- the server ------------------------------------------------------------------------------

HRESULT InterruptChannelServer::Start(const sockaddr_in& local, std::string handle, IServiceRequestSink* sink,
                                      std::string* detail) {
  // Stopping first lets Start be called again without leaking the previous socket, eventfd or
  // thread.
  Stop();
  // Closes whatever has been opened so far and returns VI_ERROR_SYSTEM_ERROR, with errno's text in
  // detail when one is given.
  const auto fail = [&](std::string_view what) {
    if (detail) *detail = std::string(what) + ": " + std::strerror(errno);
    if (listen_ >= 0) ::close(listen_);
    if (wake_ >= 0) ::close(wake_);
    listen_ = wake_ = -1;
    return VI_ERROR_SYSTEM_ERROR;
  };
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listen_ < 0) return fail("interrupt channel socket");
  sockaddr_in a = local;
  // Port 0 lets the system choose a free port; getsockname below reads the chosen port, which is
  // stored in host order.
  a.sin_port = 0;
  socklen_t length = sizeof a;
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fail("interrupt channel bind");
  if (::listen(listen_, static_cast<int>(kMaxConnections)) != 0) return fail("interrupt channel listen");
  if (::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length) != 0) return fail("interrupt channel address");
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) return fail("interrupt channel eventfd");
  address_ = ntohl(a.sin_addr.s_addr);
  port_ = ntohs(a.sin_port);
  handle_ = std::move(handle);
  sink_ = sink;
  // The thread starts only after every field that Run reads has been set.
  try {
    thread_ = std::thread(&InterruptChannelServer::Run, this);
  } catch (const std::system_error&) {
    return fail("interrupt channel thread");
  }
  return S_OK;
}

void InterruptChannelServer::Stop() {
  if (thread_.joinable()) {
    // Writing to the eventfd wakes the poll in Run, which then leaves its loop. The descriptors
    // are closed only after the join, so the thread never polls a closed descriptor.
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    thread_.join();
  }
  if (listen_ >= 0) ::close(listen_);
  if (wake_ >= 0) ::close(wake_);
  listen_ = wake_ = -1;
  sink_ = nullptr;
}

void InterruptChannelServer::Run() {
  using Clock = std::chrono::steady_clock;
  struct Connection {
    int fd;
    IntrCallReader reader;
    Clock::time_point lastInput;
  };
  // Connections are held by pointer, so erasing one moves no Connection. fds is rebuilt on each
  // pass with the eventfd at 0, the listener at 1 and connection i at i + 2.
  std::deque<std::unique_ptr<Connection>> connections;
  std::vector<IntrCallReader::Call> calls;
  std::vector<pollfd> fds;
  const auto drop = [&](std::size_t i) {
    ::close(connections[i]->fd);
    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
  };
  const auto deliver = [&] {
    for (const IntrCallReader::Call& call : calls) {
      // No reply is written. A matching handle raises RequestArrived, and everything else goes to
      // CallIgnored with its reason.
      if (call.request && call.handle == handle_)
        sink_->RequestArrived();
      else if (call.request)
        sink_->CallIgnored("device_intr_srq with an unknown handle");
      else
        sink_->CallIgnored(call.why);
    }
    calls.clear();
  };
  for (;;) {
    fds.clear();
    fds.push_back({wake_, POLLIN, 0});
    fds.push_back({listen_, POLLIN, 0});
    // Poll waits without limit unless some reader is pending. Then the timeout is the shortest
    // time left until a pending connection reaches kQuietMs of silence, clamped at 0 once overdue.
    int timeout = -1;
    const auto now = Clock::now();
    for (const auto& c : connections) {
      fds.push_back({c->fd, POLLIN, 0});
      if (c->reader.Pending()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              c->lastInput + std::chrono::milliseconds(kQuietMs) - now)
                              .count();
        const int ms = static_cast<int>(std::max<std::int64_t>(left, 0));
        timeout = timeout < 0 ? ms : std::min(timeout, ms);
      }
    }
    const int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;  // Stop
    // Input first, by index from the back so that a dropped connection shifts nothing unread.
    for (std::size_t i = connections.size(); i-- > 0;) {
      Connection& c = *connections[i];
      const short ev = fds[i + 2].revents;
      if (ev == 0) {
        // Silent connections are checked here, so a poll that timed out reaches Quiet for each
        // overdue reader.
        if (c.reader.Pending() && Clock::now() - c.lastInput >= std::chrono::milliseconds(kQuietMs)) {
          c.reader.Quiet(&calls);
          deliver();
        }
        continue;
      }
      std::uint8_t buffer[1024];
      const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        c.lastInput = Clock::now();
        const bool inStep = c.reader.Feed({buffer, static_cast<std::size_t>(got)}, &calls);
        // Calls finished before an oversized record are still delivered before the connection is
        // dropped.
        deliver();
        if (!inStep) {
          sink_->CallIgnored("a record longer than the interrupt channel takes");
          drop(i);
        }
      } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        drop(i);  // the instrument closed its end: it connects again for its next call
      }
    }
    if (fds[1].revents & POLLIN) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        // Accepting after the input loop keeps fds aligned with connections during that loop. At
        // the limit, the oldest connection is closed to make room.
        if (connections.size() >= kMaxConnections) drop(0);
        connections.push_back(std::make_unique<Connection>(Connection{fd, {}, Clock::now()}));
      }
    }
  }
  // The listener and eventfd are left for Stop to close after the join.
  for (const auto& c : connections) ::close(c->fd);
}

}  // namespace halvx::visa::vxi11
