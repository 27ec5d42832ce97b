// Name resolution and a connect() bounded by the open timeout.
#include "platform/visa/net_connect.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/visa/transport.h"
#include "platform/visa/visa_status.h"

namespace halvx::visa {

HRESULT ConnectTcp(const std::string& host, std::uint16_t port, LONG timeoutMs, int* fd, std::string* detail) {
  *fd = -1;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    if (detail) *detail = "host '" + host + "' not found: " + ::gai_strerror(rc);
    return VI_ERROR_RSRC_NFOUND;
  }
  const Deadline deadline(timeoutMs);
  std::string why = "no address";
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) {
      why = std::strerror(errno);
      continue;
    }
    int err = 0;
    if (::connect(s, a->ai_addr, a->ai_addrlen) < 0) {
      err = errno;
      if (err == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        int r;
        do r = ::poll(&p, 1, deadline.PollMs());
        while (r < 0 && errno == EINTR);
        socklen_t len = sizeof err;
        if (r == 0) err = ETIMEDOUT;
        else if (r < 0 || ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
      }
    }
    if (err == 0) {
      const int one = 1;
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ::freeaddrinfo(found);
      *fd = s;
      return S_OK;
    }
    why = std::strerror(err);
    ::close(s);
    if (deadline.Expired()) break;
  }
  ::freeaddrinfo(found);
  if (detail) *detail = "cannot connect to " + host + ":" + service + ": " + why;
  return VI_ERROR_RSRC_NFOUND;
}

}  // namespace halvx::visa
