// The universal addresses rpcbind reports, split into address and port, and the ones that are
// not IPv4 addresses refused rather than misread.
#include <gtest/gtest.h>

#include "sim/portmapper_client.h"

namespace halvx::sim::test {
namespace {

TEST(UniversalAddress, SplitsIpv4AndRefusesTheRest) {
  struct Case {
    const char* uaddr;
    const char* address;  // nullptr: refused
    std::uint16_t port;
  };
  const Case cases[] = {
      {"127.0.0.2.143.169", "127.0.0.2", 36777},
      {"0.0.0.0.0.111", "0.0.0.0", 111},
      {"255.255.255.255.255.255", "255.255.255.255", 65535},
      {"", nullptr, 0},
      {"127.0.0.1.0", nullptr, 0},        // five fields
      {"127.0.0.1.0.111.1", nullptr, 0},  // seven
      {"127.0.0.256.0.111", nullptr, 0},  // a field above 255
      {"127.0.0.1.0.111.", nullptr, 0},   // trailing dot
      {"127..0.1.0.111", nullptr, 0},     // empty field
      {"-1.0.0.1.0.111", nullptr, 0},
      {"127.0.0.1.0.1x", nullptr, 0},
      {"::1.0.111", nullptr, 0},          // IPv6
      {"/run/rpcbind.sock", nullptr, 0},  // a local (AF_UNIX) registration
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uaddr);
    auto e = ParseUniversalAddress(c.uaddr);
    if (c.address == nullptr) {
      EXPECT_FALSE(e.has_value()) << e->address << ":" << e->port;
      continue;
    }
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->address, c.address);
    EXPECT_EQ(e->port, c.port);
  }
}

}  // namespace
}  // namespace halvx::sim::test
