// HiSLIP security settings as a session resolves them (options, then environment), the
// credentials file, and the two SASL mechanisms the client speaks (PLAIN and ANONYMOUS).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "halvx/com/hresult.h"
#include "platform/visa/transport.h"

namespace halvx::visa::hislip {

struct SecuritySettings {
  HislipSecurity security = HislipSecurity::kAuto;
  std::string caFile;
  std::string credentialsFile;
};

// The option string's settings, completed from HALVX_HISLIP_SECURITY (auto|plain|tls),
// HALVX_HISLIP_CA_FILE and HALVX_HISLIP_CREDENTIALS. A bad environment value is VI_ERROR_INV_SETUP.
[[nodiscard]] HRESULT ResolveSecurity(const HislipOptions& options, SecuritySettings* out, std::string* detail);

// A user name and password, wiped when they go.
struct Credentials {
  std::string user;
  std::string password;
  Credentials() = default;
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  ~Credentials();
};

// Looks host up in the credentials file (lines "host user password"; '#' starts a comment):
// the line for host whose user is id, or the first line for host when id is empty. The file
// must belong to the caller and be closed to group and others (VI_ERROR_NPERMISSION otherwise);
// an unreadable or malformed file is VI_ERROR_INV_SETUP. No text of the file reaches *detail
// but its path and line number. *found tells whether a line matched.
[[nodiscard]] HRESULT LookUpCredentials(const std::string& path, std::string_view host, std::string_view id,
                                        Credentials* out, bool* found, std::string* detail);

// SASL PLAIN's initial response: an empty authorization id, NUL, user, NUL, password. The
// caller wipes it after use.
std::vector<std::uint8_t> SaslPlainResponse(const Credentials& credentials);
// SASL ANONYMOUS's trace.
std::vector<std::uint8_t> SaslAnonymousResponse();

// Whether a space-separated mechanism list names mechanism.
bool OffersMechanism(std::string_view list, std::string_view mechanism);

// Overwrites bytes so that a secret does not linger in freed memory.
void Wipe(void* data, std::size_t size);

}  // namespace halvx::visa::hislip
