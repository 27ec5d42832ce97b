// The real halvx-sim process over its raw socket on loopback: READY line, clients, bad input,
// fault injection from the control interface and the command line, and a clean stop on signals.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "sim_process.h"

namespace halvx::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so changes to the wall clock cannot shorten or stretch a measured delay;
// the count is truncated to whole milliseconds.
long MsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(SimSocket, ReadyLineNamesLoopbackAndAFreePort) {
  // Port 0 lets the system pick a free port; the READY line reports the one actually bound, which
  // Port then parses.
  SimProcess sim({"--port", "0", "--model", "HLX-150"});
  ASSERT_TRUE(sim.Ready()) << sim.Output();
  EXPECT_TRUE(std::regex_match(sim.Where("socket"), std::regex("127\\.0\\.0\\.1:[0-9]+")))
      << sim.Where("socket");
  EXPECT_NE(sim.Port("socket"), 0);
  LineClient c(sim.Port("socket"));
  ASSERT_TRUE(c.Connected());
  // value_or("") turns a time-out into an empty string, so substr gives "" and the check fails
  // instead of touching an empty optional.
  EXPECT_EQ(c.Query("*IDN?").value_or("").substr(0, 16), "Tarnell,HLX-150,");
  // Zero means the process exited by itself after SIGTERM; Stop returns -1 only when it had to
  // kill it.
  EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST(SimSocket, IdentityAndLoadFromTheCommandLine) {
  // Both the "--opt=value" and the "--opt value" forms are used. Without --model the identity
  // names HLX-120.
  SimProcess sim({"--port=0", "--serial-number=XYZ-1", "--firmware", "9.9", "--load", "4"});
  ASSERT_TRUE(sim.Ready()) << sim.Output();
  LineClient c(sim.Port("socket"));
  EXPECT_EQ(c.Query("*IDN?"), "Tarnell,HLX-120,XYZ-1,9.9");
  c.Send("VOLT 12;CURR 1;:OUTP ON");
  // Traced: 12 V across 4 ohms would draw 3 A, above the 1 A limit, so the current is held at 1 A
  // and the voltage falls to 1 A × 4 ohms = 4 V. Replies come in query order, joined by ';'.
  EXPECT_EQ(c.Query("MEAS:CURR?;VOLT?"), "1;4");  // 4 ohms at 1 A: constant current
  EXPECT_EQ(c.Query("SIM:LOAD?"), "4");
}

TEST(SimSocket, ClientsInTurnAndAtOnceShareTheInstrument) {
  SimProcess sim({"--port", "0"});
  ASSERT_TRUE(sim.Ready());
  {
    LineClient a(sim.Port("socket"));
    a.Send("VOLT 5.5");
    EXPECT_EQ(a.Query("VOLT?"), "5.5");
  }
  LineClient b(sim.Port("socket"));
  LineClient c(sim.Port("socket"));
  EXPECT_EQ(b.Query("VOLT?"), "5.5");
  c.Send("VOLT 6");
  // Waiting for c's reply makes sure VOLT 6 has been handled before b asks again on its own
  // connection.
  EXPECT_EQ(c.Query("*OPC?"), "1");
  EXPECT_EQ(b.Query("VOLT?"), "6");
  // A reply goes to the client that asked, even with queries interleaved.
  b.Send("*IDN?");
  c.Send("VOLT?");
  EXPECT_EQ(c.ReadLine(), "6");
  EXPECT_EQ(b.ReadLine().value_or("").substr(0, 8), "Tarnell,");
}

TEST(SimSocket, CarriageReturnAndSplitMessagesAreHandled) {
  SimProcess sim({"--port", "0"});
  ASSERT_TRUE(sim.Ready());
  LineClient c(sim.Port("socket"));
  // The header is split across two writes with a pause between them, so the server most likely
  // sees it in two reads and must join them. The \r before the \n must be dropped as well.
  c.SendRaw("*ID");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  c.SendRaw("N?\r\nVOLT 3\nVOLT?\n");
  EXPECT_EQ(c.ReadLine().value_or("").substr(0, 8), "Tarnell,");
  EXPECT_EQ(c.ReadLine(), "3");
}

TEST(SimSocket, BadInputGivesScpiErrorsNeverACrash) {
  SimProcess sim({"--port", "0"});
  ASSERT_TRUE(sim.Ready());
  LineClient c(sim.Port("socket"));
  // Send adds the newline, so this is a single 100000-byte line.
  c.Send(std::string(100000, 'A'));  // overlong line
  EXPECT_EQ(c.Query("SYST:ERR?"), "-363,\"Input buffer overrun\"");
  // The length is given explicitly because the literal starts with a NUL byte, which would end a
  // plain C-string conversion at once. The ten bytes are the four high or zero bytes, "junk" and
  // two control bytes.
  c.SendRaw(std::string("\x00\xff\xfe\x80junk\x01\x02", 10) + "\n");
  EXPECT_EQ(c.Query("SYST:ERR?"), "-101,\"Invalid character\"");
  c.Send("NO:SUCH:HEADER 1");
  EXPECT_EQ(c.Query("SYST:ERR?"), "-113,\"Undefined header\"");
  c.Send("VOLT 1e999");
  EXPECT_EQ(c.Query("SYST:ERR?"), "-123,\"Exponent too large\"");
  EXPECT_EQ(c.Query("*ESR?"), "168");  // power on 128, command error 32, device error 8
  // Each of the four queued errors was read by one SYST:ERR? above, so the queue is now empty.
  EXPECT_EQ(c.Query("SYST:ERR?"), "0,\"No error\"");
  // Every byte value, in one message: still alive afterwards.
  std::string all;
  // All 255 byte values except the newline, so the whole set arrives as one message; Send adds the
  // only terminator.
  for (int b = 0; b < 256; ++b) {
    if (b != '\n') all.push_back(static_cast<char>(b));
  }
  c.Send(all);
  EXPECT_EQ(c.Query("*OPC?"), "1");
}

TEST(SimSocket, FaultsFromTheControlInterface) {
  SimProcess sim({"--port", "0"});
  ASSERT_TRUE(sim.Ready());
  LineClient c(sim.Port("socket"));

  // A delay of 300 ms, armed for one reply. The check below allows 20 ms of slack for timer
  // granularity.
  c.Send("SIM:FAULT:DEL 300,1");
  auto start = Clock::now();
  EXPECT_EQ(c.Query("*OPC?"), "1");
  EXPECT_GE(MsSince(start), 280);
  EXPECT_EQ(c.Query("SIM:FAULT?"), "\"NONE\"");  // the delay was for one reply

  c.Send("SIM:FAULT:NOR ON,1");
  // With a 300 ms time-out the query gives up while the suppressed reply never comes.
  EXPECT_EQ(c.Query("VOLT?", 300), std::nullopt);  // the client times out
  // If the suppressed reply had been sent late, this read would return it ("0") instead of "1".
  EXPECT_EQ(c.Query("*OPC?"), "1");                // nothing stale is left behind

  c.Send("SIM:FAULT:GARB ON,1");
  std::string junk = c.Query("VOLT?").value_or("");
  EXPECT_GE(junk.size(), 24u);
  EXPECT_NE(junk, "0");
  // The garbage fault was armed for one reply, so the next one is the real voltage, still 0.
  EXPECT_EQ(c.Query("VOLT?"), "0");

  c.Send("SIM:FAULT:TRUN 4,1");
  c.Send("*IDN?");
  // ReadAtLeast returns everything that arrived, including 100 ms after the first 4 bytes, so
  // equality also shows that nothing followed.
  EXPECT_EQ(c.ReadAtLeast(4, 5000), "Tarn");  // and no terminator ever comes

  c.Send("SIM:FAULT:OVER 5000,1");
  std::string big = c.Query("VOLT?").value_or("");
  EXPECT_EQ(big.size(), 5000u);
  // The padded reply starts with the real value, 0, followed by a comma.
  EXPECT_EQ(big.substr(0, 2), "0,");

  EXPECT_EQ(c.Query("SIM:FAULT?"), "\"NONE\"");
  // Once this is armed, the next message is still answered and the one after it closes the
  // connection.
  c.Send("SIM:FAULT:DISC 2,1");
  EXPECT_EQ(c.Query("*OPC?"), "1");
  c.Send("*OPC?");
  EXPECT_TRUE(c.ClosedByPeer(2000));
  LineClient again(sim.Port("socket"));
  EXPECT_EQ(again.Query("*OPC?"), "1");  // the disconnect was counted once
}

TEST(SimSocket, ControlMessagesAreExemptFromFaults) {
  // --no-reply arms the fault from the command line; the SIM: queries below must still be
  // answered.
  SimProcess sim({"--port", "0", "--no-reply"});
  ASSERT_TRUE(sim.Ready());
  LineClient c(sim.Port("socket"));
  EXPECT_EQ(c.Query("*IDN?", 300), std::nullopt);
  EXPECT_EQ(c.Query("SIM:FAULT?"), "\"NOREPLY\"");
  c.Send("SIM:FAULT:CLE");
  EXPECT_EQ(c.Query("*OPC?"), "1");
}

struct CommandLineFault {
  const char* label;
  std::vector<std::string> args;
};

TEST(SimSocket, FaultsFromTheCommandLine) {
  {
    // Each block starts its own process, so faults from the command line never overlap, and
    // leaving the block stops it.
    SimProcess sim({"--port", "0", "--delay", "250"});
    ASSERT_TRUE(sim.Ready());
    LineClient c(sim.Port("socket"));
    auto start = Clock::now();
    EXPECT_EQ(c.Query("*OPC?"), "1");
    EXPECT_GE(MsSince(start), 230);
  }
  {
    SimProcess sim({"--port", "0", "--garbage"});
    ASSERT_TRUE(sim.Ready());
    LineClient c(sim.Port("socket"));
    EXPECT_NE(c.Query("*OPC?"), "1");
  }
  {
    SimProcess sim({"--port", "0", "--truncate", "3"});
    ASSERT_TRUE(sim.Ready());
    LineClient c(sim.Port("socket"));
    c.Send("*IDN?");
    // Three bytes of the identity and no terminator.
    EXPECT_EQ(c.ReadAtLeast(3, 5000), "Tar");
  }
  {
    SimProcess sim({"--port", "0", "--oversize=2000"});
    ASSERT_TRUE(sim.Ready());
    LineClient c(sim.Port("socket"));
    // The reply line is padded to 2000 bytes, not counting its newline.
    EXPECT_EQ(c.Query("*OPC?").value_or("").size(), 2000u);
  }
  {
    SimProcess sim({"--port", "0", "--disconnect-after", "1"});
    ASSERT_TRUE(sim.Ready());
    LineClient c(sim.Port("socket"));
    c.Send("*OPC?");
    EXPECT_TRUE(c.ClosedByPeer(2000));
    LineClient d(sim.Port("socket"));
    d.Send("*OPC?");
    // The new connection is closed too, so this fault is not used up by its first hit.
    EXPECT_TRUE(d.ClosedByPeer(2000));  // for the whole run
  }
}

TEST(SimSocket, SigintAndSigtermStopCleanlyEvenMidReply) {
  {
    SimProcess sim({"--port", "0"});
    ASSERT_TRUE(sim.Ready());
    LineClient c(sim.Port("socket"));
    EXPECT_EQ(c.Query("*OPC?"), "1");
    EXPECT_EQ(sim.Stop(SIGINT, 5000), 0);
    // The stopped server has closed the open connection.
    EXPECT_TRUE(c.ClosedByPeer(1000));
  }
  {
    // The reply is held back for a minute, and a command arrives only in part; stopping must not
    // wait for either.
    SimProcess sim({"--port", "0", "--delay", "60000"});
    ASSERT_TRUE(sim.Ready());
    LineClient c(sim.Port("socket"));
    c.Send("*IDN?");    // the reply waits a minute
    c.SendRaw("VOLT");  // and a message is half sent
    // Gives the server time to read the partial bytes before the signal arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto start = Clock::now();
    EXPECT_EQ(sim.Stop(SIGTERM, 5000), 0);
    EXPECT_LT(MsSince(start), 3000);
  }
}

TEST(SimSocket, BusyPortIsAnErrorWithoutReadyLine) {
  SimProcess first({"--port", "0"});
  ASSERT_TRUE(first.Ready());
  // The port is already held by the first process, so binding fails: exit status 1 and no READY
  // line.
  auto [status, out] = RunSimToEnd({"--port", std::to_string(first.Port("socket"))});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.find("READY"), std::string::npos);
}

TEST(SimCommandLine, HelpDocumentsEveryOption) {
  auto [status, out] = RunSimToEnd({"--help"});
  EXPECT_EQ(status, 0);
  // Each name is looked for as a plain substring anywhere in the help text.
  for (const char* option : {"--model",
                             "--bind",
                             "--port",
                             "--no-socket",
                             "--vxi11",
                             "--portmapper",
                             "--portmapper-port",
                             "--serial",
                             "--serial-number",
                             "--firmware",
                             "--load",
                             "--delay",
                             "--no-reply",
                             "--garbage",
                             "--truncate",
                             "--oversize",
                             "--disconnect-after",
                             "--verbose",
                             "--first-link-id",
                             "--intr-long-mark",
                             "--intr-await-reply",
                             "--hislip",
                             "--hislip-overlap",
                             "--tls-cert",
                             "--tls-key",
                             "--tls-mandatory",
                             "--tls-initial",
                             "--hislip-credentials",
                             "--hislip-anonymous",
                             "--hislip-interrupt",
                             "--hislip-fatal",
                             "--help",
                             "--version",
                             "HLX-110",
                             "HLX-160",
                             "READY"}) {
    EXPECT_NE(out.find(option), std::string::npos) << option;
  }
  // Usage errors exit with 2: an unknown option, an unknown model, and --no-socket with no other
  // transport.
  EXPECT_EQ(RunSimToEnd({"--bogus"}).first, 2);
  EXPECT_EQ(RunSimToEnd({"--model", "HLX-999"}).first, 2);
  EXPECT_EQ(RunSimToEnd({"--no-socket"}).first, 2);
}

}  // namespace
}  // namespace halvx::sim::test
