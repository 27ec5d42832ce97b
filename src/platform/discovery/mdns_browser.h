// mDNS/DNS-SD discovery without a daemon: one multicast PTR query per interface for the service
// types instruments announce, and the services assembled from the PTR, SRV, TXT and A answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/discovery/dns_message.h"
#include "platform/discovery/interfaces.h"

namespace halvx::discovery {

inline constexpr std::uint16_t kMdnsPort = 5353;
inline constexpr char kMdnsGroup[] = "224.0.0.251";

// The DNS-SD service types of a LAN instrument, with ".local" (what the query asks for).
std::span<const std::string> InstrumentServiceTypes();

struct MdnsService {
  std::string serviceType;  // "_scpi-raw._tcp.local"
  std::string instance;     // the instance's own label, "HLX-120 SN0001"
  std::string host;         // the SRV target, "hlx-120-sn0001.local"
  std::uint16_t port = 0;   // 0 when no SRV came
  std::string address;      // the host's IPv4 address (the A record, else the answer's source)
  std::string source;       // the responder that listed it
  std::vector<std::string> txt;
};

// Every packet's records, tagged with where it came from, become services: a PTR of one of the
// browsed types names an instance (one service per type, instance and responder); its SRV, TXT
// and the target's A record complete it, taken from the same responder's answers when it sent
// them, else from any.
struct MdnsAnswer {
  std::string source;  // dotted quad of the responder
  DnsMessage message;
};
std::vector<MdnsService> AssembleServices(const std::vector<MdnsAnswer>& answers);

// Sends the query on every interface (to the group at port `port`, from an ephemeral port, so
// responders answer unicast) and collects answers until `until`. Malformed packets are skipped
// and described in *notes, as are failures to send.
std::vector<MdnsService> BrowseMdns(const std::vector<Ipv4Interface>& interfaces, std::uint16_t port,
                                    std::chrono::steady_clock::time_point until, std::vector<std::string>* notes);

// The value of a TXT key ("SerialNumber=..."), keys compared without regard to case; empty when
// absent.
std::string TxtValue(const std::vector<std::string>& txt, std::string_view key);

}  // namespace halvx::discovery
