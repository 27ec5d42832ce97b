// Service requests as a C++ test program gets them from the driver it drives: the event manager
// of the driver's DirectIO session, a wait while other calls go on, and a handler that calls the
// driver back; over the raw socket (polled) and VXI-11 (interrupt channel).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "halvx/com/object.h"
#include "halvx/halvx.hpp"
#include "platform/visa/visa_com.h"
#include "support/error_info_reader.h"
#include "support/sim_process.h"

namespace halvx::testing {
namespace {

using namespace std::chrono_literals;

#ifdef HALVX_SIM_PATH

class DriverServiceRequests : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() { sim_ = new SimProcess(HALVX_SIM_PATH, {"--port=0", "--vxi11"}, {"socket", "vxi11"}); }
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(sim_->Ready(GetParam()).empty()) << "halvx-sim did not offer " << GetParam();
    const std::string resource = std::string(GetParam()) == "socket"
                                     ? "TCPIP0::127.0.0.1::" + sim_->Port("socket") + "::SOCKET"
                                     : "TCPIP0::127.0.0.1::inst0::INSTR";
    ASSERT_EQ(HalvexCreateInstance(nullptr, IidOf<IHalvex>(), reinterpret_cast<void**>(driver_.GetAddressOf())), S_OK);
    com::Bstr name(resource), options("QueryInstrStatus=true");
    ASSERT_EQ(driver_->Initialize(name.Get(), VARIANT_FALSE, VARIANT_TRUE, options.Get()), S_OK)
        << TakeErrorInfo().description;
    // The standard VISA-COM way from the driver to its instrument's event manager.
    ComPtr<IHalvexSystem> system;
    ASSERT_EQ(driver_->get_System(system.GetAddressOf()), S_OK);
    ASSERT_EQ(system->get_DirectIO(io_.GetAddressOf()), S_OK);
    ComPtr<IMessage> message;
    ASSERT_EQ(io_->get_IO(message.GetAddressOf()), S_OK);
    ASSERT_EQ(message.As(&events_), S_OK);
    VARIANT interval;
    VariantInit(&interval);
    interval.vt = VT_UI4;
    interval.ulVal = 10;
    ASSERT_EQ(events_->SetAttribute(VI_ATTR_HALVX_SRQ_POLL_INTERVAL, interval), S_OK);
    ASSERT_EQ(driver_.As(&statusByte_), S_OK);
    Send("*CLS;:STAT:QUES:ENAB 1;:OUTP:PROT:CLE");
  }
  void TearDown() override {
    events_.Reset();
    io_.Reset();
    statusByte_.Reset();
    if (driver_) {
      EXPECT_EQ(driver_->Close(), S_OK);
    }
  }

  // One program message; on a byte stream the terminator is the writer's.
  void Send(const std::string& text) {
    com::Bstr command(text + "\n");
    ASSERT_EQ(io_->WriteString(command.Get(), VARIANT_TRUE), S_OK) << text << ": " << TakeErrorInfo().description;
  }

  static SimProcess* sim_;
  ComPtr<IHalvex> driver_;
  ComPtr<IFormattedIO488> io_;
  ComPtr<IEventManager> events_;
  ComPtr<IHalvexStatusStatusByte> statusByte_;
};
SimProcess* DriverServiceRequests::sim_ = nullptr;

TEST_P(DriverServiceRequests, AProgramWaitsForTheTripWhileItKeepsCallingTheDriver) {
  ASSERT_EQ(events_->EnableEvent(VI_EVENT_SERVICE_REQ, VI_QUEUE, 0), S_OK) << TakeErrorInfo().description;
  ASSERT_EQ(statusByte_->put_Enable(8), S_OK);  // *SRE 8 through the driver
  auto waiter = std::async(std::launch::async, [&] {
    ComPtr<IUnknown> event;
    const HRESULT hr = events_->WaitOnEvent(5000, VI_EVENT_SERVICE_REQ, 0, event.GetAddressOf());
    SHORT stb = -2;
    ComPtr<IServiceRequestEvent> request;
    if (SUCCEEDED(hr) && SUCCEEDED(event.As(&request))) (void)request->get_StatusByte(&stb);
    return std::make_pair(hr, stb);
  });
  // The driver goes on while the other thread waits.
  for (int i = 0; i < 5; ++i) {
    BYTE enable = 0;
    ASSERT_EQ(statusByte_->get_Enable(&enable), S_OK);
    EXPECT_EQ(enable, 8);
    BYTE condition = 0xFF;
    ASSERT_EQ(statusByte_->get_Condition(&condition), S_OK) << TakeErrorInfo().description;  // "*STB?"
    EXPECT_EQ(condition & 0x08, 0);
  }
  Send("SIM:TRIP OVP");
  ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
  const auto [hr, stb] = waiter.get();
  EXPECT_EQ(hr, S_OK) << TakeErrorInfo().description;
  EXPECT_EQ(stb & 0x48, 0x48) << stb;
  ASSERT_EQ(events_->DisableEvent(VI_EVENT_SERVICE_REQ, VI_ALL_MECH), S_OK);
}

// On each request: the status byte's condition through the driver (its lock and the session's
// exchange lock, from the session's event thread).
class DriverCallingHandler : public com::ObjectRoot, public IEventHandler {
 public:
  static std::span<const com::InterfaceMapEntry> InterfaceMap() {
    static const com::InterfaceMapEntry map[] = {HX_INTERFACE_ENTRY(DriverCallingHandler, IEventHandler)};
    return map;
  }
  HRESULT HandleEvent(IEventManager*, IVisaEvent*, LONG) override {
    BYTE condition = 0;
    const HRESULT hr = statusByte->get_Condition(&condition);
    std::lock_guard lock(mu);
    results.emplace_back(hr, condition);
    cv.notify_all();
    return S_OK;
  }
  bool WaitResults(std::size_t n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 10s, [&] { return results.size() >= n; });
  }
  IHalvexStatusStatusByte* statusByte = nullptr;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<HRESULT, BYTE>> results;
};

TEST_P(DriverServiceRequests, AHandlerCallsTheDriverBackAndTheCloseEndsItAll) {
  com::ComObject<DriverCallingHandler>* object = nullptr;
  ASSERT_EQ(com::ComObject<DriverCallingHandler>::Create(&object), S_OK);
  ComPtr<IEventHandler> handler(object);
  object->Release();
  object->statusByte = statusByte_.Get();
  ASSERT_EQ(events_->InstallHandler(VI_EVENT_SERVICE_REQ, handler.Get(), 1, 0), S_OK);
  ASSERT_EQ(events_->EnableEvent(VI_EVENT_SERVICE_REQ, VI_HNDLR | VI_QUEUE, 0), S_OK) << TakeErrorInfo().description;
  ASSERT_EQ(statusByte_->put_Enable(8), S_OK);
  Send("SIM:TRIP OVP");
  ASSERT_TRUE(object->WaitResults(1));
  EXPECT_EQ(object->results[0].first, S_OK);
  EXPECT_EQ(object->results[0].second & 0x08, 0x08);
  // A waiter still blocked when the driver closes is woken with the closed session's status.
  ComPtr<IUnknown> first;
  ASSERT_EQ(events_->WaitOnEvent(0, VI_EVENT_SERVICE_REQ, 0, first.GetAddressOf()), S_OK);
  auto waiter = std::async(std::launch::async, [&] {
    ComPtr<IUnknown> event;
    return events_->WaitOnEvent(VI_TMO_INFINITE, VI_EVENT_SERVICE_REQ, 0, event.GetAddressOf());
  });
  ASSERT_EQ(driver_->Close(), S_OK);
  ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiter.get(), VI_ERROR_INV_OBJECT);
  driver_.Reset();
}

INSTANTIATE_TEST_SUITE_P(Transports, DriverServiceRequests, ::testing::Values("socket", "vxi11"));

#else
TEST(DriverServiceRequests, NeedsTheEmulator) { GTEST_SKIP() << "halvx-sim is not part of this build"; }
#endif  // HALVX_SIM_PATH

}  // namespace
}  // namespace halvx::testing
