// Our VXI-11 client's wire format judged by an independent decoder: a loopback session with
// halvx-sim captured by tshark, which must find every call and reply well-formed. Skips where
// tshark is missing or capturing is not allowed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/loopback_capture.h"
#include "support/sim_process.h"
#include "test_peers.h"

extern char** environ;

namespace halvx::visa {
namespace {

#ifdef HALVX_SIM_PATH

using halvx::testing::CountLines;
using halvx::testing::Executable;
using halvx::testing::LoopbackCapture;
using halvx::testing::Output;

TEST(Vxi11Wire, TsharkFindsEveryCallAndReplyWellFormed) {
  if (!Executable("/usr/bin/tshark")) GTEST_SKIP() << "tshark is not installed";
  // The simulator reports the ports it actually bound; the capture filter and the client's
  // PortmapperPort option both use those reported numbers, not fixed ones.
  halvx::testing::SimProcess sim(HALVX_SIM_PATH, {"--no-socket", "--vxi11", "--portmapper=own", "--portmapper-port=0"},
                                 {"portmapper", "vxi11"});
  const std::string portmapper = sim.Port("portmapper"), core = sim.Port("vxi11");
  ASSERT_FALSE(core.empty()) << "halvx-sim did not report its VXI-11 server";

  // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array rather
  // than a string literal.
  char dir[] = "/tmp/halvx-vxi11-wire-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/session.pcapng";
  int calls = 0;
  {
    // The capture lives in this inner block so it is stopped and gone before tshark reads the file
    // below.
    LoopbackCapture capture(file, "tcp port " + portmapper + " or tcp port " + core);
    if (!capture.Capturing()) {
      ::rmdir(dir);
      GTEST_SKIP() << "capturing on the loopback interface is not allowed here: " << capture.Messages();
    }
    ComPtr<IMessage> m;
    // PortmapperPort sends the client's GETPORT to the simulator's own portmapper.
    ASSERT_EQ(testing::OpenMessage("TCPIP0::127.0.0.1::inst0::INSTR", &m, "PortmapperPort=" + portmapper), S_OK);
    std::string reply;
    ASSERT_EQ(testing::WriteText(m.Get(), "*IDN?\n"), S_OK);
    ASSERT_EQ(testing::ReadText(m.Get(), 256, &reply), S_OK);
    EXPECT_NE(reply.find("HLX"), std::string::npos);
    SHORT stb = 0;
    EXPECT_EQ(m->ReadSTB(&stb), S_OK);
    EXPECT_EQ(m->Clear(), S_OK);
    EXPECT_EQ(m->LockRsrc(VI_EXCLUSIVE_LOCK, 1000, nullptr, nullptr), S_OK);
    EXPECT_EQ(m->UnlockRsrc(), S_OK);
    EXPECT_EQ(m->Close(), S_OK);
    // GETPORT, then create_link, write, read, readstb, clear, lock, unlock and destroy_link.
    calls = 9;
    capture.Stop();
  }
  // Neither port is one tshark decodes as ONC RPC by default, so each -d forces that decoding.
  const std::string read = "tshark -r " + file + " -d tcp.port==" + core + ",rpc -d tcp.port==" + portmapper + ",rpc";
  // Any packet tshark flags as malformed or with error-level expert info prints a line, and the
  // whole output becomes the failure message.
  const std::string bad = Output(read + " -Y '_ws.malformed || _ws.expert.severity >= \"error\"' 2>/dev/null");
  EXPECT_TRUE(bad.empty()) << bad;
  // In ONC RPC, msgtyp 0 is a call, and msgtyp 1 with replystat 0 is an accepted reply.
  const std::string rpcCalls =
      Output(read + " -Y 'rpc.msgtyp == 0' -T fields -e rpc.program -e rpc.procedure 2>/dev/null");
  const std::string rpcReplies =
      Output(read + " -Y 'rpc.msgtyp == 1 && rpc.replystat == 0' -T fields -e rpc.xid 2>/dev/null");
  EXPECT_EQ(CountLines(rpcCalls), calls) << rpcCalls;
  EXPECT_EQ(CountLines(rpcReplies), calls) << rpcReplies;
  const std::string core11 = Output(read + " -Y vxi11_core -T fields -e rpc.procedure 2>/dev/null");
  // The vxi11_core filter matches calls and replies alike, so the 8 core calls (9 minus GETPORT)
  // give 2 * 8 = 16 lines.
  EXPECT_EQ(CountLines(core11), 2 * (calls - 1)) << core11;
  ::unlink(file.c_str());
  ::rmdir(dir);
}

#endif

}  // namespace
}  // namespace halvx::visa
