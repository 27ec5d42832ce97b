// VXI-11 core and abort channel procedures of the emulator.
#include "sim/vxi11_server.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "sim/scpi_errors.h"
#include "sim/scpi_parser.h"
#include "sim/stream_session.h"

namespace halvx::sim {
namespace {

// VXI-11 error codes.
constexpr std::int32_t kOk = 0;
constexpr std::int32_t kDeviceNotAccessible = 3;
constexpr std::int32_t kInvalidLink = 4;
constexpr std::int32_t kOperationNotSupported = 8;
constexpr std::int32_t kOutOfResources = 9;
constexpr std::int32_t kLocked = 11;
constexpr std::int32_t kNoLockHeld = 12;
constexpr std::int32_t kIoTimeout = 15;

constexpr std::int32_t kFlagWaitLock = 0x01;
constexpr std::int32_t kFlagEnd = 0x08;
constexpr std::int32_t kFlagTermChar = 0x80;
constexpr std::int32_t kReasonRequestCount = 1;
constexpr std::int32_t kReasonTermChar = 2;
constexpr std::int32_t kReasonEnd = 4;

constexpr std::size_t kMaxLinks = 16;

// Device names a client may open: "inst0" and friends, "gpib0,5", and the hislip names that
// clients without HiSLIP pass to VXI-11.
bool DeviceNameAccepted(const std::string& name) {
  std::string upper = ToUpperAscii(name);
  return upper.rfind("INST", 0) == 0 || upper.rfind("GPIB", 0) == 0 ||
         upper.rfind("HISLIP", 0) == 0 || upper.empty();
}

std::string ErrorOnly(std::int32_t error) {
  XdrWriter w;
  w.I32(error);
  return w.Data();
}

std::uint32_t CapWait(std::uint32_t ms) { return ms > vxi11::kMaxWaitMs ? vxi11::kMaxWaitMs : ms; }

}  // namespace

bool Vxi11Server::Start(const std::string& address, std::uint16_t port, std::string* error) {
  listenFd_ = ListenTcp(address, port, error);
  if (listenFd_ < 0) return false;
  port_ = LocalPort(listenFd_);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void Vxi11Server::Join() {
  if (acceptThread_.joinable()) acceptThread_.join();
  changed_.notify_all();
  connections_.JoinAll();
  CloseFd(listenFd_);
}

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

void Vxi11Server::Serve(int fd, std::uint64_t connection) {
  std::string message;
  while (ReadRecord(fd, message, stop_) == RecordResult::kOk) {
    RpcCall call;
    std::string reply;
    RpcParse parse = ParseRpcCall(message, call);
    if (parse == RpcParse::kGarbage) break;
    if (parse == RpcParse::kWrongRpcVersion) {
      reply = RpcVersionMismatchReply(call.xid);
    } else if (Dispatch(call, connection, reply) == Outcome::kDisconnect) {
      log_.Traffic("vxi11", "--", "disconnect (fault)");
      break;
    }
    if (!SendAll(fd, RecordMark(reply), stop_)) break;
  }
  shutdown(fd, SHUT_RDWR);
  // A closed connection destroys its links and releases their lock.
  std::lock_guard lock(mutex_);
  for (auto it = links_.begin(); it != links_.end();) {
    if (it->second.connection == connection) {
      if (lockOwner_ == it->first) lockOwner_ = 0;
      it = links_.erase(it);
    } else {
      ++it;
    }
  }
  changed_.notify_all();
}

Vxi11Server::Outcome Vxi11Server::Dispatch(const RpcCall& call, std::uint64_t connection,
                                           std::string& reply) {
  if (call.prog != vxi11::kCoreProgram && call.prog != vxi11::kAsyncProgram) {
    reply = RpcAcceptedReply(call.xid, rpc::kProgUnavail, "");
    return Outcome::kReply;
  }
  if (call.vers != vxi11::kVersion) {
    XdrWriter range;
    range.U32(vxi11::kVersion);
    range.U32(vxi11::kVersion);
    reply = RpcAcceptedReply(call.xid, rpc::kProgMismatch, range.Data());
    return Outcome::kReply;
  }
  if (call.proc == 0) {  // NULL procedure of either program
    reply = RpcAcceptedReply(call.xid, rpc::kSuccess, "");
    return Outcome::kReply;
  }
  XdrReader args(call.args);
  bool garbage = false;
  bool disconnect = false;
  std::string body;
  if (call.prog == vxi11::kAsyncProgram) {
    std::int32_t lid = 0;
    if (call.proc != 1) {
      reply = RpcAcceptedReply(call.xid, rpc::kProcUnavail, "");
      return Outcome::kReply;
    }
    if (!args.I32(lid)) {
      garbage = true;
    } else {
      std::lock_guard lock(mutex_);
      body = ErrorOnly(links_.count(lid) ? kOk : kInvalidLink);  // device_abort: nothing runs
    }
  } else {
    body = CoreProcedure(call.proc, args, connection, garbage, disconnect);
  }
  if (disconnect) return Outcome::kDisconnect;
  if (garbage) {
    reply = RpcAcceptedReply(call.xid, rpc::kGarbageArgs, "");
  } else if (body.empty()) {
    reply = RpcAcceptedReply(call.xid, rpc::kProcUnavail, "");
  } else {
    reply = RpcAcceptedReply(call.xid, rpc::kSuccess, body);
  }
  return Outcome::kReply;
}

bool Vxi11Server::WaitForLock(std::unique_lock<std::mutex>& lock, std::int32_t lid, bool wait,
                              std::uint32_t timeoutMs) {
  if (lockOwner_ == 0 || lockOwner_ == lid) return true;
  if (!wait) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CapWait(timeoutMs));
  while (lockOwner_ != 0 && lockOwner_ != lid) {
    if (stop_.Triggered()) return false;
    if (changed_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                          std::chrono::milliseconds(50))) ==
            std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= deadline) {
      break;
    }
  }
  return lockOwner_ == 0 || lockOwner_ == lid;
}

bool Vxi11Server::RunMessage(Link& link, std::string message) {
  if (!message.empty() && message.back() == '\r') message.pop_back();
  log_.Traffic("vxi11", "<-", message);
  if (!link.output.empty()) {  // a new command before the last reply was read
    instrument_.ReportError(ScpiError::kQueryInterrupted);
    link.output.clear();
  }
  link.outputHasEnd = true;
  link.availableAt = 0;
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
  std::string text;
  if (plan.garbage) {
    std::uint32_t seed = ++replies_;
    text = MakeGarbage(24 + seed % 16, seed) + "\n";
  } else {
    text = (plan.oversizeTo > 0 ? PadReply(r.text, plan.oversizeTo) : r.text) + "\n";
    if (plan.truncateTo > 0) {
      text = text.substr(0, std::min(plan.truncateTo, text.size() - 1));
      link.outputHasEnd = false;
    }
  }
  if (plan.delayMs > 0) link.availableAt = NowSeconds() + plan.delayMs / 1000.0;
  log_.Traffic("vxi11", "->", text);
  link.output = std::move(text);
  return true;
}

std::string Vxi11Server::CoreProcedure(std::uint32_t proc, XdrReader& args,
                                       std::uint64_t connection, bool& garbage,
                                       bool& disconnect) {
  std::unique_lock lock(mutex_);
  XdrWriter w;
  auto findLink = [this](std::int32_t lid) -> Link* {
    auto it = links_.find(lid);
    return it == links_.end() ? nullptr : &it->second;
  };
  switch (proc) {
    case 10: {  // create_link
      std::int32_t clientId = 0, lockDevice = 0;
      std::uint32_t lockTimeout = 0;
      std::string device;
      if (!args.I32(clientId) || !args.I32(lockDevice) || !args.U32(lockTimeout) ||
          !args.Opaque(device, 256)) {
        garbage = true;
        return {};
      }
      std::int32_t error = kOk;
      std::int32_t lid = 0;
      if (!DeviceNameAccepted(device)) {
        error = kDeviceNotAccessible;
      } else if (links_.size() >= kMaxLinks) {
        error = kOutOfResources;
      } else {
        lid = nextLinkId_++;
        Link link;
        link.id = lid;
        link.connection = connection;
        link.device = device;
        links_.emplace(lid, std::move(link));
        if (lockDevice != 0) {
          if (WaitForLock(lock, lid, true, lockTimeout)) {
            lockOwner_ = lid;
          } else {
            links_.erase(lid);
            lid = 0;
            error = kLocked;
          }
        }
      }
      w.I32(error);
      w.I32(lid);
      w.U32(port_);  // abort channel: the same port serves DEVICE_ASYNC
      w.U32(vxi11::kMaxRecvSize);
      return w.Data();
    }
    case 11: {  // device_write
      std::int32_t lid = 0, flags = 0;
      std::uint32_t ioTimeout = 0, lockTimeout = 0;
      std::string data;
      if (!args.I32(lid) || !args.U32(ioTimeout) || !args.U32(lockTimeout) || !args.I32(flags) ||
          !args.Opaque(data, rpc::kMaxRecord)) {
        garbage = true;
        return {};
      }
      Link* link = findLink(lid);
      std::int32_t error = kOk;
      if (link == nullptr) {
        error = kInvalidLink;
      } else if (!WaitForLock(lock, lid, (flags & kFlagWaitLock) != 0, lockTimeout)) {
        error = kLocked;
      } else if ((link = findLink(lid)) == nullptr) {
        error = kInvalidLink;
      } else {
        link->input += data;
        // NL or END ends a program message (IEEE 488.2); several may come in one write.
        std::vector<std::string> messages;
        std::size_t start = 0;
        for (std::size_t nl; (nl = link->input.find('\n', start)) != std::string::npos;) {
          messages.push_back(link->input.substr(start, nl - start));
          start = nl + 1;
        }
        link->input.erase(0, start);
        if ((flags & kFlagEnd) != 0 && !link->input.empty()) {
          messages.push_back(std::move(link->input));
          link->input.clear();
        }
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
          if (!RunMessage(*link, std::move(m))) {
            disconnect = true;
            return {};
          }
        }
      }
      w.I32(error);
      w.U32(error == kOk ? static_cast<std::uint32_t>(data.size()) : 0);
      return w.Data();
    }
    case 12: {  // device_read
      std::int32_t lid = 0, flags = 0, termChar = 0;
      std::uint32_t requestSize = 0, ioTimeout = 0, lockTimeout = 0;
      if (!args.I32(lid) || !args.U32(requestSize) || !args.U32(ioTimeout) ||
          !args.U32(lockTimeout) || !args.I32(flags) || !args.I32(termChar)) {
        garbage = true;
        return {};
      }
      std::int32_t error = kOk;
      std::int32_t reason = 0;
      std::string data;
      if (findLink(lid) == nullptr) {
        error = kInvalidLink;
      } else if (!WaitForLock(lock, lid, (flags & kFlagWaitLock) != 0, lockTimeout)) {
        error = kLocked;
      } else {
        // Wait for a reply that is there, whole, and past its delay; bounded by the time-out.
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(CapWait(ioTimeout));
        auto ready = [&] {
          Link* l = findLink(lid);
          return l == nullptr ||
                 (!l->output.empty() && l->outputHasEnd && NowSeconds() >= l->availableAt);
        };
        while (!ready() && !stop_.Triggered() && std::chrono::steady_clock::now() < deadline) {
          changed_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                           std::chrono::milliseconds(20)));
        }
        Link* link = findLink(lid);
        if (link == nullptr) {
          error = kInvalidLink;
        } else if (!ready()) {
          error = kIoTimeout;
          if (!link->outputHasEnd) {  // a truncated reply: hand over what there is, no END
            data = std::move(link->output);
            link->output.clear();
            link->outputHasEnd = true;
          }
        } else {
          std::size_t n = std::min<std::size_t>({link->output.size(), requestSize, rpc::kMaxRecord});
          if ((flags & kFlagTermChar) != 0) {
            std::size_t t = link->output.find(static_cast<char>(termChar & 0xFF));
            if (t != std::string::npos && t < n) {
              n = t + 1;
              reason |= kReasonTermChar;
            }
          }
          data = link->output.substr(0, n);
          link->output.erase(0, n);
          if (link->output.empty()) reason |= kReasonEnd;
          if (n == requestSize) reason |= kReasonRequestCount;
        }
      }
      w.I32(error);
      w.I32(reason);
      w.Opaque(data);
      return w.Data();
    }
    case 13:    // device_readstb
    case 14:    // device_trigger
    case 15:    // device_clear
    case 16:    // device_remote
    case 17: {  // device_local
      std::int32_t lid = 0, flags = 0;
      std::uint32_t lockTimeout = 0, ioTimeout = 0;
      if (!args.I32(lid) || !args.I32(flags) || !args.U32(lockTimeout) || !args.U32(ioTimeout)) {
        garbage = true;
        return {};
      }
      std::int32_t error = kOk;
      std::uint32_t stb = 0;
      Link* link = findLink(lid);
      if (link == nullptr) {
        error = kInvalidLink;
      } else if (!WaitForLock(lock, lid, (flags & kFlagWaitLock) != 0, lockTimeout)) {
        error = kLocked;
      } else if ((link = findLink(lid)) == nullptr) {
        error = kInvalidLink;
      } else if (proc == 13) {
        bool mav = !link->output.empty() && NowSeconds() >= link->availableAt;
        stb = instrument_.StatusByte(mav);
      } else if (proc == 14) {
        instrument_.BusTrigger();
      } else if (proc == 15) {
        link->input.clear();
        link->output.clear();
        link->outputHasEnd = true;
        link->discarding = false;
        log_.Traffic("vxi11", "--", "device clear");
      }
      w.I32(error);
      if (proc == 13) w.U32(stb);
      return w.Data();
    }
    case 18: {  // device_lock
      std::int32_t lid = 0, flags = 0;
      std::uint32_t lockTimeout = 0;
      if (!args.I32(lid) || !args.I32(flags) || !args.U32(lockTimeout)) {
        garbage = true;
        return {};
      }
      std::int32_t error = kOk;
      if (findLink(lid) == nullptr) {
        error = kInvalidLink;
      } else if (!WaitForLock(lock, lid, (flags & kFlagWaitLock) != 0, lockTimeout) ||
                 findLink(lid) == nullptr) {
        error = kLocked;
      } else {
        lockOwner_ = lid;
      }
      return ErrorOnly(error);
    }
    case 19:    // device_unlock
    case 23: {  // destroy_link
      std::int32_t lid = 0;
      if (!args.I32(lid)) {
        garbage = true;
        return {};
      }
      std::int32_t error = kOk;
      if (findLink(lid) == nullptr) {
        error = kInvalidLink;
      } else if (proc == 19) {
        if (lockOwner_ != lid) {
          error = kNoLockHeld;
        } else {
          lockOwner_ = 0;
        }
      } else {
        if (lockOwner_ == lid) lockOwner_ = 0;
        links_.erase(lid);
      }
      changed_.notify_all();
      return ErrorOnly(error);
    }
    case 20: {  // device_enable_srq: accepted; this instrument never raises SRQ
      std::int32_t lid = 0, enable = 0;
      std::string handle;
      if (!args.I32(lid) || !args.I32(enable) || !args.Opaque(handle, 40)) {
        garbage = true;
        return {};
      }
      return ErrorOnly(findLink(lid) ? kOk : kInvalidLink);
    }
    case 22: {  // device_docmd
      w.I32(kOperationNotSupported);
      w.Opaque("");
      return w.Data();
    }
    case 25:  // create_intr_chan
      return ErrorOnly(kOperationNotSupported);
    case 26:  // destroy_intr_chan
      return ErrorOnly(kOk);
    default:
      return {};
  }
}

}  // namespace halvx::sim
