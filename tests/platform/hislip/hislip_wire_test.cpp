// The HiSLIP client judged by an independent decoder: tshark captures one plain session of our
// transport on loopback, must decode every message as HiSLIP with nothing malformed, and shows
// the message ids and RMT-delivered flags exactly as the rules want them. Skips where tshark is
// missing or capturing is not allowed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/visa/hislip_transport.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/visa_status.h"
#include "support/loopback_capture.h"
#include "support/sim_process.h"

namespace halvx::visa {
namespace {

#ifdef HALVX_SIM_PATH

using halvx::testing::Executable;
using halvx::testing::LoopbackCapture;
using halvx::testing::Output;

std::string Exchange(ITransport& t, std::string_view text, bool read) {
  std::size_t n = 0;
  std::string why;
  EXPECT_EQ(t.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, true, &n, &why), S_OK) << why;
  if (!read) return {};
  std::uint8_t buffer[256];
  unsigned reason = 0;
  EXPECT_EQ(t.Read(buffer, &n, &reason, &why), S_OK) << why;
  EXPECT_EQ(reason, unsigned{kReasonEnd});
  return std::string(reinterpret_cast<char*>(buffer), n);
}

TEST(HislipWire, TsharkDecodesOurSessionWithTheIdsAndRmtFlagsTheRulesWant) {
  if (!Executable("/usr/bin/tshark")) GTEST_SKIP() << "tshark is not installed";
  halvx::testing::SimProcess sim(HALVX_SIM_PATH, {"--no-socket", "--hislip=0"}, {"hislip"});
  ASSERT_FALSE(sim.Ready("hislip").empty());
  const std::string port = sim.Port("hislip");
  char dir[] = "/tmp/halvx-hislip-client-wire-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/hislip.pcapng";
  {
    LoopbackCapture capture(file, "tcp port " + port);
    if (!capture.Capturing()) {
      ::rmdir(dir);
      GTEST_SKIP() << "capturing on the loopback interface is not allowed here: " << capture.Messages();
    }
    ResourceName name;
    std::string why;
    ASSERT_EQ(ParseResourceName("TCPIP::127.0.0.1::hislip0," + port + "::INSTR", &name, &why), S_OK);
    hislip::HislipTransport t;
    ASSERT_EQ(t.Open(name, TransportOptions{}, 3000, false, &why), S_OK) << why;
    EXPECT_NE(Exchange(t, "*IDN?\n", true).find(",HLX-1"), std::string::npos);  // ff00, RMT 0
    std::uint8_t stb = 0;
    ASSERT_EQ(t.ReadStb(&stb, &why), S_OK) << why;   // reports the delivery: RMT 1
    EXPECT_EQ(Exchange(t, "*OPC?\n", true), "1\n");  // ff02, RMT 0: already reported
    EXPECT_EQ(Exchange(t, "*OPC?\n", true), "1\n");  // ff04, RMT 1
    Exchange(t, "*CLS\n", false);                    // ff06, RMT 1
    Exchange(t, "*CLS\n", false);                    // ff08, RMT 0
    ASSERT_EQ(t.AssertTrigger(&why), S_OK) << why;   // ff0a, RMT 0
    ASSERT_EQ(t.Lock(1000, &why), S_OK) << why;
    ASSERT_EQ(t.Unlock(&why), S_OK) << why;
    ASSERT_EQ(t.Clear(&why), S_OK) << why;
    EXPECT_EQ(Exchange(t, "*OPC?\n", true), "1\n");  // ids start again: ff00
    t.Close();
    capture.Stop();
  }
  const std::string read = "tshark -r " + file + " -d tcp.port==" + port + ",hislip";
  const std::string bad = Output(read + " -Y '_ws.malformed || _ws.expert.severity >= \"warning\"' 2>/dev/null");
  EXPECT_TRUE(bad.empty()) << bad;
  const std::string sent =
      Output(read + " -Y 'hislip && tcp.dstport == " + port +
             " && (hislip.messagetype == 7 || hislip.messagetype == 12 || hislip.messagetype == 21)'"
             " -T fields -e hislip.messagetype -e hislip.msgpara.messageid -e hislip.controlcode.rmt 2>/dev/null");
  EXPECT_EQ(sent,
            "0x07\t0xffffff00\t0x00\n"
            "0x15\t0xffffff00\t0x01\n"
            "0x07\t0xffffff02\t0x00\n"
            "0x07\t0xffffff04\t0x01\n"
            "0x07\t0xffffff06\t0x01\n"
            "0x07\t0xffffff08\t0x00\n"
            "0x0c\t0xffffff0a\t0x00\n"
            "0x07\t0xffffff00\t0x00\n")
      << sent;
  const std::string init = Output(read +
                                  " -Y 'hislip.messagetype == 0' -T fields -e hislip.msgpara.clientproto"
                                  " -e hislip.msgpara.vendorID 2>/dev/null");
  EXPECT_EQ(init, "0x0200\t0x4856\n") << "version 2.0, vendor HV: " << init;
  ::unlink(file.c_str());
  ::rmdir(dir);
}

#endif  // HALVX_SIM_PATH

}  // namespace
}  // namespace halvx::visa
