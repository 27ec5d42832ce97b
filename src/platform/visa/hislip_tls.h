// TLS for HiSLIP's secure connection: the client's settings, the handshake over a connected
// non-blocking socket within a deadline, and the failures mapped to VISA's certificate codes.
#pragma once

#include <string>

#include "halvx/com/hresult.h"
#include "platform/visa/transport.h"

typedef struct ssl_st SSL;

namespace halvx::visa::hislip {

struct TlsSettings {
  // PEM file of the certificate authorities to trust; empty: the system's store.
  std::string caFile;
};

// Runs the client handshake on fd (the server's certificate checked against the trusted
// authorities and against host: its name, or its address when host is one). On success *ssl
// is the connection. Failures: VI_ERROR_SERVER_CERT_EXPIRED, _UNTRUSTED, _INV_SUBJECT,
// VI_ERROR_SERVER_CERT (another certificate fault), VI_ERROR_TMO, VI_ERROR_INV_SETUP (an
// unreadable CA file) or VI_ERROR_IO, each with a sentence.
[[nodiscard]] HRESULT TlsConnect(int fd, const TlsSettings& settings, const std::string& host, const Deadline& deadline,
                                 SSL** ssl, std::string* detail);

// The text of OpenSSL's queued errors, emptied ("" when none).
std::string TlsErrorText();

}  // namespace halvx::visa::hislip
