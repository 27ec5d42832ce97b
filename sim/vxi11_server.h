// The VXI-11 transport (VISA "TCPIP0::host::inst0::INSTR"): the core channel over ONC RPC on TCP
// (create_link, device_write, device_read with END, device_readstb, device_trigger,
// device_clear, device_remote/local, device_lock/unlock, device_enable_srq, destroy_link,
// create/destroy_intr_chan) and the abort channel's device_abort, both served on one port; and
// the service requests, sent as device_intr_srq over each core channel's interrupt channel.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "sim/connection_threads.h"
#include "sim/instrument.h"
#include "sim/interrupt_channel.h"
#include "sim/log.h"
#include "sim/net.h"
#include "sim/rpc.h"
#include "sim/vxi11_protocol.h"

namespace halvx::sim {

class Vxi11Server {
 public:
  // Link ids are never negative: this one stands for "no link" (link 0 is a link like any other).
  static constexpr std::int32_t kNoLink = -1;

  Vxi11Server(Instrument& instrument, const StopSignal& stop, const Log& log)
      : instrument_(instrument), stop_(stop), log_(log) {}
  ~Vxi11Server() { Join(); }

  // The id create_link hands out first (then counting up); 0 lets clients show that they do
  // not take link 0 for "no link". Before Start.
  void SetFirstLinkId(std::int32_t id) { nextLinkId_ = id; }
  [[nodiscard]] bool Start(const std::string& address, std::uint16_t port, std::string* error);
  std::uint16_t Port() const { return port_; }
  void Join();

 private:
  struct Link {
    std::uint64_t connection = 0;
    std::string input;         // bytes of an unfinished message
    bool discarding = false;   // the rest of an overlong message
    std::string output;        // reply bytes not yet read
    bool outputHasEnd = true;  // false for a truncated reply: END never comes
    double availableAt = 0;    // reply delay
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
  Result CreateIntrChan(XdrReader& args, std::uint64_t connection);
  Result DestroyIntrChan(std::uint64_t connection);
  Result DeviceAbort(XdrReader& args);
  // The instrument raised a service request: a call to every link with SRQ enabled whose core
  // channel has an interrupt channel. With the instrument's lock held: only queues the calls.
  void RaiseServiceRequest();
  // Forgets the interrupt channel of a core channel (closed outside every lock); false when
  // it had none.
  bool DropInterruptChannel(std::uint64_t connection);
  // Tells the instrument whether any link holds an unread reply; with the mutex held.
  void UpdateMessageAvailable();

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
  std::int32_t lockOwner_ = kNoLink;
  std::uint32_t replies_ = 0;
  int listenerToken_ = 0;

  // Service requests: taken inside the instrument's lock, so guarded by a mutex of their own
  // that is never held while taking `mutex_` or the instrument's.
  struct SrqLink {
    std::uint64_t connection = 0;
    std::string handle;
  };
  std::mutex srqMutex_;
  std::map<std::int32_t, SrqLink> srqLinks_;                             // links with SRQ enabled
  std::map<std::uint64_t, std::shared_ptr<InterruptChannel>> channels_;  // per core channel
};

}  // namespace halvx::sim
