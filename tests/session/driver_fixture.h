// A driver object under test, with a scripted I/O session for live initialization.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "api/halvex.h"
#include "halvx/com/com_ptr.h"
#include "support/error_info_reader.h"
#include "support/fake_io_session.h"

namespace halvx::testing {

// Each test gets a new driver object whose I/O opener hands out FakeIoSession objects that all
// share script_. Tests can then set replies and inspect writes, timeouts and lock depth.
class DriverTest : public ::testing::Test {
 public:
  using HalvexObject = com::ComObject<api::Halvex>;

  void SetUp() override {
    // No configuration store unless a test writes one: a missing file is "no store".
    ::setenv("IVI_CONFIG_STORE", "/nonexistent/halvx-tests/IviConfigurationStore.xml", 1);
    HalvexObject* obj = nullptr;
    ASSERT_EQ(HalvexObject::Create(&obj), S_OK);
    // driver_ takes over the created object. Every test reaches it through driver_ or the
    // interface accessors below.
    driver_.Attach(obj);
    script_ = std::make_shared<FakeIoSession::Script>();
    // These default replies let a live Initialize (ID query) and status polls succeed unless a
    // test replaces them.
    script_->Reply("*IDN?", "Tarnell,HLX-140,SN0001,2.3.1\n");
    script_->Reply("*ESR?", "0\n");
    // A copy of the shared pointer is captured, so every opened session shares the script that the
    // test inspects. The opener ignores the resource string and always succeeds.
    auto script = script_;
    driver_->SetIoSessionOpener([script](std::string_view, std::unique_ptr<io::IIoSession>* out) {
      *out = std::make_unique<FakeIoSession>(script);
      return S_OK;
    });
  }

  // Defaults to a plain socket address with ID query and reset off. It returns Initialize's
  // HRESULT unchecked, so tests can assert failures.
  HRESULT Init(const char* options, bool idQuery = false, bool reset = false,
               const char* resource = "TCPIP0::127.0.0.1::5025::SOCKET") {
    com::Bstr res(resource), opts(options);
    return Driver()->Initialize(res.Get(), idQuery ? VARIANT_TRUE : VARIANT_FALSE, reset ? VARIANT_TRUE : VARIANT_FALSE,
                                opts.Get());
  }

  // Interfaces of the object under test.
  IIviDriver* Driver() { return static_cast<IHalvex*>(driver_.Get()); }
  IIviDriverOperation* Operation() { return driver_.Get(); }
  IIviDriverIdentity* Identity() { return driver_.Get(); }
  IIviDriverUtility* Utility() { return driver_.Get(); }

  // Checks the getter's HRESULT against expected, then returns whatever text the getter left, or
  // an empty string if it wrote nothing.
  std::string ReadString(HRESULT (IIviDriverIdentity::*get)(BSTR*), HRESULT expected = S_OK) {
    com::Bstr s;
    EXPECT_EQ((Identity()->*get)(s.Receive()), expected);
    return s.Utf8();
  }
  std::string ReadString(HRESULT (IIviDriverOperation::*get)(BSTR*), HRESULT expected = S_OK) {
    com::Bstr s;
    EXPECT_EQ((Operation()->*get)(s.Receive()), expected);
    return s.Utf8();
  }
  bool ReadFlag(HRESULT (IIviDriverOperation::*get)(VARIANT_BOOL*)) {
    // v starts at 7, which is neither VARIANT_TRUE nor VARIANT_FALSE. Only an exact VARIANT_TRUE
    // written by the getter counts as true.
    VARIANT_BOOL v = 7;
    EXPECT_EQ((Operation()->*get)(&v), S_OK);
    return v == VARIANT_TRUE;
  }

  ComPtr<HalvexObject> driver_;
  std::shared_ptr<FakeIoSession::Script> script_;
};

}  // namespace halvx::testing
