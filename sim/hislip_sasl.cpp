// The emulator's credentials file and its SASL PLAIN and ANONYMOUS mechanisms.
#include "sim/hislip_sasl.h"

#include <fstream>
#include <sstream>

namespace halvx::sim {
namespace {

// User names, passwords and traces: 1 to 255 bytes, no NUL.
constexpr std::size_t kMaxField = 255;

bool ValidField(std::string_view s) {
  return !s.empty() && s.size() <= kMaxField && s.find('\0') == std::string_view::npos;
}

}  // namespace

// Reads the whole file and hands it to Parse; error must point to a string, as every failure
// writes it, and parse messages get the file name in front.
std::shared_ptr<const SaslCredentials> SaslCredentials::Load(const std::string& file,
                                                             std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = "cannot read the credentials file " + file;
    return nullptr;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto credentials = Parse(text.str(), error);
  if (!credentials) *error = file + ": " + *error;
  return credentials;
}

std::shared_ptr<const SaslCredentials> SaslCredentials::Parse(std::string_view text,
                                                              std::string* error) {
  auto credentials = std::make_shared<SaslCredentials>();
  std::size_t number = 0;
  // The last line needs no newline: on npos the line is the rest of the text and text becomes
  // empty, ending the loop. number also counts skipped lines, so messages name the file's own
  // line.
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++number;
    // Strips one CR, so files with CRLF endings don't put it at the end of every password.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // Only the first colon splits: "bob:a:b" gives user "bob" and password "a:b".
    const std::size_t colon = line.find(':');
    const std::string where = "line " + std::to_string(number) + ": ";
    if (colon == std::string_view::npos) {
      *error = where + "not user:password";
      return nullptr;
    }
    std::string_view user = line.substr(0, colon);
    std::string_view password = line.substr(colon + 1);
    if (!ValidField(user) || !ValidField(password)) {
      *error = where + "the user name and the password each take 1 to 255 bytes, no NUL";
      return nullptr;
    }
    // A name already present makes emplace return false, and then the whole file is refused.
    if (!credentials->users_.emplace(user, password).second) {
      *error = where + "user " + std::string(user) + " is there twice";
      return nullptr;
    }
  }
  if (credentials->users_.empty()) {
    *error = "no user:password line";
    return nullptr;
  }
  return credentials;
}

bool SaslCredentials::Check(std::string_view user, std::string_view password) const {
  auto it = users_.find(user);
  // An unknown user is compared against an empty password, so the loop still walks the whole
  // offered password.
  const std::string& known = it == users_.end() ? std::string() : it->second;
  // Every byte of the offered password is compared, known user or not.
  unsigned char diff = known.size() == password.size() ? 0 : 1;
  for (std::size_t i = 0; i < password.size(); ++i) {
    // Past the end of the known password the offered bytes meet NUL. A length mismatch has already
    // set diff, so known "pw" against offered "pwx" starts at 1 and fails.
    const char k = i < known.size() ? known[i] : '\0';
    diff |= static_cast<unsigned char>(k ^ password[i]);
  }
  return it != users_.end() && diff == 0;
}

// "\0alice\0pw" has NULs at 0 and 6, giving an empty authzid, user "alice" and password "pw".
// Fewer or more than two NULs is malformed, which the caller answers by ending the session; a
// wrong password is only a failure.
SaslOutcome SaslPlain(std::string_view message, const SaslCredentials* credentials) {
  SaslOutcome out;
  const std::size_t first = message.find('\0');
  const std::size_t second =
      first == std::string_view::npos ? first : message.find('\0', first + 1);
  if (second == std::string_view::npos ||
      message.find('\0', second + 1) != std::string_view::npos) {
    out.result = SaslOutcome::kMalformed;
    out.text = "PLAIN takes authzid NUL user NUL password";
    return out;
  }
  std::string_view authzid = message.substr(0, first);
  std::string_view user = message.substr(first + 1, second - first - 1);
  std::string_view password = message.substr(second + 1);
  if (!ValidField(user) || !ValidField(password) || authzid.size() > kMaxField) {
    out.result = SaslOutcome::kMalformed;
    out.text = "PLAIN: the user name and the password each take 1 to 255 bytes";
    return out;
  }
  // Set before the checks below, so refusals are logged with the name offered.
  out.identity = std::string(user);
  if (!authzid.empty() && authzid != user) {
    out.text = "acting for another user is not allowed";
    return out;
  }
  if (credentials == nullptr || !credentials->Check(user, password)) {
    out.text = "wrong user name or password";
    return out;
  }
  out.result = SaslOutcome::kSuccess;
  return out;
}

// An empty trace is accepted and gives "anonymous"; "lab" gives "anonymous (lab)".
SaslOutcome SaslAnonymous(std::string_view trace) {
  SaslOutcome out;
  if (trace.size() > kMaxField || trace.find('\0') != std::string_view::npos) {
    out.result = SaslOutcome::kMalformed;
    out.text = "ANONYMOUS takes a trace of at most 255 bytes";
    return out;
  }
  out.result = SaslOutcome::kSuccess;
  out.identity = trace.empty() ? "anonymous" : "anonymous (" + std::string(trace) + ")";
  return out;
}

}  // namespace halvx::sim
