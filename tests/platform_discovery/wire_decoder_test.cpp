// An independent decoder reads what goes on the wire: tshark decodes our mDNS query, the
// emulator's answer to it and our GETPORT call without a malformed packet, and finds in them what
// we meant to send. Skips where tshark is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/discovery/dns_message.h"
#include "platform/discovery/mdns_browser.h"
#include "platform/discovery/vxi11_broadcast.h"
#include "sim/mdns_announcer.h"

namespace halvx::discovery {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low `bytes` bytes of v. The default order is big-endian, as the IP and UDP fields
// need. With `little` set the order is little-endian, as the pcap headers are written here.
void Put(Bytes& b, std::uint32_t v, int bytes, bool little = false) {
  for (int i = 0; i < bytes; ++i) {
    const int shift = little ? 8 * i : 8 * (bytes - 1 - i);
    b.push_back(static_cast<std::uint8_t>(v >> shift));
  }
}

// One UDP datagram as a raw-IPv4 packet of a pcap file.
void AddPacket(Bytes& pcap, const Bytes& payload, std::uint32_t src, std::uint32_t dst, std::uint16_t srcPort,
               std::uint16_t dstPort) {
  Bytes ip;
  // Version 4 with a 20-byte header and no options. The total length counts the IP header, the UDP
  // header and the payload.
  Put(ip, 0x4500, 2);
  Put(ip, static_cast<std::uint32_t>(20 + 8 + payload.size()), 2);
  Put(ip, 0, 4);       // id, flags, fragment offset
  Put(ip, 0xFF11, 2);  // TTL 255, UDP
  Put(ip, 0, 2);       // checksum below
  Put(ip, src, 4);
  Put(ip, dst, 4);
  // The header checksum is the ones' complement of the ones' complement sum of the ten 16-bit
  // header words. It is computed while bytes 10 and 11 are still zero, with carries folded back in
  // until the sum fits 16 bits.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 20; i += 2) sum += static_cast<std::uint32_t>(ip[i] << 8 | ip[i + 1]);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  ip[10] = static_cast<std::uint8_t>(~sum >> 8);
  ip[11] = static_cast<std::uint8_t>(~sum);
  Put(ip, srcPort, 2);
  Put(ip, dstPort, 2);
  Put(ip, static_cast<std::uint32_t>(8 + payload.size()), 2);
  Put(ip, 0, 2);  // no UDP checksum
  ip.insert(ip.end(), payload.begin(), payload.end());
  // Each record header holds seconds, microseconds, captured length and original length. Both
  // lengths are the whole IP packet, since nothing is cut.
  Put(pcap, 0, 4, true);  // time
  Put(pcap, 0, 4, true);
  Put(pcap, static_cast<std::uint32_t>(ip.size()), 4, true);
  Put(pcap, static_cast<std::uint32_t>(ip.size()), 4, true);
  pcap.insert(pcap.end(), ip.begin(), ip.end());
}

// Runs the command through the shell and returns everything it printed to stdout. The result is
// empty if popen fails.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

TEST(WireDecoder, TsharkReadsOurQueryTheEmulatorsAnswerAndOurGetPort) {
  if (access("/usr/bin/tshark", X_OK) != 0) GTEST_SKIP() << "tshark is not installed";
  // The order of these types is the order the field check below expects in the query's names.
  const std::vector<std::string> types(InstrumentServiceTypes().begin(), InstrumentServiceTypes().end());
  const Bytes query = BuildPtrQuery(types, false);
  const sim::MdnsZone zone({"Tarnell", "HLX-120", "SN-1", "1.04"}, {{"_scpi-raw._tcp", 5025}, {"_hislip._tcp", 4880}},
                           "127.0.0.2");
  const std::string answer = zone.Answer(std::string(reinterpret_cast<const char*>(query.data()), query.size()), true);
  ASSERT_FALSE(answer.empty());
  Bytes pcap;
  // The global header is little-endian: the magic number, format version 2.4, zone 0, accuracy 0,
  // and a snapshot length of 65535.
  Put(pcap, 0xA1B2C3D4, 4, true);
  Put(pcap, 2, 2, true);
  Put(pcap, 4, 2, true);
  Put(pcap, 0, 4, true);  // time zone
  Put(pcap, 0, 4, true);  // time stamp accuracy
  Put(pcap, 65535, 4, true);
  Put(pcap, 101, 4, true);  // raw IP
  // The query goes from loopback to the mDNS multicast group on port 5353. The answer comes back
  // to the query's source port.
  AddPacket(pcap, query, 0x7F000001, 0xE00000FB, 40000, 5353);
  AddPacket(pcap, Bytes(answer.begin(), answer.end()), 0x7F000002, 0x7F000001, 5353, 40000);
  // The GETPORT call goes to the portmapper port, 111, as a broadcast on the loopback network.
  AddPacket(pcap, BuildGetPortCall(kGetPortXid), 0x7F000001, 0x7FFFFFFF, 40001, 111);
  char path[] = "/tmp/halvx-wire-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, pcap.data(), pcap.size()), static_cast<ssize_t>(pcap.size()));
  close(fd);
  // Port 111 is not decoded as RPC by default, so "-d" forces it. Multiple values of one field
  // come out comma-separated, and frames come out one per line.
  const std::string fields = Output(std::string("/usr/bin/tshark -n -r ") + path +
                                    " -d udp.port==111,rpc -T fields -E separator='|' -e frame.number -e "
                                    "_ws.malformed -e _ws.expert.severity -e dns.qry.name -e dns.ptr.domain_name -e "
                                    "dns.srv.port -e dns.a -e rpc.program 2>/dev/null");
  // The verbose dump is searched because a malformed packet shows there as "Malformed" even when
  // the fields look complete.
  const std::string verbose = Output(std::string("/usr/bin/tshark -n -r ") + path + " -V 2>/dev/null");
  unlink(path);
  SCOPED_TRACE(fields);
  ASSERT_FALSE(fields.empty()) << "tshark printed nothing";
  EXPECT_EQ(verbose.find("Malformed"), std::string::npos) << verbose;
  EXPECT_NE(fields.find("_lxi._tcp.local,_vxi-11._tcp.local,_scpi-raw._tcp.local,_hislip._tcp.local"),
            std::string::npos);
  EXPECT_NE(fields.find("HLX-120 SN-1 at 127.0.0.2._scpi-raw._tcp.local"), std::string::npos);
  EXPECT_NE(fields.find("5025"), std::string::npos);
  EXPECT_NE(fields.find("127.0.0.2"), std::string::npos);
  EXPECT_NE(fields.find("100000"), std::string::npos);  // the portmapper program
}

}  // namespace
}  // namespace halvx::discovery
