// halvx-sim's own minimal portmapper (on a free port here), spoken to by libtirpc over TCP and
// UDP, and the absence of any portmapper with --portmapper=none.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <rpc/rpc.h>
// after rpc.h, which it needs
#include <rpc/pmap_prot.h>

#include <string>

#include "sim/portmapper_client.h"
#include "sim_process.h"

namespace halvx::sim::test {
namespace {

// The VXI-11 core channel's program number, which the emulator registers at its vxi11 port.
constexpr u_long kCore = 0x0607AF;

// An XDR routine that encodes nothing, used as DUMP's void argument.
bool_t XdrNothing(XDR*, void*) { return TRUE; }

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// GETPORT through a libtirpc client of program 100000 version 2 at `port`.
long GetPort(std::uint16_t port, bool udp, u_long prog, u_long prot = IPPROTO_TCP,
             u_long vers = PMAPVERS, clnt_stat* status = nullptr, u_long progVers = 1) {
  // Returns -2 when no client can be created and -1 when the call fails (`status` tells why);
  // otherwise it returns the port, with 0 meaning that nothing is registered.
  sockaddr_in addr = Loopback(port);
  int sock = RPC_ANYSOCK;
  // For the UDP client this is the retry interval, while `timeout` below bounds the whole call.
  timeval wait{1, 0};
  CLIENT* c = udp ? clntudp_create(&addr, PMAPPROG, vers, wait, &sock)
                  : clnttcp_create(&addr, PMAPPROG, vers, &sock, 0, 0);
  if (c == nullptr) return -2;
  ::pmap map{prog, progVers, prot, 0};
  u_long result = 0;
  timeval timeout{5, 0};
  clnt_stat s = clnt_call(c, PMAPPROC_GETPORT, reinterpret_cast<xdrproc_t>(xdr_pmap),
                          reinterpret_cast<char*>(&map), reinterpret_cast<xdrproc_t>(xdr_u_long),
                          reinterpret_cast<char*>(&result), timeout);
  clnt_destroy(c);
  if (status) *status = s;
  return s == RPC_SUCCESS ? static_cast<long>(result) : -1;
}

TEST(SimPortmapper, OwnPortmapperAnswersGetPortOverTcpAndUdp) {
  SimProcess sim({"--no-socket", "--vxi11", "--portmapper=own", "--portmapper-port=0"},
                 {"portmapper", "vxi11"});
  ASSERT_TRUE(sim.Ready()) << sim.Output();
  std::uint16_t pm = sim.Port("portmapper");
  ASSERT_NE(pm, 0);
  // The portmapper line comes before the vxi11 line: registered before clients are told.
  EXPECT_LT(sim.Output().find("READY portmapper"), sim.Output().find("READY vxi11"));
  EXPECT_EQ(GetPort(pm, false, kCore), sim.Port("vxi11"));
  EXPECT_EQ(GetPort(pm, true, kCore), sim.Port("vxi11"));
  EXPECT_EQ(GetPort(pm, false, 0x0607B0), sim.Port("vxi11"));  // abort channel
  // Only TCP is registered for the core program.
  EXPECT_EQ(GetPort(pm, false, kCore, IPPROTO_UDP), 0);        // not over UDP
  EXPECT_EQ(GetPort(pm, false, 123456), 0);                    // unknown program
  // Program 100000 version 2 over TCP maps to the portmapper's own port.
  EXPECT_EQ(GetPort(pm, false, PMAPPROG, IPPROTO_TCP, PMAPVERS, nullptr, PMAPVERS), pm);
  clnt_stat status = RPC_SUCCESS;
  // Version 3 of program 100000 gives RPC_PROGVERSMISMATCH, so GetPort returns -1.
  EXPECT_EQ(GetPort(pm, false, kCore, IPPROTO_TCP, 3, &status), -1);  // rpcbind v3: not spoken
  EXPECT_EQ(status, RPC_PROGVERSMISMATCH);
}

TEST(SimPortmapper, SetUnsetAndDumpFromLoopback) {
  SimProcess sim({"--no-socket", "--vxi11", "--portmapper=own", "--portmapper-port=0"},
                 {"portmapper", "vxi11"});
  ASSERT_TRUE(sim.Ready());
  std::uint16_t pm = sim.Port("portmapper");
  sockaddr_in addr = Loopback(pm);
  int sock = RPC_ANYSOCK;
  CLIENT* c = clnttcp_create(&addr, PMAPPROG, PMAPVERS, &sock, 0, 0);
  ASSERT_NE(c, nullptr);
  timeval timeout{5, 0};
  // True only when the RPC succeeded and the server answered TRUE.
  auto call = [&](u_long proc, ::pmap m) {
    bool_t ok = FALSE;
    clnt_stat s =
        clnt_call(c, proc, reinterpret_cast<xdrproc_t>(xdr_pmap), reinterpret_cast<char*>(&m),
                  reinterpret_cast<xdrproc_t>(xdr_bool), reinterpret_cast<char*>(&ok), timeout);
    return s == RPC_SUCCESS && ok;
  };
  EXPECT_TRUE(call(PMAPPROC_SET, ::pmap{400001, 1, IPPROTO_TCP, 4242}));
  // A second SET for the same program, version and protocol at another port is refused while the
  // first mapping stands.
  EXPECT_FALSE(call(PMAPPROC_SET, ::pmap{400001, 1, IPPROTO_TCP, 4243}));  // taken
  EXPECT_EQ(GetPort(pm, false, 400001), 4242);
  pmaplist* list = nullptr;
  ASSERT_EQ(
      clnt_call(c, PMAPPROC_DUMP, reinterpret_cast<xdrproc_t>(XdrNothing), nullptr,
                reinterpret_cast<xdrproc_t>(xdr_pmaplist), reinterpret_cast<char*>(&list), timeout),
      RPC_SUCCESS);
  int entries = 0;
  bool sawCore = false;
  // The walk stops after 100 entries at most.
  for (pmaplist* p = list; p != nullptr && entries < 100; p = p->pml_next, ++entries) {
    sawCore = sawCore || p->pml_map.pm_prog == kCore;
  }
  EXPECT_TRUE(sawCore);
  EXPECT_GE(entries, 4);
  // Frees the list that libtirpc allocated while decoding the DUMP reply.
  clnt_freeres(c, reinterpret_cast<xdrproc_t>(xdr_pmaplist), reinterpret_cast<char*>(&list));
  // UNSET with protocol 0 and port 0 removes the mapping at any port.
  EXPECT_TRUE(call(PMAPPROC_UNSET, ::pmap{400001, 1, 0, 0}));
  EXPECT_EQ(GetPort(pm, false, 400001), 0);
  clnt_destroy(c);
}

TEST(SimPortmapper, UnsetWithAPortRemovesOnlyTheMappingAtThatPort) {
  // An emulator that stops names its own port, so a registration that replaced its own stays;
  // port 0 removes whatever is there, as clients expect.
  SimProcess sim({"--no-socket", "--vxi11", "--portmapper=own", "--portmapper-port=0"},
                 {"portmapper", "vxi11"});
  ASSERT_TRUE(sim.Ready());
  const std::string host = "127.0.0.1";
  const std::uint16_t pm = sim.Port("portmapper");
  struct Case {
    const char* what;
    std::uint32_t unsetPort;
    bool removed;
  };
  const Case cases[] = {
      {"another port", 4243, false},
      {"its port", 4242, true},
      {"port 0", 0, true},
  };
  // The SET fails when the mapping from the case before is still in place, so either outcome will
  // do. "another port" leaves 4242 in place, "its port" finds it taken and then removes it, and
  // "port 0" sets it anew and removes it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(PortmapperSet(host, pm, PmapMapping{400001, 1, IPPROTO_TCP, 4242}, 2000) ||
                GetPort(pm, false, 400001) == 4242);
    EXPECT_EQ(PortmapperUnset(host, pm, PmapMapping{400001, 1, IPPROTO_TCP, c.unsetPort}, 2000),
              c.removed);
    EXPECT_EQ(GetPort(pm, false, 400001), c.removed ? 0 : 4242);
  }
  // The portmapper's own mappings are not for removing.
  EXPECT_FALSE(PortmapperUnset(host, pm, PmapMapping{PMAPPROG, PMAPVERS, IPPROTO_TCP, 0}, 2000));
  EXPECT_EQ(GetPort(pm, false, PMAPPROG, IPPROTO_TCP, PMAPVERS, nullptr, PMAPVERS), pm);
}

TEST(SimPortmapper, NoneStartsNoPortmapper) {
  SimProcess sim({"--no-socket", "--vxi11", "--portmapper=none"}, {"vxi11"});
  ASSERT_TRUE(sim.Ready());
  EXPECT_FALSE(sim.Has("portmapper"));
  // With --portmapper=none, not even the word "portmapper" appears in the output.
  EXPECT_EQ(sim.Output().find("portmapper"), std::string::npos);
}

}  // namespace
}  // namespace halvx::sim::test
