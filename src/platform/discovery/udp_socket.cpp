// The UDP socket of the discovery methods: poll() against one deadline, never a blocking wait.
#include "platform/discovery/udp_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace halvx::discovery {

UdpSocket::UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) lastError_ = errno;
}

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) ::close(fd_);
}

bool UdpSocket::SetOption(int level, int name, int value) { return SetOption(level, name, &value, sizeof value); }

bool UdpSocket::SetOption(int level, int name, const void* value, unsigned size) {
  if (::setsockopt(fd_, level, name, value, size) == 0) return true;
  lastError_ = errno;
  return false;
}

bool UdpSocket::SendTo(std::span<const std::uint8_t> data, in_addr address, std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = address;
  to.sin_port = htons(port);
  if (::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
      static_cast<ssize_t>(data.size())) {
    return true;
  }
  lastError_ = errno;
  return false;
}

void UdpSocket::ReceiveUntil(
    std::chrono::steady_clock::time_point until,
    const std::function<bool(std::span<const std::uint8_t>, in_addr, std::uint16_t)>& onDatagram) {
  // Larger than any mDNS packet (9000 bytes at most) and any portmapper reply.
  std::uint8_t buffer[9216];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    // Drain what is queued before waiting again.
    for (;;) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 0) break;
      // A datagram larger than the buffer was cut: hand over only what is there.
      const std::size_t size =
          static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n) : sizeof buffer;
      if (!onDatagram(std::span<const std::uint8_t>(buffer, size), from.sin_addr, ntohs(from.sin_port))) return;
    }
  }
}

}  // namespace halvx::discovery
