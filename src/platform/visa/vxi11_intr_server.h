// The controller's side of the VXI-11 interrupt channel: a small DEVICE_INTR server on a thread
// of its own, on an ephemeral TCP port of the address the core channel uses, which hands every
// device_intr_srq carrying the link's handle to the session. It never replies (the call is
// one-way) and tolerates the instruments that expect a reply anyway or whose record mark
// claims up to four bytes more than they send.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "halvx/com/hresult.h"
#include "platform/visa/service_request_sink.h"

namespace halvx::visa::vxi11 {

// One connection's bytes in, whole calls out: record marking, fragments, and the long-mark
// quirk. Separate from the sockets so that every split of the stream can be tested.
class IntrCallReader {
 public:
  // The longest record taken: a device_intr_srq is about 100 bytes.
  static constexpr std::size_t kMaxRecord = 4096;

  struct Call {
    bool request = false;  // a well-formed device_intr_srq of DEVICE_INTR version 1
    std::string handle;    // its handle (request only)
    std::string why;       // why the record was ignored (otherwise)
  };

  // Takes the bytes that arrived and appends the calls they complete. False when the stream can
  // no longer be followed (a record longer than kMaxRecord): the connection should be dropped.
  bool Feed(std::span<const std::uint8_t> bytes, std::vector<Call>* calls);
  // Nothing more arrived for a while: a record that lacks at most four bytes is taken as whole.
  void Quiet(std::vector<Call>* calls);
  // Part of a record is in (the caller's quiet period matters).
  bool Pending() const { return markHave_ > 0 || !body_.empty(); }

 private:
  void Complete(std::vector<Call>* calls);

  std::uint8_t mark_[4] = {};
  std::size_t markHave_ = 0;
  bool last_ = false;
  std::size_t fragmentLeft_ = 0;
  std::vector<std::uint8_t> body_;
  // Bytes a lying record mark announced beyond its call, not yet seen: dropped when they come,
  // unless what comes is plainly the next record's mark.
  std::size_t slack_ = 0;
};

// What a record holds: one complete ONC RPC call (*size: its length in bytes, known as soon as
// its handle's length is in, so also with kNeedMore; 0 while unknown), and what the call is.
enum class IntrDecode { kNeedMore, kCall, kNotACall };
IntrDecode DecodeIntrCall(std::span<const std::uint8_t> record, std::size_t* size, IntrCallReader::Call* call);

class InterruptChannelServer {
 public:
  // A record short by at most four bytes is taken as whole after this much silence.
  static constexpr int kQuietMs = 100;
  // Connections kept at once; a further one replaces the oldest (the instrument gave it up).
  static constexpr std::size_t kMaxConnections = 4;

  InterruptChannelServer() = default;
  ~InterruptChannelServer() { Stop(); }
  InterruptChannelServer(const InterruptChannelServer&) = delete;
  InterruptChannelServer& operator=(const InterruptChannelServer&) = delete;

  // Listens on local's address (port 0: an ephemeral one) and serves until Stop: each
  // device_intr_srq with handle reaches sink->RequestArrived, anything else sink->CallIgnored.
  [[nodiscard]] HRESULT Start(const sockaddr_in& local, std::string handle, IServiceRequestSink* sink,
                              std::string* detail);
  // Returns once the thread has ended: sink is not called any more.
  void Stop();
  bool Running() const { return thread_.joinable(); }
  // Where the instrument is to call: IPv4 address and port, host order.
  std::uint32_t Address() const { return address_; }
  std::uint16_t Port() const { return port_; }

 private:
  void Run();

  int listen_ = -1;
  int wake_ = -1;  // an eventfd that ends the thread
  std::uint32_t address_ = 0;
  std::uint16_t port_ = 0;
  std::string handle_;
  IServiceRequestSink* sink_ = nullptr;
  std::thread thread_;
};

}  // namespace halvx::visa::vxi11
