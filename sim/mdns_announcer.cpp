// The emulator's mDNS responder: its zone (PTR, SRV, TXT, A), the answer to a query, and the
// sockets on the mDNS group.
#include "sim/mdns_announcer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace halvx::sim {
namespace {

constexpr std::uint16_t kPort = 5353;
constexpr char kGroup[] = "224.0.0.251";
constexpr std::uint16_t kTypeA = 1, kTypePtr = 12, kTypeTxt = 16, kTypeSrv = 33, kTypeAny = 255;
constexpr std::uint16_t kClassIn = 1;
constexpr std::uint16_t kCacheFlush = 0x8000;  // in a record's class: this record is unique
constexpr std::uint16_t kClassAny = 255;
constexpr std::uint32_t kTtl = 120;
constexpr std::uint32_t kLegacyTtl = 10;  // what a one-shot querier is given
constexpr std::size_t kMaxName = 255;

using Labels = std::vector<std::string>;

// Splits on every dot: "a.b.local." gives {a, b, local}, because a trailing dot leaves label empty
// and it is dropped, while "a..b" keeps an empty label between the dots.
Labels Split(const std::string& dotted) {
  Labels labels;
  std::string label;
  for (char c : dotted) {
    if (c == '.') {
      labels.push_back(label);
      label.clear();
    } else {
      label.push_back(c);
    }
  }
  if (!label.empty()) labels.push_back(label);
  return labels;
}

// Label by label comparison that folds only ASCII 'A'..'Z' (adding 32 maps 'A' to 'a'), as DNS
// names compare without regard to ASCII case.
bool SameLabels(const Labels& a, const Labels& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (std::size_t j = 0; j < a[i].size(); ++j) {
      char x = a[i][j], y = b[i][j];
      if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
      if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
      if (x != y) return false;
    }
  }
  return true;
}

void PutU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}
void PutU32(std::string& out, std::uint32_t v) {
  PutU16(out, static_cast<std::uint16_t>(v >> 16));
  PutU16(out, static_cast<std::uint16_t>(v));
}

// Wire form of a name: each label behind a length byte, then a zero byte; a label longer than 63
// bytes is cut to 63, and its length byte says 63 to match.
std::string EncodeLabels(const Labels& labels) {
  std::string out;
  for (const std::string& l : labels) {
    out.push_back(static_cast<char>(l.size() > 63 ? 63 : l.size()));
    out.append(l, 0, 63);
  }
  out.push_back('\0');
  return out;
}

// Reads a name of a received packet; pointers must go strictly backwards, so no loop can form.
bool ReadName(std::string_view p, std::size_t& at, Labels& labels) {
  labels.clear();
  // total starts at 1 to count the closing zero byte, and grows by 1 + length per label, so it
  // tracks the name's wire length against the 255-byte limit of a DNS name.
  std::size_t pos = at, limit = at, total = 1;
  bool jumped = false;
  for (;;) {
    if (pos >= p.size()) return false;
    const auto length = static_cast<std::uint8_t>(p[pos]);
    // A length byte with both top bits set is a compression pointer; its low 14 bits, across this
    // byte and the next, give the offset the name continues at.
    if ((length & 0xC0) == 0xC0) {
      if (pos + 1 >= p.size()) return false;
      const std::size_t target =
          static_cast<std::size_t>(length & 0x3F) << 8 | static_cast<std::uint8_t>(p[pos + 1]);
      // The target must lie before both the pointer itself and the previous jump target, so each
      // jump lands strictly earlier; a pointer at offset 30 naming 30 or 31 is refused.
      if (target >= limit || target >= pos) return false;
      // Only the first pointer moves the caller's cursor, to just past its two bytes; later jumps
      // read elsewhere in the packet without moving it.
      if (!jumped) at = pos + 2;
      jumped = true;
      pos = limit = target;
      continue;
    }
    // The length byte's top bits 01 and 10 are not plain labels or pointers, so they are refused
    // rather than read as lengths.
    if (length & 0xC0) return false;
    if (length == 0) break;
    total += 1u + length;
    // Four 63-byte labels bring total to 1 + 4 * 64 = 257, over 255, so such a name is refused;
    // the second test rejects a label that runs past the packet's end.
    if (total > kMaxName || p.size() - pos - 1 < length) return false;
    labels.emplace_back(p.substr(pos + 1, length));
    pos += 1u + length;
  }
  // A name with no pointer leaves the cursor just past its zero byte.
  if (!jumped) at = pos + 1;
  return true;
}

// Big-endian read that fails without moving the cursor when fewer than two bytes are left.
bool ReadU16(std::string_view p, std::size_t& at, std::uint16_t& v) {
  if (p.size() - at < 2) return false;
  v = static_cast<std::uint16_t>(static_cast<std::uint8_t>(p[at]) << 8 |
                                 static_cast<std::uint8_t>(p[at + 1]));
  at += 2;
  return true;
}

std::string HostLabel(const std::string& serial) {
  std::string host = "hlx-";
  for (char c : serial) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      host.push_back(c);
    } else if (c >= 'A' && c <= 'Z') {
      host.push_back(static_cast<char>(c + 32));
    } else {
      host.push_back('-');
    }
  }
  return host.substr(0, 63);
}

struct Question {
  Labels name;
  std::uint16_t type = 0;
  std::uint16_t qclass = 0;
};

}  // namespace

MdnsZone::MdnsZone(const MdnsIdentity& identity, const std::vector<MdnsServiceEntry>& services,
                   const std::string& address)
    // Emulators may share a serial number; their address keeps each one's names its own, as mDNS
    // requires of two hosts.
    : instance_((identity.model + " " + identity.serialNumber + " at " + address).substr(0, 63)),
      host_(HostLabel(identity.serialNumber + "-" + address) + ".local") {
  // TXT RDATA is a run of strings, each behind one length byte, so an entry over 255 bytes is cut
  // to 255.
  std::string txt;
  for (const std::string& entry :
       {std::string("txtvers=1"), "Manufacturer=" + identity.manufacturer,
        "Model=" + identity.model, "SerialNumber=" + identity.serialNumber,
        "FirmwareVersion=" + identity.firmware}) {
    txt.push_back(static_cast<char>(entry.size() > 255 ? 255 : entry.size()));
    txt.append(entry, 0, 255);
  }
  for (const MdnsServiceEntry& s : services) {
    const std::string type = s.type + ".local";
    // The DNS-SD enumeration name gets one PTR per service, all of one name, each pointing at that
    // service's type.
    records_.push_back({"_services._dns-sd._udp.local", kTypePtr, EncodeLabels(Split(type))});
    Labels instance = Split(type);
    instance.insert(instance.begin(), instance_);
    records_.push_back({type, kTypePtr, EncodeLabels(instance)});
    std::string srv;
    PutU16(srv, 0);  // priority
    PutU16(srv, 0);  // weight
    PutU16(srv, s.port);
    // The SRV target is the host name, matching the name of the A record built last.
    srv += EncodeLabels(Split(host_));
    records_.push_back({InstanceName(s.type), kTypeSrv, srv});
    records_.push_back({InstanceName(s.type), kTypeTxt, txt});
  }
  in_addr a{};
  inet_pton(AF_INET, address.c_str(), &a);
  // s_addr already holds the address in network byte order, so its four bytes are the A record's
  // RDATA as they stand.
  records_.push_back({host_, kTypeA, std::string(reinterpret_cast<const char*>(&a.s_addr), 4)});
}

std::string MdnsZone::InstanceName(const std::string& type) const {
  // Accepts a type with or without ".local", so "_lxi._tcp" and "_lxi._tcp.local" give the same
  // name.
  return instance_ + "." + (type.ends_with(".local") ? type : type + ".local");
}

namespace {

// Names are kept dotted; the instance's own label may hold a dot, so it is encoded apart.
Labels LabelsOf(const MdnsRecord& r, const std::string& instance) {
  if (r.name.starts_with(instance + ".")) {
    Labels rest = Split(r.name.substr(instance.size() + 1));
    rest.insert(rest.begin(), instance);
    return rest;
  }
  return Split(r.name);
}

void AppendRecord(std::string& out, const Labels& name, const MdnsRecord& r, std::uint32_t ttl,
                  bool flush) {
  out += EncodeLabels(name);
  PutU16(out, r.type);
  PutU16(out,
         static_cast<std::uint16_t>(kClassIn | (flush && r.type != kTypePtr ? kCacheFlush : 0)));
  PutU32(out, ttl);
  PutU16(out, static_cast<std::uint16_t>(r.data.size()));
  out += r.data;
}

}  // namespace

std::string MdnsZone::Answer(std::string_view query, bool legacyUnicast) const {
  std::size_t at = 0;
  std::uint16_t id = 0, flags = 0, counts[4] = {};
  // The 12-byte header is id, flags and four counts (questions, answers, authority, additional); a
  // packet shorter than that yields no answer.
  if (!ReadU16(query, at, id) || !ReadU16(query, at, flags)) return "";
  for (std::uint16_t& c : counts)
    if (!ReadU16(query, at, c)) return "";
  if ((flags & 0x8000) || (flags & 0x7800)) return "";  // a response, or not a standard query
  std::vector<Question> questions;
  // The questions' raw bytes, from questionsStart to questionsEnd, are copied back verbatim in a
  // legacy answer.
  const std::size_t questionsStart = at;
  for (std::uint16_t i = 0; i < counts[0]; ++i) {
    Question q;
    if (!ReadName(query, at, q.name) || !ReadU16(query, at, q.type) ||
        !ReadU16(query, at, q.qclass))
      return "";
    questions.push_back(std::move(q));
  }
  const std::size_t questionsEnd = at;
  std::vector<std::size_t> answers, additional;
  // Adds an index once, keeping first-seen order, so a record matched by two questions is sent
  // once.
  auto add = [](std::vector<std::size_t>& list, std::size_t i) {
    for (std::size_t j : list)
      if (j == i) return;
    list.push_back(i);
  };
  for (const Question& q : questions) {
    // Only the low 15 bits of a question's class are compared; the top bit, mDNS's request for a
    // unicast reply, does not change what is matched.
    if ((q.qclass & 0x7FFF) != kClassIn && (q.qclass & 0x7FFF) != kClassAny) continue;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const MdnsRecord& r = records_[i];
      if ((q.type == r.type || q.type == kTypeAny) && SameLabels(q.name, LabelsOf(r, instance_)))
        add(answers, i);
    }
  }
  // Nothing of ours was asked, so the caller sends nothing.
  if (answers.empty()) return "";
  // What a PTR names is sent along, so that one round trip resolves the service.
  for (std::size_t i : answers) {
    const MdnsRecord& r = records_[i];
    for (std::size_t j = 0; j < records_.size(); ++j) {
      const MdnsRecord& s = records_[j];
      // A service PTR is any PTR except the DNS-SD enumeration list, whose data names a type
      // rather than an instance.
      const bool servicePtr = r.type == kTypePtr && r.name != "_services._dns-sd._udp.local";
      // The PTR's RDATA is compared byte for byte with the SRV or TXT name in wire form, both
      // built by EncodeLabels from the same instance and type.
      const bool instanceOfPtr = servicePtr && (s.type == kTypeSrv || s.type == kTypeTxt) &&
                                 r.data == EncodeLabels(LabelsOf(s, instance_));
      // One host holds every service: its address goes with any SRV or service PTR.
      const bool hostOfSrv = (r.type == kTypeSrv || servicePtr) && s.type == kTypeA;
      bool listed = false;
      // A record already in the answer section is not repeated among the additional records.
      for (std::size_t k : answers) listed = listed || k == j;
      if ((instanceOfPtr || hostOfSrv) && !listed) add(additional, j);
    }
  }
  const std::uint32_t ttl = legacyUnicast ? kLegacyTtl : kTtl;
  std::string out;
  // A multicast reply carries id 0; a legacy querier gets its own id back so it can match the
  // reply.
  PutU16(out, legacyUnicast ? id : 0);
  // 0x8400 sets the response bit (0x8000) and the authoritative-answer bit (0x0400).
  PutU16(out, 0x8400);  // a response, authoritative
  PutU16(out, static_cast<std::uint16_t>(legacyUnicast ? questions.size() : 0));
  PutU16(out, static_cast<std::uint16_t>(answers.size()));
  PutU16(out, 0);
  PutU16(out, static_cast<std::uint16_t>(additional.size()));
  if (legacyUnicast) out.append(query.substr(questionsStart, questionsEnd - questionsStart));
  for (std::size_t i : answers)
    AppendRecord(out, LabelsOf(records_[i], instance_), records_[i], ttl, !legacyUnicast);
  for (std::size_t i : additional)
    AppendRecord(out, LabelsOf(records_[i], instance_), records_[i], ttl, !legacyUnicast);
  return out;
}

// Lists every record as an answer with cache-flush on non-PTRs; Start sends it with kTtl, and Join
// with ttl 0 so listeners drop the records.
std::string MdnsZone::Announcement(std::uint32_t ttl) const {
  std::string out;
  PutU16(out, 0);
  PutU16(out, 0x8400);
  PutU16(out, 0);
  PutU16(out, static_cast<std::uint16_t>(records_.size()));
  PutU16(out, 0);
  PutU16(out, 0);
  for (const MdnsRecord& r : records_) AppendRecord(out, LabelsOf(r, instance_), r, ttl, true);
  return out;
}

bool MdnsAnnouncer::Start(const std::string& bind, const MdnsIdentity& identity,
                          const std::vector<MdnsServiceEntry>& services, std::string* error) {
  in_addr bound{}, group{};
  // Only IPv4 is handled: the group, the membership calls and the A record are all IPv4.
  if (inet_pton(AF_INET, bind.c_str(), &bound) != 1) {
    *error = "mDNS needs an IPv4 --bind address, not " + bind;
    return false;
  }
  inet_pton(AF_INET, kGroup, &group);
  const bool wildcard = bound.s_addr == htonl(INADDR_ANY);
  // The interfaces that join the group; the A record names the bound address, or for the
  // wildcard the first address that is not loopback.
  std::vector<in_addr> interfaces;
  std::string address = bind;
  if (wildcard) {
    // Used when getifaddrs fails or no up IPv4 interface other than loopback exists.
    address = "127.0.0.1";
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
      bool named = false;
      for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // Skips entries without an address, non-IPv4 ones and interfaces that are down; loopback
        // is still joined, just not named in the A record.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
        const in_addr ia = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
        interfaces.push_back(ia);
        if (!named && !(a->ifa_flags & IFF_LOOPBACK)) {
          char text[INET_ADDRSTRLEN] = "";
          inet_ntop(AF_INET, &ia, text, sizeof text);
          address = text;
          named = true;
        }
      }
      freeifaddrs(list);
    }
  } else {
    interfaces.push_back(bound);
  }
  // With a specific bind, the receive socket is bound to the group address itself, so it gets only
  // group traffic on port 5353; with the wildcard it gets every datagram to that port.
  rxFd_ = BindUdp(wildcard ? "0.0.0.0" : kGroup, kPort, error);
  if (rxFd_ < 0) return false;
  bool joined = false;
  std::string why;
  // Joining succeeds if any interface accepts; why holds only the last failure's text, for the
  // message below.
  for (const in_addr& ia : interfaces) {
    ip_mreq m{};
    m.imr_multiaddr = group;
    m.imr_interface = ia;
    if (setsockopt(rxFd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0) {
      joined = true;
    } else {
      why = std::strerror(errno);
    }
  }
  if (!joined) {
    *error = "cannot join the mDNS group " + std::string(kGroup) + " on " + bind + ": " + why;
    CloseFd(rxFd_);
    return false;
  }
  // Answers are sent from the bound address's port 5353; BindSocket sets SO_REUSEADDR before this
  // bind as before the one above.
  txFd_ = BindUdp(bind, kPort, error);
  if (txFd_ < 0) {
    CloseFd(rxFd_);
    return false;
  }
  // TTL 255 is what mDNS sends; loop lets queriers on this same machine see the replies.
  const int ttl = 255, loop = 1;
  setsockopt(txFd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  setsockopt(txFd_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  // With the wildcard the kernel chooses the outgoing interface for group traffic.
  if (!wildcard) setsockopt(txFd_, IPPROTO_IP, IP_MULTICAST_IF, &bound, sizeof bound);
  // The zone must exist before the first announcement and before the thread that reads it starts.
  zone_ = std::make_unique<MdnsZone>(identity, services, address);
  SendTo(zone_->Announcement(kTtl), group.s_addr, kPort);
  // Lets Join send the goodbye only when an announcement went out.
  announced_ = true;
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void MdnsAnnouncer::SendTo(const std::string& packet, std::uint32_t address, std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // address is already in network byte order; port is converted here, so callers pass it in host
  // order.
  to.sin_addr.s_addr = address;
  to.sin_port = htons(port);
  sendto(txFd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void MdnsAnnouncer::Loop() {
  in_addr group{};
  inet_pton(AF_INET, kGroup, &group);
  // Blocks without a time limit; the stop signal, or a wait error, ends the loop.
  while (WaitReadable(rxFd_, -1, stop_) == WaitResult::kReady) {
    // A datagram longer than this buffer is cut by recvfrom, and Answer then sees only its first
    // 9000 bytes.
    char buf[9000];
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const ssize_t n = recvfrom(rxFd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const std::string_view query(buf, static_cast<std::size_t>(n));
    // A querier whose source port is not 5353 is a one-shot querier and is given the legacy form.
    const bool legacy = ntohs(peer.sin_port) != kPort;
    const std::string answer = zone_->Answer(query, legacy);
    if (answer.empty()) continue;
    char from[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &peer.sin_addr, from, sizeof from);
    log_.Traffic("mdns", "->",
                 std::to_string(answer.size()) + " bytes to " + from + ":" +
                     std::to_string(ntohs(peer.sin_port)));
    // A one-shot querier is answered directly; a full responder's query on the group.
    if (legacy) {
      SendTo(answer, peer.sin_addr.s_addr, ntohs(peer.sin_port));
    } else {
      SendTo(answer, group.s_addr, kPort);
    }
  }
}

void MdnsAnnouncer::Join() {
  // The thread is joined first, so the goodbye and the closes do not race Loop's use of the
  // sockets.
  if (thread_.joinable()) thread_.join();
  if (announced_ && zone_ && txFd_ >= 0) {
    in_addr group{};
    inet_pton(AF_INET, kGroup, &group);
    SendTo(zone_->Announcement(0), group.s_addr, kPort);
    announced_ = false;
  }
  // CloseFd sets both descriptors to -1; a later Join, as from the destructor, finds no thread to
  // join and nothing left to close.
  CloseFd(rxFd_);
  CloseFd(txFd_);
}

}  // namespace halvx::sim
