// Raw socket server: accept loop and one stream session per connection.
#include "sim/socket_server.h"

#include <sys/socket.h>

#include <cerrno>

#include "sim/stream_session.h"

namespace halvx::sim {

bool SocketServer::Start(const std::string& address, std::uint16_t port, std::string* error) {
  // ListenTcp reports failure as a negative descriptor with `error` filled; LocalPort then reads
  // back the port the socket is bound to, which Port() returns.
  listenFd_ = ListenTcp(address, port, error);
  if (listenFd_ < 0) return false;
  port_ = LocalPort(listenFd_);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void SocketServer::Join() {
  // The accept thread is joined first so no connection can start after JoinAll; the listening
  // socket is closed last.
  if (acceptThread_.joinable()) acceptThread_.join();
  connections_.JoinAll();
  CloseFd(listenFd_);
}

void SocketServer::AcceptLoop() {
  while (WaitReadable(listenFd_, -1, stop_) == WaitResult::kReady) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted call or a peer that left before accept only skips that attempt; any other
      // error ends accepting.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    connections_.Start(fd, [this](int c) { Serve(c); });
  }
}

void SocketServer::Serve(int fd) {
  // Each connection gets its own StreamSession, so buffered input and reply counts are never
  // shared between clients.
  StreamSession session(instrument_, stop_, log_, "socket",
                        [this, fd](std::string_view bytes) { return SendAll(fd, bytes, stop_); });
  char buf[4096];
  while (WaitReadable(fd, -1, stop_) == WaitResult::kReady) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!session.Feed(std::string_view(buf, static_cast<std::size_t>(n)))) break;
  }
  // Shutting down both directions shows the peer end of stream even when the loop ended through a
  // stop or a fault.
  shutdown(fd, SHUT_RDWR);
}

}  // namespace halvx::sim
