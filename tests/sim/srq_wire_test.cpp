// halvx-sim's interrupt channel judged by an independent decoder: tshark captures a loopback
// session (create_intr_chan, device_enable_srq, a service request) and must decode the
// device_intr_srq call, handle and all, with nothing malformed. Skips where tshark is missing or
// capturing is not allowed.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "intr_receiver.h"
#include "sim_process.h"
#include "support/loopback_capture.h"
#include "vxi11_client.h"

namespace halvx::sim::test {
namespace {

using halvx::testing::CountLines;
using halvx::testing::Executable;
using halvx::testing::LoopbackCapture;
using halvx::testing::Output;

TEST(SimSrqWire, TsharkDecodesTheInterruptCall) {
  if (!Executable("/usr/bin/tshark")) GTEST_SKIP() << "tshark is not installed";
  SimProcess sim({"--no-socket", "--vxi11", "--portmapper=none"}, {"vxi11"});
  ASSERT_TRUE(sim.Ready()) << sim.Output();
  IntrReceiver receiver;
  const std::string core = std::to_string(sim.Port("vxi11"));
  const std::string intr = std::to_string(receiver.Port());

  char dir[] = "/tmp/halvx-srq-wire-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/srq.pcapng";
  {
    LoopbackCapture capture(file, "tcp port " + core + " or tcp port " + intr);
    if (!capture.Capturing()) {
      rmdir(dir);
      GTEST_SKIP() << "capturing on the loopback interface is not allowed here: "
                   << capture.Messages();
    }
    Vxi11Client client(sim.Port("vxi11"));
    int lid = client.CreateLink("inst0").lid;
    ASSERT_EQ(client.CreateIntrChan(kLoopbackAddress, receiver.Port()), 0);
    ASSERT_EQ(client.EnableSrq(lid, true, "srq-wire"), 0);
    ASSERT_EQ(client.Write(lid, "*CLS;STAT:QUES:ENAB 1;*SRE 8;:SIM:TRIP OVP").error, 0);
    std::optional<IntrReceiver::Call> call = receiver.NextCall();
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->handle, "srq-wire");
    EXPECT_EQ(client.DestroyIntrChan(), 0);
    capture.Stop();
  }
  const std::string read =
      "tshark -r " + file + " -d tcp.port==" + core + ",rpc -d tcp.port==" + intr + ",rpc";
  const std::string bad =
      Output(read + " -Y '_ws.malformed || _ws.expert.severity >= \"error\"' 2>/dev/null");
  EXPECT_TRUE(bad.empty()) << bad;
  // create_link, create_intr_chan, device_enable_srq, device_write, destroy_intr_chan: each a
  // call and its reply.
  const std::string core11 = Output(read + " -Y vxi11_core -T fields -e rpc.procedure 2>/dev/null");
  EXPECT_EQ(CountLines(core11), 10) << core11;
  const std::string remote =
      Output(read +
             " -Y 'vxi11_core && rpc.msgtyp == 0 && rpc.procedure == 25' -T fields"
             " -e vxi11_core.host_addr -e vxi11_core.host_port -e vxi11_core.prog_num"
             " -e vxi11_core.prog_vers -e vxi11_core.prog_family 2>/dev/null");
  EXPECT_EQ(remote, "0x7f000001\t" + intr + "\t0x000607b1\t1\t0\n");
  // The one-way call: decoded as DEVICE_INTR's device_intr_srq, with its handle, and no reply.
  const std::string srq = Output(read +
                                 " -Y vxi11_intr -T fields -e rpc.msgtyp -e rpc.program"
                                 " -e rpc.procedure -e vxi11_intr.handle 2>/dev/null");
  EXPECT_EQ(srq, "0\t395185\t30\t7372712d77697265\n") << srq;  // "srq-wire"
  unlink(file.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace halvx::sim::test
