// Fixture of the I/O session tests: a CVisaComSession over the scripted VISA-COM session,
// initialized with the driver's error reporter, a counting status poller and a resolver that
// knows no enumeration.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "enums/enum_formatter.h"
#include "errors/error_test_support.h"
#include "errors/halvx_error_reporter.h"
#include "halvx/com/com_ptr.h"
#include "io/session/instr_error_poller.h"
#include "io/session/visa_com_session.h"
#include "io_session/scripted_visa_com.h"

namespace halvx::io::testing {

// Counts each PollInstrumentErrors call and returns result. Tests use it to tell which session
// operations poll the instrument and when.
class CountingPoller final : public IInstrErrorPoller {
 public:
  HRESULT PollInstrumentErrors() override {
    ++polls;
    return result;
  }
  int polls = 0;
  HRESULT result = S_OK;
};

// Knows no enumeration: every format and parse fails with E_INVALIDARG, and the maximum length is
// 0.
class NoEnums final : public enums::IEnumFormatter {
 public:
  HRESULT FormatEnum(std::string_view, LONG, std::string_view*) override { return E_INVALIDARG; }
  HRESULT ParseEnum(std::string_view, std::string_view, LONG*) override { return E_INVALIDARG; }
  HRESULT GetMaxEnumLength(std::string_view, LONG* length) override {
    *length = 0;
    return S_OK;
  }
};

// Turns a status into readable text for assertion messages. S_OK and MoreData get names; anything
// else becomes eight hex digits, with the cast keeping negative HRESULTs as their unsigned bit
// pattern (E_FAIL prints "0x80004005").
inline std::string StatusName(HRESULT hr) {
  if (hr == S_OK) return "S_OK";
  if (hr == MoreData) return "MoreData";
  char text[32];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the thread's error information so a description left by an earlier test cannot
    // satisfy this test's lookups.
    SetErrorInfo(0, nullptr);
    context_.current = &method_;
    ASSERT_EQ(com::ComObject<ScriptedVisa>::CreateObject(nullptr, IMessage::kIid,
                                                         reinterpret_cast<void**>(message_.ReleaseAndGetAddressOf())),
              S_OK);
    // message_ owns the reference; visa_ is a borrowed pointer to the same object for scripting,
    // valid while message_ holds it.
    visa_ = static_cast<ScriptedVisa*>(message_.Get());
    ASSERT_EQ(session_.Attach(message_.Get(), nullptr), S_OK);
    ASSERT_EQ(session_.InitializeFormattedIo(&poller_, &reporter_, &enums_), S_OK);
    // Drops the calls made by attach and initialization, so checks that calls is empty see only
    // the test's own operations.
    visa_->calls.clear();
  }
  void TearDown() override { SetErrorInfo(0, nullptr); }

  static std::string TakeDescription() { return errors::testing::TakeThreadErrorInfo().description; }

  // Order matters. reporter_ takes &context_, so context_ must be built first. session_ is
  // declared last, so it is destroyed before the poller, reporter, enums and message_ it was
  // given.
  const errors::MethodDescriptor method_{errors::testing::kTestOutputIid, "IHalvexTest", "SessionTest"};
  errors::testing::FakeCallContext context_;
  errors::CHalvexErrorReporter reporter_{errors::testing::kTestDriverClass, &context_};
  CountingPoller poller_;
  NoEnums enums_;
  ComPtr<IMessage> message_;
  ScriptedVisa* visa_ = nullptr;
  CVisaComSession session_;
};

}  // namespace halvx::io::testing
