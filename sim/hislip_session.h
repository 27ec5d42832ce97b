// One HiSLIP session as the emulator's server keeps it: its two channels, the message-id and
// RMT bookkeeping of the synchronous channel, the mode, device clear, the asynchronous
// transactions still pending, the service requests queued for the asynchronous channel and
// the state of the secure connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/hislip_channel.h"
#include "sim/hislip_protocol.h"

namespace halvx::sim {

struct HislipSession {
  using Clock = std::chrono::steady_clock;

  HislipSession(std::uint16_t sessionId, std::uint16_t negotiated, bool overlap);
  ~HislipSession();
  HislipSession(const HislipSession&) = delete;
  HislipSession& operator=(const HislipSession&) = delete;

  // Wakes the asynchronous channel's thread (a service request, a lock that became free, a
  // message that a deferred transaction waited for).
  void Wake();
  // Resets the wake-up after the thread woke.
  void TakeWake();

  const std::uint16_t id;
  const std::uint16_t version;  // negotiated
  const int wakeFd;             // eventfd the asynchronous thread waits on besides its socket

  // Both set once; the channels outlive their threads (each holds its own descriptor).
  std::shared_ptr<HislipChannel> sync;
  std::shared_ptr<HislipChannel> async;

  // From here on guarded by the server's mutex.
  bool asyncAttached = false;
  bool closing = false;
  bool overlapped = false;
  // Between AsyncDeviceClear and DeviceClearComplete: synchronous input is dropped.
  bool clearing = false;
  // Bumped by every device clear: a reply computed before it must not go out after it.
  std::uint64_t clears = 0;
  // The synchronous channel's last Data/DataEnd/Trigger received and the last one processed.
  std::uint32_t lastReceivedId = hislip::kBeforeFirstMessageId;
  std::uint32_t lastProcessedId = hislip::kBeforeFirstMessageId;
  // Synchronized mode: a DataEnd went out and the client has not yet said it delivered it.
  bool rmtExpected = false;
  // A reply went out that the client has not yet delivered (MAV of the status query).
  bool messageAvailable = false;
  // Overlapped mode: the server's own message-id counter, and the last id it sent.
  std::uint32_t nextServerId = hislip::kFirstMessageId;
  std::uint32_t lastSentId = hislip::kBeforeFirstMessageId;
  // Largest message the client accepts (header included); 0 until it says.
  std::uint64_t clientMaxMessage = 0;
  // The synchronous thread's own: the program message being received, and whether the rest
  // of an overlong one is being dropped.
  std::string input;
  bool discarding = false;

  // Asynchronous transactions waiting for something (handled by the asynchronous thread).
  struct PendingLock {
    bool active = false;
    std::string key;
    Clock::time_point deadline;
  } pendingLock;
  struct PendingAfterMessage {  // an unlock or remote/local request deferred to a message
    bool active = false;
    std::uint32_t messageId = 0;
    std::uint8_t request = 0;
    Clock::time_point deadline;
  } pendingUnlock, pendingRemote;

  // The secure connection: each channel's TLS state and the authentication.
  bool asyncEncrypted = false;
  bool syncEncrypted = false;
  bool secured = false;  // both channels were encrypted once (initial encryption satisfied)
  // The asynchronous channel's TLS is being set up or taken down: the synchronous channel's
  // StartTLS or EndTLS, which the client may send as soon as its side is done, waits for it.
  bool asyncTlsChanging = false;
  bool authenticated = false;
  std::string mechanism;  // chosen by AuthenticationStart, until its result
  int failedAuthentications = 0;

  // Service requests waiting to be sent on the asynchronous channel (status bytes), guarded by
  // `srqMutex` alone: the instrument queues them with its own lock held.
  std::mutex srqMutex;
  std::vector<std::uint8_t> srqQueue;
};

}  // namespace halvx::sim
