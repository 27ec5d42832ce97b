// The event engine of a session: service requests queued for WaitOnEvent and handed to
// handlers, and the session's event thread, which reads the status byte of each request that
// a transport reports and polls it where the instrument cannot call in.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "halvx/com/com_ptr.h"
#include "platform/visa/service_request_sink.h"
#include "platform/visa/visa_com.h"

namespace halvx::visa {

// VISA's default queue length, and the largest we accept (a bound on memory, not a limit anyone
// should meet: a program that leaves 65536 requests unread has stopped reading them).
inline constexpr std::uint32_t kDefaultEventQueueLength = 50;
inline constexpr std::uint32_t kMaxEventQueueLength = 65536;
// 100 ms: well under what a person notices and far faster than a supply's protection acts
// (tens of ms to trip, then a person or program reacts), while one "*STB?" per 100 ms costs
// under 1% of a LAN link and about 10% of a 9600-baud line (about 10 ms per exchange there).
inline constexpr std::uint32_t kDefaultSrqPollIntervalMs = 100;
inline constexpr std::uint32_t kMaxSrqPollIntervalMs = 3600000;
// The status byte's service-request bit: MSS in "*STB?", RQS in a serial poll.
inline constexpr std::uint8_t kStbRequestBit = 0x40;
// A status byte that could not be read for a request that did arrive.
inline constexpr SHORT kUnknownStatusByte = -1;

// What the engine needs of its session (implemented by the message session).
class IEventHost {
 public:
  enum class StbRead { kRead, kBusy, kFailed };
  // The status byte, only if the session is idle at this moment (no caller's exchange in
  // progress; for "*STB?", no reply waiting to be read): kBusy otherwise, at once. Any thread.
  virtual StbRead PollStatusByte(std::uint8_t* stb, std::string* detail) = 0;
  // The status byte, waiting for a caller's exchange to end for at most the session's time-out;
  // gives up (kBusy) as soon as stop becomes true.
  virtual StbRead ReadStatusByteWaiting(const std::atomic<bool>& stop, std::uint8_t* stb, std::string* detail) = 0;
  // A counted reference for a handler call, unless the session is already being destroyed.
  virtual IEventManager* AcquireForHandler() = 0;

 protected:
  ~IEventHost() = default;
};

// The outcome of an engine operation: a result and, for a failure, the sentence that goes with it.
struct EventResult {
  HRESULT hr = S_OK;
  std::string detail;
};

class EventEngine {
 public:
  explicit EventEngine(IEventHost* host);
  ~EventEngine();
  EventEngine(const EventEngine&) = delete;
  EventEngine& operator=(const EventEngine&) = delete;

  // Where a transport reports requests; valid as long as the engine.
  IServiceRequestSink* Sink();

  // Mechanism bookkeeping (the session validates types, arms and disarms the source).
  [[nodiscard]] EventResult Enable(LONG mechanism);
  // *nothingLeft: no mechanism is enabled any more (the source may be disarmed).
  [[nodiscard]] EventResult Disable(LONG mechanism, bool* nothingLeft);
  [[nodiscard]] EventResult Discard(LONG mechanism);
  bool AnyEnabled() const;
  bool Armed() const;
  // The source is armed: requests now count. polled: the engine polls the status byte, starting
  // from mssSet (where MSS stood when the event was enabled; unknown: the first poll tells).
  void Arm(bool polled, std::optional<bool> mssSet);
  void Disarm();

  [[nodiscard]] EventResult InstallHandler(IEventHandler* handler, LONG userHandle);
  [[nodiscard]] EventResult UninstallHandler(LONG userHandle);

  // Takes the oldest queued request, waiting up to timeoutMs (-1: no limit).
  [[nodiscard]] EventResult Wait(LONG timeoutMs, SHORT* statusByte);

  // Closing: waiters wake with VI_ERROR_INV_OBJECT, the event thread stops. From a handler (on
  // the event thread) or while a handler runs, the thread is left to finish the call on its own.
  void Shutdown();

  // Attributes.
  std::uint32_t QueueLength() const;
  void SetQueueLength(std::uint32_t length);
  std::uint32_t PollIntervalMs() const;
  void SetPollIntervalMs(std::uint32_t ms);
  std::uint32_t Dropped() const;
  std::uint32_t StbFailures() const;
  std::uint32_t IgnoredCalls() const;
  std::uint32_t Polls() const;

 private:
  struct Handler {
    ComPtr<IEventHandler> handler;
    LONG userHandle;
  };
  // Shared with the event thread, which may outlive the engine by the end of a handler call.
  struct State final : IServiceRequestSink {
    mutable std::mutex mu;
    std::condition_variable waiters;  // WaitOnEvent
    std::condition_variable worker;   // the event thread
    bool queueOn = false, handlerOn = false, suspendOn = false;
    bool armed = false, polled = false, mssSet = false, mssKnown = false;
    bool closed = false;
    std::atomic<bool> stop{false};
    bool inHandler = false;
    std::uint64_t queueEpoch = 0;  // counts disables of the queue, so a waiter sees one
    std::uint32_t queueLength = kDefaultEventQueueLength;
    std::chrono::milliseconds pollInterval{kDefaultSrqPollIntervalMs};
    std::chrono::steady_clock::time_point nextPoll{};
    std::deque<SHORT> queue;      // for WaitOnEvent
    std::deque<SHORT> dispatch;   // for the handlers
    std::deque<SHORT> suspended;  // kept for the handlers while suspended
    IEventHost* host = nullptr;
    std::uint32_t pendingRequests = 0;  // arrived, status byte still to be read by the event thread
    int readsInPlace = 0;               // status bytes being read on a transport's thread
    bool overflow = false;              // not yet reported to a wait
    std::uint32_t droppedSinceReport = 0;
    std::vector<Handler> handlers;  // in the order installed
    std::atomic<std::uint32_t> dropped{0}, stbFailures{0}, ignoredCalls{0}, polls{0};
    std::string lastFailure;
    std::thread::id workerId;

    void Raise(SHORT stb);  // under mu
    void RequestArrived() override;
    void RequestArrivedWithStatus(std::uint8_t statusByte) override;
    void CallIgnored(std::string_view why) override;
  };

  static void Run(std::shared_ptr<State> state, IEventHost* host);
  void StartWorkerLocked();

  IEventHost* host_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// The event object WaitOnEvent hands out and handlers receive.
HRESULT CreateServiceRequestEvent(SHORT statusByte, IServiceRequestEvent** event);

}  // namespace halvx::visa
