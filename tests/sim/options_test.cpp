// halvx-sim's command-line parser.
#include "sim/options.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvx::sim {
namespace {

// Resets `o` to its defaults first, so a test that reuses one SimOptions never sees values from an
// earlier parse.
ParseOutcome Parse(std::vector<std::string> args, SimOptions& o, std::string& error) {
  o = SimOptions{};
  return ParseOptions(args, o, error);
}

// With no arguments, only the socket interface is on, bound to loopback.
TEST(SimOptions, Defaults) {
  SimOptions o;
  std::string error;
  ASSERT_EQ(Parse({}, o, error), ParseOutcome::kRun);
  EXPECT_EQ(o.bind, "127.0.0.1");
  EXPECT_TRUE(o.socket);
  EXPECT_EQ(o.socketPort, 5025);
  EXPECT_FALSE(o.vxi11);
  EXPECT_FALSE(o.serial);
  EXPECT_EQ(o.portmapper, PortmapperMode::kAuto);
  EXPECT_EQ(o.portmapperPort, 111);
  EXPECT_EQ(o.instrument.model, "HLX-120");
}

// Covers the short forms, "--opt value" and "--opt=value". A lower-case model comes back
// upper-case, and --load open gives infinite ohms.
TEST(SimOptions, EveryOption) {
  SimOptions o;
  std::string error;
  ASSERT_EQ(Parse({"-m",
                   "hlx-140",
                   "--bind=0.0.0.0",
                   "-p",
                   "0",
                   "--vxi11=4000",
                   "--portmapper",
                   "none",
                   "--portmapper-port=0",
                   "--serial=/tmp/x",
                   "--serial-number",
                   "S1",
                   "--firmware=2",
                   "--load",
                   "open",
                   "--delay",
                   "10",
                   "--no-reply",
                   "--garbage",
                   "--truncate=3",
                   "--oversize",
                   "99",
                   "--disconnect-after",
                   "7",
                   "--first-link-id=0",
                   "--intr-long-mark",
                   "--intr-await-reply",
                   "250",
                   "--hislip=4881",
                   "--hislip-overlap",
                   "--tls-cert",
                   "c.pem",
                   "--tls-key=k.pem",
                   "--tls-mandatory",
                   "--tls-initial",
                   "--hislip-credentials=users",
                   "--hislip-anonymous",
                   "--hislip-interrupt",
                   "--hislip-fatal",
                   "5",
                   "-v"},
                  o, error),
            ParseOutcome::kRun)
      << error;
  EXPECT_EQ(o.instrument.model, "HLX-140");
  EXPECT_EQ(o.bind, "0.0.0.0");
  EXPECT_EQ(o.socketPort, 0);
  EXPECT_TRUE(o.vxi11);
  EXPECT_EQ(o.vxi11Port, 4000);
  EXPECT_EQ(o.portmapper, PortmapperMode::kNone);
  EXPECT_EQ(o.portmapperPort, 0);
  EXPECT_TRUE(o.serial);
  EXPECT_EQ(o.serialLink, "/tmp/x");
  EXPECT_EQ(o.instrument.serialNumber, "S1");
  EXPECT_EQ(o.instrument.firmware, "2");
  EXPECT_TRUE(std::isinf(o.instrument.loadOhms));
  EXPECT_EQ(o.delayMs, 10);
  EXPECT_TRUE(o.noReply);
  EXPECT_TRUE(o.garbage);
  EXPECT_EQ(o.truncate, 3u);
  EXPECT_EQ(o.oversize, 99u);
  EXPECT_EQ(o.disconnectAfter, 7);
  EXPECT_EQ(o.firstLinkId, 0);
  EXPECT_TRUE(o.intrLongMark);
  EXPECT_EQ(o.intrAwaitReplyMs, 250);
  EXPECT_TRUE(o.verbose);
  EXPECT_TRUE(o.hislip);
  EXPECT_EQ(o.hislipPort, 4881);
  EXPECT_TRUE(o.hislipOverlap);
  EXPECT_EQ(o.tlsCert, "c.pem");
  EXPECT_EQ(o.tlsKey, "k.pem");
  EXPECT_TRUE(o.tlsMandatory);
  EXPECT_TRUE(o.tlsInitial);
  EXPECT_EQ(o.hislipCredentials, "users");
  EXPECT_TRUE(o.hislipAnonymous);
  EXPECT_TRUE(o.hislipInterrupt);
  EXPECT_EQ(o.hislipFatal, 5);
  // Parsed again from defaults: --hislip without a value takes port 4880, and with it --no-socket
  // is accepted.
  ASSERT_EQ(Parse({"--no-socket", "--hislip"}, o, error), ParseOutcome::kRun) << error;
  EXPECT_EQ(o.hislipPort, 4880);
  EXPECT_FALSE(o.socket);
  // A bare --vxi11 gives port 0, a bare --serial gives an empty link, and --load=short gives 0
  // ohms.
  ASSERT_EQ(Parse({"--vxi11", "--serial", "--load=short"}, o, error), ParseOutcome::kRun);
  EXPECT_EQ(o.vxi11Port, 0);
  EXPECT_TRUE(o.serialLink.empty());
  EXPECT_EQ(o.instrument.loadOhms, 0.0);
}

// --no-socket alone is refused, though together with --hislip it passes. The HiSLIP-only options
// are refused without --hislip, and --hislip-fatal=0 and a value on --hislip-interrupt are refused
// even with it.
TEST(SimOptions, Errors) {
  SimOptions o;
  std::string error;
  const std::vector<std::vector<std::string>> bad = {
      {"--port"},
      {"--port", "70000"},
      {"--port", "x"},
      {"--model", "HLX-1"},
      {"--load", "-1"},
      {"--load", "abc"},
      {"--portmapper", "x"},
      {"--delay", "-5"},
      {"--truncate", "0"},
      {"--no-reply=1"},
      {"--what"},
      {"--no-socket"},
      {"--first-link-id=-1"},
      {"--intr-long-mark=1"},
      {"--intr-await-reply=0"},
      {"--hislip=x"},
      {"--hislip=70000"},
      {"--hislip-overlap"},
      {"--tls-mandatory=1"},
      // The secure connection: only with HiSLIP, certificate and key together, and
      // authentication only inside it.
      {"--tls-cert=c.pem", "--tls-key=k.pem"},
      {"--hislip", "--tls-cert=c.pem"},
      {"--hislip", "--tls-key=k.pem"},
      {"--hislip", "--tls-mandatory"},
      {"--hislip", "--hislip-credentials=users"},
      {"--hislip", "--hislip-anonymous"},
      {"--hislip", "--hislip-credentials"},
      {"--hislip-fatal=2"},
      {"--hislip", "--hislip-fatal=0"},
      {"--hislip", "--hislip-interrupt=1"},
  };
  // Each case must return kError together with a non-empty message.
  for (const auto& args : bad) {
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(Parse(args, o, error), ParseOutcome::kError);
    EXPECT_FALSE(error.empty());
  }
  // Help and version are outcomes of their own, separate from kError.
  EXPECT_EQ(Parse({"--help"}, o, error), ParseOutcome::kHelp);
  EXPECT_EQ(Parse({"--version"}, o, error), ParseOutcome::kVersion);
}

}  // namespace
}  // namespace halvx::sim
