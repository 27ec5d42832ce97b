// The VXI-11 transport (VISA "TCPIP0::host::inst0::INSTR"): the core channel over ONC RPC on TCP
// (create_link, device_write, device_read with END, device_readstb, device_trigger,
// device_clear, device_remote/local, device_lock/unlock, device_enable_srq, destroy_link) and
// the abort channel's device_abort, both served on one port.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sim/connection_threads.h"
#include "sim/instrument.h"
#include "sim/log.h"
#include "sim/net.h"
#include "sim/rpc.h"
#include "sim/vxi11_protocol.h"

namespace halvx::sim {

class Vxi11Server {
 public:
  Vxi11Server(Instrument& instrument, const StopSignal& stop, const Log& log)
      : instrument_(instrument), stop_(stop), log_(log) {}
  ~Vxi11Server() { Join(); }

  [[nodiscard]] bool Start(const std::string& address, std::uint16_t port, std::string* error);
  std::uint16_t Port() const { return port_; }
  void Join();

 private:
  struct Link {
    std::uint64_t connection = 0;
    std::string input;        // bytes of an unfinished message
    bool discarding = false;  // the rest of an overlong message
    std::string output;       // reply bytes not yet read
    bool outputHasEnd = true; // false for a truncated reply: END never comes
    double availableAt = 0;   // reply delay
  };
  // What becomes of one call.
  enum class Outcome {
    kSuccess,               // `body` holds the results
    kGarbageArgs,           // the arguments do not decode
    kProcedureUnavailable,  // no such procedure
    kDisconnect,            // a disconnect fault: close the connection without a reply
  };
  struct Result {
    Outcome outcome = Outcome::kSuccess;
    std::string body;
  };
  using Lock = std::unique_lock<std::mutex>;

  void AcceptLoop();
  void Serve(int fd, std::uint64_t connection);
  // The reply to a call; nullopt when the connection must close instead.
  std::optional<std::string> Dispatch(const RpcCall& call, std::uint64_t connection);
  Result CoreProcedure(vxi11::Procedure proc, XdrReader& args, std::uint64_t connection);
  Result CreateLink(XdrReader& args, std::uint64_t connection, Lock& lock);
  Result DeviceWrite(XdrReader& args, Lock& lock);
  Result DeviceRead(XdrReader& args, Lock& lock);
  Result DeviceGeneric(vxi11::Procedure proc, XdrReader& args, Lock& lock);
  Result DeviceLock(XdrReader& args, Lock& lock);
  Result ReleaseLink(vxi11::Procedure proc, XdrReader& args);
  Result EnableSrq(XdrReader& args);
  Result DeviceAbort(XdrReader& args);

  Link* FindLink(std::int32_t lid);
  // Waits (up to the time-out) until no other link holds the lock; with the mutex held.
  bool WaitForLock(Lock& lock, std::int32_t lid, bool wait, std::uint32_t timeoutMs);
  // Runs one complete message for a link; false when the connection must close (fault).
  [[nodiscard]] bool RunMessage(Link& link, std::string message);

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
