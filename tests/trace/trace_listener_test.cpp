// Trace listeners: objects registered through the C++ API receive every completed record with
// OnTraceEvent's four arguments; revoked or failing listeners change nothing for the caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halvx/com/class_registry.h"
#include "halvx/com/object.h"
#include "trace/method_trace.h"
#include "trace/trace_file.h"
#include "trace/trace_listeners.h"
#include "trace_test_support.h"

namespace halvx::trace::test {
namespace {

// The four OnTraceEvent arguments in call order: process id, driver name, record kind and record
// text.
struct TraceEvent {
  std::uint32_t processId = 0;
  std::string driver;
  std::int32_t kind = 0;
  std::string record;
};

// An automation object with one method, OnTraceEvent.
class CRecordingListener : public com::ObjectRoot, public IDispatch {
 public:
  // Only IDispatch is listed, so that is the one interface the listener exposes besides what
  // ObjectRoot gives.
  static std::span<const com::InterfaceMapEntry> InterfaceMap() {
    static const com::InterfaceMapEntry map[] = {HX_INTERFACE_ENTRY(CRecordingListener, IDispatch)};
    return map;
  }
  // Reports no type information, so callers must find the method through GetIDsOfNames.
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    // Only a single name exactly equal to "OnTraceEvent" maps to DISPID 1; ids[0] is written even
    // for an unknown name.
    const bool known = count == 1 && std::u16string(names[0]) == u"OnTraceEvent";
    ids[0] = known ? 1 : DISPID_UNKNOWN;
    return known ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id != 1 || params->cArgs != 4) return DISP_E_BADPARAMCOUNT;
    const VARIANT* a = params->rgvarg;  // last argument first
    // Expected types, first argument to last: unsigned 32-bit process id, BSTR driver, signed
    // 32-bit kind, BSTR record.
    if (a[3].vt != VT_UI4 || a[2].vt != VT_BSTR || a[1].vt != VT_I4 || a[0].vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
    // The event is stored before the result is chosen, so a failing listener still counts every
    // call it received.
    events.push_back({a[3].ulVal, com::Utf8FromBstr(a[2].bstrVal), a[1].lVal, com::Utf8FromBstr(a[0].bstrVal)});
    return fail ? E_FAIL : S_OK;
  }

  std::vector<TraceEvent> events;
  // When set, Invoke returns E_FAIL after recording.
  bool fail = false;
};

class TraceListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Paired with CoUninitialize in TearDown, once per test.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    settings_.enabled = true;
    // Given without an extension; the test later reads "listened.xml".
    settings_.traceName = dir_ / "listened";
    settings_.componentFolder = dir_.Path();
    settings_.saveInterval = 60;
  }
  void TearDown() override { CoUninitialize(); }

  // The owner takes over the reference that Create returned.
  ComPtr<com::ComObject<CRecordingListener>> NewListener() {
    com::ComObject<CRecordingListener>* obj = nullptr;
    EXPECT_EQ(com::ComObject<CRecordingListener>::Create(&obj), S_OK);
    ComPtr<com::ComObject<CRecordingListener>> owner;
    owner.Attach(obj);
    return owner;
  }

  // One complete record per call: the start with one In parameter and hr S_OK, then the end.
  void Call(const char* method, std::int32_t value) {
    HRESULT hr = S_OK;
    CMethodTrace trace;
    const TraceParameter params[] = {In("Value", value)};
    trace.WriteRecordStart(settings_, "IHalvexTest", method, &hr, params);
    trace.WriteRecordEnd();
  }

  TempFolder dir_;
  TraceSettings settings_;
};

TEST_F(TraceListenerTest, RegisteredListenersReceiveEveryCompletedRecord) {
  auto first = NewListener();
  auto second = NewListener();
  second->fail = true;  // its failure must not disturb the trace or the first listener
  DWORD firstCookie = 0, secondCookie = 0;
  ASSERT_EQ(RegisterTraceListener(static_cast<IDispatch*>(first.Get()), &firstCookie), S_OK);
  ASSERT_EQ(RegisterTraceListener(static_cast<IDispatch*>(second.Get()), &secondCookie), S_OK);

  // Listeners registered beforehand are picked up by StartTraceFile, as the count of two shows.
  ASSERT_EQ(StartTraceFile(settings_, "Halvex"), S_OK);
  EXPECT_EQ(settings_.listeners.size(), 2u);
  Call("put_Voltage", 5);
  Call("put_Current", 2);

  for (auto* listener : {first.Get(), second.Get()}) {
    ASSERT_EQ(listener->events.size(), 2u);
    const TraceEvent& e = listener->events[0];
    EXPECT_EQ(e.processId, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(e.driver, "Halvex");
    // The test expects kind 1 for a completed method record.
    EXPECT_EQ(e.kind, 1);
    // The record alone: from its start tag to its end tag, as written to the file.
    EXPECT_EQ(e.record.rfind("<Method Name=\"put_Voltage\"", 0), 0u) << e.record;
    // 11 is the length of "</Method>\r\n": nine characters of tag plus CR and LF.
    EXPECT_EQ(e.record.substr(e.record.size() - 11), "</Method>\r\n");
    ASSERT_TRUE(ParseXml(e.record).has_value()) << e.record;
    EXPECT_EQ(ParseXml(e.record)->Children("Parameter")[0]->Attr("Value"), "5");
    EXPECT_NE(ReadFile(dir_ / "listened.xml").find(e.record), std::string::npos);
    EXPECT_EQ(listener->events[1].record.rfind("<Method Name=\"put_Current\"", 0), 0u);
  }
  // Record text is expected not to be kept once listeners have received it.
  EXPECT_TRUE(settings_.recordText.empty());

  EXPECT_EQ(RevokeTraceListener(firstCookie), S_OK);
  EXPECT_EQ(RevokeTraceListener(secondCookie), S_OK);
  // Closing and starting again shows that revoked listeners are not picked up by a new start.
  settings_.closeRequested = true;
  Call("Close", 0);
  ASSERT_EQ(StartTraceFile(settings_, "Halvex"), S_OK);
  EXPECT_TRUE(settings_.listeners.empty());
}

TEST_F(TraceListenerTest, NoListenersKeepNoRecordText) {
  ASSERT_EQ(StartTraceFile(settings_, "Halvex"), S_OK);
  EXPECT_TRUE(settings_.listeners.empty());
  Call("put_Voltage", 5);
  EXPECT_TRUE(settings_.recordText.empty());
}

TEST_F(TraceListenerTest, RegistrationChecksItsArguments) {
  // Starts nonzero so the test can see a rejected registration reset the cookie to 0.
  DWORD cookie = 7;
  EXPECT_EQ(RegisterTraceListener(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(cookie, 0u);
  auto listener = NewListener();
  EXPECT_EQ(RegisterTraceListener(static_cast<IDispatch*>(listener.Get()), nullptr), E_POINTER);
  // Cookie 0 is not expected to name any registration.
  EXPECT_EQ(RevokeTraceListener(0), CO_E_OBJNOTREG);
}

}  // namespace
}  // namespace halvx::trace::test
