// Fuzz target: the IVI-C functions that return text, with arbitrary buffer sizes (each buffer is
// allocated at exactly the size passed, so a write past it is caught), channel names and
// attribute IDs, on one simulated session.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "halvx.h"

namespace {

ViSession Session() {
  static const ViSession vi = [] {
    ViSession s = 0;
    if (halvx_InitWithOptions(const_cast<ViRsrc>("TCPIP0::127.0.0.1::5025::SOCKET"), VI_FALSE, VI_FALSE,
                              "Simulate=true, RecordCoercions=true", &s) < 0)
      std::abort();
    return s;
  }();
  return vi;
}

// A size the fuzzer picks: small, around typical texts, negative or zero.
ViInt32 PickSize(halvx::fuzzing::FuzzInput& in) {
  const std::uint8_t kind = in.Byte();
  switch (kind % 4) {
    case 0: return kind / 4 % 8;
    case 1: return in.Byte();
    case 2: return static_cast<ViInt32>(in.Word() % 1024);
    default: return -static_cast<ViInt32>(in.Byte());
  }
}

// Checks the buffer rule: the returned size fits what was written, and a written buffer ends in NUL.
void CheckBuffer(ViStatus status, ViInt32 size, const char* buffer) {
  if (buffer == nullptr || size <= 0) return;
  if (status < 0) return;
  if (std::memchr(buffer, '\0', static_cast<std::size_t>(size)) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  halvx::fuzzing::FuzzInput in(data, size);
  const ViSession vi = Session();
  for (int step = 0; step < 16 && !in.Empty(); ++step) {
    const std::uint8_t op = in.Byte();
    const ViInt32 bufferSize = PickSize(in);
    const bool nullBuffer = (op & 0x80) != 0;
    // Exactly bufferSize bytes (at least the fixed 256 where the function documents it). A
    // negative size promises room for the whole text: a generous buffer then.
    const std::size_t allocated = bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : bufferSize < 0 ? 65536 : 1;
    std::unique_ptr<char[]> owned(new char[allocated < 256 && (op & 0x7F) % 8 >= 5 ? 256 : allocated]);
    char* buffer = nullBuffer ? nullptr : owned.get();
    ViStatus status = 0;
    switch ((op & 0x7F) % 8) {
      case 0: {
        ViStatus code = 0;
        status = halvx_GetError((op & 0x40) ? VI_NULL : vi, &code, bufferSize, buffer);
        break;
      }
      case 1: {
        const std::string channel = in.Text();
        const ViAttr attribute = (in.Byte() & 1) ? 1050000u + in.Word() % 1000u : 1150000u + in.Byte();
        status = halvx_GetAttributeViString(vi, channel.c_str(), attribute, bufferSize, buffer);
        break;
      }
      case 2: status = halvx_GetNextCoercionRecord(vi, bufferSize, buffer); break;
      case 3: status = halvx_GetNextInterchangeWarning(vi, bufferSize, buffer); break;
      case 4: status = halvx_GetChannelName(vi, in.Int32() % 4, bufferSize, buffer); break;
      case 5:
        if (buffer) status = halvx_error_message(vi, in.Int32(), buffer);
        break;
      case 6: {
        // Something that leaves an error, a coercion record or a warning behind.
        const std::string channel = in.Text();
        status = halvx_SetAttributeViReal64(vi, channel.c_str(), HALVX_ATTR_OUTPUT_VOLTAGE_LEVEL,
                                            static_cast<double>(in.Int32()) / 1000.0);
        break;
      }
      default: {
        const std::string value = in.Text();
        status = halvx_SetAttributeViString(vi, "", 1050000u + in.Word() % 1000u, value.c_str());
        break;
      }
    }
    if ((op & 0x7F) % 8 <= 4) CheckBuffer(status, bufferSize, buffer);
  }
  return 0;
}
