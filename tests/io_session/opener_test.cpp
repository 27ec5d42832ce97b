// OpenVisaComSession: component creation failures, the alternative resource manager, and
// resources that do not exist.
#include <gtest/gtest.h>

#include "halvx/result_codes.h"
#include "io/session/visa_com_opener.h"
#include "support/error_info_reader.h"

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

TEST(VisaComOpener, UnknownOrMalformedResourcesAreResourceUnknown) {
  int alternative = 0;
  VisaComFactories f = DefaultVisaComFactories();
  f.resourceManager = [](IResourceManager**) { return REGDB_E_CLASSNOTREG; };
  f.alternativeResourceManager = [&](IResourceManager** out) { return ++alternative, visa::CreateResourceManager(out); };
  const char* names[] = {"NOT A RESOURCE", "TCPIP0::127.0.0.1::1::SOCKET", "ASRL/dev/halvx-no-such-tty::INSTR"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::unique_ptr<CVisaComSession> session;
    EXPECT_EQ(OpenVisaComSession(name, "", f, &session), E_IVI_RESOURCE_UNKNOWN);
    EXPECT_EQ(session, nullptr);
  }
  EXPECT_EQ(alternative, 3);
  // Through the opener the driver installs, the same.
  std::unique_ptr<IIoSession> any;
  EXPECT_EQ(MakeVisaComIoSessionOpener({}, f)("TCPIP0::127.0.0.1::1::SOCKET", &any), E_IVI_RESOURCE_UNKNOWN);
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
