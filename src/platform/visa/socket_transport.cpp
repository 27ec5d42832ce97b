// TCPIP SOCKET: a raw TCP connection whose messages end at the termination character.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/visa/net_connect.h"
#include "platform/visa/stream_transport.h"
#include "platform/visa/visa_status.h"

namespace halvx::visa {
namespace {

class SocketTransport final : public StreamTransport {
 public:
  [[nodiscard]] HRESULT Open(const ResourceName& name, const TransportOptions&, LONG openTimeoutMs, bool,
                             std::string* detail) override {
    host_ = name.host;
    port_ = name.port;
    return Connect(openTimeoutMs, detail);
  }

 private:
  std::string_view PeerGoneText() const override { return "the connection was closed by the peer"; }
  bool CanReconnect() const override { return true; }
  [[nodiscard]] HRESULT Reconnect(LONG timeoutMs, std::string* detail) override { return Connect(timeoutMs, detail); }

  [[nodiscard]] HRESULT Connect(LONG timeoutMs, std::string* detail) {
    int fd = -1;
    HX_RETURN_IF_FAILED(ConnectTcp(host_, port_, timeoutMs, &fd, detail));
    // Blocking from here: a reply is awaited in recv() under SO_RCVTIMEO; every other read and
    // write passes MSG_DONTWAIT.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      if (detail) *detail = std::string("cannot make the socket blocking: ") + std::strerror(errno);
      ::close(fd);
      return VI_ERROR_IO;
    }
    isSocket_ = true;
    Adopt(fd, true);
    return S_OK;
  }

  std::string host_;
  std::uint16_t port_ = 0;
};

}  // namespace

std::unique_ptr<ITransport> CreateSocketTransport() { return std::make_unique<SocketTransport>(); }

}  // namespace halvx::visa
