// A controller's DEVICE_INTR server for the tests: listens on 127.0.0.1, takes the emulator's
// interrupt channel and reads the device_intr_srq calls on it one by one, each wait bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace halvx::sim::test {

// 127.0.0.1 as create_intr_chan wants it: a number.
inline constexpr std::uint32_t kLoopbackAddress = 0x7F000001;

class IntrReceiver {
 public:
  IntrReceiver();  // listening on a free port of 127.0.0.1
  ~IntrReceiver();
  IntrReceiver(const IntrReceiver&) = delete;
  IntrReceiver& operator=(const IntrReceiver&) = delete;

  std::uint16_t Port() const { return port_; }

  // One record-marked ONC RPC call as it came.
  struct Call {
    std::uint32_t xid = 0;
    std::uint32_t type = 0;  // 0: call
    std::uint32_t rpcVersion = 0;
    std::uint32_t prog = 0;
    std::uint32_t vers = 0;
    std::uint32_t proc = 0;
    std::uint32_t credFlavor = 0;
    std::uint32_t verfFlavor = 0;
    std::string handle;       // Device_SrqParms
    bool wellFormed = false;  // every field decoded and nothing left over
  };
  // The next call (accepting the channel first when needed); nullopt when none came within
  // `timeoutMs` or the channel closed.
  std::optional<Call> NextCall(int timeoutMs = 5000);
  // Exactly `n` raw bytes from the channel, or nullopt after `timeoutMs`.
  std::optional<std::string> ReadBytes(std::size_t n, int timeoutMs = 5000);
  // Sends an accepted, successful, void reply to the call `xid` (what a one-way call must not
  // need, and what some controllers send all the same).
  bool Reply(std::uint32_t xid);
  // True when the emulator closes the channel within `timeoutMs` (anything it still sends
  // first is dropped).
  bool ClosedByPeer(int timeoutMs = 5000);
  // True when a connection waits to be accepted (the emulator connected, or connected again).
  bool ConnectionPending(int timeoutMs);

  // A controller going away: the accepted channel, the listening socket.
  void CloseChannel();
  void CloseListener();

 private:
  bool Accept(int timeoutMs);

  int listen_ = -1;
  int channel_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace halvx::sim::test
