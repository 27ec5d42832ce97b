// "*IDN?" for discovery through the transports of src/platform/visa, opened directly (no session
// object: nothing else of the VISA layer is needed for one query).
#include "platform/discovery/identify.h"

#include <cstdint>
#include <vector>

#include "platform/visa/transport.h"
#include "platform/visa/visa_status.h"

namespace halvx::discovery {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

LONG MillisecondsLeft(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<LONG>(left.count()) : 0;
}

// The longest identification we read: far more than any instrument sends.
constexpr std::size_t kMaxReply = 1024;

}  // namespace

bool ParseIdnReply(std::string_view reply, Identity* identity) {
  reply = Trim(reply);
  std::string_view fields[4];
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = reply.find(',');
    if ((comma == std::string_view::npos) != (i == 3)) {
      *identity = Identity{};
      return false;
    }
    fields[i] = Trim(reply.substr(0, comma));
    reply = comma == std::string_view::npos ? std::string_view() : reply.substr(comma + 1);
  }
  if (fields[0].empty() || fields[1].empty()) {
    *identity = Identity{};
    return false;
  }
  *identity = Identity{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3])};
  return true;
}

HRESULT QueryIdentity(const std::string& resource, std::chrono::steady_clock::time_point until, Identity* identity,
                      std::string* detail) {
  visa::ResourceName name;
  HX_RETURN_IF_FAILED(visa::ParseResourceName(resource, &name, detail));
  const visa::TransportKind& kind = visa::FindTransportKind(name.kind);
  std::unique_ptr<visa::ITransport> transport = kind.create();
  // Opening a VXI-11 link takes up to three waits (portmapper, connect, create_link), each bounded
  // by the time-out it is given: a third of what is left keeps the whole open within it.
  const LONG openMs = MillisecondsLeft(until) / 3;
  if (openMs <= 0) {
    *detail = "no time left to identify " + resource;
    return VI_ERROR_TMO;
  }
  HX_RETURN_IF_FAILED(transport->Open(name, visa::TransportOptions{}, openMs, false, detail));
  visa::IoSettings io;
  io.timeoutMs = MillisecondsLeft(until);
  io.maxReplyBytes = kMaxReply;
  transport->SetIoSettings(io);
  static constexpr std::uint8_t kQuery[] = {'*', 'I', 'D', 'N', '?', '\n'};
  std::size_t written = 0;
  HRESULT hr = transport->Write(kQuery, true, &written, detail);
  std::string reply;
  while (SUCCEEDED(hr)) {
    std::uint8_t chunk[256];
    std::size_t got = 0;
    unsigned reason = 0;
    hr = transport->Read(chunk, &got, &reason, detail);
    if (FAILED(hr)) break;
    reply.append(reinterpret_cast<const char*>(chunk), got);
    if (reason != 0) break;
    if (reply.size() > kMaxReply) {
      *detail = "the identification of " + resource + " is longer than " + std::to_string(kMaxReply) + " bytes";
      hr = VI_ERROR_IO;
    }
  }
  // Closing says goodbye to a VXI-11 link within the I/O time-out: only what is left of ours.
  io.timeoutMs = MillisecondsLeft(until);
  transport->SetIoSettings(io);
  transport->Close();
  if (FAILED(hr)) return hr;
  if (!ParseIdnReply(reply, identity)) {
    *detail = resource + " answered *IDN? with something that is no identification";
    return VI_ERROR_IO;
  }
  return S_OK;
}

}  // namespace halvx::discovery
