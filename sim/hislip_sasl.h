// Authentication of the HiSLIP secure connection: the user names and passwords the emulator
// accepts (read from a file, never from the command line), and the two SASL mechanisms it
// offers, PLAIN and ANONYMOUS.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace halvx::sim {

class SaslCredentials {
 public:
  // Lines "user:password" (the password may hold ':'); empty lines and lines starting with '#'
  // are skipped. nullptr and a message naming the line (never its password) on a bad file.
  static std::shared_ptr<const SaslCredentials> Load(const std::string& file, std::string* error);
  static std::shared_ptr<const SaslCredentials> Parse(std::string_view text, std::string* error);
  // Whether the pair is known; the comparison takes as long whatever the password.
  bool Check(std::string_view user, std::string_view password) const;
  std::size_t Count() const { return users_.size(); }

 private:
  std::map<std::string, std::string, std::less<>> users_;
};

// What one exchange of a mechanism came to.
struct SaslOutcome {
  enum Result { kSuccess, kFailure, kMalformed } result = kFailure;
  std::string identity;  // who authenticated (for the log)
  std::string text;      // why it failed or what is malformed
};

// PLAIN: "[authzid] NUL authcid NUL passwd"; an authorization id other than the user's own is
// refused.
SaslOutcome SaslPlain(std::string_view message, const SaslCredentials* credentials);
// ANONYMOUS: an optional trace (an e-mail address or a name), at most 255 bytes.
SaslOutcome SaslAnonymous(std::string_view trace);

}  // namespace halvx::sim
