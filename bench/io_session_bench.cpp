// A live "VOLT?" query with "%lf" through the I/O session next to a plain socket write/read loop
// of the same query, both against one halvx-sim process over the raw socket in the same run.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "bench_emulator.h"
#include "enums/enum_formatter.h"
#include "errors/halvx_error_reporter.h"
#include "io/session/instr_error_poller.h"
#include "io/session/visa_com_opener.h"
#include "platform/visa/visa_com.h"

namespace {

using halvx::bench::Emulator;

class NoPoll final : public halvx::io::IInstrErrorPoller {
 public:
  HRESULT PollInstrumentErrors() override { return S_OK; }
};
// Enum formatting and parsing are refused; the maximum enum length is reported as 0.
class NoEnums final : public halvx::enums::IEnumFormatter {
 public:
  HRESULT FormatEnum(std::string_view, LONG, std::string_view*) override { return E_INVALIDARG; }
  HRESULT ParseEnum(std::string_view, std::string_view, LONG*) override { return E_INVALIDARG; }
  HRESULT GetMaxEnumLength(std::string_view, LONG* length) override {
    *length = 0;
    return S_OK;
  }
};
// No call context is ever available: the provider always returns E_FAIL.
class NoContext final : public halvx::errors::ICallContextProvider {
 public:
  HRESULT GetCurrentCallContext(const halvx::errors::MethodDescriptor**) override { return E_FAIL; }
};

// Plain C: one write of the query, reads until the line feed.
void BM_PlainSocketQuery(benchmark::State& state) {
  const int port = Emulator::Get().SocketPort();
  // Port 0 means the emulator did not report its raw socket.
  if (port == 0) return state.SkipWithError("halvx-sim did not start");
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return state.SkipWithError("connect failed");
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  char reply[256];
  for (auto _ : state) {
    if (::write(fd, "VOLT?\n", 6) != 6) return state.SkipWithError("write failed");
    std::size_t got = 0;
    // The reply may arrive in pieces, so reading continues until the last byte received is the
    // line feed.
    while (got == 0 || reply[got - 1] != '\n') {
      const ssize_t n = ::read(fd, reply + got, sizeof reply - got);
      if (n <= 0) return state.SkipWithError("read failed");
      got += static_cast<std::size_t>(n);
    }
    benchmark::DoNotOptimize(std::strtod(reply, nullptr));
  }
  ::close(fd);
}
BENCHMARK(BM_PlainSocketQuery)->UseRealTime();

void BM_IoSessionQuery(benchmark::State& state) {
  const int port = Emulator::Get().SocketPort();
  if (port == 0) return state.SkipWithError("halvx-sim did not start");
  NoPoll poller;
  NoEnums enums;
  NoContext context;
  halvx::errors::CHalvexErrorReporter reporter(GUID_NULL, &context);
  std::unique_ptr<halvx::io::IIoSession> session;
  const std::string resource = "TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET";
  // The opener is a function object filling session; the formatted I/O is then wired to the
  // poller, reporter and enums, and both steps must succeed.
  if (FAILED(halvx::io::VisaComIoSessionOpener()(resource, &session)) ||
      FAILED(session->InitializeFormattedIo(&poller, &reporter, &enums))) {
    return state.SkipWithError("open failed");
  }
  double volts = 0;
  for (auto _ : state) {
    // One output pointer, matching the single %lf of the format.
    if (FAILED(session->Query("VOLT?", "%lf", {&volts}))) return state.SkipWithError("query failed");
    benchmark::DoNotOptimize(volts);
  }
  session->Close();
  state.SetLabel("baseline=BM_PlainSocketQuery");
}
BENCHMARK(BM_IoSessionQuery)->UseRealTime();

// The VISA-COM layer alone (message write and read, no session), to tell the session's share of
// the difference from the transport's.
void BM_VisaComMessageQuery(benchmark::State& state) {
  const int port = Emulator::Get().SocketPort();
  if (port == 0) return state.SkipWithError("halvx-sim did not start");
  // Raw interface pointers with manual Release: the manager goes right after Open, the session
  // once its message interface is held.
  IResourceManager* manager = nullptr;
  if (FAILED(halvx::visa::CreateResourceManager(&manager))) return state.SkipWithError("no resource manager");
  IVisaSession* session = nullptr;
  const halvx::com::Bstr name("TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET");
  const HRESULT opened = manager->Open(name.Get(), VI_NO_LOCK, 2000, nullptr, &session);
  manager->Release();
  IMessage* message = nullptr;
  // Open may fail with session still null, hence the check before Release.
  if (FAILED(opened) || FAILED(session->QueryInterface(IMessage::kIid, reinterpret_cast<void**>(&message)))) {
    if (session) session->Release();
    return state.SkipWithError("open failed");
  }
  session->Release();
  // The 6-byte query array is built once and reused by every iteration.
  SAFEARRAY* query = SafeArrayCreateVector(VT_UI1, 0, 6);
  std::memcpy(query->pvData, "VOLT?\n", 6);
  for (auto _ : state) {
    LONG written = 0;
    SAFEARRAY* reply = nullptr;
    // The reply is destroyed on the failure path as well as after each parse.
    if (FAILED(message->Write(query, &written)) || FAILED(message->Read(4096, &reply))) {
      SafeArrayDestroy(reply);
      state.SkipWithError("query failed");
      break;
    }
    // Copied into a string so strtod sees a NUL-terminated text.
    const std::string text(static_cast<const char*>(reply->pvData), SafeArrayGetElementCount(reply));
    benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
    SafeArrayDestroy(reply);
  }
  SafeArrayDestroy(query);
  message->Close();
  message->Release();
  state.SetLabel("baseline=BM_PlainSocketQuery");
}
BENCHMARK(BM_VisaComMessageQuery)->UseRealTime();

// The same pair again, so a drift of the machine during the run shows.
BENCHMARK(BM_PlainSocketQuery)->Name("BM_PlainSocketQuery/again")->UseRealTime();
BENCHMARK(BM_IoSessionQuery)->Name("BM_IoSessionQuery/again")->UseRealTime();
BENCHMARK(BM_VisaComMessageQuery)->Name("BM_VisaComMessageQuery/again")->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
