// VXI-11 core and abort channel procedures of the emulator, and the service requests it sends
// over the interrupt channels.
#include "sim/vxi11_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "sim/scpi_errors.h"
#include "sim/scpi_parser.h"
#include "sim/stream_session.h"

namespace halvx::sim {
namespace {

using vxi11::Error;
using vxi11::Procedure;
using Clock = std::chrono::steady_clock;

// Limit on live links over all connections together: CreateLink answers out-of-resources once 16
// exist, so a 17th create_link fails until some link is destroyed or its connection closes.
constexpr std::size_t kMaxLinks = 16;

// Device names a client may open: "inst0" and friends, "gpib0,5", and the hislip names that
// clients without HiSLIP pass to VXI-11.
bool DeviceNameAccepted(const std::string& name) {
  // Each test is a prefix match on the upper-cased name, so "inst0", "Inst1" and "gpib0,5" pass,
  // as does an empty name; anything else gets device-not-accessible.
  std::string upper = ToUpperAscii(name);
  return upper.rfind("INST", 0) == 0 || upper.rfind("GPIB", 0) == 0 ||
         upper.rfind("HISLIP", 0) == 0 || upper.empty();
}

// Reply body for procedures whose result is a Device_Error alone: a single XDR word.
std::string ErrorOnly(Error error) {
  XdrWriter w;
  w.I32(static_cast<std::int32_t>(error));
  return w.Data();
}

// Caps a client's time-out: 300000 ms becomes 120000, and 0 stays 0, so the first check decides.
std::uint32_t CapWait(std::uint32_t ms) { return std::min(ms, vxi11::kMaxWaitMs); }

}  // namespace

// Records the bound port, which CreateLink hands out as the abort port. It registers the
// service-request listener before the accept thread starts, so requests raised from then on reach
// RaiseServiceRequest. On a listen failure nothing is started and false is returned.
bool Vxi11Server::Start(const std::string& address, std::uint16_t port, std::string* error) {
  listenFd_ = ListenTcp(address, port, error);
  if (listenFd_ < 0) return false;
  port_ = LocalPort(listenFd_);
  listenerToken_ =
      instrument_.AddServiceRequestListener([this](std::uint8_t) { RaiseServiceRequest(); });
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

// Returns only after stop_ has been triggered, since the accept loop and the waits below end on
// it. notify_all wakes lock and read waits so they see the stop before the connection threads are
// joined.
void Vxi11Server::Join() {
  if (acceptThread_.joinable()) acceptThread_.join();
  changed_.notify_all();
  connections_.JoinAll();
  CloseFd(listenFd_);
  if (listenerToken_ != 0) instrument_.RemoveServiceRequestListener(listenerToken_);
  listenerToken_ = 0;
  // srqLinks_ is cleared under the same lock, so a late RaiseServiceRequest finds nothing to post.
  std::map<std::uint64_t, std::shared_ptr<InterruptChannel>> channels;
  {
    std::lock_guard lock(srqMutex_);
    channels.swap(channels_);
    srqLinks_.clear();
  }
  channels.clear();  // closed here, outside the lock
}

// Connection numbers start at 1 and grow with each accept. They key the links and interrupt
// channels that belong to a core channel. EINTR and ECONNABORTED are retried; any other accept
// error ends the loop.
void Vxi11Server::AcceptLoop() {
  std::uint64_t nextConnection = 1;
  while (WaitReadable(listenFd_, -1, stop_) == WaitResult::kReady) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    std::uint64_t connection = nextConnection++;
    connections_.Start(fd, [this, connection](int c) { Serve(c, connection); });
  }
}

// Each record is one RPC call. A garbage call or a nullopt from Dispatch (an injected disconnect)
// closes the connection without a reply. Cleanup keeps the lock order used elsewhere: mutex_
// first, srqMutex_ inside it.
void Vxi11Server::Serve(int fd, std::uint64_t connection) {
  std::string message;
  while (ReadRecord(fd, message, stop_) == RecordResult::kOk) {
    RpcCall call;
    RpcParse parse = ParseRpcCall(message, call);
    if (parse == RpcParse::kGarbage) break;
    std::optional<std::string> reply = parse == RpcParse::kWrongRpcVersion
                                           ? RpcVersionMismatchReply(call.xid)
                                           : Dispatch(call, connection);
    if (!reply) {
      log_.Traffic("vxi11", "--", "disconnect (fault)");
      break;
    }
    if (!SendAll(fd, RecordMark(*reply), stop_)) break;
  }
  shutdown(fd, SHUT_RDWR);
  // A closed connection destroys its links and releases their lock; its interrupt channel
  // goes with it.
  if (DropInterruptChannel(connection)) log_.Traffic("intr", "--", "closed with its core channel");
  std::lock_guard lock(mutex_);
  {
    std::lock_guard srqLock(srqMutex_);
    // Drops SRQ registrations of this connection's links, so no handle is posted for them any
    // more.
    std::erase_if(srqLinks_,
                  [connection](const auto& l) { return l.second.connection == connection; });
  }
  // A lock held by one of these links is released here; the notify below lets waiting calls take
  // it.
  for (auto it = links_.begin(); it != links_.end();) {
    if (it->second.connection == connection) {
      if (lockOwner_ == it->first) lockOwner_ = kNoLink;
      it = links_.erase(it);
    } else {
      ++it;
    }
  }
  // Replies left on the dropped links no longer count toward MAV.
  UpdateMessageAvailable();
  changed_.notify_all();
}

// Program is checked before version, and the null procedure answers before any argument is
// decoded. An outcome of kDisconnect yields nullopt, which makes Serve close the connection
// without replying.
std::optional<std::string> Vxi11Server::Dispatch(const RpcCall& call, std::uint64_t connection) {
  using rpc::AcceptStatus;
  if (call.prog != vxi11::kCoreProgram && call.prog != vxi11::kAsyncProgram) {
    return RpcAcceptedReply(call.xid, AcceptStatus::kProgramUnavailable, "");
  }
  if (call.vers != vxi11::kVersion) return RpcProgramMismatchReply(call.xid, vxi11::kVersion);
  // Any number may arrive here. Values that are not listed fall through the switch and end as
  // procedure-unavailable.
  const auto proc = static_cast<Procedure>(call.proc);
  if (proc == Procedure::kNull) return RpcAcceptedReply(call.xid, AcceptStatus::kSuccess, "");
  XdrReader args(call.args);
  Result result;
  if (call.prog == vxi11::kAsyncProgram) {
    result = proc == Procedure::kDeviceAbort ? DeviceAbort(args)
                                             : Result{Outcome::kProcedureUnavailable, {}};
  } else {
    result = CoreProcedure(proc, args, connection);
  }
  switch (result.outcome) {
    case Outcome::kSuccess: return RpcAcceptedReply(call.xid, AcceptStatus::kSuccess, result.body);
    case Outcome::kGarbageArgs: return RpcAcceptedReply(call.xid, AcceptStatus::kGarbageArgs, "");
    case Outcome::kProcedureUnavailable:
      return RpcAcceptedReply(call.xid, AcceptStatus::kProcedureUnavailable, "");
    case Outcome::kDisconnect: break;
  }
  return std::nullopt;
}

// Link procedures run with mutex_ held and get the lock so that lock and read waits can release it
// while they block.
Vxi11Server::Result Vxi11Server::CoreProcedure(Procedure proc, XdrReader& args,
                                               std::uint64_t connection) {
  // The interrupt channel belongs to the core channel, not to a link: connecting it back to
  // the controller must not hold up the other connections' calls.
  if (proc == Procedure::kCreateIntrChan) return CreateIntrChan(args, connection);
  if (proc == Procedure::kDestroyIntrChan) return DestroyIntrChan(connection);
  Lock lock(mutex_);
  switch (proc) {
    case Procedure::kCreateLink: return CreateLink(args, connection, lock);
    case Procedure::kDeviceWrite: return DeviceWrite(args, lock);
    case Procedure::kDeviceRead: return DeviceRead(args, lock);
    case Procedure::kDeviceReadStb:
    case Procedure::kDeviceTrigger:
    case Procedure::kDeviceClear:
    case Procedure::kDeviceRemote:
    case Procedure::kDeviceLocal: return DeviceGeneric(proc, args, lock);
    case Procedure::kDeviceLock: return DeviceLock(args, lock);
    case Procedure::kDeviceUnlock:
    case Procedure::kDestroyLink: return ReleaseLink(proc, args);
    case Procedure::kDeviceEnableSrq: return EnableSrq(args);
    // device_docmd always answers operation-not-supported with empty data_out.
    case Procedure::kDeviceDocmd: {
      XdrWriter w;
      w.I32(static_cast<std::int32_t>(Error::kOperationNotSupported));
      w.Opaque("");
      return {Outcome::kSuccess, w.Data()};
    }
    case Procedure::kCreateIntrChan:
    case Procedure::kDestroyIntrChan:  // taken above
    case Procedure::kNull:
    case Procedure::kDeviceAbort: break;  // not procedures of the core program
  }
  return {Outcome::kProcedureUnavailable, {}};
}

// The pointer stays valid only until the entry is erased. Callers that waited on the lock look the
// link up again, because another connection may have destroyed it meanwhile.
Vxi11Server::Link* Vxi11Server::FindLink(std::int32_t lid) {
  auto it = links_.find(lid);
  return it == links_.end() ? nullptr : &it->second;
}

// Requires mutex_ held. It does not take the lock; it only waits until no other link holds it, and
// the caller sets lockOwner_ when it must. The wait releases mutex_, so other calls run meanwhile;
// the final check decides.
bool Vxi11Server::WaitForLock(Lock& lock, std::int32_t lid, bool wait, std::uint32_t timeoutMs) {
  if (lockOwner_ == kNoLink || lockOwner_ == lid) return true;
  if (!wait) return false;
  auto deadline = Clock::now() + std::chrono::milliseconds(CapWait(timeoutMs));
  while (lockOwner_ != kNoLink && lockOwner_ != lid) {
    if (stop_.Triggered()) return false;
    // Woken by every unlock; the short slice only notices the stop signal.
    auto slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(50));
    // An early wake-up or a slice ending before the deadline loops again; only a time-out past the
    // deadline stops waiting.
    if (changed_.wait_until(lock, slice) == std::cv_status::timeout && Clock::now() >= deadline) {
      break;
    }
  }
  return lockOwner_ == kNoLink || lockOwner_ == lid;
}

// The link is inserted before the lock wait so that its id is known. If the wait fails, the link
// is removed and lid 0 is returned with a locked error. Device errors still travel as RPC success
// inside Create_LinkResp.
Vxi11Server::Result Vxi11Server::CreateLink(XdrReader& args, std::uint64_t connection, Lock& lock) {
  vxi11::CreateLinkParms p;
  if (!p.Decode(args)) return {Outcome::kGarbageArgs, {}};
  Error error = Error::kOk;
  std::int32_t lid = 0;
  if (!DeviceNameAccepted(p.device)) {
    error = Error::kDeviceNotAccessible;
  } else if (links_.size() >= kMaxLinks) {
    error = Error::kOutOfResources;
  } else {
    lid = nextLinkId_++;
    Link link;
    link.connection = connection;
    links_.emplace(lid, std::move(link));
    // lock_device always waits, up to the client's lock time-out capped by CapWait.
    if (p.lockDevice != 0) {
      if (WaitForLock(lock, lid, true, p.lockTimeout)) {
        lockOwner_ = lid;
      } else {
        links_.erase(lid);
        lid = 0;
        error = Error::kLocked;
      }
    }
  }
  XdrWriter w;
  w.I32(static_cast<std::int32_t>(error));
  w.I32(lid);
  w.U32(port_);  // abort channel: the same port serves DEVICE_ASYNC
  w.U32(vxi11::kMaxRecvSize);
  return {Outcome::kSuccess, w.Data()};
}

// Bytes gather per link until a newline. For example, buffered "" plus data "VOLT 5\n*IDN?\nCUR"
// runs "VOLT 5" and "*IDN?" and keeps "CUR". With the END flag, "CUR" runs too.
Vxi11Server::Result Vxi11Server::DeviceWrite(XdrReader& args, Lock& lock) {
  vxi11::DeviceWriteParms p;
  if (!p.Decode(args)) return {Outcome::kGarbageArgs, {}};
  Link* link = FindLink(p.lid);
  Error error = Error::kOk;
  if (link == nullptr) {
    error = Error::kInvalidLink;
  } else if (!WaitForLock(lock, p.lid, (p.flags & vxi11::kFlagWaitLock) != 0, p.lockTimeout)) {
    error = Error::kLocked;
  } else if ((link = FindLink(p.lid)) == nullptr) {  // destroyed while we waited
    error = Error::kInvalidLink;
  } else {
    link->input += p.data;
    // NL or END ends a program message (IEEE 488.2); several may come in one write.
    std::vector<std::string> messages;
    std::size_t start = 0;
    for (std::size_t nl; (nl = link->input.find('\n', start)) != std::string::npos;) {
      messages.push_back(link->input.substr(start, nl - start));
      start = nl + 1;
    }
    link->input.erase(0, start);
    if ((p.flags & vxi11::kFlagEnd) != 0 && !link->input.empty()) {
      messages.push_back(std::move(link->input));
      link->input.clear();
    }
    // An unterminated remainder beyond the limit is thrown away. discarding then drops the next
    // message handled, the tail of the overlong one.
    if (link->input.size() > kMaxMessageBytes) {
      instrument_.ReportError(ScpiError::kInputBufferOverrun);
      link->input.clear();
      link->discarding = true;
    }
    for (std::string& m : messages) {
      if (link->discarding) {
        link->discarding = false;
        continue;
      }
      if (m.size() > kMaxMessageBytes) {  // as on the stream transports
        instrument_.ReportError(ScpiError::kInputBufferOverrun);
        continue;
      }
      // false means an injected disconnect: MAV is refreshed and the connection closes with no
      // reply.
      if (!RunMessage(*link, std::move(m))) {
        UpdateMessageAvailable();
        return {Outcome::kDisconnect, {}};
      }
    }
    UpdateMessageAvailable();
  }
  XdrWriter w;
  w.I32(static_cast<std::int32_t>(error));
  // Reports every byte as taken even when part of it stays buffered for a later newline or END.
  w.U32(error == Error::kOk ? static_cast<std::uint32_t>(p.data.size()) : 0);
  return {Outcome::kSuccess, w.Data()};
}

// A reply is ready once it is complete (outputHasEnd) and past its delay, or once the link is
// gone. A delayed reply that is not due by the time-out stays for a later read and gives an I/O
// time-out.
Vxi11Server::Result Vxi11Server::DeviceRead(XdrReader& args, Lock& lock) {
  vxi11::DeviceReadParms p;
  if (!p.Decode(args)) return {Outcome::kGarbageArgs, {}};
  Error error = Error::kOk;
  std::int32_t reason = 0;
  std::string data;
  if (FindLink(p.lid) == nullptr) {
    error = Error::kInvalidLink;
  } else if (!WaitForLock(lock, p.lid, (p.flags & vxi11::kFlagWaitLock) != 0, p.lockTimeout)) {
    error = Error::kLocked;
  } else {
    // Wait for a reply that is there, whole, and past its delay; bounded by the time-out.
    auto deadline = Clock::now() + std::chrono::milliseconds(CapWait(p.ioTimeout));
    auto ready = [&] {
      Link* l = FindLink(p.lid);
      return l == nullptr ||
             (!l->output.empty() && l->outputHasEnd && NowSeconds() >= l->availableAt);
    };
    while (!ready() && !stop_.Triggered() && Clock::now() < deadline) {
      // A reply delay ends without a notification: wake in slices to see it.
      changed_.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(20)));
    }
    Link* link = FindLink(p.lid);
    if (link == nullptr) {
      error = Error::kInvalidLink;
    } else if (!ready()) {
      error = Error::kIoTimeout;
      // A truncated reply never becomes ready, so it is handed over only at the time-out.
      // outputHasEnd is then restored for the next reply.
      if (!link->outputHasEnd) {  // a truncated reply: hand over what there is, no END
        data = std::move(link->output);
        link->output.clear();
        link->outputHasEnd = true;
      }
    } else {
      // Output "1.000\n" with request size 4 yields "1.00" with the request-count reason only; the
      // next read of 100 gets "0\n" with END. With the term-char flag and '\n', t=5 is below n=6,
      // so all six bytes go with TERMCHAR and END.
      std::size_t n = std::min<std::size_t>({link->output.size(), p.requestSize, rpc::kMaxRecord});
      if ((p.flags & vxi11::kFlagTermChar) != 0) {
        std::size_t t = link->output.find(static_cast<char>(p.termChar & 0xFF));
        if (t != std::string::npos && t < n) {
          n = t + 1;
          reason |= vxi11::kReasonTermChar;
        }
      }
      data = link->output.substr(0, n);
      link->output.erase(0, n);
      if (link->output.empty()) reason |= vxi11::kReasonEnd;
      // Both bits may be set at once when the request size exactly empties the output.
      if (n == p.requestSize) reason |= vxi11::kReasonRequestCount;
    }
    UpdateMessageAvailable();
  }
  XdrWriter w;
  w.I32(static_cast<std::int32_t>(error));
  w.I32(reason);
  w.Opaque(data);
  return {Outcome::kSuccess, w.Data()};
}

// Only device_readstb adds a word to the Device_Error: the status byte.
Vxi11Server::Result Vxi11Server::DeviceGeneric(Procedure proc, XdrReader& args, Lock& lock) {
  vxi11::DeviceGenericParms p;
  if (!p.Decode(args)) return {Outcome::kGarbageArgs, {}};
  Error error = Error::kOk;
  std::uint32_t stb = 0;
  Link* link = FindLink(p.lid);
  if (link == nullptr) {
    error = Error::kInvalidLink;
  } else if (!WaitForLock(lock, p.lid, (p.flags & vxi11::kFlagWaitLock) != 0, p.lockTimeout)) {
    error = Error::kLocked;
  } else if ((link = FindLink(p.lid)) == nullptr) {
    error = Error::kInvalidLink;
  } else if (proc == Procedure::kDeviceReadStb) {
    // MAV here looks at this link alone. Output counts once its delay has passed, even a truncated
    // reply without END.
    bool mav = !link->output.empty() && NowSeconds() >= link->availableAt;
    stb = instrument_.SerialPoll(mav);
  } else if (proc == Procedure::kDeviceTrigger) {
    instrument_.BusTrigger();
  } else if (proc == Procedure::kDeviceClear) {
    // Clears both directions of this link and any pending discard; other links and the
    // instrument's state are untouched here.
    link->input.clear();
    link->output.clear();
    link->outputHasEnd = true;
    link->discarding = false;
    UpdateMessageAvailable();
    log_.Traffic("vxi11", "--", "device clear");
  }  // device_remote and device_local: there is no front panel to lock out
  XdrWriter w;
  w.I32(static_cast<std::int32_t>(error));
  if (proc == Procedure::kDeviceReadStb) w.U32(stb);
  return {Outcome::kSuccess, w.Data()};
}

// A link that already owns the lock gets success again. One destroyed during the wait is reported
// as locked.
Vxi11Server::Result Vxi11Server::DeviceLock(XdrReader& args, Lock& lock) {
  vxi11::DeviceLockParms p;
  if (!p.Decode(args)) return {Outcome::kGarbageArgs, {}};
  Error error = Error::kOk;
  if (FindLink(p.lid) == nullptr) {
    error = Error::kInvalidLink;
  } else if (!WaitForLock(lock, p.lid, (p.flags & vxi11::kFlagWaitLock) != 0, p.lockTimeout) ||
             FindLink(p.lid) == nullptr) {
    error = Error::kLocked;
  } else {
    lockOwner_ = p.lid;
  }
  return {Outcome::kSuccess, ErrorOnly(error)};
}

// Runs under mutex_, taken by CoreProcedure. destroy_link also drops the link's SRQ registration
// but leaves the connection's interrupt channel open. notify_all wakes lock waiters and readers,
// which then see the freed lock or the vanished link.
Vxi11Server::Result Vxi11Server::ReleaseLink(Procedure proc, XdrReader& args) {
  vxi11::DeviceLinkParm p;
  if (!p.Decode(args)) return {Outcome::kGarbageArgs, {}};
  Error error = Error::kOk;
  if (FindLink(p.lid) == nullptr) {
    error = Error::kInvalidLink;
  } else if (proc == Procedure::kDeviceUnlock) {
    if (lockOwner_ != p.lid) {
      error = Error::kNoLockHeld;
    } else {
      lockOwner_ = kNoLink;
    }
  } else {  // destroy_link
    if (lockOwner_ == p.lid) lockOwner_ = kNoLink;
    links_.erase(p.lid);
    {
      std::lock_guard srqLock(srqMutex_);
      srqLinks_.erase(p.lid);
    }
    UpdateMessageAvailable();
  }
  changed_.notify_all();
  return {Outcome::kSuccess, ErrorOnly(error)};
}

// Enabling again replaces the stored handle. The connection is recorded so that the SRQ goes out
// on that core channel's interrupt channel.
Vxi11Server::Result Vxi11Server::EnableSrq(XdrReader& args) {
  vxi11::DeviceEnableSrqParms p;
  if (!p.Decode(args)) return {Outcome::kGarbageArgs, {}};  // a handle over 40 bytes too
  Link* link = FindLink(p.lid);
  if (link == nullptr) return {Outcome::kSuccess, ErrorOnly(Error::kInvalidLink)};
  std::lock_guard srqLock(srqMutex_);
  if (p.enable != 0) {
    srqLinks_[p.lid] = SrqLink{link->connection, std::move(p.handle)};
  } else {
    srqLinks_.erase(p.lid);  // whatever handle comes with it, empty or not
  }
  return {Outcome::kSuccess, ErrorOnly(Error::kOk)};
}

// Checks run in order: UDP gets not-supported, any other family a parameter error, then program,
// version and port. The port travels as a full word, so values above 65535 are refused. Opening
// the connection back happens with no lock held.
Vxi11Server::Result Vxi11Server::CreateIntrChan(XdrReader& args, std::uint64_t connection) {
  vxi11::DeviceRemoteFunc p;
  if (!p.Decode(args)) return {Outcome::kGarbageArgs, {}};
  auto refuse = [this](Error error, const std::string& why) {
    log_.Traffic("intr", "--", "create_intr_chan refused: " + why);
    return Result{Outcome::kSuccess, ErrorOnly(error)};
  };
  if (p.progFamily == vxi11::kFamilyUdp) {
    return refuse(Error::kOperationNotSupported, "DEVICE_UDP is not offered, only DEVICE_TCP");
  }
  if (p.progFamily != vxi11::kFamilyTcp) {
    return refuse(Error::kParameter, "progFamily " + std::to_string(p.progFamily) +
                                         " is neither DEVICE_TCP (0) nor DEVICE_UDP (1)");
  }
  if (p.progNum != vxi11::kIntrProgram || p.progVers != vxi11::kVersion) {
    return refuse(Error::kParameter, "not the DEVICE_INTR program, version 1");
  }
  if (p.hostPort == 0 || p.hostPort > 0xFFFF) {
    return refuse(Error::kParameter, "port " + std::to_string(p.hostPort));
  }
  {
    // One channel per core channel: a second create keeps the one there is, while it lives.
    std::lock_guard srqLock(srqMutex_);
    auto it = channels_.find(connection);
    if (it != channels_.end() && it->second->Alive()) {
      return refuse(Error::kChannelAlreadyEstablished, "this core channel has one already");
    }
  }
  // A channel that is no longer alive is discarded so that a new one can replace it.
  DropInterruptChannel(connection);  // a dead one
  InterruptChannel::Target target{p.hostAddr, static_cast<std::uint16_t>(p.hostPort), p.progNum,
                                  p.progVers};
  std::string error;
  std::shared_ptr<InterruptChannel> channel =
      InterruptChannel::Open(target, instrument_.Faults(), stop_, log_, &error);
  if (!channel) return refuse(Error::kChannelNotEstablished, error);
  std::lock_guard srqLock(srqMutex_);
  channels_[connection] = std::move(channel);
  return {Outcome::kSuccess, ErrorOnly(Error::kOk)};
}

Vxi11Server::Result Vxi11Server::DestroyIntrChan(std::uint64_t connection) {
  bool had = DropInterruptChannel(connection);
  return {Outcome::kSuccess, ErrorOnly(had ? Error::kOk : Error::kChannelNotEstablished)};
}

// Unlinked under srqMutex_ and closed after it is released. Returns true for any stored channel,
// alive or dead, so destroy_intr_chan succeeds on a dead one.
bool Vxi11Server::DropInterruptChannel(std::uint64_t connection) {
  std::shared_ptr<InterruptChannel> channel;
  {
    std::lock_guard srqLock(srqMutex_);
    auto it = channels_.find(connection);
    if (it == channels_.end()) return false;
    channel = std::move(it->second);
    channels_.erase(it);
  }
  channel->Close();
  return true;
}

// Called from the instrument's service-request listener. Each SRQ-enabled link posts its own
// handle, so two such links on one connection post twice.
void Vxi11Server::RaiseServiceRequest() {
  std::lock_guard srqLock(srqMutex_);
  for (const auto& [lid, srq] : srqLinks_) {
    auto it = channels_.find(srq.connection);
    if (it == channels_.end()) continue;  // SRQ enabled, but no channel to say it on
    it->second->Post(srq.handle);
  }
}

// Needs mutex_ held. MAV is true if any link has output, including replies still delayed or
// truncated.
void Vxi11Server::UpdateMessageAvailable() {
  bool any = std::any_of(links_.begin(), links_.end(),
                         [](const auto& l) { return !l.second.output.empty(); });
  instrument_.SetMessageAvailable(any);
}

// Served on the abort channel, yet it takes mutex_ like any core call, so it waits until that
// mutex is free.
Vxi11Server::Result Vxi11Server::DeviceAbort(XdrReader& args) {
  vxi11::DeviceLinkParm p;
  if (!p.Decode(args)) return {Outcome::kGarbageArgs, {}};
  std::lock_guard lock(mutex_);
  // Nothing runs long enough to be aborted: the link is only checked.
  return {Outcome::kSuccess, ErrorOnly(FindLink(p.lid) ? Error::kOk : Error::kInvalidLink)};
}

bool Vxi11Server::RunMessage(Link& link, std::string message) {
  // Dropping a trailing CR lets CRLF-terminated messages run like NL-terminated ones.
  if (!message.empty() && message.back() == '\r') message.pop_back();
  log_.Traffic("vxi11", "<-", message);
  if (!link.output.empty()) {  // a new command before the last reply was read
    instrument_.ReportError(ScpiError::kQueryInterrupted);
    link.output.clear();
  }
  link.outputHasEnd = true;
  link.availableAt = 0;
  // Control messages skip the fault injector: they are not counted toward a disconnect and their
  // replies are never dropped, delayed or reshaped.
  if (Instrument::IsControlMessage(message)) {
    Instrument::Response r = instrument_.Execute(message);
    if (r.hasReply) link.output = r.text + "\n";
    return true;
  }
  FaultInjector& faults = instrument_.Faults();
  if (faults.CountMessageAndCheckDisconnect()) return false;
  Instrument::Response r = instrument_.Execute(message);
  if (!r.hasReply) return true;
  ReplyPlan plan = faults.PlanReply();
  if (plan.drop) {
    log_.Traffic("vxi11", "--", "reply dropped (fault)");
    return true;
  }
  // Garbage replies are numbered, so that each is different junk.
  std::uint32_t seed = plan.garbage ? ++replies_ : replies_;
  link.output = ShapeReply(r.text, plan, "\n", seed);
  // A truncated reply is marked without END, so DeviceRead hands it over only at its time-out.
  link.outputHasEnd = plan.truncateTo == 0;
  // A delay of 1500 ms makes the reply readable 1.5 s after now.
  if (plan.delayMs > 0) link.availableAt = NowSeconds() + plan.delayMs / 1000.0;
  log_.Traffic("vxi11", "->", link.output);
  return true;
}

}  // namespace halvx::sim
