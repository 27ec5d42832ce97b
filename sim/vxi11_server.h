// The VXI-11 transport (VISA "TCPIP0::host::inst0::INSTR"): the core channel over ONC RPC on TCP
// (create_link, device_write, device_read with END, device_readstb, device_trigger,
// device_clear, device_remote/local, device_lock/unlock, device_enable_srq, destroy_link) and
// the abort channel's device_abort, both served on one port.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "sim/instrument.h"
#include "sim/net.h"
#include "sim/rpc.h"

namespace halvx::sim {

namespace vxi11 {
inline constexpr std::uint32_t kCoreProgram = 0x0607AF;
inline constexpr std::uint32_t kAsyncProgram = 0x0607B0;
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kMaxRecvSize = 65536;
// Longest a device_read or a lock wait may block, whatever time-out the client asks for.
inline constexpr std::uint32_t kMaxWaitMs = 120000;
}  // namespace vxi11

class Vxi11Server {
 public:
  Vxi11Server(Instrument& instrument, const StopSignal& stop, const Log& log)
      : instrument_(instrument), stop_(stop), log_(log) {}
  ~Vxi11Server() { Join(); }

  bool Start(const std::string& address, std::uint16_t port, std::string* error);
  std::uint16_t Port() const { return port_; }
  void Join();

 private:
  struct Link {
    std::int32_t id = 0;
    std::uint64_t connection = 0;
    std::string device;
    std::string input;        // bytes of an unfinished message
    bool discarding = false;  // the rest of an overlong message
    std::string output;       // reply bytes not yet read
    bool outputHasEnd = true; // false for a truncated reply: END never comes
    double availableAt = 0;   // reply delay
  };
  enum class Outcome { kReply, kDisconnect };

  void AcceptLoop();
  void Serve(int fd, std::uint64_t connection);
  Outcome Dispatch(const RpcCall& call, std::uint64_t connection, std::string& reply);
  std::string CoreProcedure(std::uint32_t proc, XdrReader& args, std::uint64_t connection,
                            bool& garbage, bool& disconnect);
  // Waits (up to the time-out) until no other link holds the lock; with the mutex held.
  bool WaitForLock(std::unique_lock<std::mutex>& lock, std::int32_t lid, bool wait,
                   std::uint32_t timeoutMs);
  // Runs one complete message for a link; false when the connection must close (fault).
  bool RunMessage(Link& link, std::string message);

  Instrument& instrument_;
  const StopSignal& stop_;
  const Log& log_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptThread_;
  ConnectionThreads connections_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::int32_t, Link> links_;
  std::int32_t nextLinkId_ = 1;
  std::int32_t lockOwner_ = 0;  // 0: unlocked
  std::uint32_t replies_ = 0;
};

}  // namespace halvx::sim
