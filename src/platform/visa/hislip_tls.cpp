// The HiSLIP client's TLS handshake with OpenSSL: trust, host check, deadline, error codes.
#include "platform/visa/hislip_tls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/visa/visa_status.h"

namespace halvx::visa::hislip {
namespace {

// These deleters let the unique_ptrs free the context and the connection on every early return.
struct CtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
  void operator()(SSL* s) const { SSL_free(s); }
};

// The buffer is sized for in6_addr, so it holds either family. A literal address selects the IP
// check below, anything else the name check.
bool IsAddress(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The code and sentence for a certificate the verification refused.
HRESULT CertificateFailure(long verify, const std::string& host, std::string* detail) {
  // OpenSSL's reason text goes in parentheses after the sentence.
  const std::string why = X509_verify_cert_error_string(verify);
  HRESULT hr = VI_ERROR_SERVER_CERT;
  std::string what = "the instrument's certificate is refused";
  // Any code not listed keeps the generic VI_ERROR_SERVER_CERT.
  switch (verify) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      hr = VI_ERROR_SERVER_CERT_EXPIRED;
      what = "the instrument's certificate is outside its validity period";
      break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      hr = VI_ERROR_SERVER_CERT_INV_SUBJECT;
      what = "the instrument's certificate does not name '" + host + "'";
      break;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      hr = VI_ERROR_SERVER_CERT_UNTRUSTED;
      what = "the instrument's certificate is not issued by a trusted authority";
      break;
    default: break;
  }
  if (detail) *detail = what + " (" + why + ")";
  return hr;
}

}  // namespace

// The whole error queue is drained, and the entries are joined with "; ".
std::string TlsErrorText() {
  std::string text;
  while (const unsigned long e = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(e, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text;
}

HRESULT TlsConnect(int fd, const TlsSettings& settings, const std::string& host, const Deadline& deadline, SSL** out,
                   std::string* detail) {
  *out = nullptr;
  // Stale errors from earlier calls are dropped, so TlsErrorText reports only this handshake.
  ERR_clear_error();
  std::unique_ptr<SSL_CTX, CtxFree> ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) {
    if (detail) *detail = "TLS is not available: " + TlsErrorText();
    return VI_ERROR_SYSTEM_ERROR;
  }
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  // With no callback, an unverified certificate fails the handshake. The reason is then read back
  // from SSL_get_verify_result below.
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  const bool trusted = settings.caFile.empty()
                           ? SSL_CTX_set_default_verify_paths(ctx.get()) == 1
                           : SSL_CTX_load_verify_locations(ctx.get(), settings.caFile.c_str(), nullptr) == 1;
  if (!trusted) {
    if (detail)
      *detail = settings.caFile.empty() ? "the system's certificate store cannot be read: " + TlsErrorText()
                                        : "the CA file '" + settings.caFile + "' cannot be read: " + TlsErrorText();
    return VI_ERROR_INV_SETUP;
  }
  // SSL_new takes its own reference to the context, so freeing ctx on return does not end the
  // connection handed out.
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx.get()));
  if (!ssl || SSL_set_fd(ssl.get(), fd) != 1) {
    if (detail) *detail = "TLS set-up failed: " + TlsErrorText();
    return VI_ERROR_SYSTEM_ERROR;
  }
  // The certificate must name the host of the resource (its address when the resource gives one).
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
  // Partial wildcards such as "f*.example.com" are not accepted.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // An address is checked as an IP and is sent without SNI. A name is both verified and sent as
  // SNI.
  const bool named = IsAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1
                                     : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1 &&
                                           SSL_set_tlsext_host_name(ssl.get(), host.c_str()) == 1;
  if (!named) {
    if (detail) *detail = "the host '" + host + "' cannot be checked against a certificate";
    return VI_ERROR_INV_SETUP;
  }
  // The socket is non-blocking, so SSL_connect returns whenever it needs I/O. The loop then polls
  // in the direction it asked for and retries, and an EINTR from poll also just retries.
  while (true) {
    const int rc = SSL_connect(ssl.get());
    if (rc == 1) break;
    const int why = SSL_get_error(ssl.get(), rc);
    if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) {
      pollfd p{fd, static_cast<short>(why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
      const int n = ::poll(&p, 1, deadline.PollMs());
      if (n == 0) {
        if (detail) *detail = "the TLS handshake did not finish within the time-out";
        return VI_ERROR_TMO;
      }
      if (n < 0 && errno != EINTR) {
        if (detail) *detail = std::string("the TLS handshake failed: ") + std::strerror(errno);
        return VI_ERROR_IO;
      }
      continue;
    }
    // The certificate result is checked before the error queue, so refusals get their specific
    // VISA codes rather than VI_ERROR_IO.
    const long verify = SSL_get_verify_result(ssl.get());
    if (verify != X509_V_OK) {
      ERR_clear_error();
      return CertificateFailure(verify, host, detail);
    }
    const std::string text = TlsErrorText();
    // An empty queue after a failed handshake is reported as the peer closing.
    if (detail) *detail = "the TLS handshake failed: " + (text.empty() ? std::string("the peer closed") : text);
    return VI_ERROR_IO;
  }
  *out = ssl.release();
  return S_OK;
}

}  // namespace halvx::visa::hislip
