// HiSLIP resource names: the table of accepted forms with their fields and canonical names, and
// the malformed ones with their errors.
#include <gtest/gtest.h>

#include "platform/visa/resource_name.h"
#include "platform/visa/transport.h"
#include "platform/visa/visa_status.h"

namespace halvx::visa {
namespace {

// Each row pairs an accepted spelling with the fields it must parse to and the canonical text.
// Across the rows, the canonical form spells TCPIP and INSTR in capitals and adds board 0 when
// none is given. It keeps the device name's case as written and appends ::INSTR when the class is
// missing. It drops ",4880" because that equals the default port, and it keeps a non-default port
// such as 4881. It keeps the square brackets around an IPv6 host, though the host field holds
// "fe80::1" without them.
TEST(HislipName, ParsesEachFormToFieldsAndCanonicalName) {
  struct Case {
    const char* text;
    std::uint16_t board;
    const char* host;
    const char* device;
    std::uint16_t port;
    bool secure;
    const char* credential;
    const char* canonical;
  };
  // The last three rows use the id@host syntax: a bare "@" sets secureSyntax with an empty
  // credentialId, and "bench-2@" or "op@" fills credentialId.
  const Case cases[] = {
      {"TCPIP0::127.0.0.1::hislip0::INSTR", 0, "127.0.0.1", "hislip0", 4880, false, "",
       "TCPIP0::127.0.0.1::hislip0::INSTR"},
      {"tcpip::psu.lab::HiSLIP0", 0, "psu.lab", "HiSLIP0", 4880, false, "", "TCPIP0::psu.lab::HiSLIP0::INSTR"},
      {"TCPIP2::psu.lab::hislip3,4881::instr", 2, "psu.lab", "hislip3", 4881, false, "",
       "TCPIP2::psu.lab::hislip3,4881::INSTR"},
      {"TCPIP::[fe80::1]::hislip0::INSTR", 0, "fe80::1", "hislip0", 4880, false, "",
       "TCPIP0::[fe80::1]::hislip0::INSTR"},
      {"TCPIP::psu.lab::hislip::INSTR", 0, "psu.lab", "hislip", 4880, false, "", "TCPIP0::psu.lab::hislip::INSTR"},
      {"TCPIP::psu.lab::hislip0,4880::INSTR", 0, "psu.lab", "hislip0", 4880, false, "",
       "TCPIP0::psu.lab::hislip0::INSTR"},
      {"TCPIP::@psu.lab::hislip0::INSTR", 0, "psu.lab", "hislip0", 4880, true, "", "TCPIP0::@psu.lab::hislip0::INSTR"},
      {"TCPIP::bench-2@psu.lab::hislip0::INSTR", 0, "psu.lab", "hislip0", 4880, true, "bench-2",
       "TCPIP0::bench-2@psu.lab::hislip0::INSTR"},
      {"TCPIP::op@[::1]::hislip0,5000", 0, "::1", "hislip0", 5000, true, "op", "TCPIP0::op@[::1]::hislip0,5000::INSTR"},
  };
  for (const Case& c : cases) {
    // The trace adds the row's text to every failure in this iteration, so a failing expectation
    // points at its table row.
    SCOPED_TRACE(c.text);
    ResourceName r;
    std::string error;
    // An ASSERT failure returns from the whole test, so the rows after a failing parse are not
    // checked at all.
    ASSERT_EQ(ParseResourceName(c.text, &r, &error), S_OK) << error;
    EXPECT_EQ(r.kind, ResourceKind::kTcpipHislip);
    EXPECT_EQ(r.board, c.board);
    EXPECT_EQ(r.host, c.host);
    EXPECT_EQ(r.lanDeviceName, c.device);
    EXPECT_EQ(r.hislipPort, c.port);
    EXPECT_EQ(r.secureSyntax, c.secure);
    EXPECT_EQ(r.credentialId, c.credential);
    EXPECT_EQ(r.canonical, c.canonical);
    // row is dereferenced here, so any successful parse must leave it pointing at a transport row.
    EXPECT_EQ(r.row->classKeyword, "INSTR");
    // The canonical form reads back to itself, and the kind has a transport row.
    ResourceName again;
    // Parsing the canonical text again must give the same canonical text. For example,
    // "tcpip::psu.lab::HiSLIP0" canonicalises to "TCPIP0::psu.lab::HiSLIP0::INSTR" and must then
    // read back unchanged.
    ASSERT_EQ(ParseResourceName(r.canonical, &again, &error), S_OK) << error;
    EXPECT_EQ(again.canonical, r.canonical);
    EXPECT_EQ(FindTransportKind(r.kind).kind, ResourceKind::kTcpipHislip);
  }
}

// Port 0 and port 65536 fall outside what the parser accepts, and so do an empty port after the
// comma, a port with a letter in it and a dash in the device name. Most rows only require the
// error text to contain the expected-form hint.
TEST(HislipName, RefusesMalformedNamesWithTheExpectedForm) {
  struct Case {
    const char* text;
    const char* mentions;
  };
  const Case cases[] = {
      {"TCPIP::psu.lab::hislip0,0::INSTR", "hislipN[,port]"},
      {"TCPIP::psu.lab::hislip0,65536::INSTR", "hislipN[,port]"},
      {"TCPIP::psu.lab::hislip0,::INSTR", "hislipN[,port]"},
      {"TCPIP::psu.lab::hislip0,12a::INSTR", "hislipN[,port]"},
      {"TCPIP::psu.lab::hislip-0::INSTR", "hislipN[,port]"},
      {"TCPIP::::hislip0::INSTR", "invalid"},
      {"TCPIP::@::hislip0::INSTR", "[[id]@]host"},
      {"TCPIP::9op@psu.lab::hislip0::INSTR", "[[id]@]host"},
      {"TCPIP::#op@psu.lab::hislip0::INSTR", "[[id]@]host"},
      {"TCPIP::psu.lab::hislip0::SOCKET", "invalid port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ResourceName r;
    std::string error;
    EXPECT_EQ(ParseResourceName(c.text, &r, &error), VI_ERROR_INV_RSRC_NAME);
    // A substring match ties the test to the hint, not to the wording around it.
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
}

// Options are "key=value" pairs split by semicolons; the spaces after each semicolon must be
// tolerated.
TEST(HislipName, OptionsSetSecurityAndRefuseBadValues) {
  TransportOptions o;
  std::string error;
  ASSERT_EQ(ParseTransportOptions("HislipSecurity=tls; HislipCaFile=/etc/ca.pem; HislipMode=Overlapped; "
                                  "HislipMaxMessage=4096; HislipCredentials=/home/u/.creds",
                                  &o, &error),
            S_OK)
      << error;
  EXPECT_EQ(o.hislip.security, HislipSecurity::kTls);
  EXPECT_EQ(o.hislip.caFile, "/etc/ca.pem");
  EXPECT_EQ(o.hislip.credentialsFile, "/home/u/.creds");
  EXPECT_EQ(o.hislip.mode, HislipMode::kOverlapped);
  EXPECT_EQ(o.hislip.maxMessage, 4096u);
  // The same TransportOptions object is reused after the successful parse, and only the status is
  // checked for each bad string. A max message of 16 is refused while 4096 is accepted, and an
  // empty CA file path is refused.
  for (const char* bad : {"HislipSecurity=maybe", "HislipMaxMessage=16", "HislipMode=fast", "HislipCaFile="}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ParseTransportOptions(bad, &o, &error), VI_ERROR_INV_SETUP);
  }
}

}  // namespace
}  // namespace halvx::visa
