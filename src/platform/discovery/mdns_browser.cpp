// The one-shot mDNS querier and the assembly of DNS-SD services from its answers.
#include "platform/discovery/mdns_browser.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/discovery/udp_socket.h"

namespace halvx::discovery {
namespace {

constexpr std::size_t kMaxNotes = 20;  // malformed packets beyond these are counted, not kept

void Note(std::vector<std::string>* notes, std::string text) {
  // The cap counts the whole list, so notes pushed earlier by other steps also use up room.
  if (notes->size() < kMaxNotes) notes->push_back(std::move(text));
}

}  // namespace

std::span<const std::string> InstrumentServiceTypes() {
  static const std::string kTypes[] = {"_lxi._tcp.local", "_vxi-11._tcp.local", "_scpi-raw._tcp.local",
                                       "_hislip._tcp.local"};
  return kTypes;
}

// Keys compare without regard to ASCII case, and the first match wins. An entry without '=' is
// skipped, and a missing key and an empty value both give "".
std::string TxtValue(const std::vector<std::string>& txt, std::string_view key) {
  for (const std::string& entry : txt) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    if (SameName(std::string_view(entry).substr(0, eq), key)) return entry.substr(eq + 1);
  }
  return "";
}

std::vector<MdnsService> AssembleServices(const std::vector<MdnsAnswer>& answers) {
  std::vector<MdnsService> services;
  // A record of the same responder first: two responders that claim one name (a conflict mDNS
  // probing would resolve) keep their own addresses.
  auto findRecord = [&](std::uint16_t type, std::string_view name, const std::string& source) -> const DnsRecord* {
    // The first match from any responder is kept for when the asking responder sent none.
    const DnsRecord* other = nullptr;
    for (const MdnsAnswer& a : answers)
      for (const DnsRecord& r : a.message.records)
        if (r.type == type && SameName(r.name, name)) {
          if (a.source == source) return &r;
          if (!other) other = &r;
        }
    return other;
  };
  // Records are searched across all answers, so a PTR in one packet combines with the SRV, TXT and
  // A records of another.
  for (const MdnsAnswer& a : answers) {
    for (const DnsRecord& ptr : a.message.records) {
      if (ptr.type != dns::kTypePtr || ptr.ttl == 0) continue;  // TTL 0: a goodbye
      bool browsed = false;
      for (const std::string& type : InstrumentServiceTypes()) browsed = browsed || SameName(ptr.name, type);
      // The instance must belong to the type it was listed under.
      if (!browsed || !SameName(ParentName(ptr.target), ptr.name)) continue;
      // There is one service per type and instance. Instance names compare exactly, byte for byte,
      // after unescaping.
      bool seen = false;
      for (const MdnsService& s : services)
        seen = seen || (SameName(s.serviceType, ptr.name) && s.instance == FirstLabel(ptr.target));
      if (seen) continue;
      MdnsService s;
      s.serviceType = ptr.name;
      s.instance = FirstLabel(ptr.target);
      s.source = a.source;
      // The responder's address is used unless an A record for the SRV host replaces it.
      s.address = a.source;
      if (const DnsRecord* srv = findRecord(dns::kTypeSrv, ptr.target, a.source)) {
        s.host = srv->target;
        s.port = srv->port;
        if (const DnsRecord* addr = findRecord(dns::kTypeA, srv->target, a.source)) s.address = addr->address;
      }
      if (const DnsRecord* txt = findRecord(dns::kTypeTxt, ptr.target, a.source)) s.txt = txt->txt;
      services.push_back(std::move(s));
    }
  }
  return services;
}

std::vector<MdnsService> BrowseMdns(const std::vector<Ipv4Interface>& interfaces, std::uint16_t port,
                                    std::chrono::steady_clock::time_point until, std::vector<std::string>* notes) {
  UdpSocket socket;
  if (!socket.Valid()) {
    notes->push_back(std::string("mDNS: no UDP socket: ") + std::strerror(socket.LastError()));
    return {};
  }
  (void)socket.SetOption(IPPROTO_IP, IP_MULTICAST_TTL, 255);  // what responders expect; the default works too
  // One query carries a PTR question for each instrument service type, without the unicast-reply
  // bit.
  const std::vector<std::uint8_t> query = BuildPtrQuery(InstrumentServiceTypes(), false);
  in_addr group{};
  inet_pton(AF_INET, kMdnsGroup, &group);
  bool sent = false;
  for (const Ipv4Interface& i : interfaces) {
    // The same query goes out once per interface, with the outgoing interface chosen by its
    // address. A failure is noted and the remaining interfaces are still tried.
    if (socket.SetOption(IPPROTO_IP, IP_MULTICAST_IF, &i.address, sizeof i.address) &&
        socket.SendTo(query, group, port)) {
      sent = true;
    } else {
      notes->push_back("mDNS: cannot send the query on " + i.name + ": " + std::strerror(socket.LastError()));
    }
  }
  // With no query sent, no answer can come, so the wait is skipped.
  if (!sent) return {};
  std::vector<MdnsAnswer> answers;
  std::size_t malformed = 0;
  constexpr std::size_t kMaxAnswers = 1000;  // a flood must not grow without bound
  // The callback returns false once 1000 answers are kept; every other datagram returns true.
  socket.ReceiveUntil(until, [&](std::span<const std::uint8_t> datagram, in_addr from, std::uint16_t fromPort) {
    if (fromPort != port) return true;  // mDNS answers come from its port only
    MdnsAnswer answer;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from, text, sizeof text);
    answer.source = text;
    std::string error;
    if (!ParseDnsMessage(datagram, &answer.message, &error)) {
      if (++malformed <= kMaxNotes) Note(notes, "mDNS: a malformed answer from " + answer.source + ": " + error);
      return true;
    }
    if (!(answer.message.flags & dns::kFlagResponse)) return true;  // another querier's question
    answers.push_back(std::move(answer));
    return answers.size() < kMaxAnswers;
  });
  // Services are assembled only after receiving ends, from every answer kept.
  return AssembleServices(answers);
}

}  // namespace halvx::discovery
