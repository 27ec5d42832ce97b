// Sessions for the IVI-C tests: simulated ones, and live ones over a scripted I/O session that
// records every message the driver writes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "halvx.h"
#include "session/driver.h"
#include "support/fake_io_session.h"

namespace halvx::testing {

// Resource every fixture open passes; the opener installed in SetUp ignores its text, so a live
// open here never reaches a network.
inline constexpr const char* kSocketResource = "TCPIP0::127.0.0.1::5025::SOCKET";

class IvicTest : public ::testing::Test {
 public:
  void SetUp() override {
    // A new script for each test, shared with every FakeIoSession the opener creates, so a test
    // reads back what its own session wrote.
    script_ = std::make_shared<FakeIoSession::Script>();
    script_->Reply("*IDN?", "Tarnell,HLX-140,SN0001,2.3.1\n");
    script_->Reply("*ESR?", "0\n");
    // Copied into a local so the opener captures the shared script by value rather than the
    // fixture's this.
    auto script = script_;
    session::CDriver::SetDefaultIoSessionOpener([script](std::string_view, std::unique_ptr<io::IIoSession>* out) {
      *out = std::make_unique<FakeIoSession>(script);
      return S_OK;
    });
  }
  void TearDown() override {
    if (vi_ != 0) {
      EXPECT_EQ(halvx_close(vi_), 0);
    }
    // Clearing the opener after the close keeps later tests from opening fake sessions over this
    // test's script.
    session::CDriver::SetDefaultIoSessionOpener(nullptr);
  }

  ViSession OpenSimulated() {
    EXPECT_EQ(halvx_InitWithOptions(kSocketResource, VI_FALSE, VI_FALSE, "Simulate=true", &vi_), 0);
    return vi_;
  }
  ViSession OpenLive() {
    EXPECT_EQ(halvx_InitWithOptions(kSocketResource, VI_FALSE, VI_FALSE, "", &vi_), 0);
    // Drops the writes made while opening, so a test sees only what its own calls send.
    script_->writes.clear();
    return vi_;
  }

  static std::string ErrorOf(ViSession vi, ViStatus* code = nullptr) {
    char text[512] = "";
    ViStatus status = 0;
    EXPECT_EQ(halvx_GetError(vi, &status, sizeof text, text), 0);
    if (code) *code = status;
    return text;
  }

  ViSession vi_ = 0;
  std::shared_ptr<FakeIoSession::Script> script_;
};

}  // namespace halvx::testing
