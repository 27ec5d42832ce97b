// Test fixture of the instrument buffer: a buffer over the scripted low-level I/O, reporting
// through the driver's error reporter inside a fake method frame.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "errors/error_test_support.h"
#include "errors/halvx_error_reporter.h"
#include "io/buffer/instr_buffer.h"
#include "io_buffer/scripted_low_level_io.h"

namespace halvx::io::testing {

// Statuses are compared as names so that a failing row prints something readable.
inline std::string StatusName(HRESULT hr) {
  if (hr == S_OK) return "S_OK";
  if (hr == MoreData) return "MoreData";
  char text[32];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

class InstrBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetErrorInfo(0, nullptr);
    context_.current = &method_;
    ASSERT_EQ(CreateInstrBuffer(&io_, &reporter_, "\n", "\n", &buffer_), S_OK);
  }
  void TearDown() override { SetErrorInfo(0, nullptr); }

  // Reads one character at a time (Read with count 1) until the message ends, at most limit
  // reads. statuses gets one entry per read.
  std::string ReadByChars(std::vector<HRESULT>* statuses, std::size_t limit = 20000) {
    std::string text;
    for (std::size_t i = 0; i < limit; ++i) {
      char c = 0;
      LONG n = -1;
      const HRESULT hr = buffer_->Read(&c, 1, &n, false);
      statuses->push_back(hr);
      text.append(&c, static_cast<std::size_t>(n > 0 ? n : 0));
      if (hr != MoreData) break;
    }
    return text;
  }

  // The description of the error the last report left on the thread.
  static std::string TakeDescription() { return errors::testing::TakeThreadErrorInfo().description; }

  static constexpr const char* kMethod = "ReadTest";
  const errors::MethodDescriptor method_{errors::testing::kTestOutputIid, "IHalvexTest", kMethod};
  errors::testing::FakeCallContext context_;
  errors::CHalvexErrorReporter reporter_{errors::testing::kTestDriverClass, &context_};
  ScriptedLowLevelIo io_;
  std::unique_ptr<CInstrBuffer> buffer_;
};

}  // namespace halvx::io::testing
