// The HiSLIP transport against the real emulator over loopback: queries, messages split by the
// size limits, stale and interrupted replies, device clear, status byte, locks, remote/local,
// trigger, overlapped pipelining, service requests through the event engine, and FatalError.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "halvx/com/bstr.h"
#include "halvx/com/com_ptr.h"
#include "platform/visa/hislip_transport.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/visa_com.h"
#include "platform/visa/visa_status.h"
#include "support/error_info_reader.h"
#include "support/sim_process.h"

namespace halvx::visa {
namespace {

#ifdef HALVX_SIM_PATH

using hislip::HislipTransport;

// A byte view over the string's own storage, with no copy.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A transport opened on the emulator at port with the given option string.
std::unique_ptr<HislipTransport> OpenAt(const std::string& port, const std::string& options = "",
                                        HRESULT* status = nullptr, std::string* why = nullptr,
                                        const std::string& host = "127.0.0.1", bool lock = false) {
  // Parses the resource string and option string, then opens with a 3000 ms open time-out and a
  // 2000 ms I/O time-out. Without a status pointer, a failed open is a test failure; with one, the
  // caller judges. Returns null on failure.
  ResourceName name;
  std::string error;
  EXPECT_EQ(ParseResourceName("TCPIP::" + host + "::hislip0," + port + "::INSTR", &name, &error), S_OK) << error;
  TransportOptions o;
  EXPECT_EQ(ParseTransportOptions(options, &o, &error), S_OK) << error;
  auto t = std::make_unique<HislipTransport>();
  IoSettings io;
  io.timeoutMs = 2000;
  t->SetIoSettings(io);
  std::string detail;
  const HRESULT hr = t->Open(name, o, 3000, lock, &detail);
  if (status) *status = hr;
  if (why) *why = detail;
  if (!status) {
    EXPECT_EQ(hr, S_OK) << detail;
  }
  return FAILED(hr) ? nullptr : std::move(t);
}

HRESULT Send(ITransport& t, std::string_view text, std::string* detail = nullptr) {
  std::size_t written = 0;
  std::string why;
  // Written with END set. A successful write must take every byte.
  const HRESULT hr = t.Write(Bytes(text), true, &written, detail ? detail : &why);
  EXPECT_TRUE(FAILED(hr) || written == text.size());
  return hr;
}

// Reads one whole message (up to 64 KiB).
std::string Receive(ITransport& t, HRESULT* status = nullptr, std::string* detail = nullptr) {
  // At most 16 reads of 4096 bytes (64 KiB), ending at the first read whose reason has kReasonEnd.
  // On failure the partial text is returned. The failure is reported here only when the caller did
  // not ask for the status.
  std::string text;
  std::uint8_t buffer[4096];
  for (int i = 0; i < 16; ++i) {
    std::size_t n = 0;
    unsigned reason = 0;
    std::string why;
    const HRESULT hr = t.Read(buffer, &n, &reason, detail ? detail : &why);
    text.append(reinterpret_cast<char*>(buffer), n);
    // status always ends up holding the last read's result.
    if (status) *status = hr;
    if (FAILED(hr)) {
      if (!status) ADD_FAILURE() << "read failed: " << why;
      return text;
    }
    if (reason & kReasonEnd) return text;
  }
  return text;
}

std::string Query(ITransport& t, std::string_view text) {
  EXPECT_EQ(Send(t, text), S_OK);
  return Receive(t);
}

class Hislip : public ::testing::Test {
 protected:
  // Same suite setup as the driver test: one emulator, HiSLIP only, port read back by name.
  static void SetUpTestSuite() {
    sim_ = new halvx::testing::SimProcess(HALVX_SIM_PATH, {"--no-socket", "--hislip=0"}, {"hislip"});
  }
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }
  void SetUp() override { ASSERT_FALSE(sim_->Ready("hislip").empty()) << "the emulator did not start"; }
  static std::string Port() { return sim_->Port("hislip"); }
  // Opens through the COM resource manager with no lock and a 3000 ms open time-out. On failure,
  // the thread's error description is shown.
  static ComPtr<IVisaSession> OpenVisa() {
    ComPtr<IResourceManager> manager;
    EXPECT_EQ(CreateResourceManager(manager.GetAddressOf()), S_OK);
    com::Bstr name(("TCPIP0::127.0.0.1::hislip0," + Port() + "::INSTR").c_str());
    ComPtr<IVisaSession> session;
    EXPECT_EQ(manager->Open(name.Get(), VI_NO_LOCK, 3000, nullptr, session.GetAddressOf()), S_OK)
        << halvx::testing::TakeErrorInfo().description;
    return session;
  }
  static inline halvx::testing::SimProcess* sim_ = nullptr;
};

TEST_F(Hislip, OpensSynchronizedAndAnswersQueries) {
  // By default the link is synchronized, not overlapped; it uses version kVersion20 without
  // encryption. Twenty queries in a row check that message ids stay in step.
  auto t = OpenAt(Port());
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->Overlapped());
  EXPECT_EQ(t->Version(), hislip::kVersion20);
  EXPECT_FALSE(t->Encrypted());
  EXPECT_NE(Query(*t, "*IDN?\n").find(",HLX-1"), std::string::npos);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Query(*t, "*OPC?\n"), "1\n");
}

TEST_F(Hislip, ReassemblesAReplySplitByOurLimitAndDeliversItInPieces) {
  // 64 bytes a message, header included: the identity comes in many Data and one DataEnd.
  auto small = OpenAt(Port(), "HislipMaxMessage=64");
  auto whole = OpenAt(Port());
  ASSERT_TRUE(small && whole);
  // Three identities in one reply must exceed 96 bytes, so at 64 bytes per message the reply spans
  // several messages.
  const std::string query = "*IDN?;*IDN?;*IDN?\n";
  const std::string expected = Query(*whole, query);
  ASSERT_GT(expected.size(), 96u);
  EXPECT_EQ(Query(*small, query), expected);
  // A read of every size ends the message at the same byte.
  for (std::size_t size : {1u, 7u, 48u, 49u}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(Send(*small, query), S_OK);
    std::string got;
    std::vector<std::uint8_t> buffer(size);
    // Read sizes of 1, 7, 48 and 49 bytes. Every chunk before the one with END must be full, and
    // together the chunks equal the whole reply. The 200-read bound keeps a runaway loop finite.
    for (int i = 0; i < 200; ++i) {
      std::size_t n = 0;
      unsigned reason = 0;
      std::string why;
      ASSERT_EQ(small->Read(buffer, &n, &reason, &why), S_OK) << why;
      got.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
      if (reason & kReasonEnd) break;
      EXPECT_EQ(n, size);
    }
    EXPECT_EQ(got, expected);
  }
}

TEST_F(Hislip, SplitsAMessageLongerThanTheInstrumentTakes) {
  auto t = OpenAt(Port());
  ASSERT_TRUE(t);
  // Over the instrument's 1 MiB limit: two messages, Data then DataEnd. The instrument's input
  // buffer is smaller, so it reports an overrun, but the link stays in step (no "too large").
  std::string big(t->PeerMaxMessage() + 100, ' ');
  big.back() = '\n';
  EXPECT_EQ(Send(*t, big), S_OK);
  EXPECT_EQ(Query(*t, "*OPC?\n"), "1\n");
  const std::string error = Query(*t, "SYST:ERR?\n");
  // An entry not starting with "0," means the error queue is not empty.
  EXPECT_NE(error.rfind("0,", 0), 0u) << "the overrun is in the error queue: " << error;
}

TEST_F(Hislip, AReplyThatCameAfterItsTimeOutIsNeverTheNextAnswer) {
  auto t = OpenAt(Port());
  ASSERT_TRUE(t);
  IoSettings io;
  io.timeoutMs = 300;
  t->SetIoSettings(io);
  // The emulator delays its reply by 600 ms against a 300 ms time-out, so the read times out while
  // the reply is still coming.
  ASSERT_EQ(Send(*t, "SIM:FAULT:DELAY 600\n"), S_OK);
  ASSERT_EQ(Send(*t, "*IDN?\n"), S_OK);
  HRESULT hr = S_OK;
  std::string detail;
  Receive(*t, &hr, &detail);
  EXPECT_EQ(hr, VI_ERROR_TMO) << detail;
  ASSERT_EQ(Send(*t, "SIM:FAULT:DELAY 0\n"), S_OK);
  io.timeoutMs = 2000;
  t->SetIoSettings(io);
  // The late identity arrives while we wait for this answer; its id is the old query's.
  EXPECT_EQ(Query(*t, "*OPC?\n"), "1\n");
  // A second query confirms the ids are back in step, not merely matched once.
  EXPECT_EQ(Query(*t, "*OPC?\n"), "1\n");
}

TEST_F(Hislip, AnInterruptedReplyFailsAtOnceAndTheSessionGoesOn) {
  auto t = OpenAt(Port());
  ASSERT_TRUE(t);
  ASSERT_EQ(Send(*t, "SIM:FAULT:HISL:INT ON\n"), S_OK);
  ASSERT_EQ(Send(*t, "*IDN?\n"), S_OK);
  HRESULT hr = S_OK;
  std::string detail;
  // The abort must end the read well before the 2000 ms time-out: under 1500 ms.
  const auto start = std::chrono::steady_clock::now();
  Receive(*t, &hr, &detail);
  EXPECT_EQ(hr, VI_ERROR_ABORT) << detail;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500)) << "not a time-out";
  ASSERT_EQ(Send(*t, "SIM:FAULT:HISL:INT OFF\n"), S_OK);
  EXPECT_EQ(Query(*t, "*OPC?\n"), "1\n");
}

TEST_F(Hislip, DeviceClearDropsAPendingReplyAndResetsTheMessageIds) {
  auto t = OpenAt(Port());
  ASSERT_TRUE(t);
  // The first clear drops an unread reply. The second clears while the emulator still holds a
  // delayed reply. Each time the next query must get its own answer.
  ASSERT_EQ(Send(*t, "*IDN?\n"), S_OK);
  std::string detail;
  ASSERT_EQ(t->Clear(&detail), S_OK) << detail;
  EXPECT_EQ(Query(*t, "*OPC?\n"), "1\n");
  // A clear while the instrument holds a delayed reply back.
  ASSERT_EQ(Send(*t, "SIM:FAULT:DELAY 1500\n"), S_OK);
  ASSERT_EQ(Send(*t, "*IDN?\n"), S_OK);
  ASSERT_EQ(t->Clear(&detail), S_OK) << detail;
  ASSERT_EQ(Send(*t, "SIM:FAULT:DELAY 0\n"), S_OK);
  EXPECT_EQ(Query(*t, "*OPC?\n"), "1\n");
}

TEST_F(Hislip, StatusByteShowsMessageAvailableUntilTheReplyIsRead) {
  auto t = OpenAt(Port());
  ASSERT_TRUE(t);
  std::string detail;
  std::uint8_t stb = 0xFF;
  ASSERT_EQ(Send(*t, "*CLS\n"), S_OK);
  ASSERT_EQ(t->ReadStb(&stb, &detail), S_OK) << detail;
  // Bit 0x10 of the status byte is tested for "message available": clear before the query, set
  // once the reply is ready, clear again after it is read.
  EXPECT_EQ(stb & 0x10, 0);
  ASSERT_EQ(Send(*t, "*IDN?\n"), S_OK);
  // The reply is on its way: asked until it is there, bounded in count and time, never slept for.
  bool mav = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polled without sleeping, bounded both by 100000 tries and by 5 seconds.
  for (int i = 0; i < 100000 && !mav && std::chrono::steady_clock::now() < until; ++i) {
    ASSERT_EQ(t->ReadStb(&stb, &detail), S_OK) << detail;
    mav = (stb & 0x10) != 0;
  }
  EXPECT_TRUE(mav);
  EXPECT_NE(Receive(*t).find(",HLX-1"), std::string::npos);
  ASSERT_EQ(t->ReadStb(&stb, &detail), S_OK) << detail;
  EXPECT_EQ(stb & 0x10, 0) << "RMT-delivered cleared MAV";
}

TEST_F(Hislip, ExclusiveLockBlocksASecondSessionUntilReleased) {
  auto a = OpenAt(Port());
  auto b = OpenAt(Port());
  ASSERT_TRUE(a && b);
  std::string detail;
  ASSERT_EQ(a->Lock(0, &detail), S_OK) << detail;
  const auto start = std::chrono::steady_clock::now();
  // A 300 ms lock wait must really wait; 250 ms allows for timer slack before
  // VI_ERROR_RSRC_LOCKED.
  EXPECT_EQ(b->Lock(300, &detail), VI_ERROR_RSRC_LOCKED) << detail;
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  // b waits; a releases; b gets it.
  auto waiting = std::async(std::launch::async, [&] {
    std::string why;
    return b->Lock(5000, &why);
  });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  ASSERT_EQ(a->Unlock(&detail), S_OK) << detail;
  EXPECT_EQ(waiting.get(), S_OK);
  EXPECT_EQ(a->Unlock(&detail), VI_ERROR_SESN_NLOCKED);
  EXPECT_EQ(b->Unlock(&detail), S_OK) << detail;
}

TEST_F(Hislip, SharedLockIsGrantedForTheSameKeyOnly) {
  auto a = OpenAt(Port());
  auto b = OpenAt(Port());
  auto c = OpenAt(Port());
  ASSERT_TRUE(a && b && c);
  std::string detail;
  // Sessions sharing key "bench" both get the lock. A different key, or an exclusive request,
  // times out as locked. An empty key is an invalid parameter. After both holders unlock, c gets
  // the lock at once.
  ASSERT_EQ(a->LockShared(0, "bench", &detail), S_OK) << detail;
  EXPECT_EQ(b->LockShared(0, "bench", &detail), S_OK) << detail;
  EXPECT_EQ(c->LockShared(200, "other", &detail), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(c->Lock(200, &detail), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(a->LockShared(0, "", &detail), VI_ERROR_INV_PARAMETER);
  EXPECT_EQ(a->Unlock(&detail), S_OK) << detail;
  EXPECT_EQ(b->Unlock(&detail), S_OK) << detail;
  EXPECT_EQ(c->Lock(0, &detail), S_OK) << detail;
  EXPECT_EQ(c->Unlock(&detail), S_OK) << detail;
}

TEST_F(Hislip, RemoteLocalAndTriggerReachTheInstrument) {
  auto t = OpenAt(Port());
  ASSERT_TRUE(t);
  std::string detail;
  // Modes 0 to 6 are accepted, and 7 is rejected without reaching the instrument.
  for (std::uint16_t mode = 0; mode <= 6; ++mode) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(t->RemoteLocal(mode, &detail), S_OK) << detail;
  }
  EXPECT_EQ(t->RemoteLocal(7, &detail), VI_ERROR_INV_PARAMETER);
  // A trigger starts the armed trigger system: the output level moves to the triggered value.
  ASSERT_EQ(Send(*t, "*RST;:VOLT 1;:VOLT:TRIG 2.5;:TRIG:SOUR BUS;:INIT\n"), S_OK);
  EXPECT_EQ(Query(*t, "*OPC?\n"), "1\n");
  ASSERT_EQ(t->AssertTrigger(&detail), S_OK) << detail;
  EXPECT_EQ(std::stod(Query(*t, "VOLT?\n")), 2.5);
  ASSERT_EQ(Send(*t, "*RST\n"), S_OK);
}

TEST_F(Hislip, OverlappedModePipelinesQueriesInOrder) {
  auto t = OpenAt(Port(), "HislipMode=Overlapped");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->Overlapped());
  constexpr int kQueries = 10;
  // All ten queries go out before any reply is read; the replies must come back in sending order,
  // 0 through 9.
  for (int i = 0; i < kQueries; ++i) ASSERT_EQ(Send(*t, "VOLT " + std::to_string(i) + ";:VOLT?\n"), S_OK);
  for (int i = 0; i < kQueries; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::stod(Receive(*t)), i);
  }
  // After a time-out the next write clears first, so the late reply is not the next answer.
  IoSettings io;
  io.timeoutMs = 200;
  t->SetIoSettings(io);
  // A 500 ms delay against a 200 ms time-out leaves a late reply in flight when the next write
  // begins.
  ASSERT_EQ(Send(*t, "SIM:FAULT:DELAY 500\n"), S_OK);
  ASSERT_EQ(Send(*t, "*IDN?\n"), S_OK);
  HRESULT hr = S_OK;
  Receive(*t, &hr);
  EXPECT_EQ(hr, VI_ERROR_TMO);
  io.timeoutMs = 2000;
  t->SetIoSettings(io);
  ASSERT_EQ(Send(*t, "SIM:FAULT:DELAY 0\n"), S_OK);
  EXPECT_EQ(Query(*t, "*OPC?\n"), "1\n");
  EXPECT_TRUE(t->Overlapped()) << "the clear kept the mode";
}

TEST_F(Hislip, AFatalErrorEndsTheLinkAndTheNextCallMakesANewOne) {
  auto t = OpenAt(Port());
  ASSERT_TRUE(t);
  std::string detail;
  // A lock is taken first, so the test can show it was released along with the failed session.
  ASSERT_EQ(t->Lock(0, &detail), S_OK) << detail;
  // The fault fires at the next message the emulator receives (our *OPC?).
  ASSERT_EQ(Send(*t, "SIM:FAULT:HISL:FAT 1,1\n"), S_OK);
  ASSERT_EQ(Send(*t, "*OPC?\n"), S_OK);
  HRESULT hr = S_OK;
  Receive(*t, &hr, &detail);
  // The read fails with VI_ERROR_IO, and its detail must contain "fatal error 128". The next query
  // succeeds, which shows the call opened a new link.
  EXPECT_EQ(hr, VI_ERROR_IO) << detail;
  EXPECT_NE(detail.find("fatal error 128"), std::string::npos) << detail;
  EXPECT_EQ(Query(*t, "*OPC?\n"), "1\n");
  // The lock went with the old session: another client gets it at once.
  auto other = OpenAt(Port());
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Lock(0, &detail), S_OK) << detail;
  EXPECT_EQ(other->Unlock(&detail), S_OK) << detail;
}

TEST_F(Hislip, ServiceRequestsArriveThroughTheEventEngine) {
  ComPtr<IResourceManager> manager;
  ASSERT_EQ(CreateResourceManager(manager.GetAddressOf()), S_OK);
  com::Bstr name(("TCPIP::127.0.0.1::hislip0," + Port() + "::INSTR").c_str());
  ComPtr<IVisaSession> session;
  ASSERT_EQ(manager->Open(name.Get(), VI_NO_LOCK, 3000, nullptr, session.GetAddressOf()), S_OK)
      << halvx::testing::TakeErrorInfo().description;
  ComPtr<IMessage> m;
  ASSERT_EQ(session->QueryInterface(IidOf<IMessage>(), reinterpret_cast<void**>(m.GetAddressOf())), S_OK);
  ComPtr<IEventManager> events;
  ASSERT_EQ(session->QueryInterface(IidOf<IEventManager>(), reinterpret_cast<void**>(events.GetAddressOf())), S_OK);
  const auto write = [&](const char* text) {
    com::Bstr s(text);
    LONG n = 0;
    ASSERT_EQ(m->WriteString(s.Get(), &n), S_OK) << halvx::testing::TakeErrorInfo().description;
  };
  // The emulator is cleared and its status enables are set before the event is enabled; SIM:TRIP
  // OVP then raises the service request.
  write("*CLS;:OUTP:PROT:CLE;:STAT:QUES:ENAB 1;*SRE 8\n");
  ASSERT_EQ(events->EnableEvent(VI_EVENT_SERVICE_REQ, VI_QUEUE, 0), S_OK)
      << halvx::testing::TakeErrorInfo().description;
  write("SIM:TRIP OVP\n");
  ComPtr<IUnknown> event;
  EXPECT_EQ(events->WaitOnEvent(5000, VI_EVENT_SERVICE_REQ, 0, event.GetAddressOf()), S_OK)
      << halvx::testing::TakeErrorInfo().description;
  // The event's status byte was read through AsyncStatusQuery, at once and without failure.
  VARIANT failures;
  VariantInit(&failures);
  // The attribute counts failed status-byte reads for service requests and must be 0. The status
  // byte read afterwards must have bit 0x08 set.
  ASSERT_EQ(session->GetAttribute(VI_ATTR_HALVX_SRQ_STB_FAILURES, &failures), S_OK);
  EXPECT_EQ(failures.ulVal, 0u);
  SHORT stb = 0;
  ASSERT_EQ(m->ReadSTB(&stb), S_OK);
  EXPECT_EQ(stb & 0x08, 0x08);
  // The emulator's status setup is cleared and the event disabled, so later tests start without a
  // pending request.
  write("*CLS;:OUTP:PROT:CLE;*SRE 0\n");
  EXPECT_EQ(events->DisableEvent(VI_EVENT_SERVICE_REQ, VI_QUEUE), S_OK);
}

TEST_F(Hislip, SessionSharesLocksByKeyAndCarriesTriggerAndRemoteLocal) {
  ComPtr<IVisaSession> a = OpenVisa(), b = OpenVisa(), c = OpenVisa();
  ASSERT_TRUE(a && b && c);
  BSTR key = nullptr;
  // A shared lock with no key requested returns a generated key. Passing that key back gives b the
  // same key. c's exclusive request times out, then succeeds once both have unlocked, and an
  // exclusive lock leaves the key output null. The caller frees the returned BSTRs.
  ASSERT_EQ(a->LockRsrc(VI_SHARED_LOCK, 0, nullptr, &key), S_OK) << halvx::testing::TakeErrorInfo().description;
  ASSERT_NE(key, nullptr);
  LONG state = 0;
  EXPECT_EQ(a->get_LockState(&state), S_OK);
  EXPECT_EQ(state, VI_SHARED_LOCK);
  BSTR same = nullptr;
  EXPECT_EQ(b->LockRsrc(VI_SHARED_LOCK, 0, key, &same), S_OK) << halvx::testing::TakeErrorInfo().description;
  EXPECT_EQ(com::Utf8FromBstr(same), com::Utf8FromBstr(key));
  BSTR none = nullptr;
  EXPECT_EQ(c->LockRsrc(VI_EXCLUSIVE_LOCK, 200, nullptr, &none), VI_ERROR_RSRC_LOCKED);
  EXPECT_EQ(a->UnlockRsrc(), S_OK);
  EXPECT_EQ(b->UnlockRsrc(), S_OK);
  EXPECT_EQ(c->LockRsrc(VI_EXCLUSIVE_LOCK, 0, nullptr, &none), S_OK);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(c->UnlockRsrc(), S_OK);
  SysFreeString(key);
  SysFreeString(same);

  ComPtr<IMessageControl> control;
  ASSERT_EQ(a->QueryInterface(IMessageControl::kIid, reinterpret_cast<void**>(control.GetAddressOf())), S_OK);
  // A trigger and REN control travel over the session; 7 is not an accepted REN mode and gives
  // VI_ERROR_INV_PARAMETER.
  EXPECT_EQ(control->AssertTrigger(), S_OK) << halvx::testing::TakeErrorInfo().description;
  EXPECT_EQ(control->ControlREN(VI_GPIB_REN_ASSERT_ADDRESS_LLO), S_OK);
  EXPECT_EQ(control->ControlREN(VI_GPIB_REN_ADDRESS_GTL), S_OK);
  EXPECT_EQ(control->ControlREN(7), VI_ERROR_INV_PARAMETER);
}

TEST(HislipOpen, AnAbsentServerIsResourceNotFound) {
  auto t = std::make_unique<HislipTransport>();
  ResourceName name;
  std::string error;
  // Port 1 on loopback: nobody listens there.
  ASSERT_EQ(ParseResourceName("TCPIP::127.0.0.1::hislip0,1::INSTR", &name, &error), S_OK);
  // A refused connection maps to VI_ERROR_RSRC_NFOUND, not to a generic I/O error.
  EXPECT_EQ(t->Open(name, TransportOptions{}, 1000, false, &error), VI_ERROR_RSRC_NFOUND) << error;
}

#endif  // HALVX_SIM_PATH

}  // namespace
}  // namespace halvx::visa
