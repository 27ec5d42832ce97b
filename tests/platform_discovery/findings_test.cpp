// From answers to instruments: the GETPORT call and reply, the identification reply, the services
// assembled from mDNS records, and the merge into one entry per instrument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/discovery/discovery.h"
#include "platform/discovery/identify.h"
#include "platform/discovery/mdns_browser.h"
#include "platform/discovery/vxi11_broadcast.h"

namespace halvx::discovery {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Words(std::initializer_list<std::uint32_t> words) {
  Bytes b;
  for (std::uint32_t w : words)
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(w >> s));
  return b;
}

// Fourteen four-byte words make the 56 bytes. The xid given comes back as the first word. It is
// followed by message type 0 (a call), then 2, 100000, 2 and 3, then an empty credential and an
// empty verifier (flavor 0, length 0 each), then the four argument words as listed.
TEST(Vxi11Broadcast, TheCallIsTheFiftySixBytesOfAGetPort) {
  EXPECT_EQ(BuildGetPortCall(0x1234), Words({0x1234, 0, 2, 100000, 2, 3, 0, 0, 0, 0, 0x0607AF, 1, 6, 0}));
}

// A success reply is xid, 1 (reply), 0 (accepted), a verifier as flavor and length, accept status
// 0, then the port. Each failing case changes one of those words from the success case. A refused
// reply gives port 0, the same value as an unregistered program.
TEST(Vxi11Broadcast, OnlyASuccessfulReplyToOurCallGivesAPort) {
  constexpr std::uint32_t kXid = 0x1234;
  struct Case {
    const char* label;
    Bytes datagram;
    std::uint16_t port;
  };
  // Here the verifier has flavor 1 and length 5. Its body is rounded up to two words, so the
  // accept status and the port follow it at an offset of 8 more bytes.
  Bytes withVerifier = Words({kXid, 1, 0, 1, 5});  // AUTH_SYS verifier of 5 bytes, padded to 8
  // Dropping the first 8 bytes of the tail leaves {0, 0, 0, 0xF00D}. That is the 8-byte padded
  // verifier body, accept status 0 and port 0xF00D.
  const Bytes tail = Words({0, 0, 0, 0, 0, 0x0000F00D});
  withVerifier.insert(withVerifier.end(), tail.begin() + 8, tail.end());
  const std::vector<Case> cases = {
      {"success", Words({kXid, 1, 0, 0, 0, 0, 4321}), 4321},
      {"a verifier with a body is skipped", withVerifier, 0xF00D},
      {"another xid", Words({kXid + 1, 1, 0, 0, 0, 0, 4321}), 0},
      {"a call, not a reply", Words({kXid, 0, 0, 0, 0, 0, 4321}), 0},
      {"denied", Words({kXid, 1, 1, 0, 0, 0, 4321}), 0},
      {"program unavailable", Words({kXid, 1, 0, 0, 0, 1, 4321}), 0},
      {"not registered (port 0)", Words({kXid, 1, 0, 0, 0, 0, 0}), 0},
      {"a port above 65535", Words({kXid, 1, 0, 0, 0, 0, 70000}), 0},
      {"cut before the port", Words({kXid, 1, 0, 0, 0, 0}), 0},
      {"a verifier longer than allowed", Words({kXid, 1, 0, 0, 0xFFFFFFF0, 0, 4321}), 0},
      {"a verifier longer than the datagram", Words({kXid, 1, 0, 0, 64, 0, 4321}), 0},
      {"empty", Bytes{}, 0},
  };
  // A 0xFFFFFFF0 verifier length must be refused without wrapping the offset past the datagram. A
  // port of 70000 must be refused rather than truncated to 16 bits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ParseGetPortReply(c.datagram, kXid), c.port);
  }
}

// A reply is split at commas into exactly four fields, and each field is trimmed of spaces and
// CR/LF. Three fields, five fields or an empty first field are refused.
TEST(Identify, AnIdentificationHasFourFields) {
  struct Case {
    const char* reply;
    bool ok;
    Identity identity;
  };
  const std::vector<Case> cases = {
      {"Tarnell,HLX-120,SN-1,1.04\n", true, {"Tarnell", "HLX-120", "SN-1", "1.04"}},
      {" Tarnell , HLX-120 ,SN-1, 1.04 \r\n", true, {"Tarnell", "HLX-120", "SN-1", "1.04"}},
      {"Tarnell,HLX-120,0,1.04", true, {"Tarnell", "HLX-120", "0", "1.04"}},
      {"Tarnell,HLX-120,SN-1", false, {}},
      {"Tarnell,HLX-120,SN-1,1.04,extra", false, {}},
      {",HLX-120,SN-1,1.04", false, {}},
      {"", false, {}},
      {"garbage\x01\xff", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // The output is pre-filled with "x". Every refused case expects empty fields, so a failed
    // parse must clear it rather than leave it untouched.
    Identity id{"x", "x", "x", "x"};
    EXPECT_EQ(ParseIdnReply(c.reply, &id), c.ok);
    EXPECT_EQ(id.manufacturer, c.identity.manufacturer);
    EXPECT_EQ(id.model, c.identity.model);
    EXPECT_EQ(id.serialNumber, c.identity.serialNumber);
    EXPECT_EQ(id.firmware, c.identity.firmware);
  }
}

// The PTR is named by the service type, and its target is "instance.type". A ttl of 0 makes it a
// goodbye.
DnsRecord Ptr(const std::string& type, const std::string& instance, std::uint32_t ttl = 120) {
  DnsRecord r;
  r.name = type;
  r.type = dns::kTypePtr;
  r.ttl = ttl;
  r.target = instance + "." + type;
  return r;
}

// Of the four PTRs in the first answer, only "A" becomes a service. "Web" is of a type that is not
// browsed, "Gone" is a goodbye, and "B" points under another type. Its SRV, TXT and A arrive in a
// separate answer and are matched to it without regard to case.
TEST(MdnsServices, APtrIsCompletedFromAnyAnswer) {
  MdnsAnswer first{"127.0.0.9", {}};
  first.message.records.push_back(Ptr("_scpi-raw._tcp.local", "A"));
  first.message.records.push_back(Ptr("_http._tcp.local", "Web"));        // a type not browsed
  first.message.records.push_back(Ptr("_hislip._tcp.local", "Gone", 0));  // a goodbye
  DnsRecord wrongParent = Ptr("_lxi._tcp.local", "B");
  wrongParent.target = "B._other._tcp.local";  // an instance of another type
  first.message.records.push_back(wrongParent);
  MdnsAnswer second{"127.0.0.9", {}};
  DnsRecord srv;
  srv.name = "a._SCPI-RAW._tcp.local";  // names compare without case
  srv.type = dns::kTypeSrv;
  srv.port = 5025;
  srv.target = "hlx.local";
  DnsRecord txt;
  txt.name = "A._scpi-raw._tcp.local";
  txt.type = dns::kTypeTxt;
  txt.txt = {"txtvers=1", "serialnumber=SN-9", "Model"};
  DnsRecord a;
  a.name = "HLX.local";
  a.type = dns::kTypeA;
  a.address = "10.1.2.3";
  second.message.records = {srv, txt, a};
  const std::vector<MdnsService> s = AssembleServices({first, second});
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].instance, "A");
  EXPECT_EQ(s[0].port, 5025);
  EXPECT_EQ(s[0].host, "hlx.local");
  EXPECT_EQ(s[0].address, "10.1.2.3");
  // TXT keys are looked up without regard to case: "SerialNumber" finds "serialnumber=SN-9".
  EXPECT_EQ(TxtValue(s[0].txt, "SerialNumber"), "SN-9");
  EXPECT_EQ(TxtValue(s[0].txt, "Model"), "");  // a key without '=' has no value
}

// With no SRV, the address comes from the sender of the answer and the port stays 0. A repeated
// PTR yields a single service.
TEST(MdnsServices, WithoutSrvTheAnswersSourceIsTheAddress) {
  MdnsAnswer only{"127.0.0.7", {}};
  only.message.records.push_back(Ptr("_vxi-11._tcp.local", "X"));
  only.message.records.push_back(Ptr("_vxi-11._tcp.local", "X"));  // the same twice: one service
  const std::vector<MdnsService> s = AssembleServices({only});
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].address, "127.0.0.7");
  EXPECT_EQ(s[0].port, 0);
}

// A non-empty serial marks the finding identified and fills manufacturer and model. An empty
// serial leaves it unidentified.
Finding Seen(const std::string& host, unsigned method, const std::string& serial, const std::string& vxi11 = "",
             const std::string& socket = "") {
  Finding f;
  f.instrument.host = host;
  f.instrument.methods = method;
  f.instrument.vxi11Resource = vxi11;
  f.instrument.socketResource = socket;
  if (!serial.empty()) {
    f.instrument.manufacturer = "Tarnell";
    f.instrument.model = "HLX-120";
    f.instrument.serialNumber = serial;
    f.identified = true;
  }
  return f;
}

// Findings are merged by serial without regard to case. The first finding's host and serial
// spelling are kept, and methods and resources are combined. An unidentified finding joins the
// instrument identified at its host, otherwise it stands alone for its host. In these cases the
// output is ordered by host and the method names are listed vxi11-broadcast first, whatever the
// arrival order.
TEST(Merge, OneEntryPerInstrument) {
  struct Case {
    const char* label;
    std::vector<Finding> findings;
    std::vector<std::string> expected;  // "host serial methods vxi11|socket" per instrument
  };
  const unsigned kB = kMethodVxi11Broadcast, kM = kMethodMdns;
  const std::vector<Case> cases = {
      {"one instrument seen by both methods",
       {Seen("10.0.0.2", kB, "S1", "TCPIP::10.0.0.2::INSTR"), Seen("10.0.0.2", kM, "S1", "", "SOCK")},
       {"10.0.0.2 S1 vxi11-broadcast,mdns TCPIP::10.0.0.2::INSTR|SOCK"}},
      {"two instruments, two serials",
       {Seen("10.0.0.3", kM, "S2"), Seen("10.0.0.2", kB, "S1"), Seen("10.0.0.3", kB, "S2")},
       {"10.0.0.2 S1 vxi11-broadcast |", "10.0.0.3 S2 vxi11-broadcast,mdns |"}},
      {"one serial on two addresses is one instrument, named by the first",
       {Seen("10.0.0.5", kB, "S1", "V5"), Seen("10.0.0.6", kM, "S1", "V6", "SOCK6")},
       {"10.0.0.5 S1 vxi11-broadcast,mdns V5|SOCK6"}},
      {"serials differ only in letter case",
       {Seen("10.0.0.5", kB, "sn-a"), Seen("10.0.0.5", kM, "SN-A")},
       {"10.0.0.5 sn-a vxi11-broadcast,mdns |"}},
      {"an unidentified finding joins its host's instrument",
       {Seen("10.0.0.2", kM, "", "", "SOCK"), Seen("10.0.0.2", kB, "S1", "V")},
       {"10.0.0.2 S1 vxi11-broadcast,mdns V|SOCK"}},
      {"an unidentified finding joins the instrument seen at its host, even when named by another",
       {Seen("10.0.0.2", kB, ""), Seen("10.0.0.3", kB, "TWIN", "V3"), Seen("10.0.0.2", kM, "TWIN", "", "SOCK2")},
       {"10.0.0.3 TWIN vxi11-broadcast,mdns V3|SOCK2"}},
      {"an unidentified finding alone stands for its host",
       {Seen("10.0.0.9", kB, "", "V9"), Seen("10.0.0.8", kM, "", "", "SOCK8"), Seen("10.0.0.9", kM, "", "", "SOCK9")},
       {"10.0.0.8  mdns |SOCK8", "10.0.0.9  vxi11-broadcast,mdns V9|SOCK9"}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> got;
    // An unidentified instrument has an empty serial, which shows as two spaces in the line.
    for (const FoundInstrument& i : MergeFindings(c.findings))
      got.push_back(i.host + " " + i.serialNumber + " " + MethodNames(i.methods) + " " + i.vxi11Resource + "|" +
                    i.socketResource);
    EXPECT_EQ(got, c.expected);
  }
}

// Each resource set in turn overrides the previous one, so vxi11 wins over socket, and socket wins
// over hislip.
TEST(Merge, TheResourceToOpenPrefersVxi11ThenSocketThenHislip) {
  FoundInstrument i;
  i.hislipResource = "H";
  EXPECT_EQ(PreferredResource(i), "H");
  i.socketResource = "S";
  EXPECT_EQ(PreferredResource(i), "S");
  i.vxi11Resource = "V";
  EXPECT_EQ(PreferredResource(i), "V");
}

}  // namespace
}  // namespace halvx::discovery
