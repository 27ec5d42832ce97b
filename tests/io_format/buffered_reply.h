// Test source of the input side: one reply through the instrument buffer over a scripted
// session, in chosen chunks and read-area size, with the end of the message (END) arriving with
// the termination character, with the termination character in a read of its own, or in an
// empty read after the last byte.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "errors/error_test_support.h"
#include "errors/halvx_error_reporter.h"
#include "io/buffer/instr_buffer.h"
#include "io_buffer/scripted_low_level_io.h"

namespace halvx::io::testing {

enum class EndArrives {
  kWithTermination,   // reply + "\n" in one segment with END
  kTerminationAlone,  // the reply without END, then "\n" with END
  kEmptyAfterwards,   // the reply without END (and without termination), then an empty read with END
};

class BufferedReply {
 public:
  BufferedReply(std::string_view reply, std::size_t chunk, LONG capacity,
                EndArrives end = EndArrives::kWithTermination) {
    context_.current = &method_;
    io_.chunk = chunk;
    switch (end) {
      case EndArrives::kWithTermination: io_.Reply(std::string(reply) + "\n"); break;
      case EndArrives::kTerminationAlone:
        io_.Reply(std::string(reply), false);
        io_.Reply("\n");
        break;
      case EndArrives::kEmptyAfterwards:
        io_.Reply(std::string(reply), false);
        io_.Reply("");
        break;
    }
    ok_ = CreateInstrBuffer(&io_, &reporter_, "\n", "\n", &buffer_) == S_OK &&
          buffer_->SetBufferSize(kReadBuffer, capacity) == S_OK;
  }
  BufferedReply(const BufferedReply&) = delete;
  BufferedReply& operator=(const BufferedReply&) = delete;
  ~BufferedReply() { SetErrorInfo(0, nullptr); }

  IIoBuffer* Source() { return ok_ ? buffer_.get() : nullptr; }
  // Whether the message has nothing left but its end.
  bool OnlyEndLeft() {
    char c = 0;
    LONG n = -1;
    return buffer_->Read(&c, 1, &n, false) == S_OK && n == 0;
  }
  // The unread rest of the message, read one byte at a time (at most limit reads).
  std::string Rest(std::size_t limit = 256) {
    std::string rest;
    for (std::size_t i = 0; i < limit; ++i) {
      char c = 0;
      LONG n = 0;
      const HRESULT hr = buffer_->Read(&c, 1, &n, false);
      if (FAILED(hr)) return rest + "<read failed>";
      if (n > 0) rest += c;
      if (hr != MoreData) return rest;
    }
    return rest + "<no end>";
  }
  // Whether the scripted session has delivered all of its segments.
  bool AllDelivered() const { return io_.input.empty(); }

 private:
  const errors::MethodDescriptor method_{errors::testing::kTestOutputIid, "IHalvexTest", "ScanTest"};
  errors::testing::FakeCallContext context_;
  errors::CHalvexErrorReporter reporter_{errors::testing::kTestDriverClass, &context_};
  ScriptedLowLevelIo io_;
  std::unique_ptr<CInstrBuffer> buffer_;
  bool ok_ = false;
};

}  // namespace halvx::io::testing
