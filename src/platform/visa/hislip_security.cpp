// HiSLIP security settings, the credentials file and the SASL PLAIN/ANONYMOUS messages.
#include "platform/visa/hislip_security.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/visa/visa_status.h"

namespace halvx::visa::hislip {
namespace {

// A credentials file is a few lines; anything larger is not one.
constexpr std::size_t kMaxCredentialsFile = 64 * 1024;

// Only ASCII letters are folded, and strings of different lengths never match: "TLS" and "tls"
// match, while "Tls " and "tls" do not.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The next field of line separated by spaces or tabs.
std::string_view NextField(std::string_view* line) {
  while (!line->empty() && (line->front() == ' ' || line->front() == '\t')) line->remove_prefix(1);
  // Leading spaces and tabs are skipped, and the field runs to the next blank or to the end. The
  // line keeps the blanks that follow the field, and the field is empty once only blanks remain.
  std::size_t end = 0;
  while (end < line->size() && (*line)[end] != ' ' && (*line)[end] != '\t') ++end;
  const std::string_view field = line->substr(0, end);
  line->remove_prefix(end);
  return field;
}

}  // namespace

// explicit_bzero is not removed by the optimizer even when the memory is freed right after. A null
// pointer or a zero size does nothing.
void Wipe(void* data, std::size_t size) {
  if (data && size) explicit_bzero(data, size);
}

// Only size() bytes of each string are overwritten, not any spare capacity.
Credentials::~Credentials() {
  Wipe(user.data(), user.size());
  Wipe(password.data(), password.size());
}

// Each field given in the options wins, and the environment fills only what is left unset. An
// unset or empty HALVX_HISLIP_SECURITY means auto, and the words are matched without regard to
// case.
HRESULT ResolveSecurity(const HislipOptions& options, SecuritySettings* out, std::string* detail) {
  out->security = options.security;
  out->caFile = options.caFile;
  out->credentialsFile = options.credentialsFile;
  if (out->security == HislipSecurity::kUnset) {
    const char* env = std::getenv("HALVX_HISLIP_SECURITY");
    const std::string_view value = env ? env : "";
    if (value.empty() || SameNoCase(value, "auto"))
      out->security = HislipSecurity::kAuto;
    else if (SameNoCase(value, "plain"))
      out->security = HislipSecurity::kPlain;
    else if (SameNoCase(value, "tls"))
      out->security = HislipSecurity::kTls;
    else {
      if (detail) *detail = "HALVX_HISLIP_SECURITY is '" + std::string(value) + "' (expected auto, plain or tls)";
      return VI_ERROR_INV_SETUP;
    }
  }
  if (out->caFile.empty())
    if (const char* env = std::getenv("HALVX_HISLIP_CA_FILE")) out->caFile = env;
  if (out->credentialsFile.empty())
    if (const char* env = std::getenv("HALVX_HISLIP_CREDENTIALS")) out->credentialsFile = env;
  return S_OK;
}

HRESULT LookUpCredentials(const std::string& path, std::string_view host, std::string_view id, Credentials* out,
                          bool* found, std::string* detail) {
  *found = false;
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and O_CLOEXEC
  // keeps the descriptor out of child processes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (detail) *detail = "the credentials file '" + path + "' cannot be opened: " + std::strerror(errno);
    return VI_ERROR_INV_SETUP;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (detail) *detail = "the credentials file '" + path + "' is not a regular file";
    return VI_ERROR_INV_SETUP;
  }
  // Passwords that others may read are no secret: refuse rather than use them.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    if (detail)
      *detail = "the credentials file '" + path + "' must belong to this user and be closed to group and others " +
                "(chmod 600)";
    return VI_ERROR_NPERMISSION;
  }
  std::string text;
  // The buffer is one byte longer than the stat size capped at the limit, so a file over the cap
  // can show itself. With st_size 70000 the buffer is 65537 bytes, all of them get read, and size
  // 65537 > 65536 reports "too large".
  text.resize(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), kMaxCredentialsFile) + 1);
  std::size_t size = 0;
  while (size < text.size()) {
    const ssize_t n = ::read(fd, text.data() + size, text.size() - size);
    // An interrupted read is retried, and end of file or an error ends the loop with what was read
    // so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  HRESULT hr = S_OK;
  if (size > kMaxCredentialsFile) {
    if (detail) *detail = "the credentials file '" + path + "' is too large";
    hr = VI_ERROR_INV_SETUP;
  }
  // A file that is too large leaves the view empty, so nothing is parsed, yet the buffer is still
  // wiped below.
  std::string_view rest(text.data(), SUCCEEDED(hr) ? size : 0);
  // The loop stops at the first matching line. lineNumber counts every line, blanks and comments
  // included, so the number in an error is the line in the file.
  for (int lineNumber = 1; !rest.empty() && !*found; ++lineNumber) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // Lines ending in CRLF are accepted.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view first = NextField(&line);
    if (first.empty() || first.front() == '#') continue;
    const std::string_view user = NextField(&line);
    const std::string_view password = NextField(&line);
    // A line must hold exactly three fields. A malformed line met before a match fails the whole
    // lookup, even when it names another host.
    if (user.empty() || password.empty() || !NextField(&line).empty()) {
      if (detail)
        *detail =
            "the credentials file '" + path + "' line " + std::to_string(lineNumber) + " is not 'host user password'";
      hr = VI_ERROR_INV_SETUP;
      break;
    }
    // The host is compared without regard to case, the user exactly, and an empty id takes the
    // first line for the host.
    if (!SameNoCase(first, host) || (!id.empty() && user != id)) continue;
    out->user = user;
    out->password = password;
    *found = true;
  }
  // The whole buffer is wiped, including the spare byte and any tail that was never read.
  Wipe(text.data(), text.size());
  // This keeps *found false whenever an error is returned.
  if (FAILED(hr)) *found = false;
  return hr;
}

// For user "u" and password "pw" the result is {0,'u',0,'p','w'}, 5 bytes. This matches the
// reserve, so no reallocation leaves a copy of the password behind.
std::vector<std::uint8_t> SaslPlainResponse(const Credentials& credentials) {
  std::vector<std::uint8_t> message;
  message.reserve(2 + credentials.user.size() + credentials.password.size());
  message.push_back(0);
  message.insert(message.end(), credentials.user.begin(), credentials.user.end());
  message.push_back(0);
  message.insert(message.end(), credentials.password.begin(), credentials.password.end());
  return message;
}

std::vector<std::uint8_t> SaslAnonymousResponse() {
  static constexpr std::string_view kTrace = "halvx";
  return {kTrace.begin(), kTrace.end()};
}

// Names are compared with case. The list "ANONYMOUS PLAIN" finds "PLAIN" at the second field, and
// the first empty field (trailing blanks) ends the search.
bool OffersMechanism(std::string_view list, std::string_view mechanism) {
  while (!list.empty()) {
    const std::string_view name = NextField(&list);
    if (!name.empty() && name == mechanism) return true;
    if (name.empty()) break;
  }
  return false;
}

}  // namespace halvx::visa::hislip
