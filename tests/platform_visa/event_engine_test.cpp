// The event engine on its own, with a scripted session: the queue and its bound, waits that end
// by event, time-out, disable and close, the status-byte poll's rising edge, requests whose
// status byte is read or fails, and handlers on the engine's thread.
#include "platform/visa/event_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "halvx/com/object.h"

namespace halvx::visa {
namespace {

using namespace std::chrono_literals;
using StbRead = IEventHost::StbRead;

// An event manager that handlers receive; the engine only counts references on it.
class StubEventManager : public com::ObjectRoot, public IEventManager {
 public:
  static std::span<const com::InterfaceMapEntry> InterfaceMap() {
    static const com::InterfaceMapEntry map[] = {HX_INTERFACE_ENTRY(StubEventManager, IEventManager)};
    return map;
  }
  HRESULT get_ResourceName(BSTR*) override { return E_NOTIMPL; }
  HRESULT get_HardwareInterfaceType(SHORT*) override { return E_NOTIMPL; }
  HRESULT get_HardwareInterfaceNumber(SHORT*) override { return E_NOTIMPL; }
  HRESULT get_LockState(LONG*) override { return E_NOTIMPL; }
  HRESULT get_Timeout(LONG*) override { return E_NOTIMPL; }
  HRESULT put_Timeout(LONG) override { return E_NOTIMPL; }
  HRESULT LockRsrc(LONG, LONG, BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT UnlockRsrc() override { return E_NOTIMPL; }
  HRESULT GetAttribute(LONG, VARIANT*) override { return E_NOTIMPL; }
  HRESULT SetAttribute(LONG, VARIANT) override { return E_NOTIMPL; }
  HRESULT Close() override { return E_NOTIMPL; }
  HRESULT EnableEvent(LONG, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT DisableEvent(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT DiscardEvents(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT WaitOnEvent(LONG, LONG, LONG, IUnknown**) override { return E_NOTIMPL; }
  HRESULT InstallHandler(LONG, IEventHandler*, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT UninstallHandler(LONG, LONG, LONG) override { return E_NOTIMPL; }
};

// The session side, scripted: each poll or read takes the next answer; every call is counted
// and announced, so a test waits for "the third poll happened" instead of sleeping.
class ScriptedHost : public IEventHost {
 public:
  struct Answer {
    StbRead result;
    std::uint8_t stb;
  };
  ScriptedHost() { com::ComObject<StubEventManager>::Create(&manager_); }
  ~ScriptedHost() { manager_->Release(); }

  void Script(std::vector<Answer> answers) {
    std::lock_guard lock(mu_);
    answers_.insert(answers_.end(), answers.begin(), answers.end());
  }
  // Waits (bounded) until at least n calls were answered.
  bool WaitCalls(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 5s, [&] { return calls_ >= n; });
  }
  int Calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  ULONG References() {
    manager_->AddRef();
    return manager_->Release();
  }

  StbRead PollStatusByte(std::uint8_t* stb, std::string* detail) override { return Next(stb, detail); }
  StbRead ReadStatusByteWaiting(const std::atomic<bool>&, std::uint8_t* stb, std::string* detail) override {
    return Next(stb, detail);
  }
  IEventManager* AcquireForHandler() override {
    manager_->AddRef();
    return manager_;
  }

 private:
  StbRead Next(std::uint8_t* stb, std::string* detail) {
    std::lock_guard lock(mu_);
    ++calls_;
    cv_.notify_all();
    if (answers_.empty()) return StbRead::kBusy;  // nothing scripted: as if always busy
    const Answer a = answers_.front();
    answers_.pop_front();
    *stb = a.stb;
    if (a.result == StbRead::kFailed) *detail = "scripted failure";
    return a.result;
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Answer> answers_;
  int calls_ = 0;
  com::ComObject<StubEventManager>* manager_ = nullptr;
};

class EventEngineTest : public ::testing::Test {
 protected:
  // Waits for one request with a generous bound and returns its status byte (or the failure).
  HRESULT Take(SHORT* stb, LONG timeoutMs = 5000) {
    const EventResult r = engine_.Wait(timeoutMs, stb);
    last_ = r.detail;
    return r.hr;
  }
  void EnableQueue() { ASSERT_EQ(engine_.Enable(VI_QUEUE).hr, S_OK); }

  ScriptedHost host_;
  EventEngine engine_{&host_};
  std::string last_;
};

TEST_F(EventEngineTest, RequestsWithTheirStatusByteComeOutInOrder) {
  EnableQueue();
  engine_.Arm(false, false);
  for (std::uint8_t stb : {0x48, 0x60, 0xC0}) engine_.Sink()->RequestArrivedWithStatus(stb);
  for (SHORT want : {0x48, 0x60, 0xC0}) {
    SHORT stb = 0;
    ASSERT_EQ(Take(&stb), S_OK) << last_;
    EXPECT_EQ(stb, want);
  }
  SHORT stb = 0;
  EXPECT_EQ(Take(&stb, 0), VI_ERROR_TMO);
}

TEST_F(EventEngineTest, AFullQueueDropsTheNewestAndTheNextWaitSaysSoOnce) {
  EnableQueue();
  engine_.SetQueueLength(3);
  engine_.Arm(false, false);
  for (std::uint8_t stb = 1; stb <= 5; ++stb) engine_.Sink()->RequestArrivedWithStatus(stb);
  EXPECT_EQ(engine_.Dropped(), 2u);
  SHORT stb = 0;
  EXPECT_EQ(Take(&stb), VI_ERROR_QUEUE_OVERFLOW);
  EXPECT_NE(last_.find("2 service request(s)"), std::string::npos) << last_;
  for (SHORT want : {1, 2, 3}) {
    ASSERT_EQ(Take(&stb), S_OK) << last_;
    EXPECT_EQ(stb, want);
  }
  EXPECT_EQ(Take(&stb, 0), VI_ERROR_TMO);
  // Discarding forgets an overflow that no wait has reported yet.
  for (std::uint8_t n = 0; n < 4; ++n) engine_.Sink()->RequestArrivedWithStatus(n);
  EXPECT_EQ(engine_.Discard(VI_QUEUE).hr, S_OK);
  EXPECT_EQ(engine_.Discard(VI_QUEUE).hr, VISACOM_S_QUEUE_EMPTY);
  EXPECT_EQ(Take(&stb, 0), VI_ERROR_TMO);
}

TEST_F(EventEngineTest, WaitsEndByTimeOutDisableAndClose) {
  SHORT stb = 0;
  EXPECT_EQ(Take(&stb, 0), VI_ERROR_NENABLED);  // not enabled yet
  EnableQueue();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Take(&stb, 150), VI_ERROR_TMO);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
  EXPECT_EQ(Take(&stb, 0), VI_ERROR_TMO);  // 0: only looks

  // A waiter without limit ends with the disable (whether it was already waiting or not).
  auto disabled = std::async(std::launch::async, [&] {
    SHORT s = 0;
    return engine_.Wait(VI_TMO_INFINITE, &s).hr;
  });
  bool nothingLeft = false;
  ASSERT_EQ(engine_.Disable(VI_QUEUE, &nothingLeft).hr, S_OK);
  EXPECT_TRUE(nothingLeft);
  ASSERT_EQ(disabled.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(disabled.get(), VI_ERROR_NENABLED);

  // Several waiters are all woken by the close.
  EnableQueue();
  std::vector<std::future<HRESULT>> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.push_back(std::async(std::launch::async, [&] {
      SHORT s = 0;
      return engine_.Wait(VI_TMO_INFINITE, &s).hr;
    }));
  engine_.Shutdown();
  for (auto& w : waiters) {
    ASSERT_EQ(w.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(w.get(), VI_ERROR_INV_OBJECT);
  }
  EXPECT_EQ(Take(&stb, 0), VI_ERROR_INV_OBJECT);
  EXPECT_EQ(engine_.Enable(VI_QUEUE).hr, VI_ERROR_INV_OBJECT);
}

TEST_F(EventEngineTest, ARequestWithoutStatusHasItReadAndAFailedReadStillRaisesIt) {
  EnableQueue();
  engine_.Arm(false, false);
  host_.Script({{StbRead::kRead, 0x50}, {StbRead::kFailed, 0}});
  engine_.Sink()->RequestArrived();
  SHORT stb = 0;
  ASSERT_EQ(Take(&stb), S_OK) << last_;
  EXPECT_EQ(stb, 0x50);
  engine_.Sink()->RequestArrived();
  ASSERT_EQ(Take(&stb), S_OK) << last_;
  EXPECT_EQ(stb, kUnknownStatusByte);
  EXPECT_EQ(engine_.StbFailures(), 1u);
  // Calls the transport ignored are only counted.
  engine_.Sink()->CallIgnored("unknown handle");
  EXPECT_EQ(engine_.IgnoredCalls(), 1u);
  EXPECT_EQ(Take(&stb, 0), VI_ERROR_TMO);
  // A disarmed source's requests count for nothing.
  engine_.Disarm();
  engine_.Sink()->RequestArrivedWithStatus(0x40);
  EXPECT_EQ(Take(&stb, 0), VI_ERROR_TMO);
}

TEST_F(EventEngineTest, ThePollRaisesOncePerRiseOfMss) {
  struct Row {
    const char* label;
    std::optional<bool> mssAtEnable;
    std::vector<ScriptedHost::Answer> polls;
    std::vector<SHORT> raised;
    std::uint32_t failures;
  };
  const Row rows[] = {
      {"rise, stay, fall, rise",
       false,
       {{StbRead::kRead, 0x00},
        {StbRead::kRead, 0x48},
        {StbRead::kRead, 0x48},
        {StbRead::kRead, 0x08},
        {StbRead::kRead, 0x60}},
       {0x48, 0x60},
       0},
      {"set when enabled: no event until it falls and rises",
       true,
       {{StbRead::kRead, 0x40}, {StbRead::kRead, 0x00}, {StbRead::kRead, 0x44}},
       {0x44},
       0},
      {"unknown when enabled: the first poll only learns",
       std::nullopt,
       {{StbRead::kRead, 0x40}, {StbRead::kRead, 0x00}, {StbRead::kRead, 0x41}},
       {0x41},
       0},
      {"busy and failing polls raise nothing",
       false,
       {{StbRead::kBusy, 0},
        {StbRead::kFailed, 0},
        {StbRead::kRead, 0x00},
        {StbRead::kFailed, 0},
        {StbRead::kRead, 0xC0}},
       {0xC0},
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ScriptedHost host;
    EventEngine engine(&host);
    ASSERT_EQ(engine.Enable(VI_QUEUE).hr, S_OK);
    engine.SetPollIntervalMs(1);
    host.Script(row.polls);
    engine.Arm(true, row.mssAtEnable);
    // Every scripted answer consumed (and one more poll: the last answer was judged).
    ASSERT_TRUE(host.WaitCalls(static_cast<int>(row.polls.size()) + 1));
    engine.Disarm();
    for (SHORT want : row.raised) {
      SHORT stb = 0;
      ASSERT_EQ(engine.Wait(0, &stb).hr, S_OK);
      EXPECT_EQ(stb, want);
    }
    SHORT stb = 0;
    EXPECT_EQ(engine.Wait(0, &stb).hr, VI_ERROR_TMO);
    EXPECT_EQ(engine.StbFailures(), row.failures);
  }
}

TEST_F(EventEngineTest, ALongIntervalIsCutShortWhenANewOneIsSet) {
  EnableQueue();
  engine_.SetPollIntervalMs(kMaxSrqPollIntervalMs);
  host_.Script({{StbRead::kRead, 0x40}});
  engine_.Arm(true, false);
  EXPECT_EQ(host_.Calls(), 0);
  engine_.SetPollIntervalMs(1);
  SHORT stb = 0;
  ASSERT_EQ(Take(&stb), S_OK) << last_;
  EXPECT_EQ(stb, 0x40);
}

// Records what it was called with, on which thread; optionally waits on its own session.
class RecordingHandler : public com::ObjectRoot, public IEventHandler {
 public:
  static std::span<const com::InterfaceMapEntry> InterfaceMap() {
    static const com::InterfaceMapEntry map[] = {HX_INTERFACE_ENTRY(RecordingHandler, IEventHandler)};
    return map;
  }
  HRESULT HandleEvent(IEventManager* vi, IVisaEvent* event, LONG userHandle) override {
    SHORT stb = 0;
    ComPtr<IServiceRequestEvent> request;
    LONG type = 0;
    if (event) (void)event->get_Type(&type);
    if (event && SUCCEEDED(ComPtr<IVisaEvent>(event).As(&request))) (void)request->get_StatusByte(&stb);
    HRESULT waited = S_OK;
    if (engine) {
      SHORT ignored = 0;
      waited = engine->Wait(1000, &ignored).hr;
    }
    std::lock_guard lock(mu);
    calls.push_back({stb, userHandle, type, vi != nullptr, std::this_thread::get_id(), waited});
    cv.notify_all();
    return S_OK;
  }
  struct Call {
    SHORT stb;
    LONG userHandle;
    LONG type;
    bool hasSession;
    std::thread::id thread;
    HRESULT waited;
  };
  bool WaitCalls(std::size_t n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 5s, [&] { return calls.size() >= n; });
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Call> calls;
  EventEngine* engine = nullptr;  // set: the handler tries to wait on its own session
};

TEST_F(EventEngineTest, HandlersRunOnTheEngineThreadAndCannotWaitOnTheirSession) {
  EXPECT_EQ(engine_.Enable(VI_HNDLR).hr, VI_ERROR_HNDLR_NINSTALLED);
  com::ComObject<RecordingHandler>* first = nullptr;
  com::ComObject<RecordingHandler>* second = nullptr;
  ASSERT_EQ(com::ComObject<RecordingHandler>::Create(&first), S_OK);
  ASSERT_EQ(com::ComObject<RecordingHandler>::Create(&second), S_OK);
  ComPtr<IEventHandler> a(first), b(second);
  first->Release();
  second->Release();
  second->engine = &engine_;
  ASSERT_EQ(engine_.InstallHandler(a.Get(), 7).hr, S_OK);
  ASSERT_EQ(engine_.InstallHandler(b.Get(), 8).hr, S_OK);
  ASSERT_EQ(engine_.Enable(VI_HNDLR | VI_QUEUE).hr, S_OK);
  EXPECT_EQ(engine_.Enable(VI_HNDLR).hr, VISACOM_S_EVENT_EN);
  engine_.Arm(false, false);
  engine_.Sink()->RequestArrivedWithStatus(0x48);
  ASSERT_TRUE(first->WaitCalls(1));
  ASSERT_TRUE(second->WaitCalls(1));
  EXPECT_EQ(first->calls[0].stb, 0x48);
  EXPECT_EQ(first->calls[0].userHandle, 7);
  EXPECT_EQ(first->calls[0].type, VI_EVENT_SERVICE_REQ);
  EXPECT_TRUE(first->calls[0].hasSession);
  EXPECT_NE(first->calls[0].thread, std::this_thread::get_id());
  EXPECT_EQ(second->calls[0].waited, VI_ERROR_NSUP_OPER);
  // The queue got its copy too.
  SHORT stb = 0;
  ASSERT_EQ(Take(&stb), S_OK);
  EXPECT_EQ(stb, 0x48);

  // Suspended: kept, then delivered in order when the handlers are enabled again.
  ASSERT_EQ(engine_.UninstallHandler(8).hr, S_OK);
  EXPECT_EQ(engine_.UninstallHandler(8).hr, VI_ERROR_INV_HNDLR_REF);
  ASSERT_EQ(engine_.Enable(VI_SUSPEND_HNDLR).hr, S_OK);
  engine_.Sink()->RequestArrivedWithStatus(0x41);
  engine_.Sink()->RequestArrivedWithStatus(0x42);
  EXPECT_EQ(engine_.Discard(VI_QUEUE).hr, S_OK);
  ASSERT_EQ(engine_.Enable(VI_HNDLR).hr, S_OK);
  ASSERT_TRUE(first->WaitCalls(3));
  EXPECT_EQ(first->calls[1].stb, 0x41);
  EXPECT_EQ(first->calls[2].stb, 0x42);
  engine_.Shutdown();
  // Every reference the handler calls took on the session is given back (a thread still in its
  // last call when the engine shut down gives it back when the call ends).
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (host_.References() != 1u && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  EXPECT_EQ(host_.References(), 1u);
}

}  // namespace
}  // namespace halvx::visa
