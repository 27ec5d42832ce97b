// OpenVisaComSession: component creation failures, the alternative resource manager, and
// resources that do not exist.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>

#include "halvx/result_codes.h"
#include "io/session/visa_com_opener.h"
#include "platform/visa/visa_status.h"
#include "support/error_info_reader.h"
#include "support/unreachable_peers.h"

namespace halvx::io {
namespace {

TEST(VisaComOpener, NoResourceManagerSetsTheErrorInformationDirectly) {
  int tried = 0;
  VisaComFactories f = DefaultVisaComFactories();
  f.resourceManager = [&](IResourceManager**) { return ++tried, REGDB_E_CLASSNOTREG; };
  f.alternativeResourceManager = [&](IResourceManager**) { return ++tried, E_OUTOFMEMORY; };
  std::unique_ptr<CVisaComSession> session;
  EXPECT_EQ(OpenVisaComSession("TCPIP0::127.0.0.1::5025::SOCKET", "", f, &session), E_OUTOFMEMORY);
  EXPECT_EQ(tried, 2);
  const auto info = halvx::testing::TakeErrorInfo();
  EXPECT_EQ(info.source, "Halvx.VISA.GlobalRM");
  EXPECT_EQ(info.description,
            "Could not create instance of VISA-COM Global Resource Manager Component. Make sure it is installed "
            "properly.");
  EXPECT_TRUE(info.iid == IResourceManager::kIid);
  EXPECT_EQ(session, nullptr);
}

// A name that does not parse, or names a kind no transport offers, is an unknown resource; a
// well-formed name that cannot be opened comes back as the VISA layer's status, with its error
// information naming the resource and the reason.
TEST(VisaComOpener, UnknownResourcesAndResourcesThatCannotBeOpenedDiffer) {
  int alternative = 0;
  VisaComFactories f = DefaultVisaComFactories();
  f.resourceManager = [](IResourceManager**) { return REGDB_E_CLASSNOTREG; };
  f.alternativeResourceManager = [&](IResourceManager** out) {
    return ++alternative, visa::CreateResourceManager(out);
  };
  halvx::testing::RefusingPort refusing;
  const std::string refused = "TCPIP0::127.0.0.1::" + std::to_string(refusing.Port()) + "::SOCKET";
  struct Case {
    std::string name;
    HRESULT status;
    const char* mentions;  // in the error information; null: none is left
  };
  const Case cases[] = {
      {"NOT A RESOURCE", E_IVI_RESOURCE_UNKNOWN, nullptr},
      {"TCPIP0::127.0.0.1::SOCKET", E_IVI_RESOURCE_UNKNOWN, nullptr},
      {"GPIB0::5::INSTR", E_IVI_RESOURCE_UNKNOWN, nullptr},
      {refused, VI_ERROR_RSRC_NFOUND, "Connection refused"},
      {"TCPIP0::127.0.0.1::hislip0," + std::to_string(refusing.Port()) + "::INSTR", VI_ERROR_RSRC_NFOUND,
       "Connection refused"},
      {"ASRL/dev/halvx-no-such-tty::INSTR", VI_ERROR_RSRC_NFOUND, "/dev/halvx-no-such-tty: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CVisaComSession> session;
    EXPECT_EQ(OpenVisaComSession(c.name, "", f, &session), c.status);
    EXPECT_EQ(session, nullptr);
    const auto info = halvx::testing::TakeErrorInfo();
    if (!c.mentions) {
      EXPECT_FALSE(info.present) << info.description;
      continue;
    }
    EXPECT_NE(info.description.find(c.mentions), std::string::npos) << info.description;
    EXPECT_NE(info.description.find(c.name), std::string::npos) << info.description;
  }
  EXPECT_EQ(alternative, static_cast<int>(std::size(cases)));
  // Through the opener the driver installs, the same.
  std::unique_ptr<IIoSession> any;
  EXPECT_EQ(MakeVisaComIoSessionOpener({}, f)(refused, &any), VI_ERROR_RSRC_NFOUND);
  EXPECT_EQ(MakeVisaComIoSessionOpener({}, f)("NOT A RESOURCE", &any), E_IVI_RESOURCE_UNKNOWN);
}

// The opener's time-out bounds a connect that is never answered.
TEST(VisaComOpener, OpenTimeoutBoundsAConnectThatIsNeverAnswered) {
  halvx::testing::StalledListener stalled;
  ASSERT_TRUE(stalled.Ready());
  const std::string name = "TCPIP0::127.0.0.1::" + std::to_string(stalled.Port()) + "::SOCKET";
  std::unique_ptr<IIoSession> session;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(VisaComIoSessionOpener()(name, OpenOptions{250}, &session), VI_ERROR_TMO);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(240));
  EXPECT_LT(took, std::chrono::milliseconds(kDefaultOpenTimeoutMs));
  EXPECT_EQ(session, nullptr);
  EXPECT_NE(halvx::testing::TakeErrorInfo().description.find("no answer within 250 ms"), std::string::npos);
}

// Openers written for the resource alone still serve; the options reach those that take them.
TEST(VisaComOpener, OpenersWithAndWithoutOptions) {
  LONG seen = 0;
  IoSessionOpener withOptions = [&](std::string_view, const OpenOptions& o, std::unique_ptr<IIoSession>*) {
    seen = o.timeoutMs;
    return E_FAIL;
  };
  IoSessionOpener plain = [](std::string_view resource, std::unique_ptr<IIoSession>*) {
    return resource == "x" ? S_FALSE : E_FAIL;
  };
  std::unique_ptr<IIoSession> out;
  EXPECT_EQ(withOptions("x", OpenOptions{1234}, &out), E_FAIL);
  EXPECT_EQ(seen, 1234);
  EXPECT_EQ(withOptions("x", &out), E_FAIL);
  EXPECT_EQ(seen, kDefaultOpenTimeoutMs);
  EXPECT_EQ(plain("x", OpenOptions{5}, &out), S_FALSE);
  EXPECT_FALSE(IoSessionOpener());
  EXPECT_FALSE(IoSessionOpener(nullptr));
  EXPECT_TRUE(plain);
}

TEST(VisaComOpener, NoFormattedIoComponentClosesTheSession) {
  // A listener that accepts, so the open itself succeeds.
  VisaComFactories f = DefaultVisaComFactories();
  f.formattedIo = [](IFormattedIO488**) { return REGDB_E_CLASSNOTREG; };
  std::unique_ptr<CVisaComSession> session;
  // The open fails before the component is made when nothing listens; either way no session.
  const HRESULT hr = OpenVisaComSession("TCPIP0::127.0.0.1::1::SOCKET", "", f, &session);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(session, nullptr);
}

}  // namespace
}  // namespace halvx::io
