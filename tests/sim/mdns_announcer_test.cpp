// The emulator's mDNS responder: what it answers to a one-shot query and to a responder's, the
// options that switch it on, and hostile queries, which it must drop without an answer.
#include "sim/mdns_announcer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/options.h"

namespace halvx::sim {
namespace {

// Two big-endian bytes: 0x8400 becomes "\x84\x00".
std::string U16(std::uint16_t v) {
  return std::string{static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A DNS wire name, with each label preceded by its length byte and a zero byte at the end:
// {"_tcp", "local"} becomes "\x04_tcp\x05local\x00".
std::string Name(std::initializer_list<std::string> labels) {
  std::string out;
  for (const std::string& l : labels) out += static_cast<char>(l.size()) + l;
  return out + '\0';
}

// A 12-byte header (id, flags 0 for a standard query, the question count, then zero answer,
// authority and additional counts), followed by the questions as given.
std::string Query(std::uint16_t id, const std::vector<std::string>& questions) {
  std::string q = U16(id) + U16(0) + U16(static_cast<std::uint16_t>(questions.size())) + U16(0) +
                  U16(0) + U16(0);
  for (const std::string& question : questions) q += question;
  return q;
}

// A question of type 12 (PTR) and class 1 (IN).
std::string Ptr(std::initializer_list<std::string> labels) {
  return Name(labels) + U16(12) + U16(1);
}

MdnsZone Zone() {
  return MdnsZone({"Tarnell", "HLX-130", "SN.7", "1.04"},
                  {{"_scpi-raw._tcp", 5025}, {"_vxi-11._tcp", 111}}, "127.0.0.5");
}

// The header counts start at byte 4, two bytes each: `which` 0 reads bytes 4–5, 1 reads 6–7 and 3
// reads 10–11 (2 would be the authority count).
std::uint16_t Count(const std::string& packet, int which) {  // 0 questions, 1 answers, 3 additional
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(packet[4 + 2 * which]) << 8 |
                                    static_cast<std::uint8_t>(packet[5 + 2 * which]));
}

TEST(MdnsZone, APtrQueryIsAnsweredWithTheInstanceItsServiceAndAddress) {
  const MdnsZone zone = Zone();
  const std::string query = Query(0x4242, {Ptr({"_scpi-raw", "_tcp", "local"})});
  const std::string legacy = zone.Answer(query, true);
  ASSERT_FALSE(legacy.empty());
  // Flags 0x8400 set the QR (response) and AA (authoritative) bits.
  EXPECT_EQ(legacy.substr(0, 4), U16(0x4242) + U16(0x8400));  // its id kept, a response
  EXPECT_EQ(Count(legacy, 0), 1);                             // the question repeated
  EXPECT_EQ(Count(legacy, 1), 1);                             // the PTR
  EXPECT_EQ(Count(legacy, 3), 3);                             // SRV, TXT, A
  // The instance label holds a dot (from the serial number): sent as one label.
  EXPECT_NE(legacy.find("\x19HLX-130 SN.7 at 127.0.0.5"), std::string::npos);
  EXPECT_NE(legacy.find("SerialNumber=SN.7"), std::string::npos);
  EXPECT_NE(legacy.find(std::string("\x7f\x00\x00\x05", 4)), std::string::npos);

  const std::string multicast = zone.Answer(query, false);
  // The reply with `false` has id 0 and repeats no question, unlike the reply with `true` above.
  EXPECT_EQ(multicast.substr(0, 4), U16(0) + U16(0x8400));
  EXPECT_EQ(Count(multicast, 0), 0);
  // Questions in any letter case, and the instance itself by SRV.
  EXPECT_FALSE(zone.Answer(Query(1, {Ptr({"_VXI-11", "_TCP", "Local"})}), true).empty());
  // Type 33 is SRV, asked of the instance name itself.
  EXPECT_FALSE(
      zone.Answer(Query(1, {Name({"HLX-130 SN.7 at 127.0.0.5", "_vxi-11", "_tcp", "local"}) +
                            U16(33) + U16(1)}),
                  true)
          .empty());
}

TEST(MdnsZone, WhatIsNotOursOrNotAQueryGetsNoAnswer) {
  const MdnsZone zone = Zone();
  struct Case {
    const char* label;
    std::string packet;
  };
  std::string longName;  // five labels of 63 bytes
  // '\x3f' is 63, so each label takes 64 bytes, and five labels plus the terminator make 321
  // bytes.
  for (int i = 0; i < 5; ++i) longName += '\x3f' + std::string(63, 'a');
  longName += '\0';
  std::string response = Query(0, {Ptr({"_scpi-raw", "_tcp", "local"})});
  // Byte 2 holds the high flag bits; 0x84 sets QR, which turns the packet into a response.
  response[2] = static_cast<char>(0x84);
  // The pointer at offset 12 points at itself; 0x40 points to offset 64, past an 18-byte packet;
  // 0x30 claims 48 bytes where 3 follow; and a first byte of 0x40 has top bits 01, which are
  // neither a label nor a pointer.
  const std::vector<Case> cases = {
      {"another service type", Query(0, {Ptr({"_hislip", "_tcp", "local"})})},
      {"a response, not a query", response},
      {"empty", ""},
      {"a header cut short", std::string("\0\0\0", 3)},
      {"a question count that lies", Query(0, {}).replace(4, 2, U16(500))},
      {"a pointer loop",
       Query(0, {}).replace(4, 2, U16(1)) + std::string("\xC0\x0C", 2) + U16(12) + U16(1)},
      {"a forward pointer",
       Query(0, {}).replace(4, 2, U16(1)) + std::string("\xC0\x40", 2) + U16(12) + U16(1)},
      {"a label past the end", Query(0, {}).replace(4, 2, U16(1)) + std::string("\x30"
                                                                                "abc",
                                                                                4)},
      {"a reserved label type", Query(0, {}).replace(4, 2, U16(1)) +
                                    std::string("\x40"
                                                "a",
                                                2) +
                                    U16(12) + U16(1)},
      {"a name over 255 bytes", Query(0, {}).replace(4, 2, U16(1)) + longName + U16(12) + U16(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A dropped packet shows as an empty reply.
    EXPECT_TRUE(zone.Answer(c.packet, true).empty());
  }
}

// The announcement lists every record as an answer. The goodbye differs only in its TTLs, so both
// have the same size, and the big-endian word 00 00 00 78 (TTL 120) must be gone.
TEST(MdnsZone, TheGoodbyeRepeatsEveryRecordWithTtlZero) {
  const MdnsZone zone = Zone();
  const std::string hello = zone.Announcement(120);
  const std::string goodbye = zone.Announcement(0);
  EXPECT_EQ(Count(hello, 1), zone.Records().size());
  EXPECT_EQ(hello.size(), goodbye.size());
  EXPECT_EQ(goodbye.find(std::string("\0\0\0\x78", 4)), std::string::npos);  // no TTL of 120 left
}

TEST(MdnsZone, TheOptionSwitchesItOn) {
  SimOptions o;
  std::string error;
  // A bare --mdns turns the responder on, while giving it a value is an error.
  EXPECT_EQ(ParseOptions({"--mdns"}, o, error), ParseOutcome::kRun);
  EXPECT_TRUE(o.mdns);
  SimOptions p;
  EXPECT_EQ(ParseOptions({"--mdns=yes"}, p, error), ParseOutcome::kError);
  EXPECT_NE(error.find("takes no value"), std::string::npos) << error;
}

}  // namespace
}  // namespace halvx::sim
