// HiSLIP's secure connection against the emulator: TLS verified against a test CA made at run
// time, SASL PLAIN and ANONYMOUS, and each refusal with its own code (wrong host name, expired
// certificate, unknown CA, wrong credentials, an open credentials file, mandatory encryption
// with security off). The password never shows in an error text or in the I/O log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/visa/hislip_transport.h"
#include "platform/visa/io_log.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/visa_status.h"
#include "support/sim_process.h"

namespace halvx::visa {
namespace {

#ifdef HALVX_SIM_PATH

using hislip::HislipTransport;

// The password is distinctive enough that any find() hit in a log or error text means it leaked.
constexpr const char* kPassword = "Pw-7f3c-secret";

// The span views the string's bytes without copying them, so the string must outlive the call that
// uses the span.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The subshell lets one redirect silence every chained command. The result is true only when
// std::system reports exit status 0.
bool RunShell(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

// Streams the whole file into a string; the log test searches this text for the secret marker and
// the password.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// All tests in the suite share one temporary directory and three emulator processes, which are
// created once and torn down once.
class HislipSecure : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the directory name keeps concurrent test runs from sharing or deleting
    // each other's files.
    dir_ = new std::string(std::filesystem::temp_directory_path() / ("halvx-hislip-tls-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*dir_);
    const std::string d = *dir_;
    // A CA, a server certificate naming 127.0.0.1 only, an expired one, and a CA nobody used.
    ok_ = RunShell(
        "cd " + d +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=HxTestCA"
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj /CN=Other"
        " && openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr -subj /CN=halvx-sim"
        " && printf 'subjectAltName=IP:127.0.0.1\\n' > ext"
        " && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 "
        "-extfile ext"
        " && openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out expired.pem -days -1 "
        "-extfile ext");
    // The emulator's account list uses "user:password" lines, while the client's credential files
    // use "host user password" lines, where a line starting with # is a comment.
    std::ofstream(d + "/users") << "alice:" << kPassword << "\n";
    std::ofstream(d + "/creds") << "# host user password\n127.0.0.1 alice " << kPassword << "\n";
    std::ofstream(d + "/wrong") << "127.0.0.1 alice not-the-password\n";
    // This file has correct contents but gets mode 0644, so the client's refusal can only come
    // from the file being readable by others.
    std::ofstream(d + "/open") << "127.0.0.1 alice " << kPassword << "\n";
    ::chmod((d + "/creds").c_str(), 0600);
    ::chmod((d + "/wrong").c_str(), 0600);
    ::chmod((d + "/open").c_str(), 0644);
    // When openssl fails, no emulator is started and the pointers stay null; SetUp asserts ok_
    // before anything dereferences them. Deleting the null pointers in TearDownTestSuite does
    // nothing.
    if (!ok_) return;
    // This emulator offers TLS but does not require it, and it checks credentials against the
    // users file.
    optional_ = new halvx::testing::SimProcess(HALVX_SIM_PATH,
                                               {"--no-socket", "--hislip=0", "--tls-cert=" + d + "/srv.pem",
                                                "--tls-key=" + d + "/srv.key", "--hislip-credentials=" + d + "/users"},
                                               {"hislip"});
    // This emulator requires TLS and accepts anonymous sessions, with no user list.
    mandatory_ =
        new halvx::testing::SimProcess(HALVX_SIM_PATH,
                                       {"--no-socket", "--hislip=0", "--tls-cert=" + d + "/srv.pem",
                                        "--tls-key=" + d + "/srv.key", "--tls-mandatory", "--hislip-anonymous"},
                                       {"hislip"});
    // This emulator presents a certificate signed by the test CA but already expired, so only the
    // validity check can refuse it.
    expired_ = new halvx::testing::SimProcess(
        HALVX_SIM_PATH,
        {"--no-socket", "--hislip=0", "--tls-cert=" + d + "/expired.pem", "--tls-key=" + d + "/srv.key"}, {"hislip"});
  }
  // The emulators are deleted first, and the directory holding their certificate and key files is
  // removed after them.
  static void TearDownTestSuite() {
    delete optional_;
    delete mandatory_;
    delete expired_;
    std::filesystem::remove_all(*dir_);
    delete dir_;
  }
  void SetUp() override {
    ASSERT_TRUE(ok_) << "openssl could not make the test certificates";
    // Every test waits for the optional emulator's HiSLIP port to be ready; the other two
    // emulators are not checked here.
    ASSERT_FALSE(optional_->Ready("hislip").empty());
  }

  // Opens host:port of sim with the options; *detail holds the failure's text.
  static HRESULT Open(const halvx::testing::SimProcess* sim, const std::string& options,
                      std::unique_ptr<HislipTransport>* out, std::string* detail, const std::string& host = "127.0.0.1",
                      const std::string& id = "") {
    // The name uses the port the emulator actually listens on, and an id turns the host into
    // "id@host". EXPECT rather than ASSERT lets a bad name still reach Open, which reports its own
    // failure.
    ResourceName name;
    std::string error;
    const std::string prefix = id.empty() ? "" : id + "@";
    EXPECT_EQ(
        ParseResourceName("TCPIP::" + prefix + host + "::hislip0," + sim->Port("hislip") + "::INSTR", &name, &error),
        S_OK)
        << error;
    TransportOptions o;
    EXPECT_EQ(ParseTransportOptions(options, &o, &error), S_OK) << error;
    auto t = std::make_unique<HislipTransport>();
    IoSettings io;
    io.timeoutMs = 3000;
    t->SetIoSettings(io);
    const HRESULT hr = t->Open(name, o, 5000, false, detail);
    // out is set only on success, so a refused Open leaves the caller's pointer empty, as the
    // refusal table checks.
    if (SUCCEEDED(hr)) *out = std::move(t);
    return hr;
  }
  static std::string Ca() { return "HislipCaFile=" + *dir_ + "/ca.pem"; }
  static std::string File(const char* name) { return *dir_ + "/" + name; }

  // Sends text with the end flag set and does a single read of at most 512 bytes; n is reused for
  // the written and then the read count.
  static std::string Query(ITransport& t, std::string_view text) {
    std::size_t n = 0;
    std::string why;
    EXPECT_EQ(t.Write(Bytes(text), true, &n, &why), S_OK) << why;
    std::uint8_t buffer[512];
    unsigned reason = 0;
    EXPECT_EQ(t.Read(buffer, &n, &reason, &why), S_OK) << why;
    return std::string(reinterpret_cast<char*>(buffer), n);
  }

  // Static inline members let the suite-level setup and teardown own these objects across every
  // test in the fixture.
  static inline std::string* dir_ = nullptr;
  static inline bool ok_ = false;
  static inline halvx::testing::SimProcess* optional_ = nullptr;
  static inline halvx::testing::SimProcess* mandatory_ = nullptr;
  static inline halvx::testing::SimProcess* expired_ = nullptr;
};

TEST_F(HislipSecure, AuthenticatesWithStoredCredentialsAndKeepsThePasswordOutOfTheLog) {
  const std::string log = File("io.log");
  std::string error;
  ASSERT_EQ(SetIoLogFile(log, &error), S_OK) << error;
  std::unique_ptr<HislipTransport> t;
  std::string detail;
  ASSERT_EQ(Open(optional_, Ca() + ";HislipCredentials=" + File("creds"), &t, &detail), S_OK) << detail;
  EXPECT_TRUE(t->Encrypted());
  EXPECT_NE(Query(*t, "*IDN?\n").find(",HLX-1"), std::string::npos);
  t.reset();
  // The handler is reset and the transport destroyed before the file is read back, so the
  // authentication exchange is already in the log.
  SetIoLogHandler(nullptr, nullptr);
  const std::string text = ReadFile(log);
  // The marker counts the hidden SASL PLAIN message. It holds an empty authorisation id, a
  // separator, "alice" (5 bytes), a separator and the 14-byte password, which makes 21.
  EXPECT_NE(text.find("<secret, 21 bytes not shown>"), std::string::npos) << text;  // 0 alice 0 password
  EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
}

// The environment variables are cleared first, so neither a CA nor credentials from the
// environment can make the automatic mode choose TLS.
TEST_F(HislipSecure, AutoStaysPlainWithoutTrustOrCredentialsAndTheInstrumentRefusesData) {
  std::unique_ptr<HislipTransport> t;
  std::string detail;
  ::unsetenv("HALVX_HISLIP_CA_FILE");
  ::unsetenv("HALVX_HISLIP_CREDENTIALS");
  ASSERT_EQ(Open(optional_, "", &t, &detail), S_OK) << detail;
  EXPECT_FALSE(t->Encrypted());
  // This instrument wants authenticated sessions: the refusal is a clear permission error.
  std::size_t n = 0;
  // The write is accepted; the instrument's refusal only shows up when the reply is read.
  ASSERT_EQ(t->Write(Bytes("*IDN?\n"), true, &n, &detail), S_OK) << detail;
  std::uint8_t buffer[64];
  unsigned reason = 0;
  EXPECT_EQ(t->Read(buffer, &n, &reason, &detail), VI_ERROR_NPERMISSION) << detail;
}

TEST_F(HislipSecure, TheEnvironmentChoosesWhenTheOptionsSayNothing) {
  ::setenv("HALVX_HISLIP_SECURITY", "tls", 1);
  ::setenv("HALVX_HISLIP_CA_FILE", File("ca.pem").c_str(), 1);
  ::setenv("HALVX_HISLIP_CREDENTIALS", File("creds").c_str(), 1);
  std::unique_ptr<HislipTransport> t;
  std::string detail;
  // Both opens run before any assertion, and the variables are cleared first, so a failing ASSERT
  // cannot leave them set for later tests.
  const HRESULT hr = Open(optional_, "", &t, &detail);
  ::setenv("HALVX_HISLIP_SECURITY", "sometimes", 1);
  std::unique_ptr<HislipTransport> bad;
  std::string badDetail;
  // An unknown security value in the environment must fail with INV_SETUP and name the variable.
  const HRESULT badHr = Open(optional_, "", &bad, &badDetail);
  ::unsetenv("HALVX_HISLIP_SECURITY");
  ::unsetenv("HALVX_HISLIP_CA_FILE");
  ::unsetenv("HALVX_HISLIP_CREDENTIALS");
  ASSERT_EQ(hr, S_OK) << detail;
  EXPECT_TRUE(t->Encrypted());
  EXPECT_EQ(badHr, VI_ERROR_INV_SETUP);
  EXPECT_NE(badDetail.find("HALVX_HISLIP_SECURITY"), std::string::npos) << badDetail;
}

TEST_F(HislipSecure, MandatoryEncryptionGoesSecureAnonymouslyOrFailsWhenSecurityIsOff) {
  std::unique_ptr<HislipTransport> t;
  std::string detail;
  // With the CA but no credentials, the mandatory emulator still gets an encrypted session,
  // authenticated anonymously.
  ASSERT_EQ(Open(mandatory_, Ca(), &t, &detail), S_OK) << detail;
  EXPECT_TRUE(t->Encrypted());
  EXPECT_NE(Query(*t, "*IDN?\n").find(",HLX-1"), std::string::npos);
  std::string why;
  ASSERT_EQ(t->Clear(&why), S_OK) << why;
  std::uint8_t stb = 0;
  EXPECT_EQ(t->ReadStb(&stb, &why), S_OK) << why;
  std::unique_ptr<HislipTransport> plain;
  // Asking for plain security against an emulator that requires TLS fails with INV_PROT and a
  // "requires encryption" text.
  EXPECT_EQ(Open(mandatory_, "HislipSecurity=plain", &plain, &detail), VI_ERROR_INV_PROT);
  EXPECT_NE(detail.find("requires encryption"), std::string::npos) << detail;
}

TEST_F(HislipSecure, EndsAndReestablishesTheSecureConnectionOfAnOpenSession) {
  std::unique_ptr<HislipTransport> t;
  std::string detail;
  ASSERT_EQ(Open(optional_, Ca() + ";HislipCredentials=" + File("creds"), &t, &detail), S_OK) << detail;
  EXPECT_NE(Query(*t, "*IDN?\n").find(",HLX-1"), std::string::npos);
  // Encryption is turned off on the open session; ReadStb still succeeds afterwards, while data
  // queries are refused.
  ASSERT_EQ(t->SetEncryption(false, &detail), S_OK) << detail;
  EXPECT_FALSE(t->Encrypted());
  std::uint8_t stb = 0;
  EXPECT_EQ(t->ReadStb(&stb, &detail), S_OK) << detail;
  // Authentication ended with TLS: this instrument refuses data now.
  std::size_t n = 0;
  ASSERT_EQ(t->Write(Bytes("*IDN?\n"), true, &n, &detail), S_OK) << detail;
  std::uint8_t buffer[64];
  unsigned reason = 0;
  EXPECT_EQ(t->Read(buffer, &n, &reason, &detail), VI_ERROR_NPERMISSION) << detail;
  // The refused message was never processed, so the instrument is not idle until a clear.
  EXPECT_EQ(t->SetEncryption(true, &detail), VI_ERROR_RSRC_BUSY) << detail;
  ASSERT_EQ(t->Clear(&detail), S_OK) << detail;
  ASSERT_EQ(t->SetEncryption(true, &detail), S_OK) << detail;
  EXPECT_TRUE(t->Encrypted());
  EXPECT_NE(Query(*t, "*IDN?\n").find(",HLX-1"), std::string::npos);
  // Turning encryption on when it is already on succeeds without error.
  EXPECT_EQ(t->SetEncryption(true, &detail), S_OK) << "already on";

  std::unique_ptr<HislipTransport> m;
  ASSERT_EQ(Open(mandatory_, Ca(), &m, &detail), S_OK) << detail;
  // Against the mandatory emulator, switching encryption off is refused with NSUP_ATTR_STATE, and
  // the session keeps answering queries.
  EXPECT_EQ(m->SetEncryption(false, &detail), VI_ERROR_NSUP_ATTR_STATE);
  EXPECT_NE(Query(*m, "*IDN?\n").find(",HLX-1"), std::string::npos);
}

TEST_F(HislipSecure, EachRefusalHasItsOwnCodeAndNoPassword) {
  struct Case {
    const char* label;
    const halvx::testing::SimProcess* sim;
    std::string options;
    std::string host;
    std::string id;
    HRESULT status;
    const char* mentions;
  };
  const Case cases[] = {
      {"host name not in the certificate", optional_, Ca(), "localhost", "", VI_ERROR_SERVER_CERT_INV_SUBJECT,
       "does not name"},
      {"unknown CA", optional_, "HislipCaFile=" + File("other.pem"), "127.0.0.1", "", VI_ERROR_SERVER_CERT_UNTRUSTED,
       "trusted"},
      {"expired certificate", expired_, Ca(), "127.0.0.1", "", VI_ERROR_SERVER_CERT_EXPIRED, "validity"},
      {"wrong password", optional_, Ca() + ";HislipCredentials=" + File("wrong"), "127.0.0.1", "", VI_ERROR_NPERMISSION,
       "refused"},
      {"credentials file open to others", optional_, Ca() + ";HislipCredentials=" + File("open"), "127.0.0.1", "",
       VI_ERROR_NPERMISSION, "chmod 600"},
      {"no credentials for the id", optional_, Ca() + ";HislipCredentials=" + File("creds"), "127.0.0.1", "bob",
       VI_ERROR_NPERMISSION, "bob@127.0.0.1"},
      {"secure name with security off", optional_, "HislipSecurity=plain", "127.0.0.1", "alice", VI_ERROR_INV_PROT,
       "plain"},
      {"unreadable CA file", optional_, "HislipSecurity=tls;HislipCaFile=" + File("missing.pem"), "127.0.0.1", "",
       VI_ERROR_INV_SETUP, "missing.pem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<HislipTransport> t;
    std::string detail;
    EXPECT_EQ(Open(c.sim, c.options, &t, &detail, c.host, c.id), c.status) << detail;
    // A refused open must leave the pointer empty.
    EXPECT_FALSE(t);
    EXPECT_NE(detail.find(c.mentions), std::string::npos) << detail;
    EXPECT_EQ(detail.find(kPassword), std::string::npos) << detail;
  }
  // The emulator serves the next client as before: no refusal left it stuck.
  std::unique_ptr<HislipTransport> t;
  std::string detail;
  // One last good open confirms the emulator still serves clients after all the refusals.
  ASSERT_EQ(Open(optional_, Ca() + ";HislipCredentials=" + File("creds"), &t, &detail), S_OK) << detail;
}

#endif  // HALVX_SIM_PATH

}  // namespace
}  // namespace halvx::visa
