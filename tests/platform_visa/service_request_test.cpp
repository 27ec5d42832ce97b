// Service requests from the real emulator (halvx-sim) through IEventManager, over the raw
// socket, the serial pseudo-terminal (both polled) and VXI-11 (its interrupt channel): the
// causes that raise one, the mask that keeps one back, bursts against the queue's bound, waits
// that time out or are cut short by a close, handlers that call back into their session, and
// polls that fail. Skipped when the emulator is not part of the build.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "halvx/com/object.h"
#include "platform/visa/event_engine.h"
#include "support/error_info_reader.h"
#include "support/sim_process.h"
#include "test_peers.h"

namespace halvx::visa {
namespace {

using namespace std::chrono_literals;
using halvx::testing::TakeErrorInfo;
using testing::OpenMessage;
using testing::ReadText;
using testing::WriteText;

#ifdef HALVX_SIM_PATH

// The poll interval of these tests: short, so that a polled request comes quickly.
constexpr ULONG kTestPollMs = 10;
// A bound for waits that must succeed: far above any latency, reached only on a fault.
constexpr LONG kEventWaitMs = 5000;

struct Link {
  std::string name;
  std::string resource;
  std::string options;
  bool polled;
};

class ServiceRequests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sim_ = new halvx::testing::SimProcess(
        HALVX_SIM_PATH, {"--port=0", "--vxi11", "--portmapper=own", "--portmapper-port=0", "--serial"},
        {"socket", "portmapper", "vxi11", "serial"});
  }
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(sim_->Ready("serial").empty()) << "halvx-sim did not report all its transports";
  }

  static std::vector<Link> Links() {
    return {
        {"socket", "TCPIP0::127.0.0.1::" + sim_->Port("socket") + "::SOCKET", "", true},
        {"serial", "ASRL" + sim_->Ready("serial") + "::INSTR", "", true},
        {"vxi11", "TCPIP0::127.0.0.1::inst0::INSTR", "PortmapperPort=" + sim_->Port("portmapper"), false},
    };
  }

  // A session with the service request queued, polled every kTestPollMs, the instrument's status
  // system cleared (the emulator is shared by every row).
  static void Open(const Link& link, ComPtr<IMessage>* m, ComPtr<IEventManager>* events) {
    ASSERT_EQ(OpenMessage(link.resource, m, link.options), S_OK) << TakeErrorInfo().description;
    ASSERT_EQ(m->As(events), S_OK);
    Send(m->Get(), "ABOR;*CLS;*SRE 0;*ESE 0;:STAT:QUES:ENAB 0;:STAT:OPER:ENAB 0;:OUTP:PROT:CLE;:TRIG:SOUR IMM\n");
    SetUi4(m->Get(), VI_ATTR_HALVX_SRQ_POLL_INTERVAL, kTestPollMs);
    ASSERT_EQ((*events)->EnableEvent(VI_EVENT_SERVICE_REQ, VI_QUEUE, 0), S_OK) << TakeErrorInfo().description;
  }
  // Leaves the instrument quiet for the next row, and waits until it is.
  static void Finish(IMessage* m) { EXPECT_EQ(Query(m, "*CLS;:OUTP:PROT:CLE;*SRE 0;*OPC?\n"), "1\n"); }
  static void Send(IMessage* m, const std::string& text) {
    ASSERT_EQ(WriteText(m, text), S_OK) << text << ": " << TakeErrorInfo().description;
  }
  static std::string Query(IMessage* m, const std::string& text) {
    EXPECT_EQ(WriteText(m, text), S_OK) << TakeErrorInfo().description;
    std::string reply;
    const HRESULT hr = ReadText(m, 256, &reply);
    EXPECT_TRUE(hr == S_OK || hr == VISACOM_S_TERM_CHAR) << std::hex << hr << " " << TakeErrorInfo().description;
    return reply;
  }
  static void SetUi4(IMessage* m, LONG attribute, ULONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UI4;
    v.ulVal = value;
    ASSERT_EQ(m->SetAttribute(attribute, v), S_OK) << TakeErrorInfo().description;
  }
  static ULONG GetUi4(IMessage* m, LONG attribute) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(m->GetAttribute(attribute, &v), S_OK);
    return v.ulVal;
  }
  // One request: its status byte, or -2 with the failure in *why.
  static SHORT Wait(IEventManager* events, LONG timeoutMs, HRESULT* hr) {
    ComPtr<IUnknown> event;
    *hr = events->WaitOnEvent(timeoutMs, VI_EVENT_SERVICE_REQ, 0, event.GetAddressOf());
    if (FAILED(*hr)) return -2;
    ComPtr<IServiceRequestEvent> request;
    EXPECT_EQ(event.As(&request), S_OK);
    SHORT stb = -3;
    EXPECT_EQ(request->get_StatusByte(&stb), S_OK);
    LONG type = 0;
    EXPECT_EQ(request->get_Type(&type), S_OK);
    EXPECT_EQ(type, VI_EVENT_SERVICE_REQ);
    return stb;
  }
  static SHORT WaitOne(IEventManager* events) {
    HRESULT hr = S_OK;
    const SHORT stb = Wait(events, kEventWaitMs, &hr);
    EXPECT_EQ(hr, S_OK) << TakeErrorInfo().description;
    return stb;
  }
  // Where MSS is polled, a cause cleared and raised again in one breath is one level to the
  // poll: this waits until two more polls have run (so one saw the cleared state).
  static void LetThePollSee(IMessage* m, const Link& link) {
    if (!link.polled) return;
    const ULONG target = GetUi4(m, VI_ATTR_HALVX_SRQ_POLLS) + 2;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (GetUi4(m, VI_ATTR_HALVX_SRQ_POLLS) < target && std::chrono::steady_clock::now() < end)
      std::this_thread::yield();
    EXPECT_GE(GetUi4(m, VI_ATTR_HALVX_SRQ_POLLS), target);
  }
  static void ExpectNone(IEventManager* events, LONG forMs) {
    HRESULT hr = S_OK;
    const SHORT stb = Wait(events, forMs, &hr);
    EXPECT_EQ(hr, VI_ERROR_TMO) << "an unexpected request, status byte " << stb;
  }

  static inline halvx::testing::SimProcess* sim_ = nullptr;
};

TEST_F(ServiceRequests, ATripAndATriggeredOperationCompleteEachRaiseOne) {
  for (const Link& link : Links()) {
    SCOPED_TRACE(link.name);
    ComPtr<IMessage> m;
    ComPtr<IEventManager> events;
    ASSERT_NO_FATAL_FAILURE(Open(link, &m, &events));

    Send(m.Get(), "STAT:QUES:ENAB 1;*SRE 8\n");
    Send(m.Get(), "SIM:TRIP OVP\n");
    SHORT stb = WaitOne(events.Get());
    EXPECT_EQ(stb & 0x48, 0x48) << stb;  // questionable summary, and MSS or RQS

    // *OPC waits for the triggered step; the trigger completes it.
    Send(m.Get(), "*CLS;:OUTP:PROT:CLE;*SRE 32;*ESE 1\n");
    LetThePollSee(m.Get(), link);
    Send(m.Get(), "TRIG:SOUR BUS;:INIT\n");
    Send(m.Get(), "*OPC\n");
    Send(m.Get(), "*TRG\n");
    stb = WaitOne(events.Get());
    EXPECT_EQ(stb & 0x60, 0x60) << stb;  // event status summary
    EXPECT_EQ(Query(m.Get(), "*ESR?\n"), "1\n");
    ExpectNone(events.Get(), 0);
  }
}

TEST_F(ServiceRequests, AMaskedCauseRaisesNothingUntilTheMaskLetsItThrough) {
  for (const Link& link : Links()) {
    SCOPED_TRACE(link.name);
    ComPtr<IMessage> m;
    ComPtr<IEventManager> events;
    ASSERT_NO_FATAL_FAILURE(Open(link, &m, &events));
    Send(m.Get(), "STAT:QUES:ENAB 1;*SRE 0\n");
    Send(m.Get(), "SIM:TRIP OVP\n");
    // Many poll intervals: a request would have come by now.
    ExpectNone(events.Get(), 30 * kTestPollMs);
    Send(m.Get(), "*SRE 8\n");
    const SHORT stb = WaitOne(events.Get());
    EXPECT_EQ(stb & 0x48, 0x48) << stb;
    Finish(m.Get());
  }
}

TEST_F(ServiceRequests, EveryRequestOfABurstArrivesWithinTheQueueBound) {
  for (const Link& link : Links()) {
    SCOPED_TRACE(link.name);
    ComPtr<IMessage> m;
    ComPtr<IEventManager> events;
    ASSERT_NO_FATAL_FAILURE(Open(link, &m, &events));
    Send(m.Get(), "STAT:QUES:ENAB 1;*SRE 8\n");
    constexpr int kBurst = 12;
    if (link.polled) {
      // A poll sees a level, not each edge: a burst is each request waited for in turn.
      for (int i = 0; i < kBurst; ++i) {
        Send(m.Get(), "*CLS;:OUTP:PROT:CLE\n");
        LetThePollSee(m.Get(), link);
        Send(m.Get(), "SIM:TRIP OVP\n");
        EXPECT_EQ(WaitOne(events.Get()) & 0x48, 0x48) << i;
      }
    } else {
      // The instrument calls for each rise: all queued while nobody reads them.
      for (int i = 0; i < kBurst; ++i) Send(m.Get(), "*CLS;:OUTP:PROT:CLE;:SIM:TRIP OVP\n");
      // Each request's status byte is read when its turn comes: RQS, which a read clears, is in
      // the first only if the rises came faster than the reads.
      for (int i = 0; i < kBurst; ++i) EXPECT_EQ(WaitOne(events.Get()) & 0x08, 0x08) << i;
      // Over the bound: the newest are dropped, counted, and the next wait says so once.
      SetUi4(m.Get(), VI_ATTR_MAX_QUEUE_LENGTH, 4);
      for (int i = 0; i < 7; ++i) Send(m.Get(), "*CLS;:OUTP:PROT:CLE;:SIM:TRIP OVP\n");
      // The seventh request is known to be in once the counter says three were dropped.
      const auto end = std::chrono::steady_clock::now() + 5s;
      while (GetUi4(m.Get(), VI_ATTR_HALVX_SRQ_DROPPED) < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
      EXPECT_EQ(GetUi4(m.Get(), VI_ATTR_HALVX_SRQ_DROPPED), 3u);
      HRESULT hr = S_OK;
      Wait(events.Get(), 0, &hr);
      EXPECT_EQ(hr, VI_ERROR_QUEUE_OVERFLOW);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(WaitOne(events.Get()) & 0x08, 0x08) << i;
    }
    ExpectNone(events.Get(), 0);
    Finish(m.Get());
  }
}

TEST_F(ServiceRequests, AWaitTimesOutOrEndsWithTheCloseAndTheSessionGoesOn) {
  for (const Link& link : Links()) {
    SCOPED_TRACE(link.name);
    ComPtr<IMessage> m;
    ComPtr<IEventManager> events;
    ASSERT_NO_FATAL_FAILURE(Open(link, &m, &events));
    const auto start = std::chrono::steady_clock::now();
    ExpectNone(events.Get(), 150);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_NE(TakeErrorInfo().description.find("no service request within 150 ms"), std::string::npos);
    // Another thread keeps using the session while one waits without limit.
    auto waiter = std::async(std::launch::async, [&] {
      HRESULT hr = S_OK;
      Wait(events.Get(), VI_TMO_INFINITE, &hr);
      return hr;
    });
    for (int i = 0; i < 5; ++i) EXPECT_NE(Query(m.Get(), "*IDN?\n").find("HLX"), std::string::npos);
    ASSERT_EQ(m->Close(), S_OK);
    ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), VI_ERROR_INV_OBJECT);
    HRESULT hr = S_OK;
    Wait(events.Get(), 0, &hr);
    EXPECT_EQ(hr, VI_ERROR_INV_OBJECT);
  }
}

TEST_F(ServiceRequests, DisablingWakesTheWaiterAndStopsTheSource) {
  for (const Link& link : Links()) {
    SCOPED_TRACE(link.name);
    ComPtr<IMessage> m;
    ComPtr<IEventManager> events;
    ASSERT_NO_FATAL_FAILURE(Open(link, &m, &events));
    auto waiter = std::async(std::launch::async, [&] {
      HRESULT hr = S_OK;
      Wait(events.Get(), kEventWaitMs, &hr);
      return hr;
    });
    ASSERT_EQ(events->DisableEvent(VI_EVENT_SERVICE_REQ, VI_QUEUE), S_OK);
    ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiter.get(), VI_ERROR_NENABLED);
    EXPECT_EQ(events->DisableEvent(VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VISACOM_S_EVENT_DIS);
    // Disabled: a cause raises nothing, and enabling again starts from where MSS stands.
    Send(m.Get(), "STAT:QUES:ENAB 1;*SRE 8\n");
    Send(m.Get(), "SIM:TRIP OVP\n");
    ASSERT_EQ(events->EnableEvent(VI_EVENT_SERVICE_REQ, VI_QUEUE, 0), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(events->EnableEvent(VI_EVENT_SERVICE_REQ, VI_QUEUE, 0), VISACOM_S_EVENT_EN);
    ExpectNone(events.Get(), 30 * kTestPollMs);
    Send(m.Get(), "*CLS;:OUTP:PROT:CLE\n");
    LetThePollSee(m.Get(), link);
    Send(m.Get(), "SIM:TRIP OVP\n");
    EXPECT_EQ(WaitOne(events.Get()) & 0x48, 0x48);
    Finish(m.Get());
  }
}

// A handler that asks the instrument from inside the call: the status byte and a query.
class QueryingHandler : public com::ObjectRoot, public IEventHandler {
 public:
  static std::span<const com::InterfaceMapEntry> InterfaceMap() {
    static const com::InterfaceMapEntry map[] = {HX_INTERFACE_ENTRY(QueryingHandler, IEventHandler)};
    return map;
  }
  HRESULT HandleEvent(IEventManager* vi, IVisaEvent* event, LONG userHandle) override {
    Seen seen;
    seen.userHandle = userHandle;
    ComPtr<IServiceRequestEvent> request;
    if (SUCCEEDED(ComPtr<IVisaEvent>(event).As(&request))) (void)request->get_StatusByte(&seen.stb);
    ComPtr<IMessage> m;
    if (SUCCEEDED(ComPtr<IEventManager>(vi).As(&m))) {
      seen.readStb = m->ReadSTB(&seen.stbAgain);
      if (WriteText(m.Get(), "STAT:QUES:COND?\n") == S_OK) (void)ReadText(m.Get(), 64, &seen.reply);
    }
    std::lock_guard lock(mu_);
    seen_.push_back(seen);
    cv_.notify_all();
    return S_OK;
  }
  struct Seen {
    LONG userHandle = 0;
    SHORT stb = -3;
    HRESULT readStb = E_FAIL;
    SHORT stbAgain = -3;
    std::string reply;
  };
  bool WaitSeen(std::size_t n, Seen* out) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, 5s, [&] { return seen_.size() >= n; })) return false;
    *out = seen_[n - 1];
    return true;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Seen> seen_;
};

TEST_F(ServiceRequests, AHandlerCallsBackIntoItsSession) {
  for (const Link& link : Links()) {
    SCOPED_TRACE(link.name);
    ComPtr<IMessage> m;
    ComPtr<IEventManager> events;
    ASSERT_NO_FATAL_FAILURE(Open(link, &m, &events));
    com::ComObject<QueryingHandler>* object = nullptr;
    ASSERT_EQ(com::ComObject<QueryingHandler>::Create(&object), S_OK);
    ComPtr<IEventHandler> handler(object);
    object->Release();
    EXPECT_EQ(events->EnableEvent(VI_EVENT_SERVICE_REQ, VI_HNDLR, 0), VI_ERROR_HNDLR_NINSTALLED);
    ASSERT_EQ(events->InstallHandler(VI_EVENT_SERVICE_REQ, handler.Get(), 42, 0), S_OK);
    ASSERT_EQ(events->EnableEvent(VI_EVENT_SERVICE_REQ, VI_HNDLR, 0), S_OK) << TakeErrorInfo().description;
    Send(m.Get(), "STAT:QUES:ENAB 1;*SRE 8\n");
    Send(m.Get(), "SIM:TRIP OVP\n");
    QueryingHandler::Seen seen;
    ASSERT_TRUE(object->WaitSeen(1, &seen));
    EXPECT_EQ(seen.userHandle, 42);
    EXPECT_EQ(seen.stb & 0x48, 0x48);
    EXPECT_EQ(seen.readStb, S_OK);
    EXPECT_EQ(seen.stbAgain & 0x08, 0x08);
    EXPECT_EQ(seen.reply, "1\n");  // the over-voltage bit of the condition register
    // The queue was enabled too: it has the same request.
    EXPECT_EQ(WaitOne(events.Get()) & 0x48, 0x48);
    ASSERT_EQ(events->UninstallHandler(VI_EVENT_SERVICE_REQ, 42, 0), S_OK);
    Finish(m.Get());
  }
}

TEST_F(ServiceRequests, PollsKeepOffAnUnreadReplyAndAFailedPollIsOnlyCounted) {
  for (const Link& link : Links()) {
    if (!link.polled) continue;
    SCOPED_TRACE(link.name);
    ComPtr<IMessage> m;
    ComPtr<IEventManager> events;
    ASSERT_NO_FATAL_FAILURE(Open(link, &m, &events));
    // A query whose reply is read late: every poll meanwhile leaves the link alone.
    Send(m.Get(), "*IDN?\n");
    ExpectNone(events.Get(), 20 * kTestPollMs);
    std::string reply;
    const HRESULT read = ReadText(m.Get(), 256, &reply);
    EXPECT_TRUE(read == S_OK || read == VISACOM_S_TERM_CHAR) << std::hex << read;
    EXPECT_NE(reply.find("HLX"), std::string::npos) << reply;

    // Garbage answers to two polls: counted, nothing raised, and the session goes on.
    const ULONG before = GetUi4(m.Get(), VI_ATTR_HALVX_SRQ_STB_FAILURES);
    Send(m.Get(), "SIM:FAULT:GARB ON,2\n");
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (GetUi4(m.Get(), VI_ATTR_HALVX_SRQ_STB_FAILURES) < before + 2 && std::chrono::steady_clock::now() < end)
      std::this_thread::yield();
    EXPECT_EQ(GetUi4(m.Get(), VI_ATTR_HALVX_SRQ_STB_FAILURES), before + 2);
    Send(m.Get(), "STAT:QUES:ENAB 1;*SRE 8\n");
    Send(m.Get(), "SIM:TRIP OVP\n");
    EXPECT_EQ(WaitOne(events.Get()) & 0x48, 0x48);
    EXPECT_NE(Query(m.Get(), "*IDN?\n").find("HLX"), std::string::npos);
    Finish(m.Get());
  }
}

TEST_F(ServiceRequests, AttributesAreCheckedAndCountersAreReadOnly) {
  const Link link = Links()[0];
  ComPtr<IMessage> m;
  ASSERT_EQ(OpenMessage(link.resource, &m, link.options), S_OK);
  EXPECT_EQ(GetUi4(m.Get(), VI_ATTR_MAX_QUEUE_LENGTH), kDefaultEventQueueLength);
  EXPECT_EQ(GetUi4(m.Get(), VI_ATTR_HALVX_SRQ_POLL_INTERVAL), kDefaultSrqPollIntervalMs);
  struct Row {
    LONG attribute;
    ULONG value;
    HRESULT hr;
  };
  const Row rows[] = {
      {VI_ATTR_MAX_QUEUE_LENGTH, 0, VI_ERROR_NSUP_ATTR_STATE},
      {VI_ATTR_MAX_QUEUE_LENGTH, kMaxEventQueueLength + 1, VI_ERROR_NSUP_ATTR_STATE},
      {VI_ATTR_MAX_QUEUE_LENGTH, kMaxEventQueueLength, S_OK},
      {VI_ATTR_HALVX_SRQ_POLL_INTERVAL, 0, VI_ERROR_NSUP_ATTR_STATE},
      {VI_ATTR_HALVX_SRQ_POLL_INTERVAL, kMaxSrqPollIntervalMs + 1, VI_ERROR_NSUP_ATTR_STATE},
      {VI_ATTR_HALVX_SRQ_POLL_INTERVAL, 1, S_OK},
      {VI_ATTR_HALVX_SRQ_DROPPED, 0, VI_ERROR_ATTR_READONLY},
      {VI_ATTR_HALVX_SRQ_STB_FAILURES, 0, VI_ERROR_ATTR_READONLY},
      {VI_ATTR_HALVX_SRQ_IGNORED_CALLS, 0, VI_ERROR_ATTR_READONLY},
      {VI_ATTR_HALVX_SRQ_POLLS, 0, VI_ERROR_ATTR_READONLY},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.attribute) + " = " + std::to_string(row.value));
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UI4;
    v.ulVal = row.value;
    EXPECT_EQ(m->SetAttribute(row.attribute, v), row.hr);
    if (row.hr == S_OK) {
      EXPECT_EQ(GetUi4(m.Get(), row.attribute), row.value);
    }
  }
}

#endif  // HALVX_SIM_PATH

}  // namespace
}  // namespace halvx::visa
