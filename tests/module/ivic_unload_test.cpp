// An IVI-C session's driver object counts in the module's lock count like any other object.
#include <gtest/gtest.h>

#include "halvx.h"
#include "halvx/module.h"

namespace {

TEST(IvicUnload, CanUnloadNowIsFalseWhileASessionIsOpen) {
  ASSERT_EQ(DllCanUnloadNow(), S_OK);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ViSession vi = VI_NULL;
    ASSERT_EQ(halvx_InitWithOptions("TCPIP0::127.0.0.1::5025::SOCKET", VI_FALSE, VI_FALSE, "Simulate=true", &vi),
              VI_SUCCESS);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the session's driver object is alive";
    ASSERT_EQ(halvx_close(vi), VI_SUCCESS);
    EXPECT_EQ(DllCanUnloadNow(), S_OK) << "halvx_close released it";
  }
}

}  // namespace
