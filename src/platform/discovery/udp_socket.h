// A UDP socket owned by its scope, and the bounded receive loop both discovery methods use.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

namespace halvx::discovery {

class UdpSocket {
 public:
  UdpSocket();  // AF_INET, non-blocking, close-on-exec; Valid() says whether it was made
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  bool Valid() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // errno of the last failed call, 0 when none failed.
  int LastError() const { return lastError_; }
  bool SetOption(int level, int name, int value);
  bool SetOption(int level, int name, const void* value, unsigned size);
  bool SendTo(std::span<const std::uint8_t> data, in_addr address, std::uint16_t port);
  // Hands every datagram that arrives before `until` to onDatagram (bytes, source address, source
  // port); returns at the deadline, or early when onDatagram returns false.
  void ReceiveUntil(std::chrono::steady_clock::time_point until,
                    const std::function<bool(std::span<const std::uint8_t>, in_addr, std::uint16_t)>& onDatagram);

 private:
  int fd_ = -1;
  int lastError_ = 0;
};

}  // namespace halvx::discovery
