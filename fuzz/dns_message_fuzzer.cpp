// Fuzz target: the mDNS querier's DNS parser, the services assembled from what it reads, and the
// VXI-11 broadcast's GETPORT reply parser (every byte of both comes from the network).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/discovery/dns_message.h"
#include "platform/discovery/mdns_browser.h"
#include "platform/discovery/vxi11_broadcast.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvx::discovery;
  const std::span<const std::uint8_t> packet(data, size);
  MdnsAnswer answer{"127.0.0.1", {}};
  std::string error;
  if (ParseDnsMessage(packet, &answer.message, &error)) {
    // Every name read is a name that can be written again.
    std::vector<std::uint8_t> wire;
    for (const DnsRecord& r : answer.message.records) {
      wire.clear();
      if (!AppendName(r.name, &wire) || wire.size() > dns::kMaxNameWire) std::abort();
    }
    for (const MdnsService& s : AssembleServices({answer})) {
      if (s.instance.size() > dns::kMaxLabel) std::abort();
    }
  } else if (error.empty()) {
    std::abort();  // every refusal explains itself
  }
  (void)ParseGetPortReply(packet, kGetPortXid);
  return 0;
}
