// The emulator's HiSLIP credentials file and its PLAIN and ANONYMOUS mechanisms: which files are
// taken, which exchanges succeed, fail or are malformed, and that no error names a password.
#include "sim/hislip_sasl.h"

#include <gtest/gtest.h>

#include <string>

namespace halvx::sim {
namespace {

using namespace std::string_literals;

TEST(SaslCredentials, FilesTakenAndRefused) {
  // One credentials file to parse and the expected verdict; text is a std::string so that NUL
  // bytes survive.
  struct Case {
    const char* label;
    std::string text;
    bool ok;
    const char* errorPart;  // what the message must say
  };
  // Accepted files show that CRLF line ends, blank lines, '#' comments and a missing final newline
  // are allowed. Only the first colon splits a line, so bob's password is "p:w:2".
  const Case cases[] = {
      {"two users, comments, CRLF", "# lab\r\nalice:pw1\r\n\nbob:p:w:2\n", true, ""},
      {"no newline at the end", "alice:pw", true, ""},
      {"no colon", "alice:pw\nbob\n", false, "line 2"},
      {"empty user", ":secretpw\n", false, "line 1"},
      {"empty password", "alice:\n", false, "line 1"},
      {"NUL in the password", "alice:a\0b\n"s, false, "line 1"},
      {"user twice", "alice:x\nalice:y\n", false, "twice"},
      {"nothing", "# only a comment\n\n", false, "no user"},
      {"overlong password", "alice:" + std::string(256, 'p') + "\n", false, "255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    auto credentials = SaslCredentials::Parse(c.text, &error);
    // Parse returns null exactly when the file is refused; the error is printed on failure.
    EXPECT_EQ(credentials != nullptr, c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
      // "secretpw" is the password in the empty-user case, and no refusal may echo it back.
      EXPECT_EQ(error.find("secretpw"), std::string::npos) << error;
    }
  }
  std::string error;
  // A missing file is refused by Load, and the error names the path that failed.
  EXPECT_EQ(SaslCredentials::Load("/nonexistent/users", &error), nullptr);
  EXPECT_NE(error.find("/nonexistent/users"), std::string::npos);
}

TEST(SaslPlain, Outcomes) {
  std::string error;
  auto credentials = SaslCredentials::Parse("alice:pw1\nbob:p:w:2\n", &error);
  ASSERT_TRUE(credentials) << error;
  // Two users are counted; the '#' and blank lines do not add users.
  EXPECT_EQ(credentials->Count(), 2u);
  struct Case {
    const char* label;
    std::string message;
    SaslOutcome::Result result;
  };
  // PLAIN messages are authzid, NUL, user, NUL, password. An empty authzid, or one equal to the
  // user, is accepted; any other authzid fails even with the right password.
  const Case cases[] = {
      {"good", "\0alice\0pw1"s, SaslOutcome::kSuccess},
      {"good, colons kept", "\0bob\0p:w:2"s, SaslOutcome::kSuccess},
      {"own authzid", "alice\0alice\0pw1"s, SaslOutcome::kSuccess},
      {"wrong password", "\0alice\0pw2"s, SaslOutcome::kFailure},
      {"password prefix", "\0alice\0pw"s, SaslOutcome::kFailure},
      {"password longer", "\0alice\0pw11"s, SaslOutcome::kFailure},
      {"unknown user", "\0carol\0pw1"s, SaslOutcome::kFailure},
      {"another's password", "\0bob\0pw1"s, SaslOutcome::kFailure},
      {"acting for another", "alice\0bob\0p:w:2"s, SaslOutcome::kFailure},
      {"user names are case-sensitive", "\0Alice\0pw1"s, SaslOutcome::kFailure},
      {"no separators", "alicepw1", SaslOutcome::kMalformed},
      {"one separator", "alice\0pw1"s, SaslOutcome::kMalformed},
      {"three separators", "\0alice\0pw1\0"s, SaslOutcome::kMalformed},
      {"empty user", "\0\0pw1"s, SaslOutcome::kMalformed},
      {"empty password", "\0alice\0"s, SaslOutcome::kMalformed},
      {"empty", "", SaslOutcome::kMalformed},
  };
  // Prefix and longer variants both fail, so the whole password is compared and not only its
  // start. A message that does not split into exactly three parts, or has an empty user or
  // password, is malformed rather than failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SaslOutcome out = SaslPlain(c.message, credentials.get());
    EXPECT_EQ(out.result, c.result) << out.text;
    // No outcome text may contain "pw1", which is alice's password.
    EXPECT_EQ(out.text.find("pw1"), std::string::npos);
  }
  // Without credentials a well-formed PLAIN message fails; it is not reported as malformed.
  EXPECT_EQ(SaslPlain("\0alice\0pw1"s, nullptr).result, SaslOutcome::kFailure);
}

TEST(SaslAnonymous, TraceIsOptionalAndBounded) {
  // The ANONYMOUS trace may be empty or up to 255 bytes; 256 bytes, or any NUL, makes it
  // malformed.
  EXPECT_EQ(SaslAnonymous("").result, SaslOutcome::kSuccess);
  EXPECT_EQ(SaslAnonymous("tester@example.org").result, SaslOutcome::kSuccess);
  EXPECT_EQ(SaslAnonymous(std::string(255, 't')).result, SaslOutcome::kSuccess);
  EXPECT_EQ(SaslAnonymous(std::string(256, 't')).result, SaslOutcome::kMalformed);
  EXPECT_EQ(SaslAnonymous("a\0b"s).result, SaslOutcome::kMalformed);
}

}  // namespace
}  // namespace halvx::sim
