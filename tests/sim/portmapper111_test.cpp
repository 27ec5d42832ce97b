// halvx-sim and the well-known portmapper port 111, where VISA clients look: with rpcbind when
// it runs (the test starts one of its own when it can), else with halvx-sim's own portmapper.
// These tests hold the CTest resource lock "halvx_rpc_port_111".
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "sim/portmapper_client.h"
#include "sim_process.h"

namespace halvx::sim::test {
namespace {

constexpr std::uint32_t kCore = 0x0607AF;

// GETPORT the way VISA clients do it: libtirpc's pmap_getport against 127.0.0.1:111.
long ClientGetPort() {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return pmap_getport(&addr, kCore, 1, IPPROTO_TCP);
}

bool PortmapperOn111() { return PortmapperAnswers("127.0.0.1", 111, 1000); }

TEST(SimPort111, AutoRegistersWhereVisaClientsLook) {
  bool before = PortmapperOn111();
  if (!before && geteuid() != 0) {
    GTEST_SKIP() << "no portmapper on 127.0.0.1:111 and not root, so halvx-sim cannot run its "
                    "own there";
  }
  {
    SimProcess sim({"--no-socket", "--vxi11"}, {"vxi11"});
    ASSERT_TRUE(sim.Ready()) << sim.Output();
    EXPECT_EQ(sim.Has("portmapper"), !before) << sim.Output();
    EXPECT_EQ(ClientGetPort(), sim.Port("vxi11"));
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
  }
  // Gone afterwards: unregistered from rpcbind, or the portmapper itself has stopped.
  EXPECT_EQ(ClientGetPort(), 0);
}

TEST(SimPort111, ASecondEmulatorRegistersWithTheFirstOnesPortmapper) {
  if (!PortmapperOn111() && geteuid() != 0) GTEST_SKIP() << "port 111 unavailable (not root)";
  SimProcess first({"--no-socket", "--vxi11"}, {"vxi11"});
  ASSERT_TRUE(first.Ready());
  SimProcess second({"--no-socket", "--vxi11"}, {"vxi11"});
  ASSERT_TRUE(second.Ready());
  EXPECT_FALSE(second.Has("portmapper"));
  EXPECT_EQ(ClientGetPort(), second.Port("vxi11"));  // the latest one wins
  EXPECT_EQ(second.Stop(SIGTERM), 0);
  EXPECT_EQ(ClientGetPort(), 0);
  EXPECT_EQ(first.Stop(SIGTERM), 0);
}

TEST(SimPort111, RegistersWithRpcbindAndUnregistersAtTheStop) {
  if (PortmapperOn111()) {
    GTEST_SKIP() << "a portmapper already runs on port 111 (covered by the test above)";
  }
  if (geteuid() != 0) GTEST_SKIP() << "starting rpcbind needs root";
  OwnRpcbind rpcbind;
  if (rpcbind.Path().empty()) GTEST_SKIP() << "rpcbind is not installed";
  if (!rpcbind.Running()) GTEST_SKIP() << "could not start rpcbind (needs root)";
  SimProcess sim({"--no-socket", "--vxi11", "--portmapper=rpcbind"}, {"vxi11"});
  ASSERT_TRUE(sim.Ready()) << sim.Output();
  EXPECT_FALSE(sim.Has("portmapper"));
  EXPECT_EQ(ClientGetPort(), sim.Port("vxi11"));
  EXPECT_EQ(sim.Stop(SIGINT), 0);
  EXPECT_EQ(ClientGetPort(), 0);
}

}  // namespace
}  // namespace halvx::sim::test
