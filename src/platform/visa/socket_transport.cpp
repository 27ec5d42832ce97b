// TCPIP SOCKET: a raw TCP connection whose messages end at the termination character.
#include <memory>

#include "platform/visa/net_connect.h"
#include "platform/visa/stream_transport.h"
#include "platform/visa/visa_status.h"

namespace halvx::visa {
namespace {

class SocketTransport final : public StreamTransport {
 public:
  HRESULT Open(const ResourceName& name, const TransportOptions&, LONG openTimeoutMs, bool,
               std::string* detail) override {
    int fd = -1;
    HX_RETURN_IF_FAILED(ConnectTcp(name.host, name.port, openTimeoutMs, &fd, detail));
    isSocket_ = true;
    Adopt(fd);
    return S_OK;
  }

 private:
  std::string_view PeerGoneText() const override { return "the connection was closed by the peer"; }
};

}  // namespace

std::unique_ptr<ITransport> CreateSocketTransport() { return std::make_unique<SocketTransport>(); }

}  // namespace halvx::visa
