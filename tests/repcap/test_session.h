// A small driver with repeated capabilities for the repcap tests: a session object wired to a
// registry exactly as the driver class is, an output-channel class, a bank class that owns
// channels of its own (for the recursive paths), and name tables set by the test.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "errors/halvx_error_reporter.h"
#include "halvx/com/bstr.h"
#include "halvx/com/com_ptr.h"
#include "halvx/com/object.h"
#include "halvx/halvx.hpp"
#include "repcap/rep_cap.h"
#include "repcap/rep_cap_collection.h"
#include "repcap/rep_cap_names.h"
#include "session/driver.h"

namespace halvx::testing {

struct ITestChannel : IUnknown {
  static constexpr IID kIid = com::MakeGuid("{5A0C1E52-8E0B-4B7A-9A55-2D2B6C1F0A01}");
  // Reports the Index() the channel got from RepCapBase.
  virtual HRESULT get_Index(LONG* val) = 0;
};
struct ITestChannelExtra : IUnknown {
  static constexpr IID kIid = com::MakeGuid("{5A0C1E52-8E0B-4B7A-9A55-2D2B6C1F0A02}");
};
struct ITestUnused : IUnknown {
  static constexpr IID kIid = com::MakeGuid("{5A0C1E52-8E0B-4B7A-9A55-2D2B6C1F0A03}");
};
struct ITestSession : IUnknown {
  static constexpr IID kIid = com::MakeGuid("{5A0C1E52-8E0B-4B7A-9A55-2D2B6C1F0A04}");
};

// Counts the node hooks the session runs on its children.
struct HookCounts {
  // Plain counters that the channel hooks increment.
  int initialized = 0;
  int closed = 0;
};
// An inline variable, so every file that includes this header shares one instance; counts carry
// over between tests unless a test resets them.
inline HookCounts g_channelHooks;

// A repeated-capability instance class whose initialize and close hooks only count into
// g_channelHooks, so a test can see how many times the session ran them on its children.
class TestChannel : public com::ObjectRoot,
                    public repcap::RepCapBase<TestChannel>,
                    public ITestChannel,
                    public ITestChannelExtra {
 public:
  static constexpr const char* kClassName = "HalvexOutputChannel";
  // The function-local static array outlives each call, so the returned span stays valid.
  static std::span<const com::InterfaceMapEntry> InterfaceMap() {
    static const com::InterfaceMapEntry map[] = {
        HX_INTERFACE_ENTRY(TestChannel, ITestChannel),
        HX_INTERFACE_ENTRY(TestChannel, ITestChannelExtra),
    };
    return map;
  }
  HRESULT get_Index(LONG* val) override {
    *val = Index();
    return S_OK;
  }
  HRESULT OnInitialize() override {
    ++g_channelHooks.initialized;
    return S_OK;
  }
  HRESULT OnClose() override {
    ++g_channelHooks.closed;
    return S_OK;
  }
};

// Owns one output channel per bank.
class TestBank : public com::ObjectRoot, public repcap::RepCapBase<TestBank>, public ITestChannelExtra {
 public:
  static constexpr const char* kClassName = "TestBank";
  static std::span<const com::InterfaceMapEntry> InterfaceMap() {
    static const com::InterfaceMapEntry map[] = {HX_INTERFACE_ENTRY(TestBank, ITestChannelExtra)};
    return map;
  }
  // Gives every bank its own output-channel description, so channels are created beneath each bank
  // as well as beneath the session.
  std::span<const repcap::RepCapDescription> RepCapDescriptions() const override {
    static constexpr repcap::RepCapDescription kOwn[] = {repcap::OutputChannelDescription<TestChannel>()};
    return kOwn;
  }
};

// The static constexpr array keeps the returned span valid after the function returns.
inline std::span<const std::string_view> BankNames() {
  static constexpr std::string_view kNames[] = {"BankA", "BankB"};
  return kNames;
}

// Description tables that a test assigns to TestSession::descriptions.
inline constexpr repcap::RepCapDescription kOutputChannelOnly[] = {repcap::OutputChannelDescription<TestChannel>()};
// Banks are created with TestBank's factory, and BankNames supplies their names.
inline constexpr repcap::RepCapDescription kBanks[] = {
    {"TestBank", "Bank", &TestBank::CreateRepCapInstance, &BankNames}};

// Combines the driver base with a repeated-capability registry and acts as its own name source, so
// tests control name resolution by filling virtualNames and qualifiedNames.
class TestSession : public com::ObjectRoot,
                    public session::CDriver,
                    public ITestSession,
                    public repcap::IRepCapNameSource {
 public:
  static constexpr session::DriverIdentity kIdentity = {
      .iviCPrefix = "halvx",
      .identifier = "Halvex",
      .vendor = "Tarnell",
      .description = "repcap test session",
      .revision = "1.0.0.0",
      .groupCapabilities = "",
      .supportedModels = "HLX-110",
      .defaultModel = "HLX-110",
      .specificationMajorVersion = 3,
      .specificationMinorVersion = 0,
      .interchangeCheckSupported = false,
      .selfTestTimeoutMs = 0,
      .disableTimeoutMs = 0,
      .resetTimeoutMs = 0,
      .coercionQueueSize = 10,
  };

  // The error reporter is given this session as it is constructed.
  TestSession() : CDriver(kIdentity, std::make_unique<errors::CHalvexErrorReporter>(CLSID_Halvex, this)) {}

  static std::span<const com::InterfaceMapEntry> InterfaceMap() {
    static const com::InterfaceMapEntry map[] = {HX_INTERFACE_ENTRY(TestSession, ITestSession)};
    return map;
  }
  const char* ClassName() const override { return "TestSession"; }

  // The session's repeated-capability hooks, as the driver class wires them.
  HRESULT CreateRepCapInstances() override { return repCaps.CreateInstances(descriptions, this, this, extraNames); }
  void DestroyRepCapInstances() override { repCaps.DestroyInstances(); }
  void AppendChildNodes(std::vector<session::CNode*>* out) override { repCaps.AppendChildNodes(out); }

  // IRepCapNameSource over the tables a test fills.
  bool FindPhysicalName(std::string_view lowerVirtualName, std::string* physicalName) const override {
    auto it = virtualNames.find(std::string(lowerVirtualName));
    if (it == virtualNames.end()) return false;
    *physicalName = it->second;
    return true;
  }
  bool HasQualifiedName(std::string_view qualifiedName) const override {
    return qualifiedNames.count(std::string(qualifiedName)) != 0;
  }

  // Built on each call, holding references to repCaps, this session and its reporter.
  repcap::RepCapCollection Outputs() {
    return {repCaps, repcap::kOutputChannelClassName, repcap::kOutputChannelRepCapName, *this, Reporter()};
  }

  HRESULT InitializeSimulated() {
    com::Bstr resource("TCPIP0::127.0.0.1::5025::SOCKET"), options("Simulate=true");
    return InitializeCore(resource.Get(), VARIANT_FALSE, VARIANT_FALSE, options.Get());
  }

  // By default only output channels exist; tests that need nested paths assign kBanks.
  std::span<const repcap::RepCapDescription> descriptions = kOutputChannelOnly;
  repcap::ExtraNamesHook extraNames;
  std::map<std::string, std::string> virtualNames;  // lower-cased virtual name -> physical name
  std::set<std::string> qualifiedNames;
  repcap::CRepCapRegistry repCaps;

 protected:
  // Does nothing and reports success.
  HRESULT CallOwnReset() override { return S_OK; }
};

using TestSessionObject = com::ComObject<TestSession>;

inline ComPtr<TestSessionObject> CreateTestSession() {
  TestSessionObject* object = nullptr;
  ComPtr<TestSessionObject> session;
  // If Create fails, the returned pointer stays empty; on success Attach adopts the object that
  // Create produced.
  if (SUCCEEDED(TestSessionObject::Create(&object))) session.Attach(object);
  return session;
}

}  // namespace halvx::testing
