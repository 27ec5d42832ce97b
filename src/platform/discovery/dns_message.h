// DNS messages as mDNS uses them: the one-shot PTR query we send and a parser for the answers that
// trusts nothing in a packet (lengths, counts and compression pointers are all checked).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvx::discovery {

namespace dns {
inline constexpr std::uint16_t kTypeA = 1;
inline constexpr std::uint16_t kTypePtr = 12;
inline constexpr std::uint16_t kTypeTxt = 16;
inline constexpr std::uint16_t kTypeAaaa = 28;
inline constexpr std::uint16_t kTypeSrv = 33;
inline constexpr std::uint16_t kClassIn = 1;
// The top bit of a question's class asks for a unicast reply; of a record's, it flushes caches.
inline constexpr std::uint16_t kClassTopBit = 0x8000;
inline constexpr std::uint16_t kFlagResponse = 0x8000;
inline constexpr std::uint16_t kFlagAuthoritative = 0x0400;
inline constexpr std::size_t kHeaderSize = 12;
inline constexpr std::size_t kMaxLabel = 63;
inline constexpr std::size_t kMaxNameWire = 255;  // a name's length on the wire, labels and lengths
}  // namespace dns

// Names are in presentation form: labels joined by '.', a '.' or '\' inside a label written
// "\." or "\\" (an mDNS instance name such as "HLX-120 v1.2" holds dots and blanks).
struct DnsQuestion {
  std::string name;
  std::uint16_t type = 0;
  std::uint16_t qclass = 0;  // with the top bit as sent
};

struct DnsRecord {
  std::string name;
  std::uint16_t type = 0;
  std::uint16_t rrclass = 0;  // with the top bit as sent
  std::uint32_t ttl = 0;
  std::string target;                                // PTR: the instance; SRV: the host
  std::uint16_t priority = 0, weight = 0, port = 0;  // SRV
  std::vector<std::string> txt;                      // TXT: the strings as sent
  std::string address;                               // A: dotted quad
};

struct DnsMessage {
  std::uint16_t id = 0;
  std::uint16_t flags = 0;
  std::vector<DnsQuestion> questions;
  std::vector<DnsRecord> records;  // answers, authority and additional records, in that order
};

// Parses a whole packet. False, with a sentence in *error, when anything in it is malformed:
// truncated, a count larger than what follows, a label over 63 bytes, a name over 255, a
// compression pointer that does not point strictly backwards (so loops cannot form), a record
// whose data does not fill its length exactly. Records of other types are kept without data.
[[nodiscard]] bool ParseDnsMessage(std::span<const std::uint8_t> packet, DnsMessage* out, std::string* error);

// Appends a name in wire form (no compression). False when a label is empty or over 63 bytes, or
// the name over 255.
[[nodiscard]] bool AppendName(std::string_view name, std::vector<std::uint8_t>* out);

// A query (id 0, no flags) with one PTR question of class IN per name; unicastResponse sets the
// question's top class bit. Empty when a name cannot be encoded.
std::vector<std::uint8_t> BuildPtrQuery(std::span<const std::string> names, bool unicastResponse);

// The first label of a name, unescaped ("HLX-120 v1.2" of "HLX-120 v1\.2._lxi._tcp.local").
std::string FirstLabel(std::string_view name);
// The name without its first label ("_lxi._tcp.local").
std::string_view ParentName(std::string_view name);
// DNS names compare without regard to ASCII case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace halvx::discovery
