// The event engine: queue, handlers, and the event thread that reads and polls status bytes.
#include "platform/visa/event_engine.h"

#include <algorithm>

#include "halvx/com/object.h"
#include "platform/visa/visa_status.h"

namespace halvx::visa {
namespace {

using Clock = std::chrono::steady_clock;

// A poll that found the session busy is tried again this soon (or at the interval, if shorter):
// a caller's exchange usually ends within a round trip.
constexpr std::chrono::milliseconds kBusyRetry{10};

// Turns service requests reported by a transport into events for three places: a queue that Wait
// drains, a dispatch deque that the event thread hands to installed handlers, and a suspended
// deque kept until handlers resume. Transports report through the sink methods of State.
// RequestArrived reads the status byte in place when the session is idle and otherwise defers the
// read to the event thread; every path ends in Raise, which runs under the mutex. Run is the event
// thread: each pass it serves handlers first, then deferred reads, then the poll, and otherwise
// sleeps. State is shared between the engine and that thread, so a handler call can outlive the
// engine; Enable or Arm start the thread and Shutdown stops it.
class ServiceRequestEvent : public com::ObjectRoot, public IServiceRequestEvent {
 public:
  // The object answers queries for IVisaEvent and IServiceRequestEvent; the first is mapped
  // through the second, its only interface base besides ObjectRoot.
  static std::span<const com::InterfaceMapEntry> InterfaceMap() {
    static const com::InterfaceMapEntry map[] = {
        HX_INTERFACE_ENTRY_VIA(ServiceRequestEvent, IVisaEvent, IServiceRequestEvent),
        HX_INTERFACE_ENTRY(ServiceRequestEvent, IServiceRequestEvent),
    };
    return map;
  }
  HRESULT get_Type(LONG* eventType) override {
    if (!eventType) return E_POINTER;
    *eventType = VI_EVENT_SERVICE_REQ;
    return S_OK;
  }
  HRESULT get_CustomEventType(LONG* customEventType) override {
    if (!customEventType) return E_POINTER;
    *customEventType = 0;
    return S_OK;
  }
  // Nothing to free: the object holds only a status byte and lives by its reference count.
  HRESULT Close() override { return S_OK; }
  HRESULT get_StatusByte(SHORT* statusByte) override {
    if (!statusByte) return E_POINTER;
    *statusByte = statusByte_;
    return S_OK;
  }
  // Set once by CreateServiceRequestEvent before the pointer is handed out; it is
  // kUnknownStatusByte (-1) when the request's status byte could not be read.
  SHORT statusByte_ = 0;
};

// True if any bit of bit is set in mechanism, so one call can test a mask that combines several
// mechanisms.
bool Has(LONG mechanism, LONG bit) { return (mechanism & bit) != 0; }

}  // namespace

// On any failure *event stays null and the creation's HRESULT is returned.
HRESULT CreateServiceRequestEvent(SHORT statusByte, IServiceRequestEvent** event) {
  if (!event) return E_POINTER;
  *event = nullptr;
  com::ComObject<ServiceRequestEvent>* object = nullptr;
  HX_RETURN_IF_FAILED(com::ComObject<ServiceRequestEvent>::Create(&object));
  object->statusByte_ = statusByte;
  *event = object;
  return S_OK;
}

// ---- the shared state: what sources report ----------------------------------------------------

void EventEngine::State::Raise(SHORT stb) {
  // keep appends to one deque unless it already holds queueLength items. A full deque drops the
  // new byte and counts it both in dropped (the Dropped attribute) and in droppedSinceReport (what
  // the next Wait reports). With a length of 50 and 50 queued, the 51st is dropped; a length of 0
  // drops every request.
  const auto keep = [this, stb](std::deque<SHORT>& to) {
    if (to.size() < queueLength) {
      to.push_back(stb);
      return true;
    }
    // VISA's rule: the newest is dropped, and the next wait hears of it.
    dropped.fetch_add(1, std::memory_order_relaxed);
    ++droppedSinceReport;
    return false;
  };
  // One request can go both to the queue and to the handlers; the handler and suspended paths
  // exclude each other, since Enable never leaves handlerOn and suspendOn both set.
  if (queueOn) {
    // Only the queue sets overflow: drops from dispatch or suspended are counted but no wait is
    // told of them.
    if (!keep(queue)) overflow = true;
    // Waiters are woken after a drop too, so a blocked Wait reports the overflow at once.
    waiters.notify_all();
  }
  if (handlerOn) {
    keep(dispatch);
    worker.notify_all();
  } else if (suspendOn) {
    keep(suspended);
  }
}

void EventEngine::State::RequestArrived() {
  {
    std::lock_guard lock(mu);
    // Requests before Arm, after Disarm or after Shutdown are ignored entirely.
    if (!armed || closed) return;
    // Requests already waiting for the event thread keep their order: this one joins them.
    if (pendingRequests > 0 || readsInPlace > 0 || !host) {
      ++pendingRequests;
      worker.notify_all();
      return;
    }
    // readsInPlace marks a read running outside the lock, so a request arriving meanwhile defers
    // to the event thread instead of overtaking it.
    ++readsInPlace;
  }
  // An idle session has the status byte read right here, on the transport's thread: one thread
  // hop less between the instrument's call and the waiter. A busy one leaves it to the event
  // thread, which waits for the caller's exchange to end.
  std::uint8_t stb = 0;
  std::string detail;
  // Read without mu: the call talks to the device, and holding the lock would block Wait, Raise
  // and the event thread for the whole exchange.
  const IEventHost::StbRead r = host->PollStatusByte(&stb, &detail);
  std::lock_guard lock(mu);
  --readsInPlace;
  // Disarm or Shutdown may have run during the read; its result is then discarded.
  if (!armed || closed) return;
  // The session was busy: the event thread takes over and waits for the caller's exchange to end.
  if (r == IEventHost::StbRead::kBusy) {
    ++pendingRequests;
    worker.notify_all();
    return;
  }
  // A failed read still raises the request, with kUnknownStatusByte (-1); its detail is kept for a
  // later time-out message.
  if (r == IEventHost::StbRead::kFailed) {
    stbFailures.fetch_add(1, std::memory_order_relaxed);
    lastFailure = detail;
  }
  Raise(r == IEventHost::StbRead::kRead ? static_cast<SHORT>(stb) : kUnknownStatusByte);
}

// Transports that deliver the status byte with the request skip the read; it is raised at once
// under the same armed and closed check.
void EventEngine::State::RequestArrivedWithStatus(std::uint8_t statusByte) {
  std::lock_guard lock(mu);
  if (!armed || closed) return;
  Raise(statusByte);
}

// Only counted; the reason text is not kept.
void EventEngine::State::CallIgnored(std::string_view) { ignoredCalls.fetch_add(1, std::memory_order_relaxed); }

// ---- the engine ------------------------------------------------------------------------------

EventEngine::EventEngine(IEventHost* host) : host_(host), state_(std::make_shared<State>()) { state_->host = host; }

// Shutdown here stops the thread, detaching it instead of joining when a handler is running.
EventEngine::~EventEngine() { Shutdown(); }

// The sink is the shared State itself, so reports that arrive after Shutdown find closed set and
// are ignored.
IServiceRequestSink* EventEngine::Sink() { return state_.get(); }

// Starts at most one thread, and none once Shutdown has set stop. The caller holds mu, so workerId
// is recorded before the new thread, which first locks mu in Run, can read it.
void EventEngine::StartWorkerLocked() {
  if (thread_.joinable() || state_->stop) return;
  // The thread gets its own State reference and the host pointer rather than this, so it can
  // finish a handler call after the engine is gone.
  thread_ = std::thread(&EventEngine::Run, state_, host_);
  state_->workerId = thread_.get_id();
}

EventResult EventEngine::Enable(LONG mechanism) {
  State& s = *state_;
  std::lock_guard lock(s.mu);
  if (s.closed) return {VI_ERROR_INV_OBJECT, "the session was closed"};
  // Handler mechanisms need at least one installed handler; VI_QUEUE alone does not.
  const bool wantsHandler = Has(mechanism, VI_HNDLR) || Has(mechanism, VI_SUSPEND_HNDLR);
  if (wantsHandler && s.handlers.empty())
    return {VI_ERROR_HNDLR_NINSTALLED, "install a handler for VI_EVENT_SERVICE_REQ before enabling VI_HNDLR"};
  bool changed = false;
  // Each mechanism changes only if it is off; if none changed, VISACOM_S_EVENT_EN says all were
  // already on.
  if (Has(mechanism, VI_QUEUE) && !s.queueOn) {
    s.queueOn = true;
    changed = true;
  }
  if (Has(mechanism, VI_HNDLR) && !s.handlerOn) {
    s.handlerOn = true;
    s.suspendOn = false;
    // What was kept while suspended is delivered now, in order.
    s.dispatch.insert(s.dispatch.end(), s.suspended.begin(), s.suspended.end());
    s.suspended.clear();
    changed = true;
  }
  // Suspending leaves dispatch as it is: Run skips it while handlerOn is false, and re-enabling
  // VI_HNDLR appends the suspended ones after it.
  if (Has(mechanism, VI_SUSPEND_HNDLR) && !s.suspendOn) {
    s.suspendOn = true;
    s.handlerOn = false;
    changed = true;
  }
  // The thread is needed even for the queue alone: it performs deferred reads and polls.
  StartWorkerLocked();
  s.worker.notify_all();
  return {changed ? S_OK : VISACOM_S_EVENT_EN, {}};
}

EventResult EventEngine::Disable(LONG mechanism, bool* nothingLeft) {
  State& s = *state_;
  std::lock_guard lock(s.mu);
  bool changed = false;
  if (Has(mechanism, VI_QUEUE) && s.queueOn) {
    s.queueOn = false;
    // The queue's contents are kept, and Wait hands them out before it checks the enable state;
    // the epoch lets a wait already blocked report that the queue was disabled during it.
    ++s.queueEpoch;
    s.waiters.notify_all();
    changed = true;
  }
  if (Has(mechanism, VI_HNDLR) && s.handlerOn) {
    s.handlerOn = false;
    // Undelivered handler requests are dropped; the suspended deque is left for Discard or the
    // last uninstall to clear.
    s.dispatch.clear();
    changed = true;
  }
  if (Has(mechanism, VI_SUSPEND_HNDLR) && s.suspendOn) {
    s.suspendOn = false;
    changed = true;
  }
  *nothingLeft = !s.queueOn && !s.handlerOn && !s.suspendOn;
  return {changed ? S_OK : VISACOM_S_EVENT_DIS, {}};
}

// Clears the named deques whether or not their mechanisms are enabled; VISACOM_S_QUEUE_EMPTY means
// there was nothing to clear.
EventResult EventEngine::Discard(LONG mechanism) {
  State& s = *state_;
  std::lock_guard lock(s.mu);
  bool any = false;
  if (Has(mechanism, VI_QUEUE)) {
    // A pending overflow counts as something discarded, and its report to the next Wait is
    // cancelled.
    any = any || !s.queue.empty() || s.overflow;
    s.queue.clear();
    s.overflow = false;
    s.droppedSinceReport = 0;
  }
  if (Has(mechanism, VI_SUSPEND_HNDLR)) {
    any = any || !s.suspended.empty();
    s.suspended.clear();
  }
  if (Has(mechanism, VI_HNDLR)) {
    any = any || !s.dispatch.empty();
    s.dispatch.clear();
  }
  return {any ? S_OK : VISACOM_S_QUEUE_EMPTY, {}};
}

bool EventEngine::AnyEnabled() const {
  std::lock_guard lock(state_->mu);
  return state_->queueOn || state_->handlerOn || state_->suspendOn;
}

bool EventEngine::Armed() const {
  std::lock_guard lock(state_->mu);
  return state_->armed;
}

// Each arm starts fresh: deferred requests are forgotten and the first poll is one interval away.
// Without mssSet, mssKnown is false, so the first poll only records MSS and raises nothing.
void EventEngine::Arm(bool polled, std::optional<bool> mssSet) {
  State& s = *state_;
  std::lock_guard lock(s.mu);
  s.armed = true;
  s.polled = polled;
  s.mssKnown = mssSet.has_value();
  s.mssSet = mssSet.value_or(false);
  s.pendingRequests = 0;
  s.nextPoll = Clock::now() + s.pollInterval;
  StartWorkerLocked();
  s.worker.notify_all();
}

// Deferred reads are forgotten; reads already in flight check armed on return and discard their
// result.
void EventEngine::Disarm() {
  State& s = *state_;
  std::lock_guard lock(s.mu);
  s.armed = false;
  s.pendingRequests = 0;
}

// User handles may repeat: UninstallHandler removes every handler with the given handle.
EventResult EventEngine::InstallHandler(IEventHandler* handler, LONG userHandle) {
  State& s = *state_;
  std::lock_guard lock(s.mu);
  if (s.closed) return {VI_ERROR_INV_OBJECT, "the session was closed"};
  s.handlers.push_back({ComPtr<IEventHandler>(handler), userHandle});
  return {};
}

EventResult EventEngine::UninstallHandler(LONG userHandle) {
  std::vector<Handler> removed;  // released outside the lock: a handler's destructor may call in
  State& s = *state_;
  {
    std::lock_guard lock(s.mu);
    // stable_partition moves the matching handlers to the end while keeping the others in
    // installation order, which fixes their calling order.
    auto keep = std::stable_partition(s.handlers.begin(), s.handlers.end(),
                                      [&](const Handler& h) { return h.userHandle != userHandle; });
    if (keep == s.handlers.end())
      return {VI_ERROR_INV_HNDLR_REF, "no handler was installed with user handle " + std::to_string(userHandle)};
    std::move(keep, s.handlers.end(), std::back_inserter(removed));
    s.handlers.erase(keep, s.handlers.end());
    // Handler mechanisms cannot stay on without handlers, and their undelivered requests are
    // dropped.
    if (s.handlers.empty()) {
      s.handlerOn = false;
      s.suspendOn = false;
      s.dispatch.clear();
      s.suspended.clear();
    }
  }
  // The handlers in removed are released here, after the lock has gone.
  return {};
}

EventResult EventEngine::Wait(LONG timeoutMs, SHORT* statusByte) {
  State& s = *state_;
  std::unique_lock lock(s.mu);
  if (s.workerId == std::this_thread::get_id())
    return {VI_ERROR_NSUP_OPER,
            "a handler cannot wait on the events of its own session: only its thread delivers them"};
  const std::uint64_t epoch = s.queueEpoch;
  // Only failures during this wait go into its time-out message; unsigned subtraction stays right
  // when the counter wraps.
  const std::uint32_t failuresBefore = s.stbFailures.load(std::memory_order_relaxed);
  const bool limited = timeoutMs >= 0;
  // end is used only when limited.
  const auto end = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
  for (;;) {
    if (s.closed) return {VI_ERROR_INV_OBJECT, "the session was closed"};
    // An overflow is reported once and before any queued request. With a length of 2 and three
    // arrivals, the first Wait reports one dropped request and the next two return the queued
    // bytes.
    if (s.overflow) {
      s.overflow = false;
      const std::uint32_t lost = s.droppedSinceReport;
      s.droppedSinceReport = 0;
      return {VI_ERROR_QUEUE_OVERFLOW, std::to_string(lost) + " service request(s) found the queue full (" +
                                           std::to_string(s.queueLength) +
                                           ", VI_ATTR_MAX_QUEUE_LENGTH) and were dropped; the queued ones remain"};
    }
    if (!s.queue.empty()) {
      *statusByte = s.queue.front();
      s.queue.pop_front();
      return {};
    }
    // Checked before queueOn, so a queue disabled and enabled again during the wait still ends it
    // with this error.
    if (s.queueEpoch != epoch) return {VI_ERROR_NENABLED, "the service request queue was disabled during the wait"};
    if (!s.queueOn) return {VI_ERROR_NENABLED, "enable VI_EVENT_SERVICE_REQ with VI_QUEUE first"};
    // The deadline is checked after the queue, so a request present at the deadline is still
    // returned.
    if (limited && Clock::now() >= end) {
      std::string text = "no service request within " + std::to_string(timeoutMs) + " ms";
      const std::uint32_t failures = s.stbFailures.load(std::memory_order_relaxed) - failuresBefore;
      if (failures > 0)
        text += "; meanwhile " + std::to_string(failures) + " status-byte read(s) failed, the last: " + s.lastFailure;
      return {VI_ERROR_TMO, text};
    }
    // Every wake-up, spurious ones included, goes around the loop and checks everything again.
    if (limited)
      s.waiters.wait_until(lock, end);
    else
      s.waiters.wait(lock);
  }
}

void EventEngine::Shutdown() {
  State& s = *state_;
  bool leave = false;
  {
    std::lock_guard lock(s.mu);
    s.closed = true;
    s.armed = false;
    s.stop = true;
    s.waiters.notify_all();
    s.worker.notify_all();
    // A handler may be blocked on what this thread holds (the session's exchange lock): it keeps
    // its own reference to the session and state, and its thread ends after the call.
    leave = s.inHandler || s.workerId == std::this_thread::get_id();
  }
  // A second call finds the thread already joined or detached and only marks the state again.
  if (!thread_.joinable()) return;
  if (leave)
    thread_.detach();
  else
    thread_.join();
}

std::uint32_t EventEngine::QueueLength() const {
  std::lock_guard lock(state_->mu);
  return state_->queueLength;
}

// A shorter length drops nothing already queued; new requests are refused until the deque falls
// below it.
void EventEngine::SetQueueLength(std::uint32_t length) {
  std::lock_guard lock(state_->mu);
  state_->queueLength = length;
}

std::uint32_t EventEngine::PollIntervalMs() const {
  std::lock_guard lock(state_->mu);
  return static_cast<std::uint32_t>(state_->pollInterval.count());
}

void EventEngine::SetPollIntervalMs(std::uint32_t ms) {
  State& s = *state_;
  std::lock_guard lock(s.mu);
  s.pollInterval = std::chrono::milliseconds(ms);
  // A shorter interval applies from now, not after the longer one has run out.
  s.nextPoll = std::min(s.nextPoll, Clock::now() + s.pollInterval);
  s.worker.notify_all();
}

// The counters are read without mu: each value is current but has no ordering with the rest of the
// state.
std::uint32_t EventEngine::Dropped() const { return state_->dropped.load(std::memory_order_relaxed); }
std::uint32_t EventEngine::StbFailures() const { return state_->stbFailures.load(std::memory_order_relaxed); }
std::uint32_t EventEngine::IgnoredCalls() const { return state_->ignoredCalls.load(std::memory_order_relaxed); }
std::uint32_t EventEngine::Polls() const { return state_->polls.load(std::memory_order_relaxed); }

// ---- the event thread ------------------------------------------------------------------------

void EventEngine::Run(std::shared_ptr<State> state, IEventHost* host) {
  // Holds mu except while calling out. The order within a pass gives handler dispatch precedence
  // over deferred reads, and both over the poll.
  State& s = *state;
  std::unique_lock lock(s.mu);
  // The detail is kept for Wait's time-out message.
  const auto failed = [&s](const std::string& detail) {
    s.stbFailures.fetch_add(1, std::memory_order_relaxed);
    s.lastFailure = detail;
  };
  while (!s.stop) {
    if (s.handlerOn && !s.dispatch.empty()) {
      const SHORT stb = s.dispatch.front();
      s.dispatch.pop_front();
      std::vector<Handler> handlers = s.handlers;  // counted copies: an uninstall may run meanwhile
      // The counted reference keeps the session alive through the handler calls; null means it is
      // being destroyed, and the popped request is dropped as the loop ends.
      IEventManager* vi = host->AcquireForHandler();
      if (!vi) break;  // the session is being destroyed
      // inHandler tells Shutdown not to join this thread while handlers run.
      s.inHandler = true;
      // Handlers run without mu, so they can call back into the engine; Wait from this thread is
      // refused.
      lock.unlock();
      ComPtr<IServiceRequestEvent> event;
      // If the event cannot be created, the request is dropped without a report.
      if (SUCCEEDED(CreateServiceRequestEvent(stb, event.GetAddressOf()))) {
        // The latest installed runs first, as VISA calls its handlers.
        for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
          (void)it->handler->HandleEvent(vi, event.Get(), it->userHandle);  // a handler's result is its own
      }
      // The event and the handler copies are released before relocking, since their destructors
      // may call into the engine.
      event.Reset();
      handlers.clear();
      lock.lock();
      s.inHandler = false;
      // The last reference may go here; the state is ours (shared), so the loop can end safely.
      const bool stopping = s.stop;
      lock.unlock();
      // Released without mu: the last release may destroy the session, whose Shutdown takes mu.
      vi->Release();
      lock.lock();
      if (stopping) break;
      continue;
    }
    if (s.armed && s.pendingRequests > 0) {
      --s.pendingRequests;
      lock.unlock();
      std::uint8_t stb = 0;
      std::string detail;
      // stop is passed as the atomic itself, so the wait can end when Shutdown sets it while this
      // thread holds no lock.
      const IEventHost::StbRead r = host->ReadStatusByteWaiting(s.stop, &stb, &detail);
      lock.lock();
      if (s.stop) break;
      // Disarm during the read discards the request.
      if (!s.armed) continue;
      if (r != IEventHost::StbRead::kRead) failed(detail);
      // The request did arrive: it is raised even when its status byte could not be read.
      s.Raise(r == IEventHost::StbRead::kRead ? static_cast<SHORT>(stb) : kUnknownStatusByte);
      continue;
    }
    if (s.armed && s.polled && Clock::now() >= s.nextPoll) {
      lock.unlock();
      std::uint8_t stb = 0;
      std::string detail;
      const IEventHost::StbRead r = host->PollStatusByte(&stb, &detail);
      lock.lock();
      if (s.stop) break;
      // Disarm, or an Arm without polling, during the poll discards its result.
      if (!s.armed || !s.polled) continue;
      const auto now = Clock::now();
      if (r == IEventHost::StbRead::kBusy) {
        // With the default 100 ms interval a busy session is tried again after 10 ms; with a 5 ms
        // interval, after 5 ms.
        s.nextPoll = now + std::min<std::chrono::milliseconds>(s.pollInterval, kBusyRetry);
        continue;
      }
      s.nextPoll = now + s.pollInterval;
      // Counts finished polls, failed ones included; busy ones are not counted.
      s.polls.fetch_add(1, std::memory_order_relaxed);
      if (r == IEventHost::StbRead::kFailed) {
        failed(detail);
        continue;
      }
      // MSS stays set until its cause is cleared: one event per rise.
      const bool mss = (stb & kStbRequestBit) != 0;
      // Raises only on a rise from a known clear bit: polls reading 0x00, 0x40, 0x40, 0x00, 0x40
      // raise twice. A first poll after an arm with unknown MSS raises nothing.
      if (mss && !s.mssSet && s.mssKnown) s.Raise(stb);
      s.mssKnown = true;
      s.mssSet = mss;
      continue;
    }
    // Sleeps until the next poll or until a report, Enable, Arm or Shutdown notifies the worker
    // condition.
    if (s.armed && s.polled)
      s.worker.wait_until(lock, s.nextPoll);
    else
      s.worker.wait(lock);
  }
}

}  // namespace halvx::visa
