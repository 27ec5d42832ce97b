// The HiSLIP secure connection of the client: AsyncStartTLS and TLS on the asynchronous
// channel, StartTLS and TLS on the synchronous one, then SASL (PLAIN with stored credentials,
// or ANONYMOUS). No password reaches a detail text or the I/O log.
#include "platform/visa/hislip_transport.h"

#include "platform/visa/hislip_tls.h"
#include "platform/visa/io_log.h"
#include "platform/visa/visa_status.h"

namespace halvx::visa::hislip {

HRESULT HislipTransport::StartSecure(const Deadline& deadline, std::string* detail) {
  // Both directions are idle right after initialization: nothing sent, nothing delivered.
  std::uint8_t received[4];
  EncodeU32(overlapped_ ? lastDeliveredId_ : lastSentId_, received);
  HX_RETURN_IF_FAILED(
      async_.Send(MakeHeader(Type::kAsyncStartTls, TakeRmt(), lastSentId_), received, deadline, detail));
  Header h;
  HX_RETURN_IF_FAILED(ReceiveReply(async_, Type::kAsyncStartTlsResponse, deadline, &h, &payload_, detail));
  if (h.control != kTlsSuccess) {
    if (detail)
      *detail = h.control == kTlsBusy
                    ? "the instrument is busy and cannot start TLS now"
                    : "the instrument cannot start TLS (AsyncStartTLSResponse " + std::to_string(h.control) + ")";
    return h.control == kTlsBusy ? VI_ERROR_RSRC_BUSY : VI_ERROR_INV_PROT;
  }
  TlsSettings tls{security_.caFile};
  HRESULT hr = async_.StartTls(tls, host_, deadline, detail);
  if (FAILED(hr)) {
    // The instrument learns why on the channel still in plain text.
    Abandon(static_cast<std::uint8_t>(Fatal::kSecureConnectionFailed), "the client refused the TLS handshake");
    return hr;
  }
  HX_RETURN_IF_FAILED(sync_.Send(MakeHeader(Type::kStartTls, 0, 0), {}, deadline, detail));
  hr = sync_.StartTls(tls, host_, deadline, detail);
  if (FAILED(hr)) {
    Disconnect();
    return hr;
  }
  return Authenticate(deadline, detail);
}

HRESULT HislipTransport::SetEncryption(bool on, std::string* detail) {
  exchange_.Finish();
  const Deadline deadline(io_.timeoutMs < 0 ? 10000 : io_.timeoutMs);
  HX_RETURN_IF_FAILED(Restore(deadline, detail));
  if (on == sync_.Encrypted()) return S_OK;
  if (on ? !secureCapable_ : encryptionRequired_) {
    if (detail)
      *detail = on ? "the instrument offers no secure connection" : "the instrument requires encryption: it stays on";
    return VI_ERROR_NSUP_ATTR_STATE;
  }
  // Both directions must be idle: the ids say what we sent last and what we were handed last.
  std::uint8_t received[4];
  EncodeU32(overlapped_ ? lastDeliveredId_ : lastSentId_, received);
  const Type request = on ? Type::kAsyncStartTls : Type::kAsyncEndTls;
  const Type answer = on ? Type::kAsyncStartTlsResponse : Type::kAsyncEndTlsResponse;
  Header h;
  // The thread switches the asynchronous channel as soon as the instrument says yes.
  HX_RETURN_IF_FAILED(AsyncCall(MakeHeader(request, TakeRmt(), lastSentId_), received, answer, deadline, &h, detail));
  if (h.control != kTlsSuccess) {
    if (detail)
      *detail = h.control == kTlsBusy ? "the instrument still has data in flight; a device clear makes it idle"
                                      : "the instrument refused to " + std::string(on ? "start" : "end") + " TLS";
    return h.control == kTlsBusy ? VI_ERROR_RSRC_BUSY : VI_ERROR_NSUP_ATTR_STATE;
  }
  HRESULT hr = sync_.Send(MakeHeader(on ? Type::kStartTls : Type::kEndTls, 0, 0), {}, deadline, detail);
  if (SUCCEEDED(hr))
    hr = on ? sync_.StartTls(TlsSettings{security_.caFile}, host_, deadline, detail) : sync_.EndTls(deadline, detail);
  if (SUCCEEDED(hr) && on) hr = Authenticate(deadline, detail);
  // A channel left half-switched cannot carry on: the next call makes the link anew.
  if (FAILED(hr) && hr != VI_ERROR_NPERMISSION) sync_.Close();
  return hr;
}

HRESULT HislipTransport::Authenticate(const Deadline& deadline, std::string* detail) {
  Credentials credentials;
  bool found = false;
  if (!security_.credentialsFile.empty())
    HX_RETURN_IF_FAILED(
        LookUpCredentials(security_.credentialsFile, host_, credentialId_, &credentials, &found, detail));
  if (!credentialId_.empty() && !found) {
    if (detail)
      *detail = "no stored credentials for '" + credentialId_ + "@" + host_ + "'" +
                (security_.credentialsFile.empty() ? std::string(" (no credentials file is configured)")
                                                   : " in '" + security_.credentialsFile + "'");
    return VI_ERROR_NPERMISSION;
  }
  Header h;
  HX_RETURN_IF_FAILED(sync_.Send(MakeHeader(Type::kGetSaslMechanismList, 0, 0), {}, deadline, detail));
  HX_RETURN_IF_FAILED(ReceiveReply(sync_, Type::kGetSaslMechanismListResponse, deadline, &h, &payload_, detail));
  const std::string offered(payload_.begin(), payload_.end());
  if (found) {
    if (!OffersMechanism(offered, "PLAIN")) {
      if (detail) *detail = "the instrument does not offer SASL PLAIN (it offers '" + offered + "')";
      return VI_ERROR_NPERMISSION;
    }
    std::vector<std::uint8_t> response = SaslPlainResponse(credentials);
    const HRESULT hr = SaslExchange("PLAIN", response, deadline, detail);
    Wipe(response.data(), response.size());
    if (FAILED(hr) && detail) *detail += " (user '" + credentials.user + "')";
    return hr;
  }
  // Without credentials: anonymous where it is offered; otherwise the session stays
  // unauthenticated, and the instrument says what that forbids.
  if (OffersMechanism(offered, "ANONYMOUS"))
    return SaslExchange("ANONYMOUS", SaslAnonymousResponse(), deadline, detail);
  return S_OK;
}

HRESULT HislipTransport::SaslExchange(std::string_view mechanism, std::span<const std::uint8_t> response,
                                      const Deadline& deadline, std::string* detail) {
  const std::span<const std::uint8_t> name(reinterpret_cast<const std::uint8_t*>(mechanism.data()), mechanism.size());
  HX_RETURN_IF_FAILED(sync_.Send(MakeHeader(Type::kAuthenticationStart, 0, 0), name, deadline, detail));
  const HRESULT sent = sync_.Send(MakeHeader(Type::kAuthenticationExchange, 0, 0), response, deadline, detail);
  {
    // The log shows that credentials went, never what they are.
    IoLogScope log;
    if (log)
      log.Write(resource_, response, response.size(), sent, "SASL " + std::string(mechanism),
                mechanism == "PLAIN" ? IoContent::kSecret : IoContent::kPlain);
  }
  HX_RETURN_IF_FAILED(sent);
  Header h;
  const HRESULT hr = ReceiveReply(sync_, Type::kAuthenticationResult, deadline, &h, &payload_, detail);
  if (FAILED(hr)) return hr == VI_ERROR_IO ? VI_ERROR_NPERMISSION : hr;
  if ((h.control & 1) == 0) {
    std::string text(payload_.begin(), payload_.end());
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    if (detail)
      *detail = "the instrument refused SASL " + std::string(mechanism) + " authentication" +
                (text.empty() ? std::string() : ": " + text);
    return VI_ERROR_NPERMISSION;
  }
  return S_OK;
}

}  // namespace halvx::visa::hislip
