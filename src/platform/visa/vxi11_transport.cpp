// TCPIP INSTR over VXI-11: portmapper lookup, a link on the core channel, END from the device.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/visa/net_connect.h"
#include "platform/visa/transport.h"
#include "platform/visa/visa_status.h"
#include "platform/visa/vxi11_protocol.h"

namespace halvx::visa {
namespace {

using namespace vxi11;

// The RPC layer waits a little longer than the device's own io_timeout, so the device's
// "I/O timeout" answer (and not a lost call) normally reports the time-out.
constexpr LONG kRpcMarginMs = 500;
constexpr std::uint32_t kFallbackMaxRecv = 1024;
// VXI-11 has no "infinite": the longest timeout the wire can carry.
constexpr std::uint32_t kWireInfinite = 0xFFFFFFFFu;

std::uint32_t WireTimeout(LONG ms) { return ms < 0 ? kWireInfinite : static_cast<std::uint32_t>(ms); }

timeval RpcTimeout(LONG ms) {
  // Without limit: a day is as good as forever, and clnt_call needs a number.
  const long long total = ms < 0 ? 86400000LL : static_cast<long long>(ms) + kRpcMarginMs;
  return timeval{static_cast<time_t>(total / 1000), static_cast<suseconds_t>((total % 1000) * 1000)};
}

// An RPC client on a connected TCP socket; the client owns and closes the socket.
CLIENT* CreateClient(int fd, std::uint32_t program, std::uint32_t version, std::string* detail) {
  // libtirpc expects a blocking descriptor; it bounds each call with poll() itself.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) < 0) {
    if (detail) *detail = std::string("getpeername failed: ") + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  netbuf address{len, len, &peer};
  CLIENT* client = ::clnt_vc_create(fd, &address, program, version, 0, 0);
  if (!client) {
    if (detail) *detail = std::string("cannot create the RPC client: ") + ::clnt_spcreateerror("");
    ::close(fd);
    return nullptr;
  }
  clnt_control(client, CLSET_FD_CLOSE, nullptr);
  return client;
}

// Statuses of a failed call: a lost connection is an I/O error, a silent peer a time-out.
HRESULT CallFailure(CLIENT* client, enum clnt_stat stat, std::string_view what, std::string* detail) {
  if (detail) *detail = std::string(what) + ": " + ::clnt_sperror(client, "RPC");
  if (stat == RPC_TIMEDOUT) return VI_ERROR_TMO;
  return VI_ERROR_IO;
}

HRESULT DeviceFailure(std::int32_t error, std::string_view what, std::string* detail) {
  const ErrorRow& row = MapError(error);
  if (detail) *detail = std::string(what) + ": VXI-11 error " + std::to_string(error) + " (" + std::string(row.text) + ")";
  return row.status;
}

class Vxi11Transport final : public ITransport {
 public:
  ~Vxi11Transport() override { Vxi11Transport::Close(); }

  HRESULT Open(const ResourceName& name, const TransportOptions& options, LONG openTimeoutMs, bool lockDevice,
               std::string* detail) override {
    if (name.lanDeviceName.size() >= 6 && ::strncasecmp(name.lanDeviceName.c_str(), "hislip", 6) == 0) {
      if (detail) *detail = "HiSLIP devices are not offered; use a VXI-11 name such as inst0";
      return VI_ERROR_RSRC_NFOUND;
    }
    std::uint16_t port = 0;
    HX_RETURN_IF_FAILED(LookUpPort(name.host, options.portmapperPort, openTimeoutMs, &port, detail));
    int fd = -1;
    HX_RETURN_IF_FAILED(ConnectTcp(name.host, port, openTimeoutMs, &fd, detail));
    client_ = CreateClient(fd, kCoreProgram, kCoreVersion, detail);
    if (!client_) return VI_ERROR_RSRC_NFOUND;

    CreateLinkParms parms;
    parms.clientId = static_cast<std::int32_t>(::getpid());
    parms.lockDevice = lockDevice;
    parms.lockTimeout = lockDevice ? WireTimeout(openTimeoutMs) : 0;
    parms.device = name.lanDeviceName;
    CreateLinkResp resp;
    const clnt_stat stat = clnt_call(client_, kCreateLink, AsXdrProc(&XdrCreateLinkParms), reinterpret_cast<char*>(&parms),
                                       AsXdrProc(&XdrCreateLinkResp), reinterpret_cast<char*>(&resp), RpcTimeout(openTimeoutMs));
    HRESULT hr = S_OK;
    if (stat != RPC_SUCCESS) hr = CallFailure(client_, stat, "create_link", detail);
    else if (resp.error != 0) hr = DeviceFailure(resp.error, "create_link '" + name.lanDeviceName + "'", detail);
    if (FAILED(hr)) {
      DestroyClient();
      return hr == VI_ERROR_IO || hr == VI_ERROR_TMO ? VI_ERROR_RSRC_NFOUND : hr;
    }
    lid_ = resp.lid;
    linked_ = true;
    maxRecvSize_ = resp.maxRecvSize ? resp.maxRecvSize : kFallbackMaxRecv;
    return S_OK;
  }

  void Close() override {
    if (linked_) {
      DeviceLink link{lid_};
      DeviceError err;
      clnt_call(client_, kDestroyLink, AsXdrProc(&XdrDeviceLink), reinterpret_cast<char*>(&link),
                  AsXdrProc(&XdrDeviceError), reinterpret_cast<char*>(&err), RpcTimeout(io_.timeoutMs < 0 ? 2000 : io_.timeoutMs));
      linked_ = false;
    }
    DestroyClient();
  }

  void SetIoSettings(const IoSettings& io) override { io_ = io; }

  HRESULT Write(std::span<const std::uint8_t> data, bool end, std::size_t* written, std::string* detail) override {
    *written = 0;
    HX_RETURN_IF_FAILED(CheckOpen(detail));
    // A read or write that timed out may have left a reply in the device: clear it first.
    if (needClear_) HX_RETURN_IF_FAILED(Clear(detail));
    const Deadline deadline(io_.timeoutMs);
    std::size_t done = 0;
    do {
      const std::size_t chunk = std::min<std::size_t>(data.size() - done, maxRecvSize_);
      const bool last = done + chunk == data.size();
      DeviceWriteParms parms;
      parms.lid = lid_;
      parms.ioTimeout = RemainingWire(deadline);
      parms.flags = last && end ? kFlagEnd : 0;
      parms.data.data = const_cast<std::uint8_t*>(data.data() + done);  // only encoded
      parms.data.size = static_cast<std::uint32_t>(chunk);
      DeviceWriteResp resp;
      const HRESULT hr = Call(kDeviceWrite, AsXdrProc(&XdrDeviceWriteParms), &parms, AsXdrProc(&XdrDeviceWriteResp), &resp,
                              deadline, "device_write", detail);
      if (SUCCEEDED(hr) && resp.error != 0) {
        *written = done;
        if (resp.error == 15) needClear_ = true;
        return DeviceFailure(resp.error, "device_write", detail);
      }
      if (FAILED(hr)) {
        *written = done;
        return hr;
      }
      done += std::min<std::size_t>(resp.size, chunk);
      if (resp.size == 0 && deadline.Expired()) {
        *written = done;
        if (detail) *detail = "the device took no data within the timeout";
        return VI_ERROR_TMO;
      }
    } while (done < data.size());
    *written = done;
    return S_OK;
  }

  HRESULT Read(std::span<std::uint8_t> dest, std::size_t* count, unsigned* reason, std::string* detail) override {
    *count = 0;
    *reason = 0;
    HX_RETURN_IF_FAILED(CheckOpen(detail));
    const Deadline deadline(io_.timeoutMs);
    std::size_t got = 0;
    while (got < dest.size()) {
      DeviceReadParms parms;
      parms.lid = lid_;
      parms.requestSize = static_cast<std::uint32_t>(std::min<std::size_t>(dest.size() - got, 0x7FFFFFFF));
      parms.ioTimeout = RemainingWire(deadline);
      parms.flags = io_.termCharEnabled ? kFlagTermCharSet : 0;
      parms.termChar = io_.termChar;
      DeviceReadResp resp;
      resp.data.data = dest.data() + got;
      resp.data.capacity = parms.requestSize;
      const HRESULT hr = Call(kDeviceRead, AsXdrProc(&XdrDeviceReadParms), &parms, AsXdrProc(&XdrDeviceReadResp), &resp,
                              deadline, "device_read", detail);
      if (FAILED(hr)) return hr;
      if (resp.error != 0) {
        if (resp.error == 15) needClear_ = true;
        return DeviceFailure(resp.error, "device_read", detail);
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

  HRESULT Clear(std::string* detail) override {
    HX_RETURN_IF_FAILED(CheckOpen(detail));
    const Deadline deadline(io_.timeoutMs);
    DeviceGenericParms parms{lid_, 0, 0, RemainingWire(deadline)};
    DeviceError resp;
    HX_RETURN_IF_FAILED(Call(kDeviceClear, AsXdrProc(&XdrDeviceGenericParms), &parms, AsXdrProc(&XdrDeviceError), &resp,
                             deadline, "device_clear", detail));
    if (resp.error != 0) return DeviceFailure(resp.error, "device_clear", detail);
    needClear_ = false;
    return S_OK;
  }

  HRESULT ReadStb(std::uint8_t* stb, std::string* detail) override {
    HX_RETURN_IF_FAILED(CheckOpen(detail));
    const Deadline deadline(io_.timeoutMs);
    DeviceGenericParms parms{lid_, 0, 0, RemainingWire(deadline)};
    DeviceReadStbResp resp;
    HX_RETURN_IF_FAILED(Call(kDeviceReadStb, AsXdrProc(&XdrDeviceGenericParms), &parms, AsXdrProc(&XdrDeviceReadStbResp),
                             &resp, deadline, "device_readstb", detail));
    if (resp.error != 0) return DeviceFailure(resp.error, "device_readstb", detail);
    *stb = resp.stb;
    return S_OK;
  }

  HRESULT Lock(LONG timeoutMs, std::string* detail) override {
    HX_RETURN_IF_FAILED(CheckOpen(detail));
    const Deadline deadline(timeoutMs);
    DeviceLockParms parms{lid_, timeoutMs != 0 ? kFlagWaitLock : 0, WireTimeout(timeoutMs)};
    DeviceError resp;
    HX_RETURN_IF_FAILED(Call(kDeviceLock, AsXdrProc(&XdrDeviceLockParms), &parms, AsXdrProc(&XdrDeviceError), &resp,
                             deadline, "device_lock", detail));
    if (resp.error != 0) return DeviceFailure(resp.error, "device_lock", detail);
    return S_OK;
  }

  HRESULT Unlock(std::string* detail) override {
    HX_RETURN_IF_FAILED(CheckOpen(detail));
    const Deadline deadline(io_.timeoutMs);
    DeviceLink link{lid_};
    DeviceError resp;
    HX_RETURN_IF_FAILED(Call(kDeviceUnlock, AsXdrProc(&XdrDeviceLink), &link, AsXdrProc(&XdrDeviceError), &resp, deadline,
                             "device_unlock", detail));
    if (resp.error != 0) return DeviceFailure(resp.error, "device_unlock", detail);
    return S_OK;
  }

 private:
  HRESULT CheckOpen(std::string* detail) const {
    if (linked_) return S_OK;
    if (detail) *detail = "the session is closed";
    return VI_ERROR_INV_OBJECT;
  }

  void DestroyClient() {
    if (client_) clnt_destroy(client_);
    client_ = nullptr;
  }

  std::uint32_t RemainingWire(const Deadline& deadline) const {
    return deadline.Infinite() ? kWireInfinite : static_cast<std::uint32_t>(deadline.PollMs());
  }

  template <class P, class R>
  HRESULT Call(Procedure proc, xdrproc_t encode, P* parms, xdrproc_t decode, R* resp, const Deadline& deadline,
               std::string_view what, std::string* detail) {
    const LONG wait = deadline.Infinite() ? -1 : deadline.PollMs();
    const clnt_stat stat =
        clnt_call(client_, proc, encode, reinterpret_cast<char*>(parms), decode, reinterpret_cast<char*>(resp), RpcTimeout(wait));
    if (stat == RPC_SUCCESS) return S_OK;
    // A call left without its answer: the device may still send it, so clear before the next write.
    needClear_ = true;
    return CallFailure(client_, stat, what, detail);
  }

  // GETPORT at the host's portmapper; an absent portmapper or program is "resource not found".
  static HRESULT LookUpPort(const std::string& host, std::uint16_t portmapperPort, LONG timeoutMs, std::uint16_t* port,
                            std::string* detail) {
    int fd = -1;
    std::string why;
    if (FAILED(ConnectTcp(host, portmapperPort, timeoutMs, &fd, &why))) {
      if (detail) *detail = "no portmapper at " + host + ":" + std::to_string(portmapperPort) + " (" + why + ")";
      return VI_ERROR_RSRC_NFOUND;
    }
    CLIENT* client = CreateClient(fd, kPortmapperProgram, kPortmapperVersion, detail);
    if (!client) return VI_ERROR_RSRC_NFOUND;
    PortmapMapping query{kCoreProgram, kCoreVersion, kProtocolTcp, 0};
    PortmapPort answer;
    const clnt_stat stat = clnt_call(client, kPortmapperGetPort, AsXdrProc(&XdrPortmapMapping), reinterpret_cast<char*>(&query),
                                       AsXdrProc(&XdrPortmapPort), reinterpret_cast<char*>(&answer), RpcTimeout(timeoutMs));
    HRESULT hr = S_OK;
    if (stat != RPC_SUCCESS) {
      if (detail) *detail = std::string("portmapper GETPORT failed: ") + ::clnt_sperror(client, "RPC");
      hr = VI_ERROR_RSRC_NFOUND;
    } else if (answer.port == 0 || answer.port > 0xFFFF) {
      if (detail) *detail = "no VXI-11 server is registered at " + host;
      hr = VI_ERROR_RSRC_NFOUND;
    }
    clnt_destroy(client);
    *port = static_cast<std::uint16_t>(answer.port);
    return hr;
  }

  CLIENT* client_ = nullptr;
  bool linked_ = false;
  bool needClear_ = false;
  std::int32_t lid_ = 0;
  std::uint32_t maxRecvSize_ = kFallbackMaxRecv;
  IoSettings io_;
};

}  // namespace

std::unique_ptr<ITransport> CreateVxi11Transport() { return std::make_unique<Vxi11Transport>(); }

}  // namespace halvx::visa
