// Where a transport that the instrument can call (VXI-11's interrupt channel, later HiSLIP's
// asynchronous channel) hands over "a service request arrived".
#pragma once

#include <cstdint>
#include <string_view>

namespace halvx::visa {

// Called from the transport's own thread. Each call only records and wakes the session's event
// thread: it never blocks on the session, so it is safe in the middle of a core-channel call.
class IServiceRequestSink {
 public:
  // A request came; the session reads the status byte for it (through its exchange lock).
  virtual void RequestArrived() = 0;
  // A request came with its status byte (a protocol that carries it, such as HiSLIP's
  // AsyncServiceRequest): nothing more is read.
  virtual void RequestArrivedWithStatus(std::uint8_t statusByte) = 0;
  // Something arrived on the channel and was ignored (an unknown handle, a malformed call).
  virtual void CallIgnored(std::string_view why) = 0;

 protected:
  ~IServiceRequestSink() = default;
};

}  // namespace halvx::visa
