// The DNS parser of the mDNS querier: a well-formed answer with compression, the query we send,
// and a table of hostile packets that must each be refused with a reason, never read out of bounds.
#include "platform/discovery/dns_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvx::discovery {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

Bytes Header(std::uint16_t flags, std::uint16_t qd, std::uint16_t an, std::uint16_t ns = 0, std::uint16_t ar = 0) {
  Bytes b;
  for (std::uint16_t v : {std::uint16_t{0}, flags, qd, an, ns, ar}) Put16(b, v);
  return b;
}

void Name(Bytes& b, std::initializer_list<std::string> labels) {
  for (const std::string& l : labels) {
    b.push_back(static_cast<std::uint8_t>(l.size()));
    b.insert(b.end(), l.begin(), l.end());
  }
  b.push_back(0);
}

void RecordHeader(Bytes& b, std::uint16_t type, std::uint16_t rdlength, std::uint16_t rrclass = 0x8001) {
  Put16(b, type);
  Put16(b, rrclass);
  Put16(b, 0);
  Put16(b, 120);  // ttl
  Put16(b, rdlength);
}

// A typical answer: PTR with the type's name compressed, SRV, TXT and A, every later name
// pointing back into earlier ones.
Bytes TypicalAnswer() {
  Bytes b = Header(0x8400, 0, 1, 0, 3);
  const std::size_t typeAt = b.size();  // "_scpi-raw._tcp.local"
  Name(b, {"_scpi-raw", "_tcp", "local"});
  RecordHeader(b, dns::kTypePtr, 1 + 12 + 2, 1);
  const std::size_t instanceAt = b.size();  // "HLX-120 v1.2" + pointer to the type
  b.push_back(12);
  const std::string label = "HLX-120 v1.2";
  b.insert(b.end(), label.begin(), label.end());
  b.push_back(0xC0);
  b.push_back(static_cast<std::uint8_t>(typeAt));
  // SRV of the instance: priority 0, weight 0, port 5025, target "hlx.local".
  b.push_back(0xC0);
  b.push_back(static_cast<std::uint8_t>(instanceAt));
  RecordHeader(b, dns::kTypeSrv, 6 + 6);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, 5025);
  const std::size_t hostAt = b.size();
  b.push_back(3);
  b.insert(b.end(), {'h', 'l', 'x'});
  b.push_back(0xC0);
  b.push_back(static_cast<std::uint8_t>(typeAt + 15));  // "local"
  // TXT of the instance.
  b.push_back(0xC0);
  b.push_back(static_cast<std::uint8_t>(instanceAt));
  RecordHeader(b, dns::kTypeTxt, 10 + 1);
  b.push_back(9);
  for (char c : std::string("txtvers=1")) b.push_back(static_cast<std::uint8_t>(c));
  b.push_back(0);  // an empty string, allowed
  // A of the host.
  b.push_back(0xC0);
  b.push_back(static_cast<std::uint8_t>(hostAt));
  RecordHeader(b, dns::kTypeA, 4);
  b.insert(b.end(), {127, 0, 0, 2});
  return b;
}

TEST(DnsMessage, ReadsATypicalCompressedAnswer) {
  DnsMessage m;
  std::string error;
  ASSERT_TRUE(ParseDnsMessage(TypicalAnswer(), &m, &error)) << error;
  EXPECT_EQ(m.flags, 0x8400);
  ASSERT_EQ(m.records.size(), 4u);
  EXPECT_EQ(m.records[0].name, "_scpi-raw._tcp.local");
  EXPECT_EQ(m.records[0].target, "HLX-120 v1\\.2._scpi-raw._tcp.local");
  EXPECT_EQ(FirstLabel(m.records[0].target), "HLX-120 v1.2");
  EXPECT_EQ(ParentName(m.records[0].target), "_scpi-raw._tcp.local");
  EXPECT_EQ(m.records[1].type, dns::kTypeSrv);
  EXPECT_EQ(m.records[1].name, m.records[0].target);
  EXPECT_EQ(m.records[1].port, 5025);
  EXPECT_EQ(m.records[1].target, "hlx.local");
  EXPECT_EQ(m.records[2].txt, (std::vector<std::string>{"txtvers=1", ""}));
  EXPECT_EQ(m.records[3].address, "127.0.0.2");
  EXPECT_EQ(m.records[3].rrclass, 0x8001);  // the cache-flush bit is kept as sent
}

// Every prefix of a valid answer is a truncated packet: each must be refused, none read past
// its end (the sanitizer build checks the latter).
TEST(DnsMessage, EveryTruncationOfAnAnswerIsRefused) {
  const Bytes whole = TypicalAnswer();
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE("first " + std::to_string(n) + " bytes");
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
    DnsMessage m;
    std::string error;
    EXPECT_FALSE(ParseDnsMessage(cut, &m, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(DnsMessage, HostilePacketsAreRefusedWithAReason) {
  struct Case {
    const char* label;
    Bytes packet;
    const char* reason;  // a word the error must contain
  };
  std::vector<Case> cases;
  {  // a pointer to itself
    Bytes b = Header(0x8400, 1, 0);
    b.insert(b.end(), {0xC0, 12, 0, 12, 0, 1});
    cases.push_back({"pointer to itself", b, "backwards"});
  }
  {  // two pointers that point at each other: one of them points forward
    Bytes b = Header(0x8400, 1, 0);
    b.insert(b.end(), {0xC0, 14, 0xC0, 12, 0, 12, 0, 1});
    cases.push_back({"pointer loop through two pointers", b, "backwards"});
  }
  {  // a label that jumps back to a pointer before it: 14 -> 12 (label "x") -> pointer at 14 again
    Bytes b = Header(0x8400, 1, 0);
    b.insert(b.end(), {1, 'x', 0xC0, 12, 0, 12, 0, 1});
    cases.push_back({"pointer back to a label that leads to it again", b, "backwards"});
  }
  {  // a pointer past the end
    Bytes b = Header(0x8400, 1, 0);
    b.insert(b.end(), {0xC0, 0xFF});
    cases.push_back({"pointer forward past the end", b, "backwards"});
  }
  {  // label length 64: the reserved 0x40 type
    Bytes b = Header(0x8400, 1, 0);
    b.push_back(64);
    b.insert(b.end(), 64, 'a');
    b.insert(b.end(), {0, 0, 12, 0, 1});
    cases.push_back({"label of 64 bytes", b, "reserved"});
  }
  {  // a name of five 63-byte labels: over 255 bytes
    Bytes b = Header(0x8400, 1, 0);
    for (int i = 0; i < 5; ++i) {
      b.push_back(63);
      b.insert(b.end(), 63, 'a');
    }
    b.insert(b.end(), {0, 0, 12, 0, 1});
    cases.push_back({"name over 255 bytes", b, "255"});
  }
  {  // label length runs past the end
    Bytes b = Header(0x8400, 1, 0);
    b.insert(b.end(), {40, 'a', 'b'});
    cases.push_back({"label past the end", b, "end"});
  }
  {  // counts that claim 65535 answers, one sent
    Bytes b = Header(0x8400, 0, 0xFFFF);
    Name(b, {"a"});
    RecordHeader(b, dns::kTypeA, 4);
    b.insert(b.end(), {1, 2, 3, 4});
    cases.push_back({"answer count lies", b, "end"});
  }
  {  // a question count that lies
    Bytes b = Header(0, 0xFFFF, 0);
    cases.push_back({"question count lies", b, "end"});
  }
  {  // rdlength larger than the packet
    Bytes b = Header(0x8400, 0, 1);
    Name(b, {"a"});
    RecordHeader(b, dns::kTypeTxt, 500);
    b.insert(b.end(), {3, 'a', 'b', 'c'});
    cases.push_back({"record length past the end", b, "past the end"});
  }
  {  // a TXT string longer than its record
    Bytes b = Header(0x8400, 0, 1);
    Name(b, {"a"});
    RecordHeader(b, dns::kTypeTxt, 3);
    b.insert(b.end(), {9, 'a', 'b'});
    cases.push_back({"TXT string past its record", b, "TXT"});
  }
  {  // an A record of 5 bytes
    Bytes b = Header(0x8400, 0, 1);
    Name(b, {"a"});
    RecordHeader(b, dns::kTypeA, 5);
    b.insert(b.end(), {1, 2, 3, 4, 5});
    cases.push_back({"A record of 5 bytes", b, "4 bytes"});
  }
  {  // an SRV whose target runs past its rdlength into the next record
    Bytes b = Header(0x8400, 0, 1);
    Name(b, {"a"});
    RecordHeader(b, dns::kTypeSrv, 7);
    b.insert(b.end(), {0, 0, 0, 0, 0x13, 0xA1, 1, 'h', 0});
    cases.push_back({"SRV target longer than its record", b, "fill"});
  }
  {  // a PTR record whose name ends early inside its rdlength
    Bytes b = Header(0x8400, 0, 1);
    Name(b, {"a"});
    RecordHeader(b, dns::kTypePtr, 6);
    b.insert(b.end(), {1, 'x', 0, 0xAA, 0xAA, 0xAA});
    cases.push_back({"PTR data longer than its name", b, "fill"});
  }
  { cases.push_back({"shorter than a header", Bytes{0, 0, 0x84}, "header"}); }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DnsMessage m;
    std::string error;
    EXPECT_FALSE(ParseDnsMessage(c.packet, &m, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << "error: " << error;
  }
}

TEST(DnsMessage, TheQueryAsksPtrOfEachTypeAndReadsBack) {
  const std::vector<std::string> types = {"_lxi._tcp.local", "_hislip._tcp.local"};
  for (bool unicast : {false, true}) {
    SCOPED_TRACE(unicast ? "QU" : "QM");
    const Bytes q = BuildPtrQuery(types, unicast);
    DnsMessage m;
    std::string error;
    ASSERT_TRUE(ParseDnsMessage(q, &m, &error)) << error;
    EXPECT_EQ(m.id, 0);
    EXPECT_EQ(m.flags, 0);  // a query
    ASSERT_EQ(m.questions.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(m.questions[i].name, types[i]);
      EXPECT_EQ(m.questions[i].type, dns::kTypePtr);
      EXPECT_EQ(m.questions[i].qclass, unicast ? 0x8001 : 0x0001);
    }
  }
  // A name that cannot be encoded gives no query rather than a broken one.
  const std::vector<std::string> bad = {std::string(64, 'a') + ".local"};
  EXPECT_TRUE(BuildPtrQuery(bad, false).empty());
  const std::vector<std::string> empty = {"a..local"};
  EXPECT_TRUE(BuildPtrQuery(empty, false).empty());
}

TEST(DnsMessage, NamesCompareWithoutCase) {
  EXPECT_TRUE(SameName("_LXI._tcp.Local", "_lxi._TCP.local"));
  EXPECT_FALSE(SameName("_lxi._tcp.local", "_lxi._udp.local"));
  EXPECT_FALSE(SameName("_lxi._tcp.local", "_lxi._tcp.local."));
}

}  // namespace
}  // namespace halvx::discovery
