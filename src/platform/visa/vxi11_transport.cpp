// TCPIP INSTR over VXI-11: portmapper lookup, a link on the core channel, END from the device,
// a link rebuilt on a new connection when the old one is lost or out of step, and the
// interrupt channel that brings the instrument's service requests.
#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/visa/net_connect.h"
#include "platform/visa/rpc_client.h"
#include "platform/visa/transport.h"
#include "platform/visa/visa_status.h"
#include "platform/visa/vxi11_intr_server.h"
#include "platform/visa/vxi11_protocol.h"

namespace halvx::visa {
namespace {

using namespace vxi11;
using rpc::CallResult;
using rpc::RpcClient;
using rpc::XdrBody;

constexpr std::uint32_t kFallbackMaxRecv = 1024;
constexpr std::int32_t kErrorInvalidLink = 4;
constexpr std::int32_t kErrorLocked = 11;
// VXI-11 has no "infinite": the longest timeout the wire can carry.
constexpr std::uint32_t kWireInfinite = 0xFFFFFFFFu;
// The device is given a little less time than the call, so its own "I/O timeout" answer (and
// not a lost call) normally reports a time-out, and the call still ends within its deadline.
constexpr int kDeviceMarginMs = 50;
// Even a call that may not wait (timeout 0) needs one round trip.
constexpr LONG kMinRoundTripMs = 100;
// Close waits this long when the session's timeout is infinite.
constexpr LONG kCloseTimeoutMs = 2000;

// The device's share of what is left of deadline.
std::uint32_t DeviceTimeout(const Deadline& deadline) {
  if (deadline.Infinite()) return kWireInfinite;
  const int left = deadline.PollMs();
  return static_cast<std::uint32_t>(left - std::min(kDeviceMarginMs, left / 4));
}

// The deadline of one RPC: the operation's, but never shorter than a round trip.
Deadline CallDeadline(const Deadline& deadline) {
  if (deadline.Infinite() || deadline.PollMs() >= kMinRoundTripMs) return deadline;
  return Deadline(kMinRoundTripMs);
}

LONG ConnectTimeout(const Deadline& deadline) {
  return deadline.Infinite() ? kInfiniteTimeout : std::max<LONG>(deadline.PollMs(), kMinRoundTripMs);
}

// A new handle for a link's service requests: random, so that a call meant for another link or
// another controller is told apart (and an instrument's stale calls after a new link too).
std::string NewSrqHandle() {
  std::uint8_t bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::memcpy(bytes, &now, sizeof bytes);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string handle = "hx";
  for (std::uint8_t b : bytes) {
    handle += kHex[b >> 4];
    handle += kHex[b & 15];
  }
  return handle;
}

[[nodiscard]] HRESULT CallFailure(CallResult result) {
  return result == CallResult::kTimedOut ? VI_ERROR_TMO : VI_ERROR_IO;
}

[[nodiscard]] HRESULT DeviceFailure(std::int32_t error, std::string_view what, std::string* detail) {
  const ErrorRow& row = MapError(error);
  if (detail)
    *detail = std::string(what) + ": VXI-11 error " + std::to_string(error) + " (" + std::string(row.text) + ")";
  return row.status;
}

// GETPORT at the host's portmapper; an absent portmapper or program is "resource not found", a
// portmapper that does not answer within the time-out a time-out.
[[nodiscard]] HRESULT LookUpPort(const std::string& host, std::uint16_t portmapperPort, LONG timeoutMs,
                                 std::uint16_t* port, std::string* detail) {
  int fd = -1;
  std::string why;
  if (const HRESULT hr = ConnectTcp(host, portmapperPort, timeoutMs, &fd, &why); FAILED(hr)) {
    if (detail) *detail = "no portmapper at " + host + ":" + std::to_string(portmapperPort) + " (" + why + ")";
    return hr == VI_ERROR_TMO ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
  }
  RpcClient client;
  client.Attach(fd, kPortmapperProgram, kPortmapperVersion);
  client.SetMaxRecord(4096);
  PortmapMapping query{kCoreProgram, kCoreVersion, kProtocolTcp, 0};
  PortmapPort answer;
  const Deadline deadline(timeoutMs);
  const CallResult r = client.Call(kPortmapperGetPort, XdrBody(&XdrPortmapMapping, &query), 0,
                                   XdrBody(&XdrPortmapPort, &answer), CallDeadline(deadline), &why);
  client.Close();
  if (r != CallResult::kOk) {
    if (detail) *detail = "portmapper GETPORT failed: " + why;
    return r == CallResult::kTimedOut ? VI_ERROR_TMO : VI_ERROR_RSRC_NFOUND;
  }
  if (answer.port == 0 || answer.port > 0xFFFF) {
    if (detail) *detail = "no VXI-11 server is registered at " + host;
    return VI_ERROR_RSRC_NFOUND;
  }
  *port = static_cast<std::uint16_t>(answer.port);
  return S_OK;
}

class Vxi11Transport final : public ITransport {
 public:
  ~Vxi11Transport() override { Vxi11Transport::Close(); }

  [[nodiscard]] HRESULT Open(const ResourceName& name, const TransportOptions& options, LONG openTimeoutMs,
                             bool lockDevice, std::string* detail) override {
    host_ = name.host;
    device_ = name.lanDeviceName;
    portmapperPort_ = options.portmapperPort;
    holdsLock_ = lockDevice;
    HX_RETURN_IF_FAILED(LookUpPort(host_, portmapperPort_, openTimeoutMs, &corePort_, detail));
    int fd = -1;
    HX_RETURN_IF_FAILED(ConnectTcp(host_, corePort_, openTimeoutMs, &fd, detail));
    client_.Attach(fd, kCoreProgram, kCoreVersion);
    const HRESULT hr = CreateLink(Deadline(openTimeoutMs), detail);
    if (FAILED(hr)) {
      client_.Close();
      // A link the server does not create is a device not found; one it did not answer in time
      // stays a time-out.
      return hr == VI_ERROR_IO ? VI_ERROR_RSRC_NFOUND : hr;
    }
    open_ = true;
    return S_OK;
  }

  void Close() override {
    if (!open_) return;
    StopServiceRequests();
    open_ = false;
    // On a lost connection the server drops the link itself; otherwise say goodbye, briefly.
    if (client_.Connected() && !client_.Broken()) {
      const Deadline deadline(io_.timeoutMs < 0 ? kCloseTimeoutMs : io_.timeoutMs);
      DeviceLink link{lid_};
      DeviceError err;
      (void)client_.Call(kDestroyLink, XdrBody(&XdrDeviceLink, &link), 0, XdrBody(&XdrDeviceError, &err),
                         CallDeadline(deadline), nullptr);
    }
    client_.Close();
  }

  void SetIoSettings(const IoSettings& io) override { io_ = io; }

  // A write begins an exchange: its deadline also bounds the read of the reply.
  [[nodiscard]] HRESULT Write(std::span<const std::uint8_t> data, bool end, std::size_t* written,
                              std::string* detail) override {
    exchange_.Finish();
    const HRESULT hr = WriteMessage(data, end, exchange_.Start(io_.timeoutMs), written, detail);
    if (FAILED(hr)) exchange_.Finish();
    return hr;
  }

  // A read ends the exchange when the message ends or the read fails; a read that only filled
  // its count leaves it open, so the read of the rest keeps the same deadline.
  [[nodiscard]] HRESULT Read(std::span<std::uint8_t> dest, std::size_t* count, unsigned* reason,
                             std::string* detail) override {
    const HRESULT hr = ReadMessage(dest, exchange_.Start(io_.timeoutMs), count, reason, detail);
    if (FAILED(hr) || *reason != 0) exchange_.Finish();
    return hr;
  }

  [[nodiscard]] HRESULT Clear(std::string* detail) override {
    exchange_.Finish();
    HX_RETURN_IF_FAILED(CheckOpen(detail));
    const Deadline deadline(io_.timeoutMs);
    HX_RETURN_IF_FAILED(Restore(deadline, detail));
    return ClearDevice(deadline, detail);
  }

  [[nodiscard]] HRESULT ReadStb(std::uint8_t* stb, std::string* detail) override {
    HX_RETURN_IF_FAILED(CheckOpen(detail));
    const Deadline deadline(io_.timeoutMs);
    HX_RETURN_IF_FAILED(Restore(deadline, detail));
    DeviceGenericParms parms{lid_, 0, 0, DeviceTimeout(deadline)};
    DeviceReadStbResp resp;
    HX_RETURN_IF_FAILED(Call(kDeviceReadStb, XdrBody(&XdrDeviceGenericParms, &parms), 0,
                             XdrBody(&XdrDeviceReadStbResp, &resp), deadline, "device_readstb", detail));
    if (resp.error != 0) return LinkFailure(resp.error, "device_readstb", detail);
    *stb = resp.stb;
    return S_OK;
  }

  [[nodiscard]] HRESULT Lock(LONG timeoutMs, std::string* detail) override {
    HX_RETURN_IF_FAILED(CheckOpen(detail));
    HX_RETURN_IF_FAILED(Restore(Deadline(io_.timeoutMs), detail));
    const Deadline deadline(timeoutMs);
    DeviceLockParms parms{lid_, timeoutMs != 0 ? kFlagWaitLock : 0, DeviceTimeout(deadline)};
    DeviceError resp;
    HX_RETURN_IF_FAILED(Call(kDeviceLock, XdrBody(&XdrDeviceLockParms, &parms), 0, XdrBody(&XdrDeviceError, &resp),
                             deadline, "device_lock", detail));
    if (resp.error != 0) return LinkFailure(resp.error, "device_lock", detail);
    holdsLock_ = true;
    return S_OK;
  }

  [[nodiscard]] HRESULT Unlock(std::string* detail) override {
    HX_RETURN_IF_FAILED(CheckOpen(detail));
    const Deadline deadline(io_.timeoutMs);
    HX_RETURN_IF_FAILED(Restore(deadline, detail));
    DeviceLink link{lid_};
    DeviceError resp;
    HX_RETURN_IF_FAILED(Call(kDeviceUnlock, XdrBody(&XdrDeviceLink, &link), 0, XdrBody(&XdrDeviceError, &resp),
                             deadline, "device_unlock", detail));
    if (resp.error != 0) return LinkFailure(resp.error, "device_unlock", detail);
    holdsLock_ = false;
    return S_OK;
  }

  HRESULT StartServiceRequests(IServiceRequestSink* sink, std::string* detail) override {
    HX_RETURN_IF_FAILED(CheckOpen(detail));
    const Deadline deadline(io_.timeoutMs);
    HX_RETURN_IF_FAILED(Restore(deadline, detail));
    srqSink_ = sink;
    const HRESULT hr = ArmInterrupts(deadline, detail);
    if (FAILED(hr)) srqSink_ = nullptr;
    return hr;
  }

  // device_enable_srq(FALSE) with the same handle (an empty one upsets some instruments), then
  // destroy_intr_chan; the instrument's answers change nothing: the server stops either way.
  void StopServiceRequests() override {
    if (!srqSink_) return;
    srqSink_ = nullptr;
    if (client_.Connected() && !client_.Broken()) {
      const Deadline deadline(io_.timeoutMs < 0 ? kCloseTimeoutMs : io_.timeoutMs);
      DeviceEnableSrqParms parms;
      parms.lid = lid_;
      parms.enable = false;
      parms.handle.data = reinterpret_cast<std::uint8_t*>(srqHandle_.data());
      parms.handle.size = static_cast<std::uint32_t>(srqHandle_.size());
      DeviceError resp;
      std::string ignored;
      if (SUCCEEDED(Call(kDeviceEnableSrq, XdrBody(&XdrDeviceEnableSrqParms, &parms), srqHandle_.size(),
                         XdrBody(&XdrDeviceError, &resp), deadline, "device_enable_srq", &ignored))) {
        Void none;
        (void)Call(kDestroyIntrChan, XdrBody(&XdrVoid, &none), 0, XdrBody(&XdrDeviceError, &resp), deadline,
                   "destroy_intr_chan", &ignored);
      }
    }
    intr_.Stop();
  }

 private:
  // The interrupt server on the core channel's local address, create_intr_chan (0, or 29 for
  // a channel that exists already) and device_enable_srq with a new handle for this link.
  [[nodiscard]] HRESULT ArmInterrupts(const Deadline& deadline, std::string* detail) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(client_.Fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
      if (detail) *detail = std::string("the core channel's address: ") + std::strerror(errno);
      return VI_ERROR_SYSTEM_ERROR;
    }
    if (local.ss_family != AF_INET) {
      // Device_RemoteFunc carries an IPv4 address only.
      if (detail) *detail = "the interrupt channel needs an IPv4 link; this one is not";
      return VI_ERROR_NSUP_OPER;
    }
    srqHandle_ = NewSrqHandle();
    HX_RETURN_IF_FAILED(intr_.Start(reinterpret_cast<const sockaddr_in&>(local), srqHandle_, srqSink_, detail));
    DeviceRemoteFunc where;
    where.hostAddr = intr_.Address();
    where.hostPort = intr_.Port();
    DeviceError resp;
    HRESULT hr = Call(kCreateIntrChan, XdrBody(&XdrDeviceRemoteFunc, &where), 0, XdrBody(&XdrDeviceError, &resp),
                      deadline, "create_intr_chan", detail);
    if (SUCCEEDED(hr) && resp.error != 0 && resp.error != kErrorChannelEstablished)
      hr = LinkFailure(resp.error, "create_intr_chan", detail);
    if (SUCCEEDED(hr)) {
      DeviceEnableSrqParms parms;
      parms.lid = lid_;
      parms.enable = true;
      parms.handle.data = reinterpret_cast<std::uint8_t*>(srqHandle_.data());
      parms.handle.size = static_cast<std::uint32_t>(srqHandle_.size());
      hr = Call(kDeviceEnableSrq, XdrBody(&XdrDeviceEnableSrqParms, &parms), srqHandle_.size(),
                XdrBody(&XdrDeviceError, &resp), deadline, "device_enable_srq", detail);
      if (SUCCEEDED(hr) && resp.error != 0) hr = LinkFailure(resp.error, "device_enable_srq", detail);
      if (FAILED(hr)) {
        Void none;
        std::string ignored;
        (void)Call(kDestroyIntrChan, XdrBody(&XdrVoid, &none), 0, XdrBody(&XdrDeviceError, &resp), deadline,
                   "destroy_intr_chan", &ignored);
      }
    }
    if (FAILED(hr)) intr_.Stop();
    return hr;
  }

  [[nodiscard]] HRESULT WriteMessage(std::span<const std::uint8_t> data, bool end, const Deadline& deadline,
                                     std::size_t* written, std::string* detail) {
    *written = 0;
    HX_RETURN_IF_FAILED(CheckOpen(detail));
    HX_RETURN_IF_FAILED(Restore(deadline, detail));
    // What an earlier exchange left in the device (a reply, half a message) goes first.
    if (needClear_) HX_RETURN_IF_FAILED(ClearDevice(deadline, detail));
    std::size_t done = 0;
    do {
      const std::size_t chunk = std::min<std::size_t>(data.size() - done, maxRecvSize_);
      const bool last = done + chunk == data.size();
      DeviceWriteParms parms;
      parms.lid = lid_;
      parms.ioTimeout = DeviceTimeout(deadline);
      parms.flags = last && end ? kFlagEnd : 0;
      parms.data.data = const_cast<std::uint8_t*>(data.data() + done);  // only encoded
      parms.data.size = static_cast<std::uint32_t>(chunk);
      DeviceWriteResp resp;
      HRESULT hr = Call(kDeviceWrite, XdrBody(&XdrDeviceWriteParms, &parms), chunk, XdrBody(&XdrDeviceWriteResp, &resp),
                        deadline, "device_write", detail);
      if (SUCCEEDED(hr) && resp.error != 0) hr = LinkFailure(resp.error, "device_write", detail);
      if (FAILED(hr)) {
        *written = done;
        // Part of the message may be in the device: the next command must not be appended to it.
        // A device that refused the first chunk for another link's lock holds nothing of ours.
        if (done > 0 || resp.error != kErrorLocked) needClear_ = true;
        return hr;
      }
      done += std::min<std::size_t>(resp.size, chunk);
      if (done < data.size() && deadline.Expired()) {
        *written = done;
        needClear_ = true;
        if (detail)
          *detail = "the device took " + std::to_string(done) + " of " + std::to_string(data.size()) +
                    " bytes within the timeout";
        return VI_ERROR_TMO;
      }
    } while (done < data.size());
    *written = done;
    return S_OK;
  }

  [[nodiscard]] HRESULT ReadMessage(std::span<std::uint8_t> dest, const Deadline& deadline, std::size_t* count,
                                    unsigned* reason, std::string* detail) {
    *count = 0;
    *reason = 0;
    HX_RETURN_IF_FAILED(CheckOpen(detail));
    HX_RETURN_IF_FAILED(Restore(deadline, detail));
    std::size_t got = 0;
    while (got < dest.size()) {
      DeviceReadParms parms;
      parms.lid = lid_;
      parms.requestSize = static_cast<std::uint32_t>(std::min<std::size_t>(dest.size() - got, 0x7FFFFFFF));
      parms.ioTimeout = DeviceTimeout(deadline);
      parms.flags = io_.termCharEnabled ? kFlagTermCharSet : 0;
      parms.termChar = io_.termChar;
      DeviceReadResp resp;
      resp.data.data = dest.data() + got;
      resp.data.capacity = parms.requestSize;
      // The reply record holds the data plus a small header; anything longer is refused.
      client_.SetMaxRecord(std::max<std::size_t>(parms.requestSize, 1) + 512);
      const HRESULT hr = Call(kDeviceRead, XdrBody(&XdrDeviceReadParms, &parms), 0, XdrBody(&XdrDeviceReadResp, &resp),
                              deadline, "device_read", detail);
      client_.SetMaxRecord(RpcClient::kDefaultMaxRecord);
      if (FAILED(hr)) return hr;
      if (resp.error != 0) {
        // The rest of the reply may still be in the device, unless another link's lock kept us out.
        if (resp.error != kErrorLocked) needClear_ = true;
        return LinkFailure(resp.error, "device_read", detail);
      }
      got += resp.data.size;
      *count = got;
      if (resp.reason & vxi11::kReasonEnd) {
        *reason = visa::kReasonEnd;
        return S_OK;
      }
      if ((resp.reason & kReasonChr) && io_.termCharEnabled) {
        *reason = visa::kReasonTermChar;
        return S_OK;
      }
      if (got < dest.size() && deadline.Expired()) {
        needClear_ = true;
        if (detail) *detail = "the device sent no complete reply within " + std::to_string(io_.timeoutMs) + " ms";
        return VI_ERROR_TMO;
      }
    }
    return S_OK;
  }

  [[nodiscard]] HRESULT CheckOpen(std::string* detail) const {
    if (open_) return S_OK;
    if (detail) *detail = "the session is closed";
    return VI_ERROR_INV_OBJECT;
  }

  // create_link for device_ on the connected client; the lock is asked for when this session holds it.
  [[nodiscard]] HRESULT CreateLink(const Deadline& deadline, std::string* detail) {
    CreateLinkParms parms;
    parms.clientId = static_cast<std::int32_t>(::getpid());
    parms.lockDevice = holdsLock_;
    parms.lockTimeout = holdsLock_ ? DeviceTimeout(deadline) : 0;
    parms.device = device_;
    CreateLinkResp resp;
    HX_RETURN_IF_FAILED(Call(kCreateLink, XdrBody(&XdrCreateLinkParms, &parms), device_.size(),
                             XdrBody(&XdrCreateLinkResp, &resp), deadline, "create_link", detail));
    if (resp.error != 0) return LinkFailure(resp.error, "create_link '" + device_ + "'", detail);
    lid_ = resp.lid;
    maxRecvSize_ = resp.maxRecvSize ? resp.maxRecvSize : kFallbackMaxRecv;
    return S_OK;
  }

  // A lost or out-of-step connection is replaced by a new one with a new link, within deadline.
  // The old link dies with its connection; a server slow to notice is told to destroy it.
  [[nodiscard]] HRESULT Restore(const Deadline& deadline, std::string* detail) {
    if (client_.Connected() && !client_.Broken()) return S_OK;
    const std::int32_t oldLid = lid_;
    client_.Close();
    int fd = -1;
    std::string why;
    if (FAILED(ConnectTcp(host_, corePort_, ConnectTimeout(deadline), &fd, &why))) {
      // The server may have come back on another port; a host that did not answer at all has
      // used up the time already.
      std::uint16_t port = 0;
      if (deadline.Expired() || FAILED(LookUpPort(host_, portmapperPort_, ConnectTimeout(deadline), &port, &why)) ||
          FAILED(ConnectTcp(host_, port, ConnectTimeout(deadline), &fd, &why))) {
        if (detail) *detail = "the connection to the device is lost and cannot be restored: " + why;
        return VI_ERROR_IO;
      }
      corePort_ = port;
    }
    client_.Attach(fd, kCoreProgram, kCoreVersion);
    const HRESULT hr = CreateLink(deadline, &why);
    if (FAILED(hr)) {
      client_.Close();
      if (detail) *detail = "the connection to the device is lost and its link cannot be restored: " + why;
      return hr;
    }
    if (lid_ != oldLid) {
      DeviceLink link{oldLid};
      (void)client_.Post(kDestroyLink, XdrBody(&XdrDeviceLink, &link), 0, CallDeadline(deadline), nullptr);
    }
    // The interrupt channel went with the old connection: the new link asks for one again (the
    // call that brought us here goes on even when that fails; the requests then stop coming).
    if (srqSink_) {
      std::string ignored;
      if (FAILED(ArmInterrupts(deadline, &ignored)))
        srqSink_->CallIgnored("the interrupt channel could not be rebuilt");
    }
    return S_OK;
  }

  [[nodiscard]] HRESULT ClearDevice(const Deadline& deadline, std::string* detail) {
    DeviceGenericParms parms{lid_, 0, 0, DeviceTimeout(deadline)};
    DeviceError resp;
    HX_RETURN_IF_FAILED(Call(kDeviceClear, XdrBody(&XdrDeviceGenericParms, &parms), 0, XdrBody(&XdrDeviceError, &resp),
                             deadline, "device_clear", detail));
    if (resp.error != 0) return LinkFailure(resp.error, "device_clear", detail);
    needClear_ = false;
    return S_OK;
  }

  // A device's refusal; an unknown link means the server lost ours, so the next call rebuilds it.
  [[nodiscard]] HRESULT LinkFailure(std::int32_t error, std::string_view what, std::string* detail) {
    if (error == kErrorInvalidLink) client_.MarkBroken();
    return DeviceFailure(error, what, detail);
  }

  // One RPC within deadline; failures say which procedure failed and why.
  [[nodiscard]] HRESULT Call(Procedure proc, const XdrBody& args, std::size_t dataBytes, const XdrBody& results,
                             const Deadline& deadline, std::string_view what, std::string* detail) {
    const CallResult r = client_.Call(proc, args, dataBytes, results, CallDeadline(deadline), detail);
    if (r == CallResult::kOk) return S_OK;
    // A call left without its answer: the device may still hold or produce one.
    needClear_ = true;
    if (detail) detail->insert(0, std::string(what) + ": ");
    return CallFailure(r);
  }

  RpcClient client_;
  std::string host_;
  std::string device_;
  std::uint16_t portmapperPort_ = 111;
  std::uint16_t corePort_ = 0;
  bool open_ = false;
  bool needClear_ = false;
  bool holdsLock_ = false;  // the link holds the device lock: a rebuilt link asks for it again
  std::int32_t lid_ = 0;
  std::uint32_t maxRecvSize_ = kFallbackMaxRecv;
  IoSettings io_;
  ExchangeDeadline exchange_;
  // Service requests: where they go while armed (null otherwise), this link's handle, the server.
  IServiceRequestSink* srqSink_ = nullptr;
  std::string srqHandle_;
  vxi11::InterruptChannelServer intr_;
};

}  // namespace

std::unique_ptr<ITransport> CreateVxi11Transport() { return std::make_unique<Vxi11Transport>(); }

}  // namespace halvx::visa
